/*
 * Checks two ways of storing blobs. Small blob pages pack several numbered entries, each with a
 * header, behind a two-byte entry count. The large-blob store spreads one value over several pages
 * and keeps a page list, whose position and count sit in the first page's data area. Tests write
 * through page guards, apply session 0's changes and reopen the file, so reads come from disk
 * rather than from cached pages. The damage tests overwrite stored fields directly and expect
 * error 30616, with nothing freed or changed.
 */
#include "engine/storage/blob_page.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/base/byte_order.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/file_checker.h"
#include "support/temp_dir.h"
#include "support/thrown.h"

namespace rk {
namespace {

// Builds a deterministic blob: byte i is seed + 7*i, truncated to 8 bits, and uncompressedSize is
// three times the data size, so two calls with the same arguments compare equal. For example,
// blobOf(4, 1) gives 1, 8, 15, 22 with uncompressed size 12.
StoredBlob blobOf(size_t size, uint8_t seed, int32_t blocks = 0) {
    StoredBlob blob{blocks, static_cast<int64_t>(size) * 3, std::vector<uint8_t>(size)};
    for (size_t i = 0; i < size; ++i)
        blob.data[i] = static_cast<uint8_t>(seed + i * 7);
    return blob;
}

void expectSame(const StoredBlob& a, const StoredBlob& b) {
    EXPECT_EQ(a.blockCount, b.blockCount);
    EXPECT_EQ(a.uncompressedSize, b.uncompressedSize);
    EXPECT_EQ(a.data, b.data);
}

// With a 4056-byte data area the largest small value is 4031 bytes, 25 bytes under the area; 4032
// is already too large.
TEST(BlobSizeTest, SmallValuesLeaveRoomForTheirHeaderAndCount) {
    EXPECT_TRUE(isSmallBlob(4000, 4056));
    EXPECT_TRUE(isSmallBlob(4031, 4056));
    EXPECT_FALSE(isSmallBlob(4032, 4056));
    EXPECT_FALSE(isSmallBlob(4040, 4056));
}

class BlobPageTest : public ::testing::Test {
protected:
    // A 4096-byte page leaves the 4056-byte data area named in the full-page message below;
    // derived fixtures pass a smaller page size.
    explicit BlobPageTest(uint16_t pageSize = 4096) { create(pageSize); }

    // Creates the file with extent 8, closes it and reopens it, so every test starts from a file
    // that went through a normal open.
    void create(uint16_t pageSize) {
        manager.createDatabaseFile(path, {}, 8, pageSize);
        manager.closeDatabaseFile();
        reopen();
    }
    // Closes first when needed, so this works both after create and in the middle of a test; the
    // repair flag is not checked.
    void reopen() {
        if (manager.isOpen())
            manager.closeDatabaseFile();
        Password password;
        OpenOptions options;
        bool needsRepair = false;
        manager.openDatabaseFile(path, password, options, needsRepair);
    }

    test::TempDir dir;
    std::string path = dir.file("videos.rkdb");
    DiskPageManager manager;
};

TEST_F(BlobPageTest, SmallEntriesAddReadAndRemove) {
    PageNo pageNo = kNoPage;
    std::vector<uint16_t> ids;
    {
        PageGuard page = manager.addPage(0, PageType::TableBlob);
        pageNo = page->pageNo();
        SmallBlobPage blobs(*page);
        for (uint8_t i = 0; i < 4; ++i)
            ids.push_back(blobs.addEntry(blobOf(100u * (i + 1), i, i), 0));
        EXPECT_EQ(ids, (std::vector<uint16_t>{0, 1, 2, 3}));
        EXPECT_EQ(blobs.usedBytes(), 4 * BlobHeader::kSize + 1000);
        // Removing an entry moves the later ones down.
        EXPECT_EQ(blobs.removeEntry(1), BlobHeader::kSize + 200);
        EXPECT_EQ(blobs.blobCount(), 3);
        // Id 1 is gone, so reading or removing it again fails with 20171 and does not reach
        // another entry.
        EXPECT_EQ(test::errorCodeOf([&] { blobs.readEntry(1); }), 20171);
        EXPECT_EQ(test::errorCodeOf([&] { blobs.removeEntry(1); }), 20171);
        // The next id is the first free one from the count up.
        EXPECT_EQ(blobs.addEntry(blobOf(10, 9), 0), 4);
        // What does not fit is refused, and says where it stopped.
        const int used = blobs.usedBytes();
        // The offset in the message is the used bytes plus the two-byte count at the start of the
        // page. The size is the value's 4056 bytes plus 22, and 77 is echoed as
        // SizeInBlobPageIndex.
        EXPECT_EQ(test::thrown([&] { blobs.addEntry(blobOf(4056, 1), 77); }).text(),
                  "Cannot add blob. Page is full: BlobCount=4, BlobOffset=" + std::to_string(used + 2) +
                      ", BlobSize=4078, PageDataSize=4056, SizeInBlobPageIndex=77");
    }
    // Commits and reopens, so the reads below come from the file; entries keep their ids across
    // the removal and the reopen.
    manager.applyChanges(0);
    reopen();
    PageGuard page = manager.getPage(0, pageNo, false, static_cast<uint16_t>(PageType::TableBlob));
    SmallBlobPage blobs(*page);
    expectSame(blobs.readEntry(0), blobOf(100, 0, 0));
    expectSame(blobs.readEntry(2), blobOf(300, 2, 2));
    expectSame(blobs.readEntry(3), blobOf(400, 3, 3));
    expectSame(blobs.readEntry(4), blobOf(10, 9));
}

TEST_F(BlobPageTest, DamagedEntriesAreRefused) {
    PageGuard page = manager.addPage(0, PageType::TableBlob);
    SmallBlobPage blobs(*page);
    blobs.addEntry(blobOf(50, 1), 0);
    // The entry's size claims more than the page holds.
    storeLE<int64_t>(page->data() + 2 + 6, int64_t{1} << 40);
    EXPECT_EQ(test::errorCodeOf([&] { blobs.readEntry(0); }), 30616);
    // Restores the size, so the count damage below is tested on its own.
    storeLE<int64_t>(page->data() + 2 + 6, 50);
    // A count of more entries than there are.
    storeLE<uint16_t>(page->data(), 500);
    // usedBytes checks the stored count against the entries too, not only readEntry.
    EXPECT_EQ(test::errorCodeOf([&] { blobs.usedBytes(); }), 30616);
    // Drops the guard before cancelChanges, so the damaged page is discarded and never committed.
    page = {};
    manager.cancelChanges(0);
}

// Small pages (data area 472 bytes) so that values take many pages and lists span pages.
class LargeBlobTest : public BlobPageTest {
protected:
    // 512-byte pages leave kData = 472 data bytes per page, 40 less than the page size.
    LargeBlobTest() : BlobPageTest(512) {}
    static constexpr int kData = 472;
};

TEST_F(LargeBlobTest, ValuesRoundTripAndFreeEveryPage) {
    // Sizes around each place where the layout changes: the first page just full, one to three
    // bytes left in the last data page (no list number fits there), the list over several pages.
    const std::vector<size_t> sizes = {kData - 32, kData - 33,         kData - 35,
                                       kData - 31, kData - 32 + kData, kData - 32 + kData - 2,
                                       100 * 1024, 300 * 1024};
    std::vector<PageNo> firsts;
    LargeBlobStore store(manager, 0);
    for (size_t i = 0; i < sizes.size(); ++i)
        firsts.push_back(store.write(blobOf(sizes[i], static_cast<uint8_t>(i), 3)));
    manager.applyChanges(0);
    reopen();
    for (size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(sizes[i]);
        expectSame(store.read(firsts[i]), blobOf(sizes[i], static_cast<uint8_t>(i), 3));
        // Values of at least 944 bytes (two data areas) must be recognized as large; smaller ones
        // may be stored either way.
        EXPECT_TRUE(store.looksLarge(firsts[i]) || sizes[i] < 2 * kData);
    }
    // Removing every value must leave the checker happy with no TableBlob pages at all, list pages
    // included.
    for (PageNo first : firsts)
        store.remove(first);
    manager.applyChanges(0);
    const FileCheckResult check = checkDatabaseFile(manager);
    EXPECT_TRUE(check.ok());
    EXPECT_EQ(check.pagesByType[static_cast<int>(PageType::TableBlob)], 0);
}

TEST_F(LargeBlobTest, ValueThatFillsTheFirstPageStartsItsListOnANewPage) {
    LargeBlobStore store(manager, 0);
    // A 440-byte value fills the first page exactly: 472 minus the 32 bytes of fields read below.
    const PageNo first = store.write(blobOf(kData - 32, 1));
    PageGuard page = manager.getPage(0, first, false, static_cast<uint16_t>(PageType::TableBlob));
    // The list page at offset 22 is another page, the list offset at 26 is 0 and the count at 28
    // is 1.
    EXPECT_NE(loadLE<int32_t>(page->data() + 22), first);
    EXPECT_EQ(loadLE<uint16_t>(page->data() + 26), 0);
    EXPECT_EQ(loadLE<int32_t>(page->data() + 28), 1);
    page = {};
    manager.cancelChanges(0);
}

TEST_F(LargeBlobTest, DamagedLayoutsAreRefusedWithoutFreeingAnything) {
    LargeBlobStore store(manager, 0);
    const PageNo first = store.write(blobOf(5000, 1));
    manager.applyChanges(0);
    // Baseline page count, used at the end to show that no damaged remove freed a page.
    const int32_t used = checkDatabaseFile(manager).usedPages;

    struct Damage {
        const char* what;
        int offset;  // in the first page's data area
        int64_t value;
        int width;
    };
    const Damage damages[] = {
        {"size far past the file", 6, int64_t{1} << 50, 8}, {"negative size", 6, -5, 8}, {"list count", 28, 3, 4},
        {"list page outside the file", 22, 1 << 30, 4},     {"list offset", 26, 7, 2},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        std::vector<uint8_t> saved(8);
        // Saves 8 bytes so the field can be restored; width is how many low bytes of the
        // little-endian value get written.
        manager.fileStore().readPageBytes(saved.data(), first, 8, page_header::kSize + damage.offset);
        uint8_t bytes[8];
        storeLE<int64_t>(bytes, damage.value);
        // Writes straight through the file store, past the page cache, then reopens so the manager
        // reads the damaged bytes.
        manager.fileStore().writePageBytes(bytes, first, damage.width, page_header::kSize + damage.offset);
        reopen();
        EXPECT_EQ(test::errorCodeOf([&] { store.read(first); }), 30616);
        EXPECT_EQ(test::errorCodeOf([&] { store.remove(first); }), 30616);
        // A refused remove leaves session 0 with no pending changes, so it freed nothing.
        EXPECT_FALSE(manager.hasChanges(0));
        manager.fileStore().writePageBytes(saved.data(), first, 8, page_header::kSize + damage.offset);
        reopen();
    }
    // After every damage is undone, the value still reads back whole and the page count is
    // unchanged.
    EXPECT_EQ(store.read(first).data, blobOf(5000, 1).data);
    EXPECT_EQ(checkDatabaseFile(manager).usedPages, used);
}

}  // namespace
}  // namespace rk
