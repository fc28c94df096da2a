// Text workloads: our LIKE matcher and collation against SQLite's LIKE and NOCASE ordering.
//
// Both sides work on the same 10000 generated film titles. Ours runs the matcher (or sorts by
// collation sort keys) over a vector of strings; SQLite runs a query over an in-memory table of the
// titles, so its time also includes scanning the table and decoding each row. The titles are
// plain ASCII, where SQLite's LIKE and NOCASE fold case just as our locale collation does, so
// both sides find the same matches (checked before timing).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "engine/types/collation.h"
#include "engine/types/like.h"
#include "pair_table.h"
#include "text_bench.h"

namespace rk::bench {
namespace {

constexpr const char* kPattern = "%the%";

// The titles in an in-memory SQLite table, made once per run.
SqliteDb& titleTable() {
    static SqliteDb db(":memory:");
    static const bool filled = [] {
        db.exec("CREATE TABLE films(title TEXT)");
        db.exec("BEGIN");
        {
            SqliteStatement insert(db, "INSERT INTO films(title) VALUES(?1)");
            for (const std::string& title : filmTitles()) {
                sqlite3_bind_text(insert.get(), 1, title.data(), static_cast<int>(title.size()), SQLITE_STATIC);
                insert.step();
                insert.reset();
            }
        }
        db.exec("COMMIT");
        return true;
    }();
    benchmark::DoNotOptimize(filled);
    return db;
}

// The pattern is compiled once per query, as a LIKE expression does, and matched against every title.
int64_t oursCountLike(bool caseInsensitive) {
    const LikePattern pattern(std::string_view(kPattern), false, 0, caseInsensitive);
    int64_t count = 0;
    for (const std::string& title : filmTitles())
        count += pattern.matches(std::string_view(title)) ? 1 : 0;
    return count;
}

// SQLite's LIKE ignores ASCII case unless case_sensitive_like is on.
int64_t sqliteCountLike(SqliteStatement& count) {
    sqlite3_bind_text(count.get(), 1, kPattern, -1, SQLITE_STATIC);
    count.step();
    const int64_t result = sqlite3_column_int64(count.get(), 0);
    count.reset();
    return result;
}

void prepareLike(SqliteDb& db, bool caseInsensitive) {
    db.exec(caseInsensitive ? "PRAGMA case_sensitive_like=OFF" : "PRAGMA case_sensitive_like=ON");
}

void checkSameMatches(bool caseInsensitive) {
    SqliteDb& db = titleTable();
    prepareLike(db, caseInsensitive);
    SqliteStatement count(db, "SELECT count(*) FROM films WHERE title LIKE ?1");
    const int64_t ours = oursCountLike(caseInsensitive);
    const int64_t theirs = sqliteCountLike(count);
    if (ours != theirs) {
        throw std::runtime_error("LIKE match counts differ: ours " + std::to_string(ours) + ", SQLite " +
                                 std::to_string(theirs));
    }
}

void oursLike(benchmark::State& state, bool caseInsensitive) {
    guarded(state, [&] {
        checkSameMatches(caseInsensitive);
        int64_t matches = 0;
        for (auto _ : state) {
            matches = oursCountLike(caseInsensitive);
            benchmark::DoNotOptimize(matches);
        }
        state.counters["matches"] = static_cast<double>(matches);
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(filmTitles().size()));
    });
}

void sqliteLike(benchmark::State& state, bool caseInsensitive) {
    guarded(state, [&] {
        checkSameMatches(caseInsensitive);
        SqliteDb& db = titleTable();
        prepareLike(db, caseInsensitive);
        SqliteStatement count(db, "SELECT count(*) FROM films WHERE title LIKE ?1");
        int64_t matches = 0;
        for (auto _ : state) {
            matches = sqliteCountLike(count);
            benchmark::DoNotOptimize(matches);
        }
        state.counters["matches"] = static_cast<double>(matches);
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(filmTitles().size()));
    });
}

// All titles in case-insensitive order. Ours makes one collation sort key per title and sorts
// the titles by the first sixteen bytes of their keys; titles whose keys agree that far are
// ordered by the collation itself, which orders them as their whole keys would. SQLite sorts
// with NOCASE and hands every row's text out.
std::vector<std::string_view> oursSortedNoCase() {
    const std::vector<std::string>& titles = filmTitles();
    struct Entry {
        uint64_t head[2];  // the key's first sixteen bytes, big-endian, zero-padded
        std::string_view title;
    };
    std::vector<Entry> entries;
    entries.reserve(titles.size());
    std::string key;
    for (const std::string& title : titles) {
        key.clear();
        appendCollationSortKey(key, title, true);
        Entry entry{{0, 0}, title};
        for (size_t k = 0; k < 16; ++k) {
            entry.head[k / 8] = entry.head[k / 8] << 8 | (k < key.size() ? static_cast<uint8_t>(key[k]) : 0);
        }
        entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.head[0] != b.head[0]) {
            return a.head[0] < b.head[0];
        }
        if (a.head[1] != b.head[1]) {
            return a.head[1] < b.head[1];
        }
        return collateText(a.title, b.title, true) < 0;
    });
    std::vector<std::string_view> sorted;
    sorted.reserve(entries.size());
    for (const Entry& entry : entries) {
        sorted.push_back(entry.title);
    }
    return sorted;
}

// The sort keys give the order of the pairwise collation.
void checkSortOrder() {
    const std::vector<std::string_view> sorted = oursSortedNoCase();
    const bool ordered = std::is_sorted(sorted.begin(), sorted.end(), [](std::string_view a, std::string_view b) {
        return collateText(a, b, true) < 0;
    });
    if (!ordered) {
        throw std::runtime_error("the titles sorted by their sort keys are out of collation order");
    }
}

void oursSortNoCase(benchmark::State& state) {
    guarded(state, [&] {
        checkSortOrder();
        for (auto _ : state) {
            std::vector<std::string_view> sorted = oursSortedNoCase();
            benchmark::DoNotOptimize(sorted.data());
        }
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(filmTitles().size()));
    });
}

void sqliteSortNoCase(benchmark::State& state) {
    guarded(state, [&] {
        SqliteStatement select(titleTable(), "SELECT title FROM films ORDER BY title COLLATE NOCASE");
        for (auto _ : state) {
            size_t bytes = 0;
            while (select.step()) {
                benchmark::DoNotOptimize(sqlite3_column_text(select.get(), 0));
                bytes += static_cast<size_t>(sqlite3_column_bytes(select.get(), 0));
            }
            select.reset();
            benchmark::DoNotOptimize(bytes);
        }
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(filmTitles().size()));
    });
}

template <typename Body>
void add(const std::string& name, Body body) {
    benchmark::RegisterBenchmark(name.c_str(), body)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

}  // namespace

void registerTextBenchmarks() {
    const std::string titles = std::to_string(filmTitles().size()) + " titles";
    add("like_nocase/reelkeep", [](benchmark::State& state) { oursLike(state, true); });
    add("like_nocase/sqlite", [](benchmark::State& state) { sqliteLike(state, true); });
    addPair("LIKE '%the%' ignoring case over " + titles + " (SQLite: with table scan)", "like_nocase/reelkeep",
            "like_nocase/sqlite");
    add("like_case/reelkeep", [](benchmark::State& state) { oursLike(state, false); });
    add("like_case/sqlite", [](benchmark::State& state) { sqliteLike(state, false); });
    addPair("LIKE '%the%' case-sensitive over " + titles + " (SQLite: with table scan)", "like_case/reelkeep",
            "like_case/sqlite");
    add("sort_nocase/reelkeep", oursSortNoCase);
    add("sort_nocase/sqlite", sqliteSortNoCase);
    addPair("Sort " + titles + " ignoring case (SQLite: with table scan)", "sort_nocase/reelkeep",
            "sort_nocase/sqlite");
}

}  // namespace rk::bench
