// The catalogue table `Details` in each engine, behind the same few operations: create the file,
// open it, insert entries, commit, find an entry by title, count the entries of a category, read
// the first entry in title order, close.
//
// Reelkeep's side works as a dataset of the catalogue program does: one session on the file and
// one local cursor on the table (local_cursor.h), which checks, writes, moves, filters and locates.
// SQLite's side uses prepared statements with its default settings (rollback journal, synchronous
// FULL, a page cache of 2000 KiB).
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
#include "engine/base/memory_manager.h"
#include "engine/session/local_cursor.h"
#include "engine/session/local_session.h"

namespace rk::bench {

// What reading one entry gave: its title, its ID and the length of its summary.
struct EntryRead {
    std::string title;
    std::string id;
    int64_t summaryLength = 0;
    bool operator==(const EntryRead&) const = default;
};

// Reelkeep's catalogue: a database file with the table Details, Title indexed ("ByTitle", case
// sensitive as ORDER BY Title sorts), the memo Summary compressed with zlib.
class OurCatalogue {
public:
    // The memo's compression: zlib at level 1, in the default blocks of that level.
    static constexpr uint8_t kSummaryAlgorithm = 1;
    static constexpr uint8_t kSummaryMode = 1;

    // A new database file with the empty table (the file is closed afterwards); with
    // `indexCategory` Category is indexed as well ("ByCategory"), with `indexTitleNoCase` Title
    // ignoring case as well ("ByTitleNoCase").
    static void create(const std::string& path, bool indexCategory = false, bool indexTitleNoCase = false);

    explicit OurCatalogue(const std::string& path);
    ~OurCatalogue();
    OurCatalogue(const OurCatalogue&) = delete;
    OurCatalogue& operator=(const OurCatalogue&) = delete;

    // Inserts and commits nothing until commit(); begin() starts the transaction.
    void begin() { m_session->startTransaction(); }
    void insert(const CatalogueEntry& entry);
    // Commits the transaction with a sync, as SQLite's default commit syncs.
    void commit();

    // Positions the cursor on the first entry of that title through the Title index (a key
    // search) and reads it; false when there is none.
    bool findTitle(std::string_view title);
    // The entries whose Category is `category`: the cursor's count with a record-accept callback
    // that compares with the engine's text comparison (as a filter does), in physical order.
    int64_t countCategory(std::string_view category);
    // The IDs of the entries of `category` in physical order, walked through a filter text.
    void categoryIds(std::string_view category, std::vector<std::string>& ids);
    // The first entry in the order of titles ignoring case ("ByTitleNoCase", which the file must
    // have) whose title starts with `prefix`, ignoring case (a location by a partial key); its
    // ID, or empty when there is none.
    std::string_view locateTitlePrefix(std::string_view prefix);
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
    void walkFiltered(const std::string& filter, std::vector<std::string>& ids);
    // The cursor in the order of that index, or in physical order ("").
    void orderBy(std::string_view index);

    std::unique_ptr<LocalSession> m_session;
    std::unique_ptr<LocalCursor> m_cursor;
    // The record buffer and the search key of the look-ups, kept between calls.
    MemoryBlock m_buffer;
    MemoryBlock m_searchKey;
};

// SQLite's catalogue: `details` with the same 32 columns, all TEXT (Title NOT NULL), and an
// index on title.
class SqliteCatalogue {
public:
    // With `indexCategory` category is indexed as well, with `indexTitleNoCase` title COLLATE
    // NOCASE as well.
    static void create(const std::string& path, bool indexCategory = false, bool indexTitleNoCase = false);

    explicit SqliteCatalogue(const std::string& path);

    void begin() { m_db.exec("BEGIN"); }
    void insert(const CatalogueEntry& entry);
    void commit() { m_db.exec("COMMIT"); }

    // SELECT * ... WHERE title = ?1; reads the entry's ID. False when there is no row.
    bool findTitle(std::string_view title);
    int64_t countCategory(std::string_view category);
    // SELECT id ... WHERE category = ?1.
    void categoryIds(std::string_view category, std::vector<std::string>& ids);
    // SELECT id ... WHERE title LIKE ?1 ORDER BY title COLLATE NOCASE LIMIT 1, ?1 the prefix
    // followed by '%'.
    std::string_view locateTitlePrefix(std::string_view prefix);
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
    std::unique_ptr<SqliteStatement> m_categoryIds;
    std::unique_ptr<SqliteStatement> m_prefix;
    std::string_view m_currentId;
    std::string m_prefixId;
    std::string m_pattern;
};

// Makes a catalogue file at `path` (as Catalogue::create) holding every entry of
// catalogueEntries(), inserted in one transaction; the file is closed again.
template <typename Catalogue>
void makeFullCatalogue(const std::string& path, bool indexCategory = false, bool indexTitleNoCase = false) {
    Catalogue::create(path, indexCategory, indexTitleNoCase);
    Catalogue catalogue(path);
    catalogue.begin();
    for (const CatalogueEntry& entry : catalogueEntries())
        catalogue.insert(entry);
    catalogue.commit();
}

}  // namespace rk::bench
