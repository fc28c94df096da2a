// Checking a database file against what it promises.
//
// Reads every page of an open file, bypassing the page cache, and checks the file header (State,
// Version, the Encrypted mark against the crypt header, the page counts against the file's
// length), the page signatures and types, the PFS and EAM bitmaps against each other and against
// the pages in use, that no page marked free holds a live page, and, in an encrypted file, that
// every enciphered page deciphers to its DataCRC (in a plain file, that none looks enciphered).
// Problems are collected, not thrown, so one run lists them all. The work is linear in the pages
// the file holds, whatever its header claims. The `rkdb check` and `rkdb info` commands print the
// result.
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

    bool ok() const { return problems.empty(); }
};

// Checks the file `manager` has open. Holds the database lock while it reads, so that it sees the
// file between commits (throws 20236 when the lock cannot be had within the manager's retry
// budget), and throws only for I/O errors; damage of any kind is reported in the result.
FileCheckResult checkDatabaseFile(DiskPageManager& manager);

}  // namespace rk
