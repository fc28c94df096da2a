// The pairs of rkbench: which Reelkeep benchmark is compared with which SQLite benchmark, and
// the reporter that prints the usual per-benchmark lines and, at the end, one table of the pairs
// with both times and their ratio (ours / SQLite; below 1 means Reelkeep is faster).
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace rk::bench {

// One row of the final table. The names are the registered benchmark names of both sides.
struct Pair {
    std::string workload;
    std::string ours;
    std::string sqlite;
};

// Adds a row to the final table (rows keep the order in which they are added).
void addPair(std::string workload, std::string ours, std::string sqlite);
const std::vector<Pair>& pairs();

// Prints like the console reporter and remembers every benchmark's real (or manual) time per
// iteration; with repetitions the median is kept.
class PairReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    // The table of pairs as Markdown; a side that did not run (filtered out, failed) shows "-".
    void printPairs(std::ostream& out) const;

private:
    struct Seconds {
        double value = 0;
        bool fromMedian = false;
    };
    std::map<std::string, Seconds> m_times;
};

}  // namespace rk::bench
