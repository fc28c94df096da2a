// Repair workloads: the catalogue table Details with 100 000 generated entries (catalogue_data.h),
// Title indexed, in a file of each engine, built once per run before the clock starts.
//
//   copy    Reelkeep: the database component's copy of the file into a fresh file (every table
//           with its records, memos and indexes; the new file's free tail given back, synced
//           when closed). SQLite: VACUUM INTO a fresh file.
//   inplace Reelkeep: the database component's repair of the file (a snapshot of its bytes,
//           the copy, the copy synced and renamed over the file, the folder synced). SQLite:
//           VACUUM INTO a file beside it, renamed over the file.
// A fresh connection or component opens the file inside each timed iteration. After each
// iteration the result must hold every entry, and Reelkeep's repair must report nothing lost.
// The benchmarks are named repair_<workload>/reelkeep and repair_<workload>/sqlite, so
// --benchmark_filter=repair runs them alone.
#include "repair_bench.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "bench_support.h"
#include "catalogue_data.h"
#include "catalogue_engines.h"
#include "components/database.h"
#include "components/database_copier.h"
#include "pair_table.h"

namespace rk::bench {
namespace {

struct Workload {
    const char* name;
    const char* caption;
};

constexpr Workload kCopy{"copy", "Repair: copy the 100000-entry catalogue into a new file"};
constexpr Workload kInPlace{"inplace", "Repair: repair the 100000-entry catalogue in place"};

std::string benchmarkName(const Workload& workload, const char* engine) {
    return std::string("repair_") + workload.name + "/" + engine;
}

template <typename Catalogue>
const char* engineOf() {
    return std::is_same_v<Catalogue, OurCatalogue> ? "reelkeep" : "sqlite";
}

template <typename Catalogue>
void checkEntries(const std::string& path) {
    Catalogue catalogue(path);
    const int64_t rows = catalogue.recordCount();
    if (rows != kCatalogueEntries)
        throw std::runtime_error("the copy holds " + std::to_string(rows) + " entries, not " +
                                 std::to_string(kCatalogueEntries));
}

// The catalogue file of an engine, built (not timed) once per run.
template <typename Catalogue>
const std::string& sourceFile() {
    static std::string path;
    if (path.empty()) {
        const std::string made = freshPath(std::string("repair_source.") + engineOf<Catalogue>());
        makeFullCatalogue<Catalogue>(made);
        checkEntries<Catalogue>(made);
        path = made;
    }
    return path;
}

// A database component on `path`, silent, as rkdb repair makes it.
void prepare(Database& database, const std::string& path) {
    database.setDatabaseName("RepairBench");
    database.setDatabaseFileName(path);
    database.setSilentMode(true);
}

void ourCopy(const std::string& source, const std::string& target) {
    Database database;
    prepare(database, source);
    DatabaseCopySettings settings;
    settings.targetFileName = target;
    std::string messages;
    if (!database.copyDatabase(settings, messages) || !messages.empty())
        throw std::runtime_error("the copy failed: " + messages);
}

void ourRepair(const std::string& path) {
    Database database;
    prepare(database, path);
    const std::string messages = database.repairDatabase();
    if (!messages.empty())
        throw std::runtime_error("the repair reported: " + messages);
}

void sqliteCopy(const std::string& source, const std::string& target) {
    SqliteDb db(source);
    db.exec("VACUUM INTO '" + target + "'");
}

void sqliteRepair(const std::string& path) {
    const std::string copy = path + ".tmp";
    std::filesystem::remove(copy);
    {
        SqliteDb db(path);
        db.exec("VACUUM INTO '" + copy + "'");
    }
    std::filesystem::rename(copy, path);
}

template <typename Catalogue>
void copyBench(benchmark::State& state) {
    guarded(state, [&] {
        const std::string& source = sourceFile<Catalogue>();
        const std::string name = std::string("repair_copy.") + engineOf<Catalogue>();
        for (auto _ : state) {
            const std::string target = freshPath(name);
            const auto start = Clock::now();
            if constexpr (std::is_same_v<Catalogue, OurCatalogue>)
                ourCopy(source, target);
            else
                sqliteCopy(source, target);
            state.SetIterationTime(secondsSince(start));
            checkEntries<Catalogue>(target);
        }
        state.SetItemsProcessed(state.iterations() * kCatalogueEntries);
    });
}

template <typename Catalogue>
void inPlaceBench(benchmark::State& state) {
    guarded(state, [&] {
        const std::string& path = sourceFile<Catalogue>();
        for (auto _ : state) {
            const auto start = Clock::now();
            if constexpr (std::is_same_v<Catalogue, OurCatalogue>)
                ourRepair(path);
            else
                sqliteRepair(path);
            state.SetIterationTime(secondsSince(start));
            checkEntries<Catalogue>(path);
        }
        state.SetItemsProcessed(state.iterations() * kCatalogueEntries);
    });
}

}  // namespace

void registerRepairBenchmarks() {
    registerWorkload(benchmarkName(kCopy, "reelkeep"), copyBench<OurCatalogue>, benchmark::kMillisecond,
                     Timing::Manual);
    registerWorkload(benchmarkName(kCopy, "sqlite"), copyBench<SqliteCatalogue>, benchmark::kMillisecond,
                     Timing::Manual);
    registerWorkload(benchmarkName(kInPlace, "reelkeep"), inPlaceBench<OurCatalogue>, benchmark::kMillisecond,
                     Timing::Manual);
    registerWorkload(benchmarkName(kInPlace, "sqlite"), inPlaceBench<SqliteCatalogue>, benchmark::kMillisecond,
                     Timing::Manual);
    for (const Workload* workload : {&kCopy, &kInPlace})
        addPair(workload->caption, benchmarkName(*workload, "reelkeep"), benchmarkName(*workload, "sqlite"));
}

}  // namespace rk::bench
