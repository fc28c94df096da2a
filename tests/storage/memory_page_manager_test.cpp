/*
 * Tests the in-memory page manager and the temporary page manager. Page numbers start at 0 and
 * freed numbers are reused lowest first. The stored form is a block of counts, an in-use bit array
 * and the page bytes, and it loads back but is refused when damaged, without touching the target's
 * pages. A temporary manager moves pages past its cache limit into a file and then stops reusing
 * freed numbers. Helpers add pages in session 0, fill each with its own byte, commit them, and
 * read back a page's last byte.
 */
#include "engine/storage/memory_page_manager.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/memory_stream.h"
#include "support/thrown.h"

namespace rk {
namespace {

// Adds `count` pages in session 0, each filled with its own byte, and commits them.
std::vector<PageNo> addPages(PageManager& manager, int count, uint8_t seed) {
    std::vector<PageNo> numbers;
    for (int i = 0; i < count; ++i) {
        PageGuard page = manager.addPage(0, PageType::TableIndex);
        // Every byte of the page's data gets seed + i, so any byte of the page identifies which
        // page was written and in which batch.
        std::fill(page->data(), page->data() + page->dataSize(), static_cast<uint8_t>(seed + i));
        page->setDirty(true);
        numbers.push_back(page->pageNo());
    }
    manager.applyChanges(0);
    return numbers;
}

// Reads index 4095, the last byte of a 4096-byte data area, which for a filled page is its fill
// byte.
uint8_t firstByte(PageManager& manager, PageNo pageNo) {
    PageGuard page = manager.getPage(0, pageNo, false, kAnyPageType);
    return page->data()[4095];
}

TEST(MemoryPageManagerTest, PagesAreReusedLowestFirstAndReadBack) {
    MemoryPageManager manager;
    EXPECT_EQ(manager.pageDataSize(), 4096);
    const std::vector<PageNo> numbers = addPages(manager, 60, 1);
    EXPECT_EQ(numbers.front(), 0);
    EXPECT_EQ(numbers.back(), 59);
    // Capacity grows in steps of 50, the GrowBy seen in the stored form, so 60 pages need two
    // steps: 100.
    EXPECT_EQ(manager.pages().capacity(), 100);
    manager.removePage(0, 7);
    manager.removePage(0, 3);
    manager.applyChanges(0);
    // 60 pages minus the two removed leaves 58.
    EXPECT_EQ(manager.pages().allocatedPages(), 58);
    // A page never handed out (or freed) cannot be read.
    EXPECT_EQ(test::errorCodeOf([&] { (void)manager.getPage(0, 3, false, kAnyPageType); }), 10392);
    // The freed numbers 3 and 7 are handed out first, lowest first; the third page then takes the
    // next new number, 60.
    EXPECT_EQ(addPages(manager, 3, 100), (std::vector<PageNo>{3, 7, 60}));
    manager.releaseAll();
    // Page 3 holds the new batch's first byte, 100. Page 8 keeps its first fill, 1 + 8 = 9. Page
    // 60 is the third new page, 100 + 2 = 102.
    EXPECT_EQ(firstByte(manager, 3), 100);
    EXPECT_EQ(firstByte(manager, 8), 9);
    EXPECT_EQ(firstByte(manager, 60), 102);
}

TEST(MemoryPageManagerTest, StoredFormRoundTripsAndIsChecked) {
    MemoryPageManager manager;
    addPages(manager, 5, 10);
    manager.removePage(0, 1);
    manager.applyChanges(0);
    MemoryStream stream;
    manager.saveToStream(stream);
    // 20 bytes of counts, the bit array (8 + 7 bytes for 50 bits) and 50 pages.
    ASSERT_EQ(stream.size(), 20 + 15 + 50 * 4096);
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.size()));
    stream.setPosition(0);
    stream.readExact(bytes.data(), stream.size(), error::kMemoryPagesReadPages);
    // Capacity 50 covers the 5 pages added. MaxPageNo is 4, even though page 1 was removed.
    EXPECT_EQ(loadLE<int32_t>(&bytes[0]), 50);  // Capacity
    EXPECT_EQ(loadLE<int32_t>(&bytes[4]), 4);   // MaxPageNo
    EXPECT_EQ(loadLE<int32_t>(&bytes[8]), 50);  // GrowBy
    EXPECT_EQ(loadLE<uint16_t>(&bytes[12]), 4096);
    EXPECT_EQ(loadLE<uint16_t>(&bytes[14]), 0);
    EXPECT_EQ(loadLE<int32_t>(&bytes[16]), 4);  // PageCount
    EXPECT_EQ(bytes[28], 0x1D);                 // pages 0, 2, 3, 4 in use
    // Page data starts at 35, after the 20 count bytes and the 15-byte bit array, and page 2 was
    // filled with 10 + 2 = 12.
    EXPECT_EQ(bytes[35 + 2 * 4096], 12);

    MemoryPageManager loaded;
    stream.setPosition(0);
    loaded.loadFromStream(stream);
    EXPECT_EQ(loaded.pages().allocatedPages(), 4);
    EXPECT_EQ(firstByte(loaded, 4), 14);
    // Page 1 is free after loading and is reused first, so the bit array was restored and not only
    // the page bytes.
    EXPECT_EQ(addPages(loaded, 1, 0), (std::vector<PageNo>{1}));

    struct Damage {
        const char* what;
        size_t offset;
        int32_t value;
        size_t keep;  // bytes of the stream kept (0: all)
        int code;
    };
    // Each case edits one field of a correct stream or cuts it short. A cut inside the count bytes
    // fails with a different code than the other cases.
    const Damage damages[] = {
        {"capacity beyond the stream", 0, 1 << 30, 0, 30618},
        {"highest page past the capacity", 4, 50, 0, 30618},
        {"page count that lies", 16, 5, 0, 30618},
        {"page size", 12, 512, 0, 30618},
        {"cut in the pages", 0, 50, 1000, 30618},
        {"cut in the counts", 0, 50, 6, 10370},
    };
    for (const Damage& damage : damages) {
        std::vector<uint8_t> copy = bytes;
        // Offset 12 is the 16-bit page size field, so it is written with its own width and the
        // next field is left alone.
        if (damage.offset == 12)
            storeLE<uint16_t>(&copy[12], static_cast<uint16_t>(damage.value));
        else
            storeLE<int32_t>(&copy[damage.offset], damage.value);
        if (damage.keep > 0)
            copy.resize(damage.keep);
        MemoryStream in;
        in.write(copy.data(), static_cast<int64_t>(copy.size()));
        in.setPosition(0);
        MemoryPageManager target;
        // The target already has pages 0 and 1 with bytes 7 and 8, so a refused load can be shown
        // to leave them unchanged.
        addPages(target, 2, 7);
        EXPECT_EQ(test::errorCodeOf([&] { target.loadFromStream(in); }), damage.code) << damage.what;
        // A refused load leaves the pages as they were.
        EXPECT_EQ(target.pages().allocatedPages(), 2) << damage.what;
        EXPECT_EQ(firstByte(target, 1), 8) << damage.what;
    }

    // Pages of a session not committed stop a load.
    PageGuard page = loaded.addPage(0, PageType::TableIndex);
    // Releasing the guard does not commit the page, so session 0 still has pending pages when the
    // load is tried.
    page = {};
    stream.setPosition(0);
    EXPECT_EQ(test::errorCodeOf([&] { loaded.loadFromStream(stream); }), 20097);
    // Cancels the pending page so the manager ends with no open session changes.
    loaded.cancelChanges(0);
}

TEST(TemporaryPageManagerTest, PagesPastTheMemoryLimitGoToAFile) {
    TemporaryPageManager manager(false, 4);
    // With one cached page, most of the ten pages go to the file.
    manager.setMaxCachedPages(1);
    const std::vector<PageNo> numbers = addPages(manager, 10, 20);
    EXPECT_EQ(numbers.back(), 9);
    EXPECT_TRUE(manager.pages().hasFile());
    // Each page reads back its fill byte 20 + n, whether it is held in memory or in the file.
    for (PageNo pageNo : {0, 3, 4, 9})
        EXPECT_EQ(firstByte(manager, pageNo), 20 + pageNo);
    // Freed file pages are not handed out again; memory pages are, until the file is in use.
    manager.removePage(0, 5);
    manager.removePage(0, 1);
    manager.applyChanges(0);
    // Ten pages minus the two removed leaves 8.
    EXPECT_EQ(manager.pages().allocatedPages(), 8);
    // Neither freed number is reused once the file is in use, so the new page gets 10.
    EXPECT_EQ(addPages(manager, 1, 0), (std::vector<PageNo>{10}));
    // A freed page cannot be read, and its number stays free.
    EXPECT_EQ(test::errorCodeOf([&] { (void)manager.getPage(0, 5, false, kAnyPageType); }), 10396);
    EXPECT_EQ(firstByte(manager, 10), 0);
}

TEST(TemporaryPageManagerTest, WithoutTemporaryFilesEveryPageStaysInMemory) {
    // Even with one cached page, no file is created, and freed page 4 is handed out again as in
    // the plain memory manager.
    TemporaryPageManager manager(true, 2);
    manager.setMaxCachedPages(1);
    addPages(manager, 6, 50);
    EXPECT_FALSE(manager.pages().hasFile());
    manager.removePage(0, 4);
    manager.applyChanges(0);
    EXPECT_EQ(addPages(manager, 1, 0), (std::vector<PageNo>{4}));
    // Page 5 keeps its fill byte, 50 + 5.
    EXPECT_EQ(firstByte(manager, 5), 55);
}

}  // namespace
}  // namespace rk
