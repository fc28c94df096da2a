/*
 * Checks DatabaseFile, the wrapper around the operating-system file: share modes between openers,
 * single-byte locks used as lock points, and errors for closed files and bad arguments. It also
 * checks how failures injected through FaultyFileSystem reach the caller with their codes.
 * failAt(op, n, errno) makes one upcoming call of that kind fail with the given errno; n picks
 * which call. Each test works on a fresh file in a temporary directory.
 */
#include "engine/storage/database_file.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "engine/base/exception.h"
#include "engine/os/faulty_file_system.h"
#include "support/temp_dir.h"
#include "support/thrown.h"

namespace rk {
namespace {

using Op = os::FaultyFileSystem::Op;

class DatabaseFileTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string path = dir.file("db");
};

TEST_F(DatabaseFileTest, ShareModesKeepOpenersApart) {
    DatabaseFile creator;
    creator.createFile(path);
    DatabaseFile other;
    // The creator holds the file exclusively.
    EXPECT_EQ(test::thrown([&] { other.openFile(path, FileAccess::ReadOnly, FileShare::ReadWrite); }).code(), 30364);
    creator.closeFile();

    DatabaseFile writer1, writer2, reader;
    writer1.openFile(path, FileAccess::ReadWrite, FileShare::ReadWrite);
    // Two writers that both share read and write can hold the file at once.
    writer2.openFile(path, FileAccess::ReadWrite, FileShare::ReadWrite);
    // Letting others only read is refused while somebody writes, and so is an exclusive open.
    EXPECT_EQ(test::thrown([&] { reader.openFile(path, FileAccess::ReadWrite, FileShare::Read); }).code(), 30364);
    EXPECT_EQ(test::thrown([&] { reader.openFile(path, FileAccess::ReadWrite, FileShare::None); }).code(), 30364);
    writer2.closeFile();
    writer1.closeFile();

    DatabaseFile readOnlySharer, lateWriter, lateReader;
    // This opener lets others only read, so a later writer is refused, while a read-only opener
    // that shares everything is let in.
    readOnlySharer.openFile(path, FileAccess::ReadWrite, FileShare::Read);
    EXPECT_EQ(test::thrown([&] { lateWriter.openFile(path, FileAccess::ReadWrite, FileShare::ReadWrite); }).code(),
              30364);
    lateReader.openFile(path, FileAccess::ReadOnly, FileShare::ReadWrite);
    // Nobody may replace a file that is open.
    DatabaseFile replacer;
    // Creating over an open file fails with 30361, a different code from the share conflicts
    // above.
    EXPECT_EQ(test::thrown([&] { replacer.createFile(path); }).code(), 30361);
}

TEST_F(DatabaseFileTest, LockPointsBehaveLikeExclusiveByteLocks) {
    DatabaseFile a, b;
    a.createFile(path);
    a.closeFile();
    a.openFile(path, FileAccess::ReadWrite, FileShare::ReadWrite);
    b.openFile(path, FileAccess::ReadWrite, FileShare::ReadWrite);

    // 360 is only a byte position; locks cover single bytes, so byte 359 stays free.
    ASSERT_TRUE(a.lockByte(360));
    EXPECT_FALSE(a.lockByte(360)) << "a lock point is not taken twice, even by its holder";
    EXPECT_FALSE(b.lockByte(360));
    EXPECT_TRUE(b.isByteLocked(360));
    EXPECT_TRUE(a.isByteLocked(360));
    EXPECT_FALSE(b.isByteLocked(359));
    EXPECT_FALSE(b.unlockByte(360)) << "only the holder unlocks";
    ASSERT_TRUE(a.unlockByte(360));
    EXPECT_FALSE(a.unlockByte(360));
    EXPECT_TRUE(b.lockByte(360));
    // A byte at 1 << 30 lies far beyond the file's few bytes and still locks.
    EXPECT_TRUE(b.lockByte(1 << 30)) << "bytes past the end of the file can be locked";
}

TEST_F(DatabaseFileTest, ClosedAndBlankNameErrors) {
    DatabaseFile file;
    const Exception closed = test::thrown([&] {
        uint8_t byte;
        // The message for a closed file names the operation that was tried, here ReadBuffer.
        file.readExact(&byte, 0, 1, error::kReadHeaderFailed);
    });
    EXPECT_EQ(closed.code(), 30376);
    EXPECT_EQ(closed.text(), "Cannot perform this operation (ReadBuffer) on a closed file");
    // An empty name is refused with 30374 before any open is tried.
    EXPECT_EQ(test::thrown([&] { file.createFile(""); }).code(), 30374);
    EXPECT_EQ(
        test::thrown([&] { file.openFile(dir.file("missing"), FileAccess::ReadWrite, FileShare::ReadWrite); }).code(),
        30364);
    file.createFile(path);
    const Exception opened = test::thrown([&] { file.openFile(path, FileAccess::ReadWrite, FileShare::ReadWrite); });
    EXPECT_EQ(opened.text(), "Cannot perform this operation (OpenFile) on a opened file");
    // A bad access mode is tried while the file is open and again after closing; only the second
    // time does the message name the mode.
    EXPECT_EQ(test::thrown([&] { file.openFile(path, static_cast<FileAccess>(7), FileShare::None); }).code(), 30377);
    file.closeFile();
    EXPECT_EQ(test::thrown([&] { file.openFile(path, static_cast<FileAccess>(7), FileShare::None); }).text(),
              "Unknown Access mode: '7'");
    // Share value 3 is outside the enum's values and is refused with 30367.
    EXPECT_EQ(test::thrown([&] { file.openFile(path, FileAccess::ReadOnly, static_cast<FileShare>(3)); }).code(),
              30367);
}

TEST_F(DatabaseFileTest, InjectedFailuresReachTheCallerWithItsCode) {
    os::FaultyFileSystem fs;
    DatabaseFile file(fs);
    file.createFile(path);
    file.writeExact("abcd", 0, 4, error::kWriteHeaderFailed);

    fs.failAt(Op::Write, 1, ENOSPC);
    const Exception write = test::thrown([&] { file.writeExact("x", 2, 1, error::kWriteHeaderFailed); });
    // The write error carries the path, the position, the count and the system's own message.
    EXPECT_EQ(write.code(), 10462);
    EXPECT_NE(write.text().find("Cannot Write to file: '" + path + "' Position = 2, Count = 1"), std::string::npos);
    EXPECT_NE(write.text().find("No space left on device"), std::string::npos);

    fs.failAt(Op::Read, 1, EIO);
    uint8_t buffer[4];
    EXPECT_EQ(test::thrown([&] { file.readExact(buffer, 0, 4, error::kReadHeaderFailed); }).code(), 10464);
    fs.failAt(Op::Read, 1, EIO);
    // tryRead reports the same injected failure as false instead of throwing.
    EXPECT_FALSE(file.tryRead(buffer, 0, 4));
    fs.failAt(Op::Sync, 1, EIO);
    // A failed sync and a failed truncate each get their own code.
    EXPECT_EQ(test::thrown([&] { file.flushFileBuffers(); }).code(), 30379);
    fs.failAt(Op::Truncate, 1, EIO);
    EXPECT_EQ(test::thrown([&] { file.setSize(2); }).code(), 30370);

    // A read past the end fails the exact form and reads zeros in the lenient one.
    EXPECT_EQ(test::thrown([&] { file.readExact(buffer, 2, 4, error::kDirectReadFailed); }).code(), 10474);
    ASSERT_TRUE(file.tryRead(buffer, 2, 4));
    // The file holds 4 bytes, so 4 bytes read from position 2 give "cd" and then two zero bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), std::string("cd\0\0", 4));

    // Short reads from the system are completed.
    fs.setShortReads(true);
    file.readExact(buffer, 0, 4, error::kReadHeaderFailed);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "abcd");
}

TEST_F(DatabaseFileTest, LostHandleIsReopenedAndTheCallRepeated) {
    os::FaultyFileSystem fs;
    DatabaseFile file(fs);
    file.createFile(path);
    file.closeFile();
    file.openFile(path, FileAccess::ReadWrite, FileShare::ReadWrite);
    // The write fails and the handle no longer answers: the file is opened again and the write
    // goes through.
    fs.failAt(Op::Write, 1, EIO);
    // The size query fails with EBADF after the failed write; the wrapper then reopens the file
    // and repeats the write.
    fs.failAt(Op::Size, 1, EBADF);
    file.writeExact("data", 0, 4, error::kWriteHeaderFailed);
    uint8_t buffer[4];
    // Reading the bytes back shows the repeated write reached the file.
    file.readExact(buffer, 0, 4, error::kReadHeaderFailed);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "data");
}

TEST_F(DatabaseFileTest, FileSystemWithoutLocksGrantsEveryLock) {
    os::FaultyFileSystem fs;
    fs.setLocksUnsupported(true);
    DatabaseFile a(fs), b(fs);
    a.createFile(path);
    a.closeFile();
    a.openFile(path, FileAccess::ReadWrite, FileShare::ReadWrite);
    b.openFile(path, FileAccess::ReadWrite, FileShare::ReadWrite);
    // With locks unsupported, every lock is granted, even the same byte to two holders, and
    // lockingUnsupported reports this.
    EXPECT_TRUE(a.lockByte(360));
    EXPECT_TRUE(a.lockingUnsupported());
    EXPECT_TRUE(b.lockByte(360));
    EXPECT_TRUE(a.unlockByte(360));
}

}  // namespace
}  // namespace rk
