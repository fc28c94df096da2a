// The catalogue table `Details` in each engine, behind the same few operations: create the file,
// open it, insert entries, commit, find an entry by title, count the entries of a category, read
// the first entry in title order, close.
//
// Reelkeep's side drives the table layer directly (there is no cursor or SQL layer yet) through a
// small session and cursor of its own that do what those layers will do before a write (the
// autoincrement values and the constraint checks). SQLite's side uses prepared statements with
// its default settings (rollback journal, synchronous FULL, a page cache of 2000 KiB).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "catalogue_data.h"
#include "engine/disk/disk_database_data.h"
#include "engine/disk/disk_table_data.h"
#include "engine/expr/expr_bindings.h"

namespace rk::bench {

// What reading one entry gave: its title, its ID and the length of its summary.
struct EntryRead {
    std::string title;
    std::string id;
    int64_t summaryLength = 0;
    bool operator==(const EntryRead&) const = default;
};

// The session of the catalogue: one, single-user, not exclusive (as the catalogue program opens
// its file). With `transaction` set, writes leave their changes to the one commit at the end.
class CatalogueSession final : public DataSession {
public:
    int32_t sessionId() const override { return m_id; }
    void setSessionId(int32_t id) override { m_id = id; }
    bool multiUser() const override { return false; }
    void setMultiUser(bool) override {}
    bool exclusive() const override { return false; }
    bool readOnly() const override { return false; }
    bool inTransaction() const override { return transaction; }
    void setNeedsRepair(bool) override {}

    bool transaction = false;

private:
    int32_t m_id = -1;
};

// A cursor on one table with a record buffer of its own. A callback or a filter expression in its
// state restricts its moves to the records they pass; expressions bind to it as to a cursor of
// the table's fields. Not thread-safe.
class CatalogueCursor final : public TableCursor, public CursorBinding {
public:
    explicit CatalogueCursor(CatalogueSession& session) : m_session(session) {}
    ~CatalogueCursor() override { close(); }
    CatalogueCursor(const CatalogueCursor&) = delete;
    CatalogueCursor& operator=(const CatalogueCursor&) = delete;

    CursorState& state() override { return m_state; }
    int32_t sessionId() const override { return m_session.sessionId(); }
    bool inTransaction() const override { return m_session.inTransaction(); }
    SessionSequences& sequences() override { return m_sequences; }

    // CursorBinding: the table's fields over this cursor's record buffers. The workloads filter
    // no memo: reading one through a filter throws std::logic_error.
    std::optional<CursorColumn> findColumn(std::string_view qualifier, std::string_view name) const override;
    std::span<const uint8_t> recordBuffer() const override { return m_buffer; }
    bool isFieldNull(std::span<const uint8_t> record, int32_t fieldNo) const override;
    void readBlob(std::span<const uint8_t> record, int32_t fieldNo, Variant& value) const override;
    int32_t recordSize() const override;
    void writeField(std::span<uint8_t> record, int32_t fieldNo, const Variant& value) const override;
    int64_t rowNumber() override;

    // Opens the table for this cursor; the record buffer starts with every field NULL.
    void open(DatabaseData& database, std::string_view name);
    void close();
    DiskTableData& table() { return *m_table; }
    std::span<uint8_t> buffer() { return m_buffer; }
    // Every field NULL again, the record's loaded BLOB values released.
    void clearBuffer();

private:
    // Autoincrement values are the table's: this session has none of its own.
    class TableSequences final : public SessionSequences {
    public:
        std::optional<int64_t> lastValue(int32_t) const override { return std::nullopt; }
        void setLastValue(int32_t, int64_t) override {}
        bool multiUser() const override { return false; }
    };

    CatalogueSession& m_session;
    CursorState m_state;
    TableSequences m_sequences;
    DiskTableData* m_table = nullptr;
    std::vector<uint8_t> m_buffer;
};

// Reelkeep's catalogue: a database file with the table Details, Title indexed ("ByTitle", case
// sensitive as ORDER BY Title sorts), the memo Summary compressed with zlib.
class OurCatalogue {
public:
    // The memo's compression: zlib at level 1, in the default blocks of that level.
    static constexpr uint8_t kSummaryAlgorithm = 1;
    static constexpr uint8_t kSummaryMode = 1;

    // A new database file with the empty table (the file is closed afterwards); with
    // `indexCategory` Category is indexed as well ("ByCategory").
    static void create(const std::string& path, bool indexCategory = false);

    explicit OurCatalogue(const std::string& path);
    ~OurCatalogue();
    OurCatalogue(const OurCatalogue&) = delete;
    OurCatalogue& operator=(const OurCatalogue&) = delete;

    // Inserts and commits nothing until commit(); begin() starts the transaction.
    void begin() { m_session.transaction = true; }
    void insert(const CatalogueEntry& entry);
    // Commits the transaction with a sync, as SQLite's default commit syncs.
    void commit();

    // Positions the cursor on the first entry of that title through the Title index and reads
    // it; false when there is none.
    bool findTitle(std::string_view title);
    // The entries whose Category is `category`, by a scan in the table's physical order that
    // compares with the engine's text comparison (as a filter does).
    int64_t countCategory(std::string_view category);
    // Reads the first entry in Title order, its summary included.
    EntryRead firstByTitle();
    // The IDs of the entries that a filter text passes, in physical order: the filter is parsed
    // and set on the cursor, which moves from the first entry to the last.
    void selectIds(const std::string& filter, std::vector<std::string>& ids);
    int64_t recordCount();
    // The ID of the entry under the cursor.
    std::string_view currentId();
    // The entry under the cursor, its summary read from its memo.
    EntryRead readCurrent();

private:
    std::string_view textOf(int column);

    CatalogueSession m_session;
    std::unique_ptr<DiskDatabaseData> m_database;
    std::unique_ptr<CatalogueCursor> m_cursor;
    int32_t m_titleIndex = -1;
    // The search record and keys of the look-ups, kept between calls.
    std::vector<uint8_t> m_probe;
    std::vector<uint8_t> m_storedKey;
    std::vector<uint8_t> m_fullKey;
};

// SQLite's catalogue: `details` with the same 32 columns, all TEXT (Title NOT NULL), and an
// index on title.
class SqliteCatalogue {
public:
    // With `indexCategory` category is indexed as well.
    static void create(const std::string& path, bool indexCategory = false);

    explicit SqliteCatalogue(const std::string& path);

    void begin() { m_db.exec("BEGIN"); }
    void insert(const CatalogueEntry& entry);
    void commit() { m_db.exec("COMMIT"); }

    // SELECT * ... WHERE title = ?1; reads the entry's ID. False when there is no row.
    bool findTitle(std::string_view title);
    int64_t countCategory(std::string_view category);
    EntryRead firstByTitle();
    // The IDs of the rows of SELECT id FROM details WHERE `where` (prepared for each call).
    void selectIds(const std::string& where, std::vector<std::string>& ids);
    int64_t recordCount() { return m_db.queryInt("SELECT count(*) FROM details"); }
    // The ID of the row the last findTitle() found.
    std::string_view currentId() const { return m_currentId; }

private:
    SqliteDb m_db;
    std::unique_ptr<SqliteStatement> m_insert;
    std::unique_ptr<SqliteStatement> m_find;
    std::unique_ptr<SqliteStatement> m_count;
    std::string_view m_currentId;
};

}  // namespace rk::bench
