// The pairs of rkbench: which Reelkeep benchmark is compared with which other benchmark (SQLite's,
// or a floor such as a bare system call), and the reporter that prints the usual per-benchmark
// lines and, at the end, one table per kind of baseline with both times and their ratio
// (ours / baseline; below 1 means Reelkeep is faster).
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace rk::bench {

// One row of a final table. The names are the registered benchmark names of both sides;
// `baseline` names the other side's column ("SQLite", "Floor") and so the table the row is in.
struct Pair {
    std::string workload;
    std::string ours;
    std::string other;
    std::string baseline;
};

// Adds a row to the table of its baseline (rows keep the order in which they are added, tables
// the order in which their first row is).
void addPair(std::string workload, std::string ours, std::string other, std::string baseline = "SQLite");
const std::vector<Pair>& pairs();

// Prints like the console reporter and remembers every benchmark's real (or manual) time per
// iteration; with repetitions the median is kept.
class PairReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    // The tables of pairs as Markdown; a side that did not run (filtered out, failed) shows "-".
    void printPairs(std::ostream& out) const;

private:
    struct Seconds {
        double value = 0;
        bool fromMedian = false;
    };
    std::map<std::string, Seconds> m_times;
};

}  // namespace rk::bench
