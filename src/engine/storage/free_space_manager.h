// FreeSpaceManager: which pages of a database file are in use, and the file's growth.
//
// Two kinds of bitmap pages live inside the file: PFS pages (one bit per page: 1 in use,
// 0 free), one at the start of every run of PagesPerPFS pages, and EAM pages (two bits per
// extent of ExtentPageCount pages: 0 all free, 1 partly used, 3 all used), one at the start of
// every run of PagesPerEAM pages (or the page after it when that start is a PFS page). In a new
// file page 0 is the first PFS page, page 1 the first EAM page and page 2 the first data page.
// The bitmaps are written at once, outside the sessions' transactions, and always under the
// database lock. In a shared file every operation re-reads the file header and the bitmap pages
// first, so several processes share one consistent map; in an exclusive open (or a file just
// created) nobody else can change them, so the header in memory and the bitmap pages read once
// are used as they are. docs/file_format.md describes the bitmap layout.
#pragma once

#include <cstdint>
#include <memory>

namespace rk {

class DiskPageManager;
class BitmapPages;

// Owned by the disk page manager of one open file; it lives from the create or open of the file
// to its close. The page counts are the manager's header (re-read under the database lock in a
// shared file); beyond the constants derived from it, the manager keeps the bitmap pages of an
// exclusive open between operations, always as the file holds them. Not thread-safe.
class FreeSpaceManager {
public:
    explicit FreeSpaceManager(DiskPageManager& manager);
    ~FreeSpaceManager();
    FreeSpaceManager(const FreeSpaceManager&) = delete;
    FreeSpaceManager& operator=(const FreeSpaceManager&) = delete;

    // A free data page, now marked in use; grows the file when none is left. Throws 20231 when
    // the database lock cannot be had, and the bitmap errors below.
    int32_t allocatePage();
    // Marks a data page free and gives a long enough free run at the end of the file back.
    // Throws 20232 (lock), 30434 for a bitmap page, 30427 when the page is already free.
    void freePage(int32_t pageNo);
    // Whether the page is in use (bitmap pages are). Throws 30430 outside the file.
    bool isPageUsed(int32_t pageNo);

    // True for PFS and EAM page positions.
    bool isSystemPage(int32_t pageNo) const;
    // The pages by which the file grows when no free page is left.
    int32_t growBy(int32_t totalPageCount) const;

    int64_t pagesPerPfs() const { return m_pagesPerPfs; }
    int64_t extentsPerEam() const { return m_extentsPerEam; }
    int64_t pagesPerEam() const { return m_pagesPerEam; }
    int32_t extentPageCount() const { return m_extentPageCount; }
    // Page numbers of PFS page `index` and EAM page `index`.
    int64_t pfsPageNo(int64_t index) const { return index * m_pagesPerPfs; }
    int64_t eamPageNo(int64_t index) const;

private:
    friend class BitmapPages;

    template <typename Operation>
    auto underDatabaseLock(int lockErrorCode, Operation&& operation);

    // The first free data page the bitmaps show, or -1.
    int32_t search(BitmapPages& maps);
    // Grows the file and returns the first data page behind the last used one.
    int32_t grow(BitmapPages& maps);
    // Sets the PFS bit of `pageNo` and brings its extent's EAM code up to date.
    void setUsed(BitmapPages& maps, int32_t pageNo, bool used, int errorCode);
    void updateExtentCode(BitmapPages& maps, int64_t extent);
    bool bit(BitmapPages& maps, int64_t pageNo, int errorCode);
    // The highest used data page below `below`, or -1.
    int32_t lastUsedBelow(BitmapPages& maps, int32_t below);
    // The first free data page of PFS page `index` below `limit`, or -1.
    int32_t firstFreeInPfs(BitmapPages& maps, int64_t index, int64_t limit);

    DiskPageManager& m_manager;
    int32_t m_extentPageCount;
    int32_t m_dataSize;
    int64_t m_pagesPerPfs;
    int64_t m_extentsPerEam;
    int64_t m_pagesPerEam;
    // The bitmap pages of the current operation; in an exclusive open also kept between them.
    std::unique_ptr<BitmapPages> m_maps;
};

}  // namespace rk
