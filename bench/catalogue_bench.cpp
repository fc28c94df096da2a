// Catalogue workloads: the catalogue table Details with 100 000 generated entries in Reelkeep's
// local cursor and in SQLite.
//
//   insert  every entry in one transaction into a fresh file (the file and the empty table are
//           made before the clock starts), committed with a sync;
//   lookup  100 000 random look-ups by title through the title index, each reading the entry;
//   scan    the entries of one category counted by a full scan (no index on Category);
//   reopen  the file opened again and the first entry in title order read, summary included;
//   walk    the IDs of the entries of one category, walked through a filter (SQLite: a SELECT);
//   locate  1000 titles located by a prefix of theirs in lower case, ignoring case, the first in
//           the order of titles ignoring case (SQLite: LIKE with ORDER BY title COLLATE NOCASE
//           LIMIT 1), on a file of its own where Title is indexed ignoring case as well.
// The read workloads share one file per engine, built once per run. Before the clock starts,
// every workload checks that both engines agree: the row count, the ID each title finds, the
// count of the category, the first entry. The benchmarks are named catalogue_<workload>/reelkeep
// and catalogue_<workload>/sqlite, so --benchmark_filter=catalogue runs them alone.
#include "catalogue_bench.h"

#include <algorithm>
#include <cctype>
#include <iomanip>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "catalogue_data.h"
#include "catalogue_engines.h"
#include "engine/storage/page_buffer_pool.h"
#include "memory_probe.h"
#include "pair_table.h"

namespace rk::bench {
namespace {

constexpr int kLookups = 100000;
constexpr uint32_t kLookupSeed = 1979;

struct Workload {
    const char* name;     // catalogue_<name>/<engine>, and the memory probe's
    const char* caption;  // the row of both tables
};

constexpr Workload kInsert{"insert", "Catalogue: insert 100000 entries in one transaction"};
constexpr Workload kLookup{"lookup", "Catalogue: 100000 random look-ups by title"};
constexpr Workload kScan{"scan", "Catalogue: count one category by a full scan"};
constexpr Workload kReopen{"reopen", "Catalogue: reopen and read the first entry by title"};
constexpr Workload kWalk{"walk", "Catalogue: walk one category through a filter"};
constexpr Workload kLocate{"locate", "Catalogue: 1000 title-prefix locations ignoring case"};
constexpr const Workload* kWorkloads[] = {&kInsert, &kLookup, &kScan, &kReopen, &kWalk, &kLocate};

constexpr int kLocations = 1000;
constexpr uint32_t kLocateSeed = 1985;

std::string benchmarkName(const Workload& workload, const char* engine) {
    return std::string("catalogue_") + workload.name + "/" + engine;
}

// The workloads whose benchmarks ran, for the memory table.
std::set<std::string>& workloadsRun() {
    static std::set<std::string> run;
    return run;
}

// The entries looked up, in order (entry numbers), and their titles.
const std::vector<int>& lookupOrder() {
    static const std::vector<int> order = randomIndexes(kLookups, kCatalogueEntries, kLookupSeed);
    return order;
}

const std::vector<std::string>& lookupTitles() {
    static const std::vector<std::string> titles = [] {
        std::vector<std::string> out;
        out.reserve(lookupOrder().size());
        for (const int n : lookupOrder())
            out.push_back(catalogueTitle(n));
        return out;
    }();
    return titles;
}

// The prefixes located (each title's first word and the start of its second, in lower case) and
// the entry numbers they come from.
const std::vector<int>& locateOrder() {
    static const std::vector<int> order = randomIndexes(kLocations, kCatalogueEntries, kLocateSeed);
    return order;
}

const std::vector<std::string>& locatePrefixes() {
    static const std::vector<std::string> prefixes = [] {
        std::vector<std::string> out;
        for (const int n : locateOrder()) {
            std::string title = catalogueTitle(n);
            const size_t space = title.find(' ');
            title.resize(std::min(title.size(), space == std::string::npos ? title.size() : space + 3));
            for (char& c : title)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            out.push_back(title);
        }
        return out;
    }();
    return prefixes;
}

// The entry the reopen workload must find: the first title in byte order (SQLite's BINARY
// order; the titles are chosen so that the locale's order starts with the same one).
EntryRead expectedFirstEntry() {
    const std::vector<CatalogueEntry>& entries = catalogueEntries();
    const CatalogueEntry* first = &entries.front();
    for (const CatalogueEntry& entry : entries) {
        if (entry.value(kTitleColumn) < first->value(kTitleColumn))
            first = &entry;
    }
    return {std::string(first->value(kTitleColumn)), std::string(first->value(kIdColumn)),
            static_cast<int64_t>(first->value(kSummaryColumn).size())};
}

template <typename Catalogue>
void checkRowCount(Catalogue& catalogue) {
    const int64_t rows = catalogue.recordCount();
    if (rows != kCatalogueEntries)
        throw std::runtime_error("the catalogue holds " + std::to_string(rows) + " entries, not " +
                                 std::to_string(kCatalogueEntries));
}

template <typename Catalogue>
void insertAll(Catalogue& catalogue, const std::vector<CatalogueEntry>& entries) {
    catalogue.begin();
    for (const CatalogueEntry& entry : entries)
        catalogue.insert(entry);
    catalogue.commit();
}

// The file of the read workloads, built once per run (not timed) and checked.
template <typename Catalogue, bool kTitleNoCase = false>
const std::string& builtCatalogue(const char* name) {
    static std::string path;
    if (path.empty()) {
        const std::string made = freshPath(name);
        Catalogue::create(made, false, kTitleNoCase);
        Catalogue catalogue(made);
        insertAll(catalogue, catalogueEntries());
        checkRowCount(catalogue);
        path = made;
    }
    return path;
}

template <typename Catalogue>
const std::string& catalogueFile() {
    return builtCatalogue<Catalogue>(std::is_same_v<Catalogue, OurCatalogue> ? "catalogue.rkdb" : "catalogue.sqlite");
}

// The file of the locate pair: the same entries, Title indexed ignoring case as well.
template <typename Catalogue>
const std::string& locateFile() {
    return builtCatalogue<Catalogue, true>(std::is_same_v<Catalogue, OurCatalogue> ? "catalogue_nocase.rkdb"
                                                                                   : "catalogue_nocase.sqlite");
}

template <typename Catalogue>
const char* engineOf() {
    return std::is_same_v<Catalogue, OurCatalogue> ? "reelkeep" : "sqlite";
}

// --- The workloads ---------------------------------------------------------------------------

template <typename Catalogue>
void insertBench(benchmark::State& state) {
    workloadsRun().insert(kInsert.name);
    guarded(state, [&] {
        const std::vector<CatalogueEntry>& entries = catalogueEntries();
        const std::string file = std::string("catalogue_insert.") + engineOf<Catalogue>();
        for (auto _ : state) {
            const std::string path = freshPath(file);
            Catalogue::create(path);
            Catalogue catalogue(path);
            const auto start = Clock::now();
            insertAll(catalogue, entries);
            state.SetIterationTime(secondsSince(start));
            checkRowCount(catalogue);
        }
        state.SetItemsProcessed(state.iterations() * kCatalogueEntries);
    });
}

// Every title of the look-up order; the number of titles not found.
template <typename Catalogue>
int64_t lookUpAll(Catalogue& catalogue) {
    int64_t missing = 0;
    for (const std::string& title : lookupTitles()) {
        if (catalogue.findTitle(title))
            benchmark::DoNotOptimize(catalogue.currentId().data());
        else
            ++missing;
    }
    return missing;
}

template <typename Catalogue>
void lookupBench(benchmark::State& state) {
    workloadsRun().insert(kLookup.name);
    guarded(state, [&] {
        Catalogue catalogue(catalogueFile<Catalogue>());
        checkRowCount(catalogue);
        // Each title finds its own entry (this pass also brings the caches up to date).
        const std::vector<CatalogueEntry>& entries = catalogueEntries();
        for (size_t i = 0; i < lookupTitles().size(); ++i) {
            const CatalogueEntry& entry = entries[static_cast<size_t>(lookupOrder()[i])];
            if (!catalogue.findTitle(lookupTitles()[i]) || catalogue.currentId() != entry.value(kIdColumn))
                throw std::runtime_error("the title '" + lookupTitles()[i] + "' did not find its entry");
        }
        int64_t missing = 0;
        for (auto _ : state)
            missing += lookUpAll(catalogue);
        if (missing != 0)
            throw std::runtime_error("a title was not found");
        state.SetItemsProcessed(state.iterations() * kLookups);
    });
}

template <typename Catalogue>
void scanBench(benchmark::State& state) {
    workloadsRun().insert(kScan.name);
    guarded(state, [&] {
        Catalogue catalogue(catalogueFile<Catalogue>());
        checkRowCount(catalogue);
        const int64_t expected = countedCategoryEntries();
        if (catalogue.countCategory(kCountedCategory) != expected)
            throw std::runtime_error("the category count differs from the entries'");
        int64_t count = 0;
        for (auto _ : state)
            benchmark::DoNotOptimize(count = catalogue.countCategory(kCountedCategory));
        if (count != expected)
            throw std::runtime_error("the category count differs from the entries'");
        state.counters["count"] = static_cast<double>(count);
    });
}

template <typename Catalogue>
void reopenBench(benchmark::State& state) {
    workloadsRun().insert(kReopen.name);
    guarded(state, [&] {
        const std::string& path = catalogueFile<Catalogue>();
        const EntryRead expected = expectedFirstEntry();
        {
            Catalogue catalogue(path);
            checkRowCount(catalogue);
            if (catalogue.firstByTitle() != expected)
                throw std::runtime_error("the first entry by title is not '" + expected.title + "'");
        }
        for (auto _ : state) {
            const auto start = Clock::now();
            auto catalogue = std::make_unique<Catalogue>(path);
            const EntryRead first = catalogue->firstByTitle();
            state.SetIterationTime(secondsSince(start));
            catalogue.reset();
            if (first != expected)
                throw std::runtime_error("the first entry by title changed");
        }
    });
}

template <typename Catalogue>
void walkBench(benchmark::State& state) {
    workloadsRun().insert(kWalk.name);
    guarded(state, [&] {
        Catalogue catalogue(catalogueFile<Catalogue>());
        checkRowCount(catalogue);
        const int64_t expected = countedCategoryEntries();
        std::vector<std::string> ids;
        catalogue.categoryIds(kCountedCategory, ids);
        if (static_cast<int64_t>(ids.size()) != expected)
            throw std::runtime_error("the category walk found " + std::to_string(ids.size()) + " entries");
        for (auto _ : state) {
            catalogue.categoryIds(kCountedCategory, ids);
            benchmark::DoNotOptimize(ids.data());
        }
        if (static_cast<int64_t>(ids.size()) != expected)
            throw std::runtime_error("the category walk changed");
        state.SetItemsProcessed(state.iterations() * expected);
    });
}

// The ID each prefix finds, in order ("" for none).
template <typename Catalogue>
std::vector<std::string> locateAll(Catalogue& catalogue) {
    std::vector<std::string> found;
    found.reserve(locatePrefixes().size());
    for (const std::string& prefix : locatePrefixes())
        found.emplace_back(catalogue.locateTitlePrefix(prefix));
    return found;
}

// Whether `id` names an entry whose title starts with `prefix` (in lower case), ignoring case.
bool titleStartsWith(std::string_view id, const std::string& prefix) {
    if (id.size() < 3 || id.substr(0, 2) != "RK")
        return false;
    const int number = std::stoi(std::string(id.substr(2))) - 100000;
    if (number < 0 || number >= kCatalogueEntries)
        return false;
    std::string title = catalogueTitle(number);
    for (char& c : title)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return title.compare(0, prefix.size(), prefix) == 0;
}

template <typename Catalogue>
void locateBench(benchmark::State& state) {
    workloadsRun().insert(kLocate.name);
    guarded(state, [&] {
        Catalogue catalogue(locateFile<Catalogue>());
        checkRowCount(catalogue);
        // Each prefix finds an entry with such a title (the first in each engine's title order:
        // ours, the locale's, and SQLite's byte order differ where case or spaces meet).
        const std::vector<std::string> found = locateAll(catalogue);
        for (size_t i = 0; i < found.size(); ++i) {
            if (!titleStartsWith(found[i], locatePrefixes()[i]))
                throw std::runtime_error("the prefix '" + locatePrefixes()[i] + "' found '" + found[i] + "'");
        }
        for (auto _ : state) {
            for (const std::string& prefix : locatePrefixes())
                benchmark::DoNotOptimize(catalogue.locateTitlePrefix(prefix).data());
        }
        state.SetItemsProcessed(state.iterations() * kLocations);
    });
}

// --- The memory probes (in a child process each: entries and titles are made one at a time) ---

template <typename Catalogue>
void insertProbe(const std::string& path) {
    Catalogue::create(path);
    Catalogue catalogue(path);
    catalogue.begin();
    for (int n = 0; n < kCatalogueEntries; ++n)
        catalogue.insert(catalogueEntry(n));
    catalogue.commit();
}

template <typename Catalogue>
void lookupProbe(const std::string& path) {
    Catalogue catalogue(path);
    for (const int n : randomIndexes(kLookups, kCatalogueEntries, kLookupSeed)) {
        if (!catalogue.findTitle(catalogueTitle(n)))
            throw std::runtime_error("a title was not found");
    }
}

template <typename Catalogue>
void scanProbe(const std::string& path) {
    Catalogue catalogue(path);
    benchmark::DoNotOptimize(catalogue.countCategory(kCountedCategory));
}

template <typename Catalogue>
void reopenProbe(const std::string& path) {
    Catalogue catalogue(path);
    benchmark::DoNotOptimize(catalogue.firstByTitle());
}

template <typename Catalogue>
void walkProbe(const std::string& path) {
    Catalogue catalogue(path);
    std::vector<std::string> ids;
    catalogue.categoryIds(kCountedCategory, ids);
}

template <typename Catalogue>
void locateProbe(const std::string& path) {
    Catalogue catalogue(path);
    benchmark::DoNotOptimize(locateAll(catalogue));
}

template <typename Catalogue>
void addProbes() {
    const std::string engine = engineOf<Catalogue>();
    addMemoryProbe(benchmarkName(kInsert, engine.c_str()), insertProbe<Catalogue>);
    addMemoryProbe(benchmarkName(kLookup, engine.c_str()), lookupProbe<Catalogue>);
    addMemoryProbe(benchmarkName(kScan, engine.c_str()), scanProbe<Catalogue>);
    addMemoryProbe(benchmarkName(kReopen, engine.c_str()), reopenProbe<Catalogue>);
    addMemoryProbe(benchmarkName(kWalk, engine.c_str()), walkProbe<Catalogue>);
    addMemoryProbe(benchmarkName(kLocate, engine.c_str()), locateProbe<Catalogue>);
}

// The file a probe works on: a fresh one for the insert, the built file otherwise.
template <typename Catalogue>
std::string probeFile(const Workload& workload) {
    if (&workload == &kInsert)
        return freshPath(std::string("catalogue_memory.") + engineOf<Catalogue>());
    if (&workload == &kLocate)
        return locateFile<Catalogue>();
    return catalogueFile<Catalogue>();
}

std::string mebibytes(int64_t kib) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << static_cast<double>(kib) / 1024.0 << " MiB";
    return text.str();
}

void add(const Workload& workload, const char* engine, std::function<void(benchmark::State&)> body, bool manualTime) {
    registerWorkload(benchmarkName(workload, engine), std::move(body), benchmark::kMillisecond,
                     manualTime ? Timing::Manual : Timing::WallClock);
}

}  // namespace

void registerCatalogueBenchmarks() {
    add(kInsert, "reelkeep", insertBench<OurCatalogue>, true);
    add(kInsert, "sqlite", insertBench<SqliteCatalogue>, true);
    add(kLookup, "reelkeep", lookupBench<OurCatalogue>, false);
    add(kLookup, "sqlite", lookupBench<SqliteCatalogue>, false);
    add(kScan, "reelkeep", scanBench<OurCatalogue>, false);
    add(kScan, "sqlite", scanBench<SqliteCatalogue>, false);
    add(kReopen, "reelkeep", reopenBench<OurCatalogue>, true);
    add(kReopen, "sqlite", reopenBench<SqliteCatalogue>, true);
    add(kWalk, "reelkeep", walkBench<OurCatalogue>, false);
    add(kWalk, "sqlite", walkBench<SqliteCatalogue>, false);
    add(kLocate, "reelkeep", locateBench<OurCatalogue>, false);
    add(kLocate, "sqlite", locateBench<SqliteCatalogue>, false);
    for (const Workload* workload : kWorkloads)
        addPair(workload->caption, benchmarkName(*workload, "reelkeep"), benchmarkName(*workload, "sqlite"));
    addProbes<OurCatalogue>();
    addProbes<SqliteCatalogue>();
}

void printCatalogueMemory(std::ostream& out) {
    bool started = false;
    int64_t emptyChild = 0;
    for (const Workload* workload : kWorkloads) {
        if (workloadsRun().count(workload->name) == 0)
            continue;
        std::string ours = "-";
        std::string theirs = "-";
        std::string ratio = "-";
        try {
            const MemoryUse our =
                measureMemory(benchmarkName(*workload, "reelkeep"), probeFile<OurCatalogue>(*workload));
            const MemoryUse their =
                measureMemory(benchmarkName(*workload, "sqlite"), probeFile<SqliteCatalogue>(*workload));
            emptyChild = our.startKiB;
            ours = mebibytes(our.peakKiB);
            theirs = mebibytes(their.peakKiB);
            std::ostringstream text;
            text << std::fixed << std::setprecision(2)
                 << static_cast<double>(our.peakKiB) / static_cast<double>(std::max<int64_t>(their.peakKiB, 1));
            ratio = text.str();
        } catch (const std::exception& e) {
            out << "\nmemory probe failed: " << e.what() << "\n";
        }
        if (!started) {
            out << "\n| Peak resident memory | Reelkeep | SQLite | Ratio |\n|---|---:|---:|---:|\n";
            started = true;
        }
        out << "| " << workload->caption << " | " << ours << " | " << theirs << " | " << ratio << " |\n";
    }
    if (started)
        out << "\nPeak resident memory = VmHWM of a child process that did the workload's work alone (its "
               "process before the work: "
            << mebibytes(emptyChild) << "); ratio = Reelkeep / SQLite.\n";
}

}  // namespace rk::bench
