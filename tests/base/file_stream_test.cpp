/*
 * Tests FileStream on files in a temporary folder, the coded errors it raises when a file cannot
 * be made or opened, and its behaviour when a FaultyFileSystem injects operating-system errors. It
 * also tests TemporaryStream, which keeps its bytes in memory up to kSpillThreshold and then asks
 * its file system for a temporary file. Once it has moved, it stays in that file.
 * RecordingFileSystem passes every call to the native file system and notes each temporary-file
 * prefix, so tests can check whether a spill happened.
 */
#include "engine/base/file_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "engine/base/temporary_stream.h"
#include "engine/os/faulty_file_system.h"
#include "sample_data.h"
#include "support/temp_dir.h"
#include "support/thrown.h"

namespace rk {
namespace {

using Op = os::FaultyFileSystem::Op;

// Reads the whole stream from position 0, then puts the caller's position back so later position
// checks are unaffected.
std::vector<uint8_t> contentOf(Stream& stream) {
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.size()));
    const int64_t at = stream.position();
    stream.setPosition(0);
    EXPECT_EQ(stream.read(bytes.data(), stream.size()), stream.size());
    stream.setPosition(at);
    return bytes;
}

TEST(FileStreamTest, CreatesReadsWritesSeeksAndResizes) {
    test::TempDir dir;
    const std::string path = dir.file("a.bin");
    {
        FileStream stream(path, FileStream::kCreate);
        EXPECT_FALSE(stream.isTemporary());
        EXPECT_EQ(stream.write("hello world", 11), 11);
        EXPECT_EQ(stream.size(), 11);
        // Five bytes before the end of the 11 is position 6; a 16-byte read returns the 5 left,
        // and the zeroed buffer terminates "world".
        stream.seek(-5, Stream::Origin::End);
        char buffer[16] = {};
        EXPECT_EQ(stream.read(buffer, 16), 5);
        EXPECT_STREQ(buffer, "world");
        EXPECT_EQ(stream.read(buffer, 1), 0) << "at the end";
        // Position 20 lies past the 11-byte end; writing one byte there makes the file 21 bytes
        // long.
        stream.setPosition(20);
        EXPECT_EQ(stream.write("!", 1), 1);
        EXPECT_EQ(stream.size(), 21) << "a write past the end extends the file";
        // Shrinking to 5 pulls the position back from 21; growing to 8 afterwards leaves position
        // 2 alone.
        stream.setSize(5);
        EXPECT_EQ(stream.position(), 5) << "a position past the new end moves to it";
        stream.setPosition(2);
        stream.setSize(8);
        EXPECT_EQ(stream.position(), 2);
    }
    FileStream reader(path, FileStream::kOpenRead);
    const auto bytes = contentOf(reader);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "hello");
    // Bytes added by growing from 5 to 8 read back as zero.
    EXPECT_EQ(bytes[6], 0);
    // A read-only stream reports 0 bytes written rather than throwing.
    EXPECT_EQ(reader.write("x", 1), 0) << "read-only";

    // With 0x40 combined into kOpenReadWrite, the test still expects writing to work and to
    // overwrite byte 0.
    FileStream writer(path, FileStream::kOpenReadWrite | 0x40);
    EXPECT_EQ(writer.write("J", 1), 1);
    EXPECT_EQ(contentOf(writer)[0], 'J');
}

TEST(FileStreamTest, FailuresToCreateOrOpenNameTheFile) {
    test::TempDir dir;
    const auto created = test::thrown([&] { FileStream(dir.file("no/such/folder"), FileStream::kCreate); });
    EXPECT_EQ(created.code(), 10104);
    EXPECT_EQ(created.text(), "Cannot create file. FileName = " + dir.file("no/such/folder"));
    const auto opened = test::thrown([&] { FileStream(dir.file("missing"), FileStream::kOpenReadWrite); });
    EXPECT_EQ(opened.code(), 10105);
    // The open error reports the access mode as a number: 2 for kOpenReadWrite.
    EXPECT_EQ(opened.text(), "Cannot open file. FileName = " + dir.file("missing") + ", Mode = 2");
    { FileStream(dir.file("there"), FileStream::kCreate); }
    // The file exists, so only the access value 3 can cause error 10105.
    EXPECT_EQ(test::errorCodeOf([&] { FileStream(dir.file("there"), 3); }), 10105) << "no such access";
}

TEST(FileStreamTest, OperatingSystemFailuresReadAndWriteNothing) {
    test::TempDir dir;
    os::FaultyFileSystem fs;
    FileStream stream(dir.file("f"), FileStream::kCreate, fs);
    ASSERT_EQ(stream.write("abcdef", 6), 6);
    fs.failAt(Op::Write, 1, ENOSPC);
    // The test expects the injected ENOSPC to turn the write into 0 bytes with the position
    // unchanged at 6.
    EXPECT_EQ(stream.write("x", 1), 0);
    EXPECT_EQ(stream.position(), 6);
    stream.setPosition(0);
    fs.failAt(Op::Read, 1, EIO);
    char buffer[6];
    EXPECT_EQ(stream.read(buffer, 6), 0);
    EXPECT_EQ(stream.position(), 0);
    // The read fault hits only once, so a retry reads all 6 bytes.
    EXPECT_EQ(stream.read(buffer, 6), 6);
    // A bulk copy from a failing stream ends in the engine's error.
    MemoryStream copy;
    fs.failAt(Op::Read, 1, EIO);
    // A bulk copy turns the failed read into engine error 10148, the same code as a short copy.
    EXPECT_EQ(test::errorCodeOf([&] { copy.loadFromStream(stream); }), 10148);
}

// Records the prefixes of the temporary files it is asked for.
class RecordingFileSystem final : public os::FileSystem {
public:
    std::unique_ptr<os::OsFile> open(const std::string& path, os::Access access, bool create,
                                     os::Status& status) override {
        return native().open(path, access, create, status);
    }
    // Records the prefix before delegating, so an empty list proves no spill file was requested.
    std::unique_ptr<os::OsFile> openTemporary(const std::string& prefix, os::Status& status) override {
        prefixes.push_back(prefix);
        return native().openTemporary(prefix, status);
    }
    bool exists(const std::string& path) override { return native().exists(path); }
    bool isRegularFile(const std::string& path) override { return native().isRegularFile(path); }
    bool isReadOnly(const std::string& path) override { return native().isReadOnly(path); }
    os::Status makeWritable(const std::string& path) override { return native().makeWritable(path); }
    os::Status remove(const std::string& path) override { return native().remove(path); }

    std::vector<std::string> prefixes;
};

TEST(TemporaryStreamTest, StaysInMemoryUpToOneMebibyteThenMovesToAFileForGood) {
    RecordingFileSystem fs;
    TemporaryStream stream(false, fs);
    // Seed 1 gives the same bytes on every run.
    const auto bytes = test::randomBytes(TemporaryStream::kSpillThreshold, 1);
    ASSERT_EQ(stream.write(bytes.data(), 1000), 1000);
    ASSERT_EQ(stream.write(bytes.data() + 1000, TemporaryStream::kSpillThreshold - 1000),
              TemporaryStream::kSpillThreshold - 1000);
    // Exactly kSpillThreshold bytes, written in two parts, still fit in memory.
    EXPECT_TRUE(stream.inMemory()) << "exactly 1048576 bytes stay in memory";
    EXPECT_TRUE(fs.prefixes.empty());

    stream.setPosition(TemporaryStream::kSpillThreshold);
    // One byte past the threshold moves everything to a file with prefix "RKD" and keeps the
    // position.
    EXPECT_EQ(stream.write("y", 1), 1);
    EXPECT_FALSE(stream.inMemory());
    EXPECT_EQ(fs.prefixes, std::vector<std::string>{"RKD"});
    EXPECT_EQ(stream.position(), TemporaryStream::kSpillThreshold + 1) << "position carried over";
    auto expected = bytes;
    expected.push_back('y');
    EXPECT_EQ(contentOf(stream), expected);

    // Shrinking well below the threshold does not bring the stream back into memory.
    stream.setSize(10);
    EXPECT_FALSE(stream.inMemory()) << "never back to memory";
    EXPECT_EQ(stream.size(), 10);
}

TEST(TemporaryStreamTest, SpillCarriesAPositionInsideTheStream) {
    TemporaryStream stream;
    const auto bytes = test::randomBytes(TemporaryStream::kSpillThreshold - 10, 2);
    stream.write(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.setPosition(static_cast<int64_t>(bytes.size()) - 5);
    const auto more = test::randomBytes(100, 3);
    // The write starts at threshold-15 and ends at threshold+85, so it spills. It overwrites the
    // last 5 bytes, leaving size (threshold-10)+95.
    EXPECT_EQ(stream.write(more.data(), 100), 100);
    EXPECT_FALSE(stream.inMemory());
    EXPECT_EQ(stream.size(), static_cast<int64_t>(bytes.size()) + 95);
    auto expected = bytes;
    expected.resize(bytes.size() - 5);
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(contentOf(stream), expected);
}

TEST(TemporaryStreamTest, DisabledTempFilesKeepEverythingInMemory) {
    RecordingFileSystem fs;
    // True disables temporary files: 5000 bytes past the threshold stay in memory and no prefix is
    // requested.
    TemporaryStream stream(true, fs);
    const auto bytes = test::randomBytes(TemporaryStream::kSpillThreshold + 5000, 4);
    EXPECT_EQ(stream.write(bytes.data(), static_cast<int64_t>(bytes.size())), static_cast<int64_t>(bytes.size()));
    EXPECT_TRUE(stream.inMemory());
    EXPECT_TRUE(fs.prefixes.empty());
    EXPECT_EQ(contentOf(stream), bytes);
}

}  // namespace
}  // namespace rk
