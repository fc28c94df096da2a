/*
 * Tests the operating-system file layer through FileSystem::native() and the fault-injecting
 * FaultyFileSystem. The areas covered are positional reads and writes, byte-range locks across
 * opens and processes, the refusal of anything but regular files, nameless temporary files,
 * permission bits, rename and link, and the clock, random and memory helpers. openOrDie opens a
 * file and records a failed expectation with the status text, and contents reads a whole file
 * through it. Each test works in its own TempDir. Child processes started by runInChild and
 * HeldByChild show what another process sees.
 */
#include "engine/os/os_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "engine/os/faulty_file_system.h"
#include "engine/os/system.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace rk::os {
namespace {

// A failed open is recorded with the status text but does not stop the test, and the returned
// pointer is then null.
std::unique_ptr<OsFile> openOrDie(FileSystem& fs, const std::string& path, bool create = false,
                                  Access access = Access::ReadWrite) {
    Status status;
    auto file = fs.open(path, access, create, status);
    EXPECT_TRUE(file) << status.text();
    return file;
}

TEST(OsFileTest, PositionalReadWriteSizeAndTruncate) {
    test::TempDir dir;
    auto file = openOrDie(FileSystem::native(), dir.file("f"), true);
    // Writing 5 bytes at offset 10 of an empty file extends it to 15, leaving bytes 0 to 9 as a
    // gap.
    ASSERT_EQ(file->write(10, "hello", 5).error, 0);
    int64_t size = 0;
    ASSERT_EQ(file->size(size).error, 0);
    EXPECT_EQ(size, 15);
    char buffer[8] = {};
    size_t done = 0;
    // From offset 12 only bytes 12, 13 and 14 exist, so an 8-byte request returns 3 bytes without
    // an error.
    ASSERT_EQ(file->read(12, buffer, 8, done).error, 0);
    EXPECT_EQ(done, 3u);  // stops at the end of the file
    EXPECT_EQ(std::string(buffer, done), "llo");
    // Truncating to 11 keeps a single byte of the written text, the "h".
    ASSERT_EQ(file->truncate(11).error, 0);
    ASSERT_EQ(file->size(size).error, 0);
    EXPECT_EQ(size, 11);
    EXPECT_EQ(file->sync().error, 0);
}

TEST(OsFileTest, LocksExcludeOtherOpensOfTheSameFileAndReachPastTheEnd) {
    test::TempDir dir;
    auto& fs = FileSystem::native();
    // a and b are separate opens of one file in the same process, so the checks below show that
    // locks belong to each open, not to the process.
    auto a = openOrDie(fs, dir.file("f"), true);
    auto b = openOrDie(fs, dir.file("f"));
    auto reader = openOrDie(fs, dir.file("f"), false, Access::ReadOnly);
    Status error;
    // Offset 1000000 lies far past the end of the empty file, and locking there still works.
    ASSERT_EQ(a->lock(1000000, 1, LockKind::Exclusive, error), LockResult::Granted);
    EXPECT_EQ(b->lock(1000000, 1, LockKind::Exclusive, error), LockResult::Refused);
    EXPECT_EQ(b->lock(1000000, 1, LockKind::Shared, error), LockResult::Refused);
    // Ranges are exact to the byte, so the neighbouring byte is free while 1000000 is held.
    EXPECT_EQ(b->lock(1000001, 1, LockKind::Exclusive, error), LockResult::Granted);
    // A read-only open takes exclusive locks too.
    EXPECT_EQ(reader->lock(5, 1, LockKind::Exclusive, error), LockResult::Granted);
    // The read-only open's lock on byte 5 keeps the writer out.
    EXPECT_EQ(a->lock(5, 1, LockKind::Exclusive, error), LockResult::Refused);
    ASSERT_EQ(a->unlock(1000000, 1).error, 0);
    EXPECT_EQ(b->lock(1000000, 1, LockKind::Exclusive, error), LockResult::Granted);
    // Closing an open file releases its locks.
    b.reset();
    // a gets the byte back only because destroying b closed its open and dropped its lock.
    EXPECT_EQ(a->lock(1000000, 1, LockKind::Exclusive, error), LockResult::Granted);
}

// Read-only opens exclude each other as writers do: in this process (each open is its own
// open file) and in another.
TEST(OsFileTest, ReadOnlyOpensTakeExclusiveLocks) {
    test::TempDir dir;
    auto& fs = FileSystem::native();
    const std::string path = dir.file("f");
    auto writer = openOrDie(fs, path, true);
    auto a = openOrDie(fs, path, false, Access::ReadOnly);
    auto b = openOrDie(fs, path, false, Access::ReadOnly);
    Status status;
    ASSERT_EQ(a->lock(7, 1, LockKind::Exclusive, status), LockResult::Granted) << status.text();
    // A byte held exclusively by one read-only open refuses the other even a shared lock.
    EXPECT_EQ(b->lock(7, 1, LockKind::Exclusive, status), LockResult::Refused);
    EXPECT_EQ(b->lock(7, 1, LockKind::Shared, status), LockResult::Refused);
    EXPECT_EQ(writer->lock(7, 1, LockKind::Shared, status), LockResult::Refused);
    // The child opens the file on its own and returns the lock result as an int, with 100 marking
    // a failed open. That value is compared with Refused.
    EXPECT_EQ(test::runInChild([&] {
                  auto other = FileSystem::native().open(path, Access::ReadOnly, false, status);
                  return other ? static_cast<int>(other->lock(7, 1, LockKind::Exclusive, status)) : 100;
              }),
              static_cast<int>(LockResult::Refused));
    // Unlocked through the open that locked it, the byte is free for the others.
    ASSERT_TRUE(a->unlock(7, 1).ok());
    EXPECT_EQ(b->lock(7, 1, LockKind::Exclusive, status), LockResult::Granted);
    ASSERT_TRUE(b->unlock(7, 1).ok());

    // Shared locks of readers still go together, and keep an exclusive lock out.
    EXPECT_EQ(a->lock(8, 1, LockKind::Shared, status), LockResult::Granted);
    // Two shared locks on byte 8 coexist.
    EXPECT_EQ(b->lock(8, 1, LockKind::Shared, status), LockResult::Granted);
    EXPECT_EQ(writer->lock(8, 1, LockKind::Exclusive, status), LockResult::Refused);

    // A reader in another process holds the byte until it ends.
    {
        // Declared outside the lambda so the open file does not close when the lambda returns,
        // which would drop the child's lock.
        std::unique_ptr<OsFile> held;  // the child's copy keeps its open file
        test::HeldByChild child([&] {
            Status childStatus;
            held = FileSystem::native().open(path, Access::ReadOnly, false, childStatus);
            return held && held->lock(9, 1, LockKind::Exclusive, childStatus) == LockResult::Granted;
        });
        // The checks below only mean something once the child reports that it holds byte 9.
        ASSERT_TRUE(child.ready());
        EXPECT_EQ(a->lock(9, 1, LockKind::Exclusive, status), LockResult::Refused);
        EXPECT_EQ(b->lock(9, 1, LockKind::Shared, status), LockResult::Refused);
    }
    // Leaving the block ends the child, and its lock goes with it.
    EXPECT_EQ(a->lock(9, 1, LockKind::Exclusive, status), LockResult::Granted);
}

// A reader that may not write the file cannot lock it exclusively: it is told so, and holds
// nothing, rather than a shared lock posing as an exclusive one. Shared locks still work.
TEST(OsFileTest, ReaderWithoutWritePermissionGetsNoExclusiveLock) {
    test::TempDir dir;
    const std::string path = dir.file("f");
    openOrDie(FileSystem::native(), path, true);
    // 0444 leaves the file readable but not writable for anyone, and 0755 lets another user reach
    // it through the directory.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // Permissions do not bind the superuser: the child checks as an ordinary user then.
    const int outcome = test::runInChild([&] {
        // As root, the child drops to an unprivileged group and user. It changes the group first
        // because after setuid it could no longer change it. 99 tells the parent the switch
        // failed.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 99;
        Status status;
        auto reader = FileSystem::native().open(path, Access::ReadOnly, false, status);
        if (!reader)
            return 1;
        // The exclusive request must come back Unsupported, with EACCES recorded against the Lock
        // operation, instead of being silently granted as a shared lock.
        if (reader->lock(3, 1, LockKind::Exclusive, status) != LockResult::Unsupported)
            return 2;
        if (status.error != EACCES || status.operation != Operation::Lock)
            return 3;
        if (reader->lock(4, 1, LockKind::Shared, status) != LockResult::Granted)
            return 4;
        // The refused exclusive request left nothing behind: another open can take the byte.
        auto other = FileSystem::native().open(path, Access::ReadOnly, false, status);
        // The second open's shared lock on byte 3 succeeds only if the refused request left no
        // lock there. On byte 4 it shares with the reader's lock.
        return other && other->lock(3, 1, LockKind::Shared, status) == LockResult::Granted &&
                       other->lock(4, 1, LockKind::Shared, status) == LockResult::Granted
                   ? 0
                   : 5;
    });
    if (outcome == 99)
        GTEST_SKIP() << "cannot become an ordinary user";
    EXPECT_EQ(outcome, 0);
}

// Only regular files are opened; anything else is refused at once, before an open could block
// on it (a pipe without a writer) or touch it (a device), and so are removing it and changing
// its permissions.
TEST(OsFileTest, SpecialFilesAreRefused) {
    test::TempDir dir;
    auto& fs = FileSystem::native();
    const std::string fifo = dir.file("fifo"), folder = dir.file("folder"), socket = dir.file("socket");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::filesystem::create_directory(folder);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a fixed array, and copying at most its size minus one keeps a terminating zero
    // from the zero-initialised address.
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(s);
    const std::string link = dir.file("link-to-fifo");
    // The link targets the fifo, so opening through it must be refused just as opening the fifo
    // is.
    std::filesystem::create_symlink(fifo, link);

    for (const std::string& path : {fifo, folder, socket, link, std::string("/dev/null")}) {
        // Each path is tried read-only, read-write and read-write with create, so asking to create
        // never turns a special file into an open.
        for (const auto& [access, create] : {std::pair{Access::ReadOnly, false}, std::pair{Access::ReadWrite, false},
                                             std::pair{Access::ReadWrite, true}}) {
            Status status;
            EXPECT_FALSE(fs.open(path, access, create, status)) << path;
            EXPECT_EQ(status.error, ENODEV) << path;
            EXPECT_EQ(status.operation, Operation::Open) << path;
            EXPECT_EQ(status.text(), "open: Not a regular file") << path;
        }
        EXPECT_FALSE(fs.isRegularFile(path)) << path;
    }
    // Refused removal and permission changes must leave each object in place.
    for (const std::string& path : {fifo, folder, socket}) {
        EXPECT_EQ(fs.remove(path).error, ENODEV) << path;
        EXPECT_EQ(fs.makeWritable(path).error, ENODEV) << path;
        EXPECT_TRUE(fs.exists(path)) << path;
    }
    // A link to a regular file opens that file; removing the link leaves the file.
    openOrDie(fs, dir.file("plain"), true);
    std::filesystem::create_symlink(dir.file("plain"), dir.file("link"));
    EXPECT_TRUE(openOrDie(fs, dir.file("link")));
    // Removing the link takes away only that name.
    EXPECT_TRUE(fs.remove(dir.file("link")).ok());
    EXPECT_TRUE(fs.isRegularFile(dir.file("plain")));

    Status missing;
    EXPECT_FALSE(fs.open(dir.file("missing"), Access::ReadOnly, false, missing));
    EXPECT_EQ(missing.text(), "open: No such file or directory");
}

TEST(OsFileTest, TemporaryFilesLeaveNoName) {
    // The process id in the prefix keeps concurrent runs from matching each other's files.
    const std::string prefix = "RKDtest" + std::to_string(::getpid()) + "-";
    Status status;
    auto file = FileSystem::native().openTemporary(prefix, status);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->write(0, "x", 1).error, 0);
    // rfind(prefix, 0) returns 0 only for names starting with the prefix, and no such entry may
    // exist even while the file is open and written.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
        EXPECT_NE(entry.path().filename().string().rfind(prefix, 0), 0u) << entry.path();
    }
}

TEST(OsFileTest, ReadOnlyStateFollowsThePermissionBits) {
    test::TempDir dir;
    auto& fs = FileSystem::native();
    openOrDie(fs, dir.file("f"), true);
    EXPECT_FALSE(fs.isReadOnly(dir.file("f")));
    // Only read bits remain, so isReadOnly turns true until makeWritable restores a write bit.
    std::filesystem::permissions(dir.file("f"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    EXPECT_TRUE(fs.isReadOnly(dir.file("f")));
    ASSERT_EQ(fs.makeWritable(dir.file("f")).error, 0);
    EXPECT_FALSE(fs.isReadOnly(dir.file("f")));
}

// Reads a whole small file.
std::string contents(FileSystem& fs, const std::string& path) {
    auto file = openOrDie(fs, path, false, Access::ReadOnly);
    int64_t size = 0;
    EXPECT_EQ(file->size(size).error, 0);
    // The buffer is sized from size(), and the result is cut to the count read returned in case
    // fewer bytes came back.
    std::string bytes(static_cast<size_t>(size), '\0');
    size_t done = 0;
    EXPECT_EQ(file->read(0, bytes.data(), bytes.size(), done).error, 0);
    return bytes.substr(0, done);
}

TEST(OsFileTest, RenameReplacesATargetAndLinkGivesASecondName) {
    test::TempDir dir;
    auto& fs = FileSystem::native();
    // Each temporary OsFile closes at the end of its statement, right after its write.
    ASSERT_EQ(openOrDie(fs, dir.file("new"), true)->write(0, "new", 3).error, 0);
    ASSERT_EQ(openOrDie(fs, dir.file("old"), true)->write(0, "old", 3).error, 0);

    // kept becomes a second name for the old file, so it still reads "old" after rename gives the
    // name old to the new file.
    EXPECT_TRUE(fs.link(dir.file("old"), dir.file("kept")).ok());
    // link refuses an existing target with EEXIST, whereas rename replaces its target.
    EXPECT_EQ(fs.link(dir.file("new"), dir.file("kept")).error, EEXIST);
    EXPECT_TRUE(fs.rename(dir.file("new"), dir.file("old")).ok());
    // syncFolder takes a file path and works on the folder holding it. A path under a missing
    // folder gives ENOENT.
    EXPECT_TRUE(fs.syncFolder(dir.file("old")).ok());
    EXPECT_FALSE(fs.exists(dir.file("new")));
    EXPECT_EQ(contents(fs, dir.file("old")), "new");
    EXPECT_EQ(contents(fs, dir.file("kept")), "old");

    std::filesystem::create_directory(dir.file("folder"));
    for (const std::string& from : {dir.file("folder"), dir.file("missing")}) {
        // A directory source fails with ENODEV, as open does, and a missing source fails with
        // ENOENT.
        const int expected = from == dir.file("folder") ? ENODEV : ENOENT;
        EXPECT_EQ(fs.rename(from, dir.file("other")).error, expected) << from;
        EXPECT_EQ(fs.link(from, dir.file("other")).error, expected) << from;
    }
    EXPECT_EQ(fs.rename(dir.file("missing"), dir.file("x")).text(), "rename: No such file or directory");
    EXPECT_EQ(fs.syncFolder(dir.file("no-folder/file")).error, ENOENT);
}

TEST(SystemTest, ClockRandomAndMemory) {
    const uint64_t start = tickMs();
    sleepMs(20);
    // tickMs counts milliseconds, so it must have advanced by at least the 20 slept.
    EXPECT_GE(tickMs() - start, 20u);
    uint8_t a[32] = {}, b[32] = {};
    randomBytes(a, sizeof a);
    randomBytes(b, sizeof b);
    // Two 32-byte draws matching by chance is too unlikely to matter.
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    for (int i = 0; i < 1000; ++i)
        EXPECT_LT(randomBelow(7), 7u);
    EXPECT_GT(availablePhysicalMemory(), 0);
}

class FaultyFileSystemTest : public ::testing::Test {
protected:
    // Both members are built afresh for each test, so faults set in one test do not carry over.
    test::TempDir dir;
    FaultyFileSystem fs;
};

TEST_F(FaultyFileSystemTest, FailsTheNthCallOnceOrFromThenOn) {
    auto file = openOrDie(fs, dir.file("f"), true);
    // Only the second Write call fails, and only once. The counter still counts all three calls,
    // the failed one included.
    fs.failAt(FaultyFileSystem::Op::Write, 2, ENOSPC);
    EXPECT_EQ(file->write(0, "a", 1).error, 0);
    EXPECT_EQ(file->write(1, "b", 1).error, ENOSPC);
    EXPECT_EQ(file->write(1, "b", 1).error, 0);
    EXPECT_EQ(fs.calls(FaultyFileSystem::Op::Write), 3);

    // The extra true keeps the fault on for every Sync call from the first one until clearFaults.
    fs.failAt(FaultyFileSystem::Op::Sync, 1, EIO, true);
    EXPECT_EQ(file->sync().error, EIO);
    EXPECT_EQ(file->sync().error, EIO);
    fs.clearFaults();
    EXPECT_EQ(file->sync().error, 0);

    // An injected EXDEV stops Rename or Link before either touches the files, so f stays and g
    // never appears.
    for (const auto op : {FaultyFileSystem::Op::Rename, FaultyFileSystem::Op::Link}) {
        fs.failAt(op, 1, EXDEV);
        const Status refused = op == FaultyFileSystem::Op::Rename ? fs.rename(dir.file("f"), dir.file("g"))
                                                                  : fs.link(dir.file("f"), dir.file("g"));
        EXPECT_EQ(refused.error, EXDEV);
        EXPECT_TRUE(fs.exists(dir.file("f")));
        EXPECT_FALSE(fs.exists(dir.file("g")));
    }
    // syncFolder counts as a Sync call, and this one-time fault fails only its first use.
    fs.failAt(FaultyFileSystem::Op::Sync, 1, EIO);
    EXPECT_EQ(fs.syncFolder(dir.file("f")).error, EIO);
    EXPECT_EQ(fs.syncFolder(dir.file("f")).error, 0);

    // An injected EAGAIN on Lock shows up as Refused, while setLocksUnsupported makes lock report
    // Unsupported.
    fs.failAt(FaultyFileSystem::Op::Lock, 1, EAGAIN);
    Status error;
    EXPECT_EQ(file->lock(0, 1, LockKind::Exclusive, error), LockResult::Refused);
    fs.setLocksUnsupported(true);
    EXPECT_EQ(file->lock(0, 1, LockKind::Exclusive, error), LockResult::Unsupported);
}

TEST_F(FaultyFileSystemTest, ShortReadsReturnPartOfTheBytes) {
    auto file = openOrDie(fs, dir.file("f"), true);
    ASSERT_EQ(file->write(0, "abcdefgh", 8).error, 0);
    // With short reads on, the 8-byte request returns 4 bytes and no error.
    fs.setShortReads(true);
    char buffer[8];
    size_t done = 0;
    ASSERT_EQ(file->read(0, buffer, 8, done).error, 0);
    EXPECT_EQ(done, 4u);
}

TEST_F(FaultyFileSystemTest, CrashDropsWhatWasNotSynced) {
    auto file = openOrDie(fs, dir.file("f"), true);
    ASSERT_EQ(file->write(0, "synced..", 8).error, 0);
    ASSERT_EQ(file->sync().error, 0);
    ASSERT_EQ(file->write(2, "XX", 2).error, 0);
    ASSERT_EQ(file->write(8, "tail", 4).error, 0);
    ASSERT_EQ(file->truncate(4).error, 0);
    // Only the synced "synced.." survives. The overwrite at 2, the tail at 8 and the truncate to 4
    // came after the sync and are all dropped.
    ASSERT_TRUE(fs.simulateCrash());
    char buffer[16] = {};
    size_t done = 0;
    ASSERT_EQ(file->read(0, buffer, sizeof buffer, done).error, 0);
    EXPECT_EQ(std::string(buffer, done), "synced..");
}

}  // namespace
}  // namespace rk::os
