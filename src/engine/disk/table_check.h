// Reading and checking the tables of a database file as they are stored, for tools.
//
// readStoredTable() reads one table's header and counters without opening the table (no table
// lock, no cursor). checkTables() checks every table of the table list and what the tables hold
// together:
//   - the record page index: its tree, the record counts of its pages against RecordCount;
//   - the records, found by walking the record pages in index order;
//   - each index: its tree with the order of its keys, one entry per record with the record's
//     key (so every entry names a live record with the same key), its entry count;
//   - each stored BLOB value a record names: it reads back whole (large values: their pages);
//   - the BLOB page index: its tree and the small-value pages it lists;
//   - every record, BLOB and index page in use of the file belongs to one table's structures.
// Problems are collected, not thrown: one run lists them all. Every count and link read from the
// file is checked before it is used (a table whose header cannot be read is one problem).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/disk/disk_table_files.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/system_directory.h"

namespace rk {

struct StoredTable {
    std::string name;
    TableFiles files;
    TableHeader header;
    MostUpdated counters;
};

// Fills `table` (its name and files given). Throws the errors of the header's and counters' stored
// forms (20164 and others).
void readStoredTable(DiskPageManager& manager, StoredTable& table, int32_t sessionId);

struct TableCheckReport {
    std::string name;
    int64_t records = 0;  // records found on the table's pages
    int32_t indexes = 0;
    int64_t indexEntries = 0;
    int64_t blobValues = 0;
};

struct TablesCheckResult {
    std::vector<TableCheckReport> tables;
    std::vector<std::string> problems;
    // Trees walked (page indexes and indexes) and their entries.
    int32_t trees = 0;
    int64_t treeEntries = 0;
    bool ok() const { return problems.empty(); }
};

// Checks every table `list` names, reading in `sessionId`.
TablesCheckResult checkTables(DiskPageManager& manager, TableListFile& list, int32_t sessionId);

}  // namespace rk
