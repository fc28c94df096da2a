#include "engine/storage/free_space_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <vector>

#include "engine/base/exception.h"
#include "engine/os/faulty_file_system.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/file_checker.h"
#include "support/temp_dir.h"
#include "support/thrown.h"

namespace rk {
namespace {

int32_t allocateWritten(DiskPageManager& pm) {
    const int32_t pageNo = pm.diskStore().allocatePageNo();
    uint8_t header[kPageHeaderSize];
    page_header::initialise(header);
    page_header::setPageType(header, static_cast<uint16_t>(PageType::TableRecord));
    pm.fileStore().writePageBytes(header, pageNo, kPageHeaderSize, 0);
    return pageNo;
}

class FreeSpaceTest : public ::testing::Test {
protected:
    void create(uint16_t extentPages = 8, uint16_t pageSize = 512) {
        pm.setRetryBudget({3, 1});
        pm.createDatabaseFile(dir.file("space.rkdb"), {}, extentPages, pageSize);
    }
    FreeSpaceManager& space() { return *pm.freeSpace(); }
    // A page allocated directly, written with a page header as a committed page would be.
    int32_t allocate() { return allocateWritten(pm); }
    // A byte of the file, once the deferred bitmap changes are written.
    uint8_t dataByte(int32_t pageNo, int offset) {
        pm.diskStore().writeDeferred();
        uint8_t byte = 0;
        pm.fileStore().readPageBytes(&byte, pageNo, 1, kPageHeaderSize + offset);
        return byte;
    }
    void expectConsistent() {
        const FileCheckResult check = checkDatabaseFile(pm);
        for (const auto& problem : check.problems)
            ADD_FAILURE() << problem;
    }

    test::TempDir dir;
    DiskPageManager pm;
};

TEST_F(FreeSpaceTest, FirstAllocationsLayOutTheBitmapsAndGrowByExtents) {
    create();
    EXPECT_EQ(allocate(), 2);
    EXPECT_EQ(pm.header().totalPageCount, 6);
    EXPECT_EQ(pm.header().lastUsedPageNo, 2);
    EXPECT_EQ(dataByte(0, 0), 0x07);  // PFS: pages 0, 1, 2
    EXPECT_EQ(dataByte(1, 0), 0x01);  // EAM: extent 0 partly used
    for (int32_t expected = 3; expected < 6; ++expected)
        EXPECT_EQ(allocate(), expected);
    EXPECT_EQ(pm.header().totalPageCount, 6);
    EXPECT_EQ(allocate(), 6);  // 6 of 6 in use: grows by one extent
    EXPECT_EQ(pm.header().totalPageCount, 14);
    EXPECT_EQ(allocate(), 7);
    EXPECT_EQ(dataByte(1, 0), 0x03);  // extent 0 full
    EXPECT_EQ(allocate(), 8);
    EXPECT_EQ(dataByte(1, 0), 0x07);  // and extent 1 partly used
    expectConsistent();
}

TEST_F(FreeSpaceTest, FreedPagesAreReusedAndAFreeTailIsGivenBackInGrowthSteps) {
    create();
    while (pm.header().totalPageCount < 100 || pm.header().lastUsedPageNo < pm.header().totalPageCount - 1) {
        allocate();
    }
    const int32_t total = pm.header().totalPageCount;
    ASSERT_EQ(total, 103);
    // Keep pages 2 to 21 and the last one; free what lies between.
    for (int32_t p = 22; p < total - 1; ++p)
        pm.diskStore().freePage(p, true);
    EXPECT_EQ(pm.header().totalPageCount, total);
    EXPECT_EQ(allocate(), 22);
    pm.diskStore().freePage(22, true);
    expectConsistent();

    pm.diskStore().freePage(total - 1, true);  // 81 free pages at the end: 8 growth steps of 10 go
    EXPECT_EQ(pm.header().lastUsedPageNo, 21);
    EXPECT_EQ(pm.header().totalPageCount, 23);
    expectConsistent();

    try {
        pm.diskStore().freePage(21, true);
        pm.diskStore().freePage(21, true);
        ADD_FAILURE() << "freed twice";
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), 30427);
        EXPECT_EQ(e.text(), "Page: 21 already free");
    }
    EXPECT_THROW(pm.diskStore().freePage(1, true), Exception);
    EXPECT_THROW(pm.diskStore().isPageUsed(23), Exception);
}

TEST_F(FreeSpaceTest, TruncateFreeTailDropsOnlyFreePages) {
    create();
    for (int i = 0; i < 4; ++i)
        allocate();                    // pages 2 to 5, file of 6
    const int32_t extra = allocate();  // grows to 14
    EXPECT_EQ(pm.header().totalPageCount, 14);
    pm.truncateFreeTail();
    EXPECT_EQ(pm.header().totalPageCount, extra + 1);
    pm.diskStore().freePage(extra, true);  // 1 free page: less than a growth step, kept
    EXPECT_EQ(pm.header().totalPageCount, extra + 1);
    pm.truncateFreeTail();
    EXPECT_EQ(pm.header().totalPageCount, extra);
    expectConsistent();
    EXPECT_EQ(allocate(), extra);
    expectConsistent();
}

// Growth across extents, EAM ranges and PFS ranges, with extents that put the EAM pages right
// behind the PFS pages (even sizes), at their own positions (odd sizes) and one per page.
TEST(FreeSpaceGrowthTest, GrowsPastBitmapRangesAndShrinksBack) {
    for (uint16_t extentPages : {uint16_t{1}, uint16_t{3}, uint16_t{8}}) {
        SCOPED_TRACE(extentPages);
        test::TempDir dir;
        DiskPageManager pm;
        pm.setRetryBudget({3, 1});
        pm.createDatabaseFile(dir.file("grow.rkdb"), {}, extentPages, 512);
        FreeSpaceManager& space = *pm.freeSpace();
        ASSERT_EQ(space.layout().pagesPerPfs, 3776);

        std::set<int32_t> pages;
        while (pm.header().lastUsedPageNo < 4000) {
            const int32_t p = allocateWritten(pm);
            ASSERT_FALSE(space.isSystemPage(p)) << p;
            ASSERT_TRUE(pages.insert(p).second) << p;
        }
        EXPECT_TRUE(space.isSystemPage(3776));
        EXPECT_TRUE(pm.diskStore().isPageUsed(3776));
        // Allocation fills the file from the start. With one page per extent the search starts in
        // the last EAM range, so it leaves earlier free pages for later.
        int32_t bitmaps = 0;
        for (int32_t p = 0; p <= pm.header().lastUsedPageNo; ++p)
            bitmaps += space.isSystemPage(p);
        if (extentPages > 1) {
            EXPECT_EQ(static_cast<int32_t>(pages.size()) + bitmaps, pm.header().lastUsedPageNo + 1);
        }
        FileCheckResult check = checkDatabaseFile(pm);
        EXPECT_TRUE(check.ok()) << check.problems.front();
        EXPECT_EQ(check.pagesByType[static_cast<size_t>(PageType::PFS)], 2);

        // Free every other page, take some back, then free everything from the top.
        for (int32_t p : pages) {
            if (p % 2)
                pm.diskStore().freePage(p, true);
        }
        for (int i = 0; i < 50; ++i) {
            const int32_t p = allocateWritten(pm);
            ASSERT_EQ(p % 2, 1) << p;
        }
        check = checkDatabaseFile(pm);
        EXPECT_TRUE(check.ok()) << check.problems.front();
        for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
            if (*it < pm.header().totalPageCount && pm.diskStore().isPageUsed(*it))
                pm.diskStore().freePage(*it, true);
        }
        EXPECT_EQ(pm.header().lastUsedPageNo, -1);
        pm.truncateFreeTail();
        EXPECT_EQ(pm.header().totalPageCount, 0);
        EXPECT_EQ(allocateWritten(pm), 2);
        check = checkDatabaseFile(pm);
        EXPECT_TRUE(check.ok()) << check.problems.front();
    }
}

// The bytes of a file of 512-byte pages with one page per extent, without the stamps of its
// bitmap pages: a holder that defers its bitmap writes advances them once per write-out, a shared
// opener once per operation.
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    const BitmapLayout layout(512 - kPageHeaderSize, 1);
    for (int64_t p = 0; kEmptyDatabaseSize + (p + 1) * 512 <= static_cast<int64_t>(bytes.size()); ++p) {
        if (layout.isSystemPage(p))
            std::fill_n(bytes.begin() + kEmptyDatabaseSize + p * 512 + page_header::kStamp, 4, uint8_t{0});
    }
    return bytes;
}

void openFile(DiskPageManager& pm, const std::string& path, bool exclusive) {
    pm.setRetryBudget({3, 1});
    Password none;
    OpenOptions options{.multiUser = !exclusive, .exclusive = exclusive};
    bool needsRepair = false;
    pm.openDatabaseFile(path, none, options, needsRepair);
    ASSERT_EQ(pm.exclusive(), exclusive);
}

// A shrink that cuts a bitmap page leaves no bit set past the end of the file in the bitmap pages
// that stay: with one page per extent the second EAM page (page 1888) lies inside the first PFS
// range, so cutting 2286 pages to 1096 must clear its bit there, and its extent's code.
TEST(FreeSpaceShrinkTest, NoBitStaysSetPastTheEndAfterAShrink) {
    for (const bool exclusive : {true, false}) {
        SCOPED_TRACE(exclusive ? "exclusive" : "shared");
        test::TempDir dir;
        const std::string path = dir.file("shrink.rkdb");
        {
            DiskPageManager maker;
            maker.createDatabaseFile(path, {}, 1, 512);
        }
        DiskPageManager pm;
        openFile(pm, path, exclusive);
        std::vector<int32_t> pages;
        while (pm.header().totalPageCount < 2286)
            pages.push_back(allocateWritten(pm));
        ASSERT_TRUE(pm.freeSpace()->isSystemPage(1888));
        for (auto it = pages.rbegin(); it != pages.rend() && *it >= 1096; ++it)
            pm.diskStore().freePage(*it, true);
        pm.truncateFreeTail();
        EXPECT_LE(pm.header().totalPageCount, 1888);
        const FileCheckResult check = checkDatabaseFile(pm);
        for (const auto& problem : check.problems)
            ADD_FAILURE() << problem;
    }
}

// An exclusive holder keeps the header and the bitmap pages in memory between operations, writes
// them out only when asked (at commit and close) and then only the changed part of a bitmap page. One script of
// allocations, frees and tail truncations runs on a file so held and on a twin file opened shared, which re-reads
// everything for every operation: both must hand out the same pages, stay byte for byte alike on disk and pass the file
// check. One page per extent puts a second EAM page inside the script's reach.
TEST(FreeSpaceHoldingTest, ExclusiveHolderLeavesTheFileAsASharedOpenerDoes) {
    for (const bool creator : {true, false}) {
        SCOPED_TRACE(creator ? "kept by its creator" : "opened exclusively");
        test::TempDir dir;
        const std::string heldPath = dir.file("held.rkdb");
        const std::string sharedPath = dir.file("shared.rkdb");
        DiskPageManager held, shared;
        held.setRetryBudget({3, 1});
        held.createDatabaseFile(heldPath, {}, 1, 512);
        if (!creator) {
            held.closeDatabaseFile();
            openFile(held, heldPath, true);
        }
        {
            DiskPageManager maker;
            maker.createDatabaseFile(sharedPath, {}, 1, 512);
        }
        openFile(shared, sharedPath, false);
        ASSERT_EQ(held.freeSpace()->layout().pagesPerEam, 1888);

        std::mt19937 random(7);
        std::vector<int32_t> used;
        for (int step = 0; step < 2800; ++step) {
            const unsigned roll = random() % 100;
            if (roll < 85 || used.empty()) {
                const int32_t pageNo = allocateWritten(held);
                ASSERT_EQ(allocateWritten(shared), pageNo) << "step " << step;
                used.push_back(pageNo);
            } else if (roll < 98) {
                // Mostly pages near the top, so that the file shrinks now and then.
                const size_t pick =
                    roll < 93 ? used.size() - 1 - random() % std::min<size_t>(used.size(), 3) : random() % used.size();
                held.diskStore().freePage(used[pick], true);
                shared.diskStore().freePage(used[pick], true);
                used.erase(used.begin() + static_cast<std::ptrdiff_t>(pick));
            } else {
                held.truncateFreeTail();
                shared.truncateFreeTail();
            }
            ASSERT_EQ(held.header().totalPageCount, shared.header().totalPageCount) << "step " << step;
            if (step % 100 == 0 || step < 30) {
                held.diskStore().writeDeferred();
                ASSERT_EQ(fileBytes(heldPath), fileBytes(sharedPath)) << "step " << step;
                const FileCheckResult check = checkDatabaseFile(held);
                ASSERT_TRUE(check.ok()) << "step " << step << ": " << check.problems.front();
            }
        }
        EXPECT_GT(held.header().totalPageCount, 1888) << "the script reached the second EAM page";
        held.diskStore().writeDeferred();
        EXPECT_EQ(fileBytes(heldPath), fileBytes(sharedPath));
    }
}

// An exclusive holder changes its bitmaps in memory until it writes them out. A failure half way
// through a change cannot be undone there, so the holder stops changing free space at all; the
// file keeps its last write-out, which a reopen finds consistent.
TEST(FreeSpaceHoldingTest, ExclusiveHolderStopsAfterAFailedChangeAndLeavesTheFileAsWritten) {
    test::TempDir dir;
    const std::string path = dir.file("fail.rkdb");
    {
        DiskPageManager maker;
        maker.createDatabaseFile(path, {}, 8, 512);
        for (int i = 0; i < 3; ++i)
            allocateWritten(maker);
    }
    os::FaultyFileSystem fs;
    DiskPageManager pm(fs);
    openFile(pm, path, true);
    const MainHeader written = pm.header();
    // A refused change changes nothing and stops nothing.
    EXPECT_EQ(test::thrown([&] { pm.diskStore().freePage(5, false); }).code(), 30427);
    EXPECT_FALSE(pm.diskStore().spaceMapBroken());
    // The refused release read the PFS page: releasing page 4 clears its bit, then fails reading
    // the EAM page.
    fs.failAt(os::FaultyFileSystem::Op::Read, 1);
    EXPECT_EQ(test::thrown([&] { pm.diskStore().freePage(4, false); }).code(), 10474);
    fs.clearFaults();
    EXPECT_TRUE(pm.diskStore().spaceMapBroken());
    const Exception refused = test::thrown([&] { pm.diskStore().allocatePageNo(); });
    EXPECT_EQ(refused.code(), 20239);
    EXPECT_EQ(refused.text(), "Cannot commit: the database needs repair (the free-space map could not be changed)");
    pm.diskStore().freePage(3, false);  // a rollback still runs; the file keeps its write-out
    pm.closeDatabaseFile();

    DiskPageManager reopened;
    openFile(reopened, path, false);
    EXPECT_EQ(reopened.header().totalPageCount, written.totalPageCount);
    EXPECT_EQ(reopened.header().lastUsedPageNo, written.lastUsedPageNo);
    const FileCheckResult check = checkDatabaseFile(reopened);
    EXPECT_TRUE(check.ok()) << check.problems.front();
}

// An exclusive holder defers the growth of its file along with the header that counts the new
// pages: a commit of many new pages gives the file its length once, before its first header
// write. A resize that fails refuses the commit, which can then be tried again whole.
TEST(FreeSpaceHoldingTest, ExclusiveHolderGrowsTheFileOncePerCommit) {
    using Op = os::FaultyFileSystem::Op;
    test::TempDir dir;
    const std::string path = dir.file("grow.rkdb");
    os::FaultyFileSystem fs;
    {
        DiskPageManager pm(fs);
        pm.setRetryBudget({3, 1});
        pm.createDatabaseFile(path, {}, 8, 512);
        const int truncates = fs.calls(Op::Truncate);
        for (int i = 0; i < 300; ++i)
            (void)pm.addPage(0, PageType::TableRecord);
        EXPECT_EQ(fs.calls(Op::Truncate), truncates);
        const int32_t total = pm.header().totalPageCount;
        EXPECT_GT(total, 300);

        fs.failAt(Op::Truncate, 1);
        EXPECT_EQ(test::thrown([&] { pm.applyChanges(0); }).code(), error::kTruncateFileFailed.code);
        fs.clearFaults();
        // Refused before anything was written: nothing is half done.
        EXPECT_EQ(pm.header().state, kStateConsistent);
        pm.applyChanges(0);
        EXPECT_EQ(fs.calls(Op::Truncate), truncates + 2);
        EXPECT_EQ(pm.fileStore().file().size(), kEmptyDatabaseSize + int64_t{total} * 512);
        pm.closeDatabaseFile();
    }
    DiskPageManager reopened;
    openFile(reopened, path, false);
    EXPECT_EQ(reopened.header().lastUsedPageNo, 301);
    const FileCheckResult check = checkDatabaseFile(reopened);
    EXPECT_TRUE(check.ok()) << check.problems.front();
}

// Shared openers keep nothing between operations: each sees the pages the other allocated and
// freed, as two processes would (the file's byte locks belong to each open, not to the process).
TEST(FreeSpaceHoldingTest, SharedOpenersSeeEachOthersAllocations) {
    test::TempDir dir;
    const std::string path = dir.file("two.rkdb");
    {
        DiskPageManager maker;
        maker.createDatabaseFile(path, {}, 8, 512);
    }
    DiskPageManager a, b;
    openFile(a, path, false);
    openFile(b, path, false);
    std::vector<int32_t> pages;
    for (int i = 0; i < 40; ++i)
        pages.push_back(allocateWritten(i % 2 ? b : a));
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(pages[i], i + 2);
    a.diskStore().freePage(pages[10], true);
    EXPECT_FALSE(b.diskStore().isPageUsed(pages[10]));
    EXPECT_EQ(allocateWritten(b), pages[10]);
    EXPECT_EQ(allocateWritten(a), 42);
    EXPECT_EQ(b.pageCount(), a.header().totalPageCount);
    const FileCheckResult check = checkDatabaseFile(b);
    EXPECT_TRUE(check.ok()) << check.problems.front();
}

}  // namespace
}  // namespace rk
