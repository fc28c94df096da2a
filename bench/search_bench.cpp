// Search workloads: the catalogue table Details with 100 000 generated entries, Title and
// Category indexed in both engines, searched through a filter.
//
//   search_ranges    an equality on one indexed column and a range on the other:
//                    Category = 'Drama' AND Title >= 'M' AND Title < 'P';
//   search_unindexed an equality on a column without an index: Format = 'Laser Disc'.
// Reelkeep parses the filter, sets it on a cursor in physical order and moves it from the first
// entry to the last, reading each entry's ID; SQLite prepares SELECT id FROM details WHERE ...
// and steps through its rows. Both collect the IDs; before the clock starts every workload checks
// that both engines return the same IDs. The benchmarks are named search_<workload>/reelkeep and
// search_<workload>/sqlite, so --benchmark_filter=search runs them alone.
#include "search_bench.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "bench_support.h"
#include "catalogue_data.h"
#include "catalogue_engines.h"
#include "pair_table.h"

namespace rk::bench {
namespace {

struct SearchWorkload {
    const char* name;     // search_<name>/<engine>
    const char* caption;  // the row of the table of pairs
    const char* filter;   // Reelkeep's filter text
    const char* where;    // SQLite's WHERE clause
};

constexpr SearchWorkload kWorkloads[] = {
    {"ranges", "Search: an equality and a range on two indexed columns",
     "Category = 'Drama' AND Title >= 'M' AND Title < 'P'", "category = 'Drama' AND title >= 'M' AND title < 'P'"},
    {"unindexed", "Search: an equality on a column without an index", "Format = 'Laser Disc'", "format = 'Laser Disc'"},
};

// The file of the search workloads, built once per run (not timed) with both indexes.
template <typename Catalogue>
const std::string& searchFile() {
    static std::string path;
    if (path.empty()) {
        const std::string made = freshPath(std::is_same_v<Catalogue, OurCatalogue> ? "search.rkdb" : "search.sqlite");
        Catalogue::create(made, true);
        Catalogue catalogue(made);
        catalogue.begin();
        for (const CatalogueEntry& entry : catalogueEntries())
            catalogue.insert(entry);
        catalogue.commit();
        if (catalogue.recordCount() != kCatalogueEntries)
            throw std::runtime_error("the search catalogue is not complete");
        path = made;
    }
    return path;
}

void select(OurCatalogue& catalogue, const SearchWorkload& workload, std::vector<std::string>& ids) {
    catalogue.selectIds(workload.filter, ids);
}

void select(SqliteCatalogue& catalogue, const SearchWorkload& workload, std::vector<std::string>& ids) {
    catalogue.selectIds(workload.where, ids);
}

// The IDs both engines must return, as the entries give them, sorted.
std::vector<std::string> expectedIds(const SearchWorkload& workload) {
    SqliteCatalogue sqlite(searchFile<SqliteCatalogue>());
    OurCatalogue ours(searchFile<OurCatalogue>());
    std::vector<std::string> theirs;
    std::vector<std::string> mine;
    select(sqlite, workload, theirs);
    select(ours, workload, mine);
    std::sort(theirs.begin(), theirs.end());
    std::sort(mine.begin(), mine.end());
    if (theirs != mine || theirs.empty())
        throw std::runtime_error(std::string("the engines disagree on ") + workload.filter + ": " +
                                 std::to_string(mine.size()) + " rows against " + std::to_string(theirs.size()));
    return theirs;
}

template <typename Catalogue>
void searchBench(benchmark::State& state, const SearchWorkload& workload) {
    guarded(state, [&] {
        const std::vector<std::string> expected = expectedIds(workload);
        Catalogue catalogue(searchFile<Catalogue>());
        // One pass before the clock starts: the same rows (this pass also fills the caches).
        std::vector<std::string> ids;
        select(catalogue, workload, ids);
        std::sort(ids.begin(), ids.end());
        if (ids != expected)
            throw std::runtime_error(std::string("the rows of ") + workload.filter + " differ");
        for (auto _ : state) {
            select(catalogue, workload, ids);
            benchmark::DoNotOptimize(ids.data());
        }
        std::sort(ids.begin(), ids.end());
        if (ids != expected)
            throw std::runtime_error(std::string("the rows of ") + workload.filter + " changed");
        state.counters["rows"] = static_cast<double>(ids.size());
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ids.size()));
    });
}

}  // namespace

void registerSearchBenchmarks() {
    for (const SearchWorkload& workload : kWorkloads) {
        const std::string ours = std::string("search_") + workload.name + "/reelkeep";
        const std::string theirs = std::string("search_") + workload.name + "/sqlite";
        registerWorkload(
            ours, [&workload](benchmark::State& state) { searchBench<OurCatalogue>(state, workload); },
            benchmark::kMillisecond, Timing::WallClock);
        registerWorkload(
            theirs, [&workload](benchmark::State& state) { searchBench<SqliteCatalogue>(state, workload); },
            benchmark::kMillisecond, Timing::WallClock);
        addPair(workload.caption, ours, theirs);
    }
}

}  // namespace rk::bench
