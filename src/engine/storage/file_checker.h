// Checking a database file against what it promises.
//
// Reads every page of an open file, bypassing the page cache, and checks the file header (State,
// Version, the Encrypted mark against the crypt header, the page counts against the file's
// length), the page signatures and types, the PFS and EAM bitmaps against each other and against
// the pages in use, that no page marked free holds a live page, and, in an encrypted file, that
// every enciphered page deciphers to its DataCRC (in a plain file, that none looks enciphered).
// Then it follows the internal files from the system directory at page 2: every file the
// directory names, and the metadata, most-updated and locks files of every table of the table
// list. Each chain must stay inside the file, reach only pages in use of the file's type, not loop,
// share no page with another file and be long enough for the size in its header; the directory and
// the table list must hold whole entries. When the system files were readable, a page of an
// internal-file type that no file reaches is reported too. A file without a system directory
// (made before databases had one) is no damage: `systemFiles` says so.
// Problems are collected, not thrown, so one run lists them all. The work is linear in the pages
// the file holds, whatever its header or its internal files claim: every page is read once for the
// page checks and at most once more for the internal files. The `rkdb check` and `rkdb info`
// commands print the result.
//
// A page marked in use that was never written (no signature, or the stamp of a freed page) is
// not damage: allocation marks pages in use before the commit that writes them, so a transaction
// in progress elsewhere, or one whose program stopped before its commit, leaves such pages. They
// are counted in `unwrittenPages`.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/page.h"

namespace rk {

class DiskPageManager;

// What the check found of the system files.
enum class SystemFilesState {
    Absent,    // no system directory at page 2: a file made before databases had system files
    Damaged,   // the directory, the sessions file or the table list could not be followed whole
    Readable,  // the directory and the table list were read whole
};

// One internal file the check followed, in the order it found them: the system directory, the
// files its entries name, then each table's metadata, most-updated and locks files.
struct InternalFileReport {
    // The file's page type: FileSystemDirectory, ActiveSessionList, TableList, TableMetaData,
    // TableMostUpdated or TableLocks.
    PageType type = PageType::Unknown;
    // The table a table's file belongs to; empty for the system files.
    std::string table;
    PageNo startPageNo = kNoPage;
    // Pages of its chain that belong to it (up to the first damaged link).
    int32_t pages = 0;
    // StoredSize of its header; -1 when the header could not be read.
    int32_t storedSize = -1;
    // The chain and the header are whole (problems of its content are reported apart).
    bool sound = false;
};

struct FileCheckResult {
    std::vector<std::string> problems;
    // Pages in use (bitmap pages included) by the type in their header.
    std::array<int32_t, kPageTypeCount> pagesByType{};
    int32_t pagesOfUnknownType = 0;
    int32_t totalPages = 0;
    int32_t usedPages = 0;
    int32_t freePages = 0;
    // Pages marked in use but not written yet (see above).
    int32_t unwrittenPages = 0;
    SystemFilesState systemFiles = SystemFilesState::Absent;
    std::vector<InternalFileReport> internalFiles;
    // The session slots of the active sessions file (the smaller of its stored size and what its
    // pages hold); -1 when there is no sound sessions file.
    int32_t maxConnections = -1;

    bool ok() const { return problems.empty(); }
};

// Checks the file `manager` has open. Holds the database lock while it reads, so that it sees the
// file between commits (throws 20236 when the lock cannot be had within the manager's retry
// budget), and throws only for I/O errors; damage of any kind is reported in the result.
FileCheckResult checkDatabaseFile(DiskPageManager& manager);

}  // namespace rk
