// rkbench: runs every workload on Reelkeep and on SQLite in one run and ends with a table of
// the pairs. Google Benchmark's flags apply (--benchmark_filter=write, --benchmark_repetitions=3);
// without --benchmark_min_time each benchmark runs for about a third of a second, which keeps
// the whole run within a few minutes on two cores. Files go to a temporary folder that is
// removed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "pair_table.h"
#include "storage_bench.h"
#include "text_bench.h"

int main(int argc, char** argv) {
    std::string defaultMinTime = "--benchmark_min_time=0.3";
    std::vector<char*> args(argv, argv + argc);
    const bool minTimeGiven = std::any_of(args.begin() + 1, args.end(), [](const char* arg) {
        return std::strncmp(arg, "--benchmark_min_time", 20) == 0;
    });
    if (!minTimeGiven)
        args.insert(args.begin() + 1, defaultMinTime.data());
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;

    rk::bench::registerStorageBenchmarks();
    rk::bench::registerTextBenchmarks();
    rk::bench::PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printPairs(std::cout);
    benchmark::Shutdown();
    rk::bench::removeBenchDir();
    return 0;
}
