#include "engine/storage/free_space_manager.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/base/exception.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/file_checker.h"
#include "support/temp_dir.h"

namespace rk {
namespace {

int32_t allocateWritten(DiskPageManager& pm) {
    const int32_t pageNo = pm.freeSpace()->allocatePage();
    uint8_t header[kPageHeaderSize];
    page_header::initialise(header);
    page_header::setPageType(header, static_cast<uint16_t>(PageType::TableRecord));
    pm.directWritePage(header, pageNo, kPageHeaderSize, 0);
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
    uint8_t dataByte(int32_t pageNo, int offset) {
        uint8_t byte = 0;
        pm.directReadPage(&byte, pageNo, 1, kPageHeaderSize + offset);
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
        space().freePage(p);
    EXPECT_EQ(pm.header().totalPageCount, total);
    EXPECT_EQ(allocate(), 22);
    space().freePage(22);
    expectConsistent();

    space().freePage(total - 1);  // 81 free pages at the end: 8 growth steps of 10 go
    EXPECT_EQ(pm.header().lastUsedPageNo, 21);
    EXPECT_EQ(pm.header().totalPageCount, 23);
    expectConsistent();

    try {
        space().freePage(21);
        space().freePage(21);
        ADD_FAILURE() << "freed twice";
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), 30427);
        EXPECT_EQ(e.text(), "Page: 21 already free");
    }
    EXPECT_THROW(space().freePage(1), Exception);
    EXPECT_THROW(space().isPageUsed(23), Exception);
}

TEST_F(FreeSpaceTest, TruncateFreeTailDropsOnlyFreePages) {
    create();
    for (int i = 0; i < 4; ++i)
        allocate();                    // pages 2 to 5, file of 6
    const int32_t extra = allocate();  // grows to 14
    EXPECT_EQ(pm.header().totalPageCount, 14);
    pm.truncateFreeTail();
    EXPECT_EQ(pm.header().totalPageCount, extra + 1);
    space().freePage(extra);  // 1 free page: less than a growth step, kept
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
        ASSERT_EQ(space.pagesPerPfs(), 3776);

        std::set<int32_t> pages;
        while (pm.header().lastUsedPageNo < 4000) {
            const int32_t p = allocateWritten(pm);
            ASSERT_FALSE(space.isSystemPage(p)) << p;
            ASSERT_TRUE(pages.insert(p).second) << p;
        }
        EXPECT_TRUE(space.isSystemPage(3776));
        EXPECT_TRUE(space.isPageUsed(3776));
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
                space.freePage(p);
        }
        for (int i = 0; i < 50; ++i) {
            const int32_t p = allocateWritten(pm);
            ASSERT_EQ(p % 2, 1) << p;
        }
        check = checkDatabaseFile(pm);
        EXPECT_TRUE(check.ok()) << check.problems.front();
        for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
            if (*it < pm.header().totalPageCount && space.isPageUsed(*it))
                space.freePage(*it);
        }
        EXPECT_EQ(pm.header().lastUsedPageNo, -1);
        pm.truncateFreeTail();
        EXPECT_EQ(pm.header().totalPageCount, 0);
        EXPECT_EQ(allocateWritten(pm), 2);
        check = checkDatabaseFile(pm);
        EXPECT_TRUE(check.ok()) << check.problems.front();
    }
}

}  // namespace
}  // namespace rk
