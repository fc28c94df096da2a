/*
 * Checks DirectInternalFile, a byte-addressed file kept in a chain of database pages of one page
 * type. It covers reads and writes by position, byte and region locks, and checks on the chain
 * when the file is opened. The fixture creates a database with 512-byte pages and opens it
 * multi-user. committedFile creates a file and commits it, so a second DiskPageManager on the same
 * path sees its pages.
 */
#include "engine/storage/direct_internal_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/base/exception.h"
#include "support/temp_dir.h"
#include "support/thrown.h"

namespace rk {
namespace {

constexpr uint16_t kPageSize = 512;
// Bytes per page after the page header.
constexpr int kDataSize = kPageSize - page_header::kSize;

class DirectInternalFileTest : public ::testing::Test {
protected:
    DirectInternalFileTest() {
        // The creator is closed before the fixture's manager opens, so that open reads a finished
        // file.
        DiskPageManager creator;
        creator.createDatabaseFile(path, {}, 8, kPageSize);
        creator.closeDatabaseFile();
        open(manager);
    }

    void open(DiskPageManager& target) {
        Password password;
        // Multi-user, so a second manager can open the same file in the tests.
        OpenOptions options{.multiUser = true};
        bool needsRepair = false;
        target.openDatabaseFile(path, password, options, needsRepair);
    }

    // A committed file of `size` bytes.
    PageNo committedFile(int32_t size) {
        // Commits as kSystemSession; the start page is what later opens use.
        DirectInternalFile file(manager, PageType::TableLocks);
        file.createFile(size);
        manager.applyChanges(kSystemSession);
        return file.startPageNo();
    }

    test::TempDir dir;
    std::string path = dir.file("videos.rkdb");
    DiskPageManager manager;
};

TEST_F(DirectInternalFileTest, BytesWrittenAcrossPagesReadBackFromAnotherOpen) {
    const int32_t size = 3 * kDataSize;
    const PageNo start = committedFile(size);
    DirectInternalFile file(manager, PageType::TableLocks);
    file.open(start);
    EXPECT_EQ(file.fileSize(), size);
    EXPECT_EQ(file.getSize(), size);
    // Three data areas of bytes take a chain of four pages.
    EXPECT_EQ(file.pageNumbers().size(), 4u);

    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + 1);
    // The arguments are buffer, count and position. This write puts bytes[0..size-100) at position
    // 100, and the next one puts bytes[0..100) at 0; the expected vector below follows that order.
    EXPECT_EQ(file.directWriteBuffer(bytes.data(), size - 100, 100), size - 100);
    EXPECT_EQ(file.directWriteBuffer(bytes.data(), 100, 0), 100);

    DiskPageManager other;
    open(other);
    DirectInternalFile seen(other, PageType::TableLocks);
    seen.open(start);
    std::vector<uint8_t> back(bytes.size() + 10);
    // A read is cut at the end of the file.
    EXPECT_EQ(seen.directReadBuffer(back.data(), size + 10, 0), size);
    back.resize(bytes.size());
    std::vector<uint8_t> expected(bytes.begin(), bytes.begin() + 100);
    expected.insert(expected.end(), bytes.begin(), bytes.end() - 100);
    EXPECT_EQ(back, expected);

    // A write that would run past the end is refused with 20158 and is not cut short as a read is.
    const Exception pastEnd = test::thrown([&] { file.directWriteBuffer(bytes.data(), 2, size - 1); });
    EXPECT_EQ(pastEnd.code(), 20158);
    EXPECT_EQ(pastEnd.text(), "Cannot write after end of file. FileSize=" + std::to_string(size) +
                                  ". Position=" + std::to_string(size - 1) + ", Count=2");
    // A read that starts past the end, at size+1, is refused with 20159.
    const Exception seek = test::thrown([&] { file.directReadBuffer(back.data(), 1, size + 1); });
    EXPECT_EQ(seek.code(), 20159);
    EXPECT_EQ(seek.text(), "Seek position bigger then file size. FileSize=" + std::to_string(size) +
                               ". Position=" + std::to_string(size + 1));
}

TEST_F(DirectInternalFileTest, OnePageFileHoldsAWholePage) {
    DirectInternalFile file(manager, PageType::ActiveSessionList);
    // No start page leaves the file closed, so getSize below fails with 20156.
    file.open(kNoPage);
    EXPECT_FALSE(file.isOpen());
    DirectInternalFile sessions(manager, PageType::TableLocks);
    sessions.open(committedFile(5));
    EXPECT_EQ(sessions.getSize(), 5);
    // A one-page file reports the page's full capacity, kDataSize minus 10, while getSize keeps
    // the 5 bytes asked for.
    EXPECT_EQ(sessions.fileSize(), kDataSize - 10);
    EXPECT_EQ(test::errorCodeOf([&] { file.getSize(); }), 20156);
    // createFile on an already open file fails with 20157.
    EXPECT_EQ(test::errorCodeOf([&] { sessions.createFile(1); }), 20157);
}

TEST_F(DirectInternalFileTest, ByteLocksAreSeenByAnotherOpen) {
    const PageNo start = committedFile(2 * kDataSize);
    DirectInternalFile file(manager, PageType::TableLocks);
    file.open(start);
    DiskPageManager other;
    open(other);
    DirectInternalFile seen(other, PageType::TableLocks);
    seen.open(start);

    // The locked byte lies on the second page, 3 bytes into its data.
    ASSERT_TRUE(file.lockByte(kDataSize + 3));
    EXPECT_TRUE(seen.isByteLocked(kDataSize + 3));
    EXPECT_FALSE(seen.isByteLocked(kDataSize + 2));
    EXPECT_FALSE(seen.lockByte(kDataSize + 3));
    // Regions are start and length, so [0, kDataSize+3) stops just before the locked byte and is
    // not locked, and a zero-length region never is.
    EXPECT_TRUE(seen.isRegionLocked(0, kDataSize + 4));
    EXPECT_FALSE(seen.isRegionLocked(0, kDataSize + 3));
    EXPECT_FALSE(seen.isRegionLocked(kDataSize + 3, 0));
    EXPECT_TRUE(file.unlockByte(kDataSize + 3));
    EXPECT_FALSE(seen.isByteLocked(kDataSize + 3));

    // A whole-file lock shuts out another open until it is released.
    ASSERT_TRUE(file.lockFile());
    EXPECT_FALSE(seen.lockFile());
    EXPECT_TRUE(file.unlockFile());
    EXPECT_TRUE(seen.lockFile());
    EXPECT_TRUE(seen.unlockFile());
}

TEST_F(DirectInternalFileTest, DamagedChainIsRefusedWhenOpened) {
    const PageNo start = committedFile(3 * kDataSize);
    DirectInternalFile file(manager, PageType::TableLocks);
    file.open(start);
    const PageNo second = file.pageNumbers()[1];
    // Rewrites a page's next-page field directly in the file, past the page cache.
    const auto setLink = [&](PageNo from, PageNo to) {
        uint8_t header[page_header::kSize];
        manager.fileStore().readPageBytes(header, from, page_header::kSize, 0);
        page_header::setNextPageNo(header, to);
        manager.fileStore().writePageBytes(header, from, page_header::kSize, 0);
    };

    DirectInternalFile again(manager, PageType::TableLocks);
    // A link back to the start makes a loop; a link past the page count leaves the file. Both fail
    // with 30390 and leave the file closed.
    setLink(second, start);
    EXPECT_EQ(test::errorCodeOf([&] { again.open(start); }), 30390);
    setLink(second, manager.pageCount() + 3);
    EXPECT_EQ(test::errorCodeOf([&] { again.open(start); }), 30390);
    EXPECT_FALSE(again.isOpen());

    DirectInternalFile wrongType(manager, PageType::ActiveSessionList);
    // The pages were written as TableLocks, so opening them as another type fails with 20155, and
    // the message names both type numbers.
    const Exception e = test::thrown([&] { wrongType.open(start); });
    EXPECT_EQ(e.code(), 20155);
    EXPECT_EQ(e.text(), "Invalid PageType found: 7 but wanted: 5");

    // Restores the real link to the third page, so the chain opens and can be deleted.
    setLink(second, file.pageNumbers()[2]);
    again.open(start);
    again.deleteFile();
    EXPECT_FALSE(again.isOpen());
    manager.applyChanges(kSystemSession);
    // After the delete is committed, a new file of the same size starts on the same page, so the
    // pages were freed for reuse.
    EXPECT_EQ(committedFile(3 * kDataSize), start);
}

}  // namespace
}  // namespace rk
