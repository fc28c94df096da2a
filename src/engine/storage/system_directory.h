// The system directory and the table list: the internal files through which a database finds
// its own structures.
//
// The system directory is a transacted internal file of type FileSystemDirectory whose first page
// is always page 2 of the database. Its content is a packed array of 5-byte entries {kind: uint8,
// start page: int32}: kind 1 names the table list, kind 2 the active sessions file.
//
// The table list is a transacted internal file of type TableList holding one 272-byte entry per
// table: its name (a length byte and up to 255 characters, the rest zero), its object id and the
// start pages of its metadata, most-updated and locks files. Names compare without regard to ASCII
// case. docs/internal_files.md describes both layouts.
//
// Both work in the engine's own session (kSystemSession); the caller commits it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/internal_file.h"

namespace rk {

enum class SystemFileKind : uint8_t {
    TableList = 1,
    ActiveSessions = 2,
};

// The directory of a database's system files. Does not own the page manager, which must outlive
// it. Not thread-safe.
class SystemDirectory {
public:
    static constexpr PageNo kStartPageNo = 2;
    static constexpr int kEntrySize = 5;

    struct Entry {
        SystemFileKind kind;
        PageNo startPageNo;
    };

    explicit SystemDirectory(PageManager& manager);

    // Creates the (empty) directory in the system session. Throws 30392 when the page it gets is
    // not page 2 (the database already has pages in use).
    void create();
    // Opens the directory at page 2 and reads every entry. Throws 30391 for a size that is no
    // whole number of entries, and the internal file's errors.
    void load();
    // Writes every entry (the system session commits it).
    void save();
    void addEntry(SystemFileKind kind, PageNo startPageNo);
    // The start page of the first entry of `kind`, or -1.
    PageNo findEntry(SystemFileKind kind) const;
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    TransactedInternalFile m_file;
    std::vector<Entry> m_entries;
};

// Where a table's files are.
struct TableFiles {
    int32_t tableId = 0;
    PageNo metaDataStart = -1;
    PageNo mostUpdatedStart = -1;
    PageNo locksStart = -1;
};

// The list of a database's tables. Does not own the page manager, which must outlive it. Not
// thread-safe. Every change is kept in memory until save().
class TableListFile {
public:
    static constexpr int kEntrySize = 272;
    static constexpr int kMaxNameLength = 255;

    explicit TableListFile(PageManager& manager);

    PageNo startPageNo() const { return m_file.startPageNo(); }
    // A new, empty table list in the system session; returns its start page.
    PageNo createFile();
    // Throws 30393 when a table list is open already.
    void open(PageNo startPageNo);
    // Reads every entry (system session, synchronized). Throws 30391 for a size that is no whole
    // number of entries, and the internal file's errors.
    void load();
    void save();

    // Throws 30395 when a table of that name exists.
    void addTable(std::string_view name, int32_t tableId, PageNo metaDataStart, PageNo mostUpdatedStart,
                  PageNo locksStart);
    // Throws 30396 when there is no such table.
    TableFiles getTableInfo(std::string_view name) const;
    // Throws 30405 when there is no such table; later entries move down.
    void deleteTable(std::string_view name);
    // Throws 30397 when there is no such table, 30395 when another table has the new name; the new
    // name is cut to 255 characters.
    void renameTable(std::string_view oldName, std::string_view newName);
    bool tableExists(std::string_view name) const;
    // Reloads the list, clears `names` and adds every table name in file order.
    void getTableNames(std::vector<std::string>& names);

private:
    struct Entry {
        std::string name;
        TableFiles files;
    };

    int find(std::string_view name) const;

    TransactedInternalFile m_file;
    std::vector<Entry> m_entries;
};

}  // namespace rk
