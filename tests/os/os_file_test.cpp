#include "engine/os/os_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <unistd.h>

#include "engine/os/faulty_file_system.h"
#include "engine/os/system.h"
#include "support/temp_dir.h"

namespace rk::os {
namespace {

std::unique_ptr<OsFile> openOrDie(FileSystem& fs, const std::string& path, bool create = false,
                                  Access access = Access::ReadWrite) {
    int error = 0;
    auto file = fs.open(path, access, create, error);
    EXPECT_TRUE(file) << errorText(error);
    return file;
}

TEST(OsFileTest, PositionalReadWriteSizeAndTruncate) {
    test::TempDir dir;
    auto file = openOrDie(FileSystem::native(), dir.file("f"), true);
    ASSERT_EQ(file->write(10, "hello", 5), 0);
    int64_t size = 0;
    ASSERT_EQ(file->size(size), 0);
    EXPECT_EQ(size, 15);
    char buffer[8] = {};
    size_t done = 0;
    ASSERT_EQ(file->read(12, buffer, 8, done), 0);
    EXPECT_EQ(done, 3u);  // stops at the end of the file
    EXPECT_EQ(std::string(buffer, done), "llo");
    ASSERT_EQ(file->truncate(11), 0);
    ASSERT_EQ(file->size(size), 0);
    EXPECT_EQ(size, 11);
    EXPECT_EQ(file->sync(), 0);
}

TEST(OsFileTest, LocksExcludeOtherOpensOfTheSameFileAndReachPastTheEnd) {
    test::TempDir dir;
    auto& fs = FileSystem::native();
    auto a = openOrDie(fs, dir.file("f"), true);
    auto b = openOrDie(fs, dir.file("f"));
    auto reader = openOrDie(fs, dir.file("f"), false, Access::ReadOnly);
    int error = 0;
    ASSERT_EQ(a->lock(1000000, 1, LockKind::Exclusive, error), LockResult::Granted);
    EXPECT_EQ(b->lock(1000000, 1, LockKind::Exclusive, error), LockResult::Refused);
    EXPECT_EQ(b->lock(1000000, 1, LockKind::Shared, error), LockResult::Refused);
    EXPECT_EQ(b->lock(1000001, 1, LockKind::Exclusive, error), LockResult::Granted);
    // A read-only open holds a shared lock even when asked for an exclusive one.
    EXPECT_EQ(reader->lock(5, 1, LockKind::Exclusive, error), LockResult::Granted);
    EXPECT_EQ(a->lock(5, 1, LockKind::Exclusive, error), LockResult::Refused);
    ASSERT_EQ(a->unlock(1000000, 1), 0);
    EXPECT_EQ(b->lock(1000000, 1, LockKind::Exclusive, error), LockResult::Granted);
    // Closing an open file releases its locks.
    b.reset();
    EXPECT_EQ(a->lock(1000000, 1, LockKind::Exclusive, error), LockResult::Granted);
}

TEST(OsFileTest, TemporaryFilesLeaveNoName) {
    const std::string prefix = "RKDtest" + std::to_string(::getpid()) + "-";
    int error = 0;
    auto file = FileSystem::native().openTemporary(prefix, error);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->write(0, "x", 1), 0);
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
        EXPECT_NE(entry.path().filename().string().rfind(prefix, 0), 0u) << entry.path();
    }
}

TEST(OsFileTest, ReadOnlyStateFollowsThePermissionBits) {
    test::TempDir dir;
    auto& fs = FileSystem::native();
    openOrDie(fs, dir.file("f"), true);
    EXPECT_FALSE(fs.isReadOnly(dir.file("f")));
    std::filesystem::permissions(dir.file("f"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    EXPECT_TRUE(fs.isReadOnly(dir.file("f")));
    ASSERT_EQ(fs.makeWritable(dir.file("f")), 0);
    EXPECT_FALSE(fs.isReadOnly(dir.file("f")));
}

TEST(SystemTest, ClockRandomAndMemory) {
    const uint64_t start = tickMs();
    sleepMs(20);
    EXPECT_GE(tickMs() - start, 20u);
    uint8_t a[32] = {}, b[32] = {};
    randomBytes(a, sizeof a);
    randomBytes(b, sizeof b);
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    for (int i = 0; i < 1000; ++i)
        EXPECT_LT(randomBelow(7), 7u);
    EXPECT_GT(availablePhysicalMemory(), 0);
}

class FaultyFileSystemTest : public ::testing::Test {
protected:
    test::TempDir dir;
    FaultyFileSystem fs;
};

TEST_F(FaultyFileSystemTest, FailsTheNthCallOnceOrFromThenOn) {
    auto file = openOrDie(fs, dir.file("f"), true);
    fs.failAt(FaultyFileSystem::Op::Write, 2, ENOSPC);
    EXPECT_EQ(file->write(0, "a", 1), 0);
    EXPECT_EQ(file->write(1, "b", 1), ENOSPC);
    EXPECT_EQ(file->write(1, "b", 1), 0);
    EXPECT_EQ(fs.calls(FaultyFileSystem::Op::Write), 3);

    fs.failAt(FaultyFileSystem::Op::Sync, 1, EIO, true);
    EXPECT_EQ(file->sync(), EIO);
    EXPECT_EQ(file->sync(), EIO);
    fs.clearFaults();
    EXPECT_EQ(file->sync(), 0);

    fs.failAt(FaultyFileSystem::Op::Lock, 1, EAGAIN);
    int error = 0;
    EXPECT_EQ(file->lock(0, 1, LockKind::Exclusive, error), LockResult::Refused);
    fs.setLocksUnsupported(true);
    EXPECT_EQ(file->lock(0, 1, LockKind::Exclusive, error), LockResult::Unsupported);
}

TEST_F(FaultyFileSystemTest, ShortReadsReturnPartOfTheBytes) {
    auto file = openOrDie(fs, dir.file("f"), true);
    ASSERT_EQ(file->write(0, "abcdefgh", 8), 0);
    fs.setShortReads(true);
    char buffer[8];
    size_t done = 0;
    ASSERT_EQ(file->read(0, buffer, 8, done), 0);
    EXPECT_EQ(done, 4u);
}

TEST_F(FaultyFileSystemTest, CrashDropsWhatWasNotSynced) {
    auto file = openOrDie(fs, dir.file("f"), true);
    ASSERT_EQ(file->write(0, "synced..", 8), 0);
    ASSERT_EQ(file->sync(), 0);
    ASSERT_EQ(file->write(2, "XX", 2), 0);
    ASSERT_EQ(file->write(8, "tail", 4), 0);
    ASSERT_EQ(file->truncate(4), 0);
    fs.simulateCrash();
    char buffer[16] = {};
    size_t done = 0;
    ASSERT_EQ(file->read(0, buffer, sizeof buffer, done), 0);
    EXPECT_EQ(std::string(buffer, done), "synced..");
}

}  // namespace
}  // namespace rk::os
