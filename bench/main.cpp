// rkbench: runs every workload on Reelkeep and on SQLite in one run and ends with a table of
// the pairs. Google Benchmark's flags apply (--benchmark_filter=write, --benchmark_min_time=1);
// the defaults below keep the whole run within about two minutes on two cores. Files go to a
// temporary folder that is removed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "btree_bench.h"
#include "catalogue_bench.h"
#include "compress_bench.h"
#include "dml_bench.h"
#include "function_bench.h"
#include "memory_probe.h"
#include "pair_table.h"
#include "query_bench.h"
#include "repair_bench.h"
#include "search_bench.h"
#include "sql_bench.h"
#include "storage_bench.h"
#include "text_bench.h"

namespace {

// Flags this program sets unless the command line gives them: each benchmark runs for about a
// third of a second, three times, and the median of the three goes into the table.
constexpr const char* kDefaultFlags[][2] = {
    {"--benchmark_min_time", "--benchmark_min_time=0.3"},
    {"--benchmark_repetitions", "--benchmark_repetitions=3"},
    {"--benchmark_display_aggregates_only", "--benchmark_display_aggregates_only=true"},
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    for (const auto& [name, flag] : kDefaultFlags) {
        const size_t length = std::strlen(name);
        const bool given = std::any_of(args.begin() + 1, args.end(),
                                       [&](const char* arg) { return std::strncmp(arg, name, length) == 0; });
        if (!given)
            args.insert(args.begin() + 1, const_cast<char*>(flag));
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;

    rk::bench::registerStorageBenchmarks();
    rk::bench::registerTextBenchmarks();
    rk::bench::registerCompressBenchmarks();
    rk::bench::registerBtreeBenchmarks();
    rk::bench::registerCatalogueBenchmarks();
    rk::bench::registerSearchBenchmarks();
    rk::bench::registerFunctionBenchmarks();
    rk::bench::registerSqlBenchmarks();
    rk::bench::registerQueryBenchmarks();
    rk::bench::registerDmlBenchmarks();
    rk::bench::registerRepairBenchmarks();
    // Before any workload has touched memory: the memory probes' children start from here.
    rk::bench::startMemoryProbes();
    rk::bench::PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printPairs(std::cout);
    rk::bench::printCatalogueMemory(std::cout);
    rk::bench::printCompressionLines(std::cout);
    rk::bench::stopMemoryProbes();
    benchmark::Shutdown();
    rk::bench::removeBenchDir();
    return 0;
}
