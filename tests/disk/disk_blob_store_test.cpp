/*
 * Checks how the disk blob store places values on 4096-byte pages and finds them again. Small
 * values share a page, each with its own header, and large values get pages of their own.
 * References still resolve after the file is closed and opened again. Each test starts from a
 * fresh file in which the fixture has created and committed the store's page index; reopen finds
 * that index again through its saved root page. Page counts come from the file checker, so a freed
 * page only shows up after a commit.
 */
#include "engine/disk/disk_blob_store.h"

#include <gtest/gtest.h>

#include "engine/storage/disk_page_manager.h"
#include "engine/storage/file_checker.h"
#include "support/temp_dir.h"
#include "support/thrown.h"

namespace rk {
namespace {

// Fills the value with bytes seed, seed+1, … wrapping at 256, and sets the second field to twice
// the size; readValue returns that field as uncompressedSize, so the 20-byte value reads back as
// 40.
StoredBlob blobOf(size_t size, uint8_t seed) {
    StoredBlob blob{1, static_cast<int64_t>(size) * 2, std::vector<uint8_t>(size)};
    for (size_t i = 0; i < size; ++i)
        blob.data[i] = static_cast<uint8_t>(seed + i);
    return blob;
}

class DiskBlobStoreTest : public ::testing::Test {
protected:
    DiskBlobStoreTest() {
        pages.createDatabaseFile(path, {}, 8, 4096);
        // The root page is kept because reopen builds the new store from it; committing here puts
        // the empty index into the file before any test writes.
        root = store->createPageIndex(0);
        pages.applyChanges(0);
    }
    void reopen() {
        // The store is dropped before the file is closed because it works through this page
        // manager; the new store attaches to the saved root.
        store.reset();
        pages.closeDatabaseFile();
        Password password;
        OpenOptions options;
        bool needsRepair = false;
        pages.openDatabaseFile(path, password, options, needsRepair);
        store = std::make_unique<DiskBlobStore>(pages, root);
    }
    int blobPages() { return checkDatabaseFile(pages).pagesByType[static_cast<int>(PageType::TableBlob)]; }

    test::TempDir dir;
    std::string path = dir.file("videos.rkdb");
    DiskPageManager pages;
    std::unique_ptr<DiskBlobStore> store = std::make_unique<DiskBlobStore>(pages);
    PageNo root = kNoPage;
};

TEST_F(DiskBlobStoreTest, SmallValuesShareAPageAndLargeOnesTakeTheirOwn) {
    // 4000 bytes is small on 4096-byte pages (4000 + 24 < 4056), 4040 is large.
    const BlobReference small = store->writeValue(0, blobOf(4000, 1));
    const BlobReference large = store->writeValue(0, blobOf(4040, 2));
    const BlobReference a = store->writeValue(0, blobOf(10, 3));
    const BlobReference b = store->writeValue(0, blobOf(20, 4));
    EXPECT_NE(small.blobId, BlobReference::kLargeBlobId);
    EXPECT_EQ(large.blobId, BlobReference::kLargeBlobId);
    // The first page has no room left for 10 more bytes; both small ones share a new page.
    EXPECT_NE(a.pageNo, small.pageNo);
    EXPECT_EQ(a.pageNo, b.pageNo);
    // The page's counter sums what the page holds: two headers plus 10 + 20 data bytes.
    EXPECT_EQ(store->pageIndex().counterOf(0, a.pageNo), 2 * BlobHeader::kSize + 30);
    pages.applyChanges(0);
    reopen();
    EXPECT_EQ(store->readValue(0, small).data, blobOf(4000, 1).data);
    EXPECT_EQ(store->readValue(0, large).data, blobOf(4040, 2).data);
    EXPECT_EQ(store->readValue(0, b).uncompressedSize, 40);

    // Deleting the only value of a page frees the page at commit.
    const int before = blobPages();
    // small is the only value on its page, so this delete frees one TableBlob page at the next
    // commit.
    store->deleteValue(0, small);
    pages.applyChanges(0);
    EXPECT_EQ(blobPages(), before - 1);
    // a's page still holds a and b, so an id that page never handed out raises an error rather
    // than returning data.
    EXPECT_EQ(test::errorCodeOf([&] { store->readValue(0, BlobReference{a.pageNo, 77}); }), 20171);
    store->deleteValue(0, a);
    store->deleteValue(0, b);
    store->deleteValue(0, large);
    pages.applyChanges(0);
    EXPECT_EQ(blobPages(), 0);
    EXPECT_TRUE(checkDatabaseFile(pages).ok());
}

TEST_F(DiskBlobStoreTest, TheAmbiguousIdOfOlderFilesReadsEitherWay) {
    const BlobReference large = store->writeValue(0, blobOf(9000, 5));
    const BlobReference small = store->writeValue(0, blobOf(50, 6));
    pages.applyChanges(0);
    // The large value's page is read with the ambiguous id and still gives back all 9000 bytes.
    EXPECT_EQ(store->readValue(0, BlobReference{large.pageNo, BlobReference::kAmbiguousBlobId}).data,
              blobOf(9000, 5).data);
    // And a small value read through 255 when the locator says it is no large one.
    EXPECT_EQ(store->readValue(0, BlobReference{small.pageNo, small.blobId}).data, blobOf(50, 6).data);
    pages.applyChanges(0);
}

}  // namespace
}  // namespace rk
