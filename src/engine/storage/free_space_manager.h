// FreeSpaceManager: which pages of a database file are in use, and the file's growth.
//
// The bitmap pages (PFS: a bit per page; EAM: a code per extent; bitmap_layout.h has their
// places and bits) live inside the file. In a new file page 0 is the first PFS page, page 1 the
// first EAM page and page 2 the first data page. This class changes them; it works on a narrow
// view of the file (BitmapPageFile: bitmap page bytes and the file's length) and on the two page
// counts of the header (SpaceCounts), which it returns changed instead of writing the header:
// the caller owns the header and the database lock.
//
// Protocol for the caller (the disk page store):
// - Every operation runs under the database lock, after beginOperation(). In a shared file the
//   caller re-reads the header first and the bitmap pages are read afresh; in an exclusive open
//   nobody else changes them, so the pages read once are kept between operations.
// - With deferred writes (exclusive opens) changed bitmap pages stay in memory until flush(),
//   which the caller runs inside its commit, before the header that makes them consistent;
//   otherwise each operation writes them before it returns. The file's length changes at once.
// - Growth resizes the file before the header counts the new pages; a cut (cutTail()) returns
//   the new count, and the caller writes the header before it shortens the file, so the header
//   never counts pages the file lacks.
// - After any operation every bit of a page at or past TotalPageCount is 0, and every extent code
//   says what its pages' bits say (pages past the end count as free).
// - Operations check their arguments before they change anything. When one fails after a change
//   (changeCount() moved), the maps in memory are half changed: a caller that writes at once
//   calls abandon() and reads them again; one that defers its writes cannot, and stops.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/error_codes.h"
#include "engine/storage/bitmap_layout.h"
#include "engine/storage/page_no.h"

namespace rk {

class BitmapPages;

// What the free-space manager needs of the file.
class BitmapPageFile {
public:
    virtual ~BitmapPageFile() = default;
    // Reads a whole page into `buffer` (page size bytes); throws on I/O errors.
    virtual void readBitmapPage(PageNo pageNo, uint8_t* buffer) = 0;
    // Writes `count` bytes of page `pageNo` from `offset` on.
    virtual void writeBitmapBytes(PageNo pageNo, const uint8_t* bytes, int count, int offset) = 0;
    // Makes the file exactly `totalPages` pages long (the header is the caller's). A file whose
    // header changes are deferred may defer this too, until before that header is written.
    virtual void resizeFile(int64_t totalPages) = 0;
};

// The header's page counts, as the free-space manager reads and changes them.
struct SpaceCounts {
    int32_t totalPageCount = 0;
    int32_t lastUsedPageNo = -1;

    bool operator==(const SpaceCounts&) const = default;
};

// Owned by the disk page manager while a file is open. Not thread-safe.
class FreeSpaceManager {
public:
    FreeSpaceManager(BitmapPageFile& file, uint16_t pageSize, int32_t pageDataSize, int32_t extentPageCount);
    ~FreeSpaceManager();
    FreeSpaceManager(const FreeSpaceManager&) = delete;
    FreeSpaceManager& operator=(const FreeSpaceManager&) = delete;

    const BitmapLayout& layout() const { return m_layout; }
    bool isSystemPage(PageNo pageNo) const { return m_layout.isSystemPage(pageNo); }
    // The pages by which a file of `totalPageCount` pages grows when no free page is left.
    int32_t growBy(int32_t totalPageCount) const;

    // Keep changed bitmap pages in memory until flush() (exclusive opens).
    void setDeferWrites(bool defer) { m_deferWrites = defer; }
    bool deferWrites() const { return m_deferWrites; }

    // Starts an operation on a file of `totalPageCount` pages: kept pages are dropped unless
    // `keepPages`, and always those at or past the end.
    void beginOperation(bool keepPages, int32_t totalPageCount);
    // Forgets every kept page (after a failure, or when the file changed under them).
    void abandon();
    // Writes the changed bitmap pages (with their stamps advanced).
    void flush();
    bool hasUnwrittenChanges() const;
    // Grows with every change of a bitmap in memory: an operation that failed without changing it
    // changed nothing.
    uint64_t changeCount() const;

    // A free data page, now marked in use; grows the file when none is left. Throws 10471 when
    // the file cannot grow, 30423/30424/30428 for a damaged bitmap page.
    PageNo allocatePage(SpaceCounts& counts);
    // Marks a data page free. Returns the page count the file should shrink to when a long
    // enough run at its end is free (the bits past it are cleared already), else -1. Throws
    // 30434 for a bitmap page, 30427 when the page is already free.
    int32_t freePage(PageNo pageNo, SpaceCounts& counts);
    // Cuts the file's count to `newTotal` pages (no page at or past it may be in use but bitmap
    // pages): clears the bits past it and brings the extent codes up to date.
    void cutTail(int32_t newTotal, SpaceCounts& counts);
    // Whether the page is in use (bitmap pages are). Throws 30430 outside the file.
    bool isPageUsed(PageNo pageNo, const SpaceCounts& counts);

private:
    friend class BitmapPages;

    int32_t search(const SpaceCounts& counts);
    int32_t grow(SpaceCounts& counts);
    // Sets or clears the PFS bit of `pageNo` and brings its extent's EAM code up to date.
    void setUsed(PageNo pageNo, bool used, const SpaceCounts& counts, const ErrorDef& error);
    void updateExtentCode(int64_t extent, int32_t totalPageCount);
    bool bit(int64_t pageNo, const ErrorDef& error);
    // The highest used data page below `below`, or -1.
    int32_t lastUsedBelow(int32_t below);
    // The first free data page of PFS page `index` below `limit`, or -1.
    int32_t firstFreeInPfs(int64_t index, int64_t limit);

    BitmapPageFile& m_file;
    BitmapLayout m_layout;
    bool m_deferWrites = false;
    // The bitmap pages of the current operation; with deferred writes, or in an exclusive open,
    // also kept between operations.
    std::unique_ptr<BitmapPages> m_maps;
};

}  // namespace rk
