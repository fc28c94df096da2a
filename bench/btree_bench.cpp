// B-tree workloads: one record index of ours in a database file against an indexed SQLite table.
//
// Integer keys: 1 000 000 distinct keys in random order. Text keys: 200 000 film titles (the
// generated titles with a sequel number), indexed ignoring case under the default 20 indexed
// bytes, so titles that share their first 20 bytes are ordered by reading their records (ours
// keeps them in memory, standing in for the table). SQLite gets the same keys in a table with an
// index on the column (NOCASE for the titles), inserted in one transaction with its default
// settings. Ours has no table rows yet: its side is the index alone, committed with a sync as
// SQLite's default commit syncs.
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <utility>

#include "bench_support.h"
#include "btree_bench.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/table/record_index.h"
#include "pair_table.h"

namespace rk::bench {
namespace {

// The session passed to every call on the index and its pages.
constexpr int32_t kSession = 0;
// Pages per extent given to createDatabaseFile.
constexpr uint16_t kExtentPages = 8;
constexpr int kIntKeys = 1000000;
constexpr int kTextKeys = 200000;
// Bytes of the string field; record() cuts longer titles to this size.
constexpr int32_t kTitleSize = 80;
// Record IDs are numbered as if 64 records lay on each page. recordIdOf and
// MemoryRecords::readRecord use the same figure, so the two must stay equal.
constexpr int kItemsPerPage = 64;
// The integer range counted: half of the keys.
constexpr int32_t kRangeLow = kIntKeys / 4;
// Over the distinct keys 0..999999, the inclusive range 250000..750000 holds 500001 keys, the
// count given in the pair's label.
constexpr int32_t kRangeHigh = 3 * kIntKeys / 4;
// The title range counted, ignoring case.
constexpr const char* kTitleLow = "d";
// On SQLite's side BETWEEN is inclusive, and a title that begins with R and is longer than one
// letter sorts after "r". The count there covers titles from D through Q.
constexpr const char* kTitleHigh = "r";

// Maps record number i to page i / 64, item i % 64; for example, 130 gives page 2, item 2.
RecordId recordIdOf(int i) {
    return {i / kItemsPerPage, static_cast<uint16_t>(i % kItemsPerPage)};
}

// Every integer 0..999999 appears once, shuffled with a fixed seed. The keys are therefore
// distinct, and the insert order is the same every run.
const std::vector<int32_t>& intKeys() {
    static const std::vector<int32_t> keys = [] {
        std::vector<int32_t> out(kIntKeys);
        for (int i = 0; i < kIntKeys; ++i)
            out[static_cast<size_t>(i)] = i;
        std::shuffle(out.begin(), out.end(), std::mt19937(2026));
        return out;
    }();
    return keys;
}

// Key i is title i % 10000 with its round number appended; for example, key 10003 is title 3
// followed by " 2". The list is shuffled with its own seed, and since generated titles can repeat,
// the keys are not sure to be distinct.
const std::vector<std::string>& textKeys() {
    static const std::vector<std::string> keys = [] {
        const std::vector<std::string>& titles = filmTitles();
        std::vector<std::string> out;
        out.reserve(kTextKeys);
        for (int i = 0; i < kTextKeys; ++i)
            out.push_back(titles[static_cast<size_t>(i) % titles.size()] + " " +
                          std::to_string(i / static_cast<int>(titles.size()) + 1));
        std::shuffle(out.begin(), out.end(), std::mt19937(2027));
        return out;
    }();
    return keys;
}

// The order of the look-ups: every key once, shuffled again.
std::vector<int> lookupOrder(int count, uint32_t seed) {
    // Returns a permutation of 0..count-1. Both sides pass seed 7, so ours and SQLite look the
    // keys up in the same order.
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        order[static_cast<size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    return order;
}

// The records of the table ours indexes, in memory, by record ID.
class MemoryRecords : public RecordKeySource {
public:
    // The inverse of recordIdOf: page 2, item 2 gives record 130. The session argument is unused,
    // and an ID beyond the stored records reports no record. Only the text index stores records
    // (see insertAll), so for integers the list stays empty.
    bool readRecord(int32_t, const RecordId& id, std::vector<uint8_t>& record) override {
        const int64_t i = static_cast<int64_t>(id.pageNo) * kItemsPerPage + id.itemNo;
        if (i < 0 || i >= static_cast<int64_t>(records.size()))
            return false;
        record = records[static_cast<size_t>(i)];
        return true;
    }

    std::vector<std::vector<uint8_t>> records;
};

// One index of ours over one column of a table, in a database file of 4 KiB pages.
class OurIndex {
public:
    // Defines a one-column table and an ascending index on it, NO_CASE for titles, in a new file
    // of 4 KiB pages. It then builds the empty index and commits it with a sync. calculateOffsets
    // must run before record() reads the field's offset and the record size.
    OurIndex(const std::string& path, bool text) : m_text(text) {
        FieldDef& field = m_fields.createAndAdd();
        field.setName("Key");
        field.setDataType(text ? ColumnType::String : ColumnType::Integer, text ? kTitleSize : 0);
        m_fields.calculateOffsets();
        m_definition.setName("ByKey");
        m_definition.setObjectId(1);
        m_definition.setColumns({"Key"}, {"ASC"}, {text ? "NO_CASE" : "CASE"});
        m_pages.createDatabaseFile(path, Password{}, kExtentPages, kPageSize);
        // The index is given m_pages and m_records. Both are declared before m_index, so they are
        // built before it and destroyed after it.
        m_index = std::make_unique<RecordIndex>(m_pages, m_definition, m_fields, &m_records);
        m_index->build(kSession, m_definition, nullptr);
        m_pages.applyChanges(kSession, true);
        // Key buffers reused by every lookUp and sized from the index's key layout, so a look-up
        // allocates only its record image.
        m_stored.resize(static_cast<size_t>(m_index->keyRef().storedKeySize()));
        m_full.resize(static_cast<size_t>(m_index->keyRef().fullKeySize()));
    }

    // Returns a zeroed record image holding only the key at its field's offset, in the machine's
    // byte order.
    std::vector<uint8_t> record(int32_t key) const {
        std::vector<uint8_t> out(static_cast<size_t>(m_fields.memoryRecordSize()), 0);
        std::memcpy(out.data() + m_fields[0].memoryOffset(), &key, sizeof key);
        return out;
    }
    // The title is copied without a terminator, the image's zeros pad it, and titles over 80 bytes
    // are cut.
    std::vector<uint8_t> record(const std::string& title) const {
        std::vector<uint8_t> out(static_cast<size_t>(m_fields.memoryRecordSize()), 0);
        std::memcpy(out.data() + m_fields[0].memoryOffset(), title.data(),
                    std::min(title.size(), static_cast<size_t>(kTitleSize)));
        return out;
    }

    // Inserts every key (record i has record ID recordIdOf(i)) and commits with a sync.
    template <typename Key>
    void insertAll(const std::vector<Key>& keys) {
        // Image i goes to records[i] in the same order as recordIdOf(i). MemoryRecords relies on
        // this order to find a record by its ID.
        for (size_t i = 0; i < keys.size(); ++i) {
            std::vector<uint8_t> image = record(keys[i]);
            m_index->insertKey(kSession, image.data(), recordIdOf(static_cast<int>(i)));
            if (m_text)
                m_records.records.push_back(std::move(image));
        }
        // One commit with a sync for the whole insert, against SQLite's single transaction.
        m_pages.applyChanges(kSession, true);
    }
    // Keeps the records for tie-breaks without inserting them (a rebuilt index of a known table).
    template <typename Key>
    void rememberRecords(const std::vector<Key>& keys) {
        for (const Key& key : keys)
            m_records.records.push_back(record(key));
    }

    // The record ID of the first entry with the key, or kNoPage when there is none.
    template <typename Key>
    PageNo lookUp(const Key& key) {
        // Builds both the stored and the full form of the key from the image and passes them to
        // find together.
        const std::vector<uint8_t> image = record(key);
        m_index->keyRef().makeStoredKey(image.data(), m_stored.data());
        m_index->keyRef().makeFullKey(image.data(), m_full.data());
        KeyPath path;
        if (!m_index->tree().find(kSession, {m_stored.data(), nullptr, m_full.data()}, SearchCondition::Equal, path,
                                  error::kIndexNoRootSearch))
            return kNoPage;
        // Only the page number of the found record ID is returned. That is enough for callers to
        // tell a hit from kNoPage.
        uint8_t ref[RecordId::kStoredSize];
        m_index->tree().readEntry(kSession, path, nullptr, ref);
        return RecordId::load(ref).pageNo;
    }

    // Entries with low <= key <= high.
    template <typename Key>
    int64_t countRange(const Key& low, const Key& high) {
        const std::vector<uint8_t> lowImage = record(low);
        const std::vector<uint8_t> highImage = record(high);
        // Each bound gets its own buffers, because m_stored and m_full hold one key at a time.
        std::vector<uint8_t> lowKey(m_stored.size()), lowFull(m_full.size());
        std::vector<uint8_t> highKey(m_stored.size()), highFull(m_full.size());
        m_index->keyRef().makeStoredKey(lowImage.data(), lowKey.data());
        m_index->keyRef().makeFullKey(lowImage.data(), lowFull.data());
        m_index->keyRef().makeStoredKey(highImage.data(), highKey.data());
        m_index->keyRef().makeFullKey(highImage.data(), highFull.data());
        KeyPath from;
        KeyPath to;
        m_index->tree().lowerBound(kSession, {lowKey.data(), nullptr, lowFull.data()}, from, error::kIndexNoRootSearch);
        m_index->tree().upperBound(kSession, {highKey.data(), nullptr, highFull.data()}, to, error::kIndexNoRootSearch);
        return m_index->tree().countBetween(kSession, from, to);
    }

    // Closes the file only; the index object remains until the OurIndex is destroyed.
    void close() { m_pages.closeDatabaseFile(); }

private:
    bool m_text;
    FieldDefs m_fields;
    IndexDef m_definition;
    DiskPageManager m_pages;
    MemoryRecords m_records;
    std::unique_ptr<RecordIndex> m_index;
    std::vector<uint8_t> m_stored;
    std::vector<uint8_t> m_full;
};

// SQLite's side: the keys in a table with an index on the key column.
void createSqliteTable(SqliteDb& db, bool text) {
    // The NOCASE index makes SQLite, like ours, order and match titles ignoring case.
    db.exec(text ? "CREATE TABLE films(title TEXT)" : "CREATE TABLE t(k INTEGER)");
    db.exec(text ? "CREATE INDEX films_title ON films(title COLLATE NOCASE)" : "CREATE INDEX t_k ON t(k)");
}

void bindKey(SqliteStatement& statement, int index, int32_t key) {
    sqlite3_bind_int(statement.get(), index, key);
}
void bindKey(SqliteStatement& statement, int index, const std::string& key) {
    // SQLITE_STATIC means SQLite does not copy the text, so the string must live until the
    // statement is reset. The keys here are held in static vectors or in copies captured by the
    // registered lambdas.
    sqlite3_bind_text(statement.get(), index, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
}

template <typename Key>
void sqliteInsertAll(SqliteDb& db, const std::vector<Key>& keys, bool text) {
    // One transaction covers all rows. The inner scope finalizes the insert statement before
    // COMMIT and before any later close(), which would fail while a statement is unfinalized.
    db.exec("BEGIN");
    {
        SqliteStatement insert(db, text ? "INSERT INTO films(title) VALUES(?1)" : "INSERT INTO t(k) VALUES(?1)");
        for (const Key& key : keys) {
            bindKey(insert, 1, key);
            // The step's result is not needed: an insert returns no row, and errors throw.
            insert.step();
            // Resetting lets the statement run again, and the next bind replaces the old value.
            insert.reset();
        }
    }
    db.exec("COMMIT");
}

// Picks the key list by key type, so each workload template has one body for both kinds.
template <typename Key>
const std::vector<Key>& keysOf();
template <>
const std::vector<int32_t>& keysOf<int32_t>() {
    return intKeys();
}
template <>
const std::vector<std::string>& keysOf<std::string>() {
    return textKeys();
}

// Each iteration makes a new index on a fresh file. Its construction and close() stay outside the
// timed span, which covers only the inserts and the synced commit.
template <typename Key>
void oursInsert(benchmark::State& state) {
    constexpr bool text = std::is_same_v<Key, std::string>;
    guarded(state, [&] {
        const std::vector<Key>& keys = keysOf<Key>();
        for (auto _ : state) {
            OurIndex index(freshPath("btree_insert.rkdb"), text);
            const auto start = Clock::now();
            index.insertAll(keys);
            state.SetIterationTime(secondsSince(start));
            index.close();
        }
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
    });
}

// Same shape as ours: creating the table is untimed, and the span covers the inserts and the
// COMMIT.
template <typename Key>
void sqliteInsert(benchmark::State& state) {
    constexpr bool text = std::is_same_v<Key, std::string>;
    guarded(state, [&] {
        const std::vector<Key>& keys = keysOf<Key>();
        for (auto _ : state) {
            SqliteDb db(freshPath("btree_insert.sqlite"));
            createSqliteTable(db, text);
            const auto start = Clock::now();
            sqliteInsertAll(db, keys, text);
            state.SetIterationTime(secondsSince(start));
            db.close();
        }
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
    });
}

// The built index of each kind, made once per run (not timed) and shared by the read workloads.
template <typename Key>
OurIndex& ourBuiltIndex() {
    constexpr bool text = std::is_same_v<Key, std::string>;
    // Built by the first read workload of its kind and kept for the rest of the run. It is made
    // before the benchmark loop, so the build is not in the measured time, and the file is not
    // closed here.
    static std::unique_ptr<OurIndex> index;
    if (!index) {
        index = std::make_unique<OurIndex>(freshPath(text ? "btree_text.rkdb" : "btree_int.rkdb"), text);
        index->insertAll(keysOf<Key>());
    }
    return *index;
}

template <typename Key>
SqliteDb& sqliteBuiltTable() {
    constexpr bool text = std::is_same_v<Key, std::string>;
    static std::unique_ptr<SqliteDb> db;
    if (!db) {
        db = std::make_unique<SqliteDb>(freshPath(text ? "btree_text.sqlite" : "btree_int.sqlite"));
        createSqliteTable(*db, text);
        sqliteInsertAll(*db, keysOf<Key>(), text);
    }
    return *db;
}

template <typename Key>
void oursLookUp(benchmark::State& state) {
    // Every key is looked up once per iteration. Misses are counted, and after the loop they
    // become an error that guarded turns into a skipped benchmark.
    guarded(state, [&] {
        const std::vector<Key>& keys = keysOf<Key>();
        const std::vector<int> order = lookupOrder(static_cast<int>(keys.size()), 7);
        OurIndex& index = ourBuiltIndex<Key>();
        int64_t missing = 0;
        for (auto _ : state) {
            for (int i : order)
                missing += index.lookUp(keys[static_cast<size_t>(i)]) == kNoPage ? 1 : 0;
        }
        if (missing != 0)
            throw std::runtime_error("a key was not found");
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
    });
}

template <typename Key>
void sqliteLookUp(benchmark::State& state) {
    constexpr bool text = std::is_same_v<Key, std::string>;
    guarded(state, [&] {
        const std::vector<Key>& keys = keysOf<Key>();
        const std::vector<int> order = lookupOrder(static_cast<int>(keys.size()), 7);
        SqliteDb& db = sqliteBuiltTable<Key>();
        SqliteStatement select(
            db, text ? "SELECT rowid FROM films WHERE title = ?1 COLLATE NOCASE" : "SELECT rowid FROM t WHERE k = ?1");
        int64_t missing = 0;
        for (auto _ : state) {
            for (int i : order) {
                bindKey(select, 1, keys[static_cast<size_t>(i)]);
                // Only the first row is read, which is enough for a hit; further equal titles are
                // not stepped to.
                if (select.step())
                    benchmark::DoNotOptimize(sqlite3_column_int64(select.get(), 0));
                else
                    ++missing;
                // Reset after every key so the next bind and step run the query from the start.
                select.reset();
            }
        }
        if (missing != 0)
            throw std::runtime_error("a key was not found");
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
    });
}

template <typename Key>
void oursRange(benchmark::State& state, const Key& low, const Key& high) {
    guarded(state, [&] {
        OurIndex& index = ourBuiltIndex<Key>();
        int64_t count = 0;
        // The count is the same in every iteration, and the counter reports the last one.
        for (auto _ : state)
            benchmark::DoNotOptimize(count = index.countRange(low, high));
        state.counters["count"] = static_cast<double>(count);
    });
}

template <typename Key>
void sqliteRange(benchmark::State& state, const Key& low, const Key& high) {
    constexpr bool text = std::is_same_v<Key, std::string>;
    guarded(state, [&] {
        SqliteDb& db = sqliteBuiltTable<Key>();
        SqliteStatement count(db, text ? "SELECT count(*) FROM films WHERE title COLLATE NOCASE BETWEEN ?1 AND ?2"
                                       : "SELECT count(*) FROM t WHERE k BETWEEN ?1 AND ?2");
        int64_t result = 0;
        for (auto _ : state) {
            bindKey(count, 1, low);
            bindKey(count, 2, high);
            // count(*) always yields one row, so the step's result needs no check.
            count.step();
            benchmark::DoNotOptimize(result = sqlite3_column_int64(count.get(), 0));
            count.reset();
        }
        state.counters["count"] = static_cast<double>(result);
    });
}

// Manual time serves the insert workloads, whose bodies leave set-up out; the read workloads take
// wall-clock time.
void add(const std::string& name, std::function<void(benchmark::State&)> body, bool manualTime) {
    registerWorkload(name, std::move(body), benchmark::kMillisecond, manualTime ? Timing::Manual : Timing::WallClock);
}

}  // namespace

void registerBtreeBenchmarks() {
    add("btree_int_insert/reelkeep", oursInsert<int32_t>, true);
    add("btree_int_insert/sqlite", sqliteInsert<int32_t>, true);
    addPair("B-tree: insert 1000000 integer keys in random order, one commit", "btree_int_insert/reelkeep",
            "btree_int_insert/sqlite");
    add("btree_int_lookup/reelkeep", oursLookUp<int32_t>, false);
    add("btree_int_lookup/sqlite", sqliteLookUp<int32_t>, false);
    addPair("B-tree: 1000000 random look-ups of integer keys", "btree_int_lookup/reelkeep", "btree_int_lookup/sqlite");
    add(
        "btree_int_range/reelkeep", [](benchmark::State& s) { oursRange<int32_t>(s, kRangeLow, kRangeHigh); }, false);
    add(
        "btree_int_range/sqlite", [](benchmark::State& s) { sqliteRange<int32_t>(s, kRangeLow, kRangeHigh); }, false);
    addPair("B-tree: count the 500001 integer keys of a range", "btree_int_range/reelkeep", "btree_int_range/sqlite");

    add("btree_text_insert/reelkeep", oursInsert<std::string>, true);
    add("btree_text_insert/sqlite", sqliteInsert<std::string>, true);
    addPair("B-tree: insert 200000 titles (ignoring case) in random order, one commit", "btree_text_insert/reelkeep",
            "btree_text_insert/sqlite");
    add("btree_text_lookup/reelkeep", oursLookUp<std::string>, false);
    add("btree_text_lookup/sqlite", sqliteLookUp<std::string>, false);
    addPair("B-tree: 200000 random look-ups of titles (ignoring case)", "btree_text_lookup/reelkeep",
            "btree_text_lookup/sqlite");
    // The range ends are copied into the lambdas by value, because the registered bodies run after
    // this function has returned.
    const std::string low = kTitleLow;
    const std::string high = kTitleHigh;
    add(
        "btree_text_range/reelkeep", [=](benchmark::State& s) { oursRange<std::string>(s, low, high); }, false);
    add(
        "btree_text_range/sqlite", [=](benchmark::State& s) { sqliteRange<std::string>(s, low, high); }, false);
    addPair("B-tree: count the titles from 'd' to 'r' (ignoring case)", "btree_text_range/reelkeep",
            "btree_text_range/sqlite");
}

}  // namespace rk::bench
