// Checking a database file against what it promises.
//
// Reads every page of an open file, bypassing the page cache, and checks the file header's page
// counts, the page signatures and types, the PFS and EAM bitmaps against each other and against
// the pages in use, and, in an encrypted file, that every enciphered page deciphers to its
// DataCRC. Problems are collected, not thrown, so one run lists them all. The `rkdb check` and
// `rkdb info` commands print the result.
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

    bool ok() const { return problems.empty(); }
};

// Checks the file `manager` has open. Holds the database lock while it reads (throws 20236 when
// it cannot be had) and throws only for I/O errors; damage of any kind is reported in the result.
FileCheckResult checkDatabaseFile(DiskPageManager& manager);

}  // namespace rk
