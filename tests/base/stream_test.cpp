/*
 * Tests MemoryStream and the bulk copies every Stream has. These are saveToStream, loadFromStream
 * and copyFrom, which move data in pieces of the stream's block size and report progress. They
 * restore the positions of both streams and raise coded errors on short reads or a zero block
 * size.
 */
#include "engine/base/memory_stream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "engine/base/exception.h"
#include "support/thrown.h"

namespace rk {
namespace {

// Byte i holds i+1, so index 90 reads as 91.
std::vector<uint8_t> counting(size_t count) {
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), uint8_t{1});
    return bytes;
}

TEST(MemoryStreamTest, ReadsWritesSeeksAndResizes) {
    MemoryStream stream;
    const auto bytes = counting(100);
    EXPECT_EQ(stream.write(bytes.data(), 100), 100);
    EXPECT_EQ(stream.size(), 100);
    EXPECT_GE(stream.capacity(), 100);
    uint8_t buffer[200] = {};
    EXPECT_EQ(stream.read(buffer, 10), 0) << "at the end";
    stream.setPosition(90);
    EXPECT_EQ(stream.read(buffer, 50), 10);
    EXPECT_EQ(buffer[0], 91);

    // A write past the end fills the gap with zeros.
    stream.seek(10, Stream::Origin::End);
    // The seek puts the position 10 past the end at 110, so one byte makes size 111, with zeros at
    // 100..109.
    EXPECT_EQ(stream.write("x", 1), 1);
    EXPECT_EQ(stream.size(), 111);
    stream.setPosition(100);
    EXPECT_EQ(stream.read(buffer, 20), 11);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[10], 'x');

    stream.setSize(50);
    EXPECT_EQ(stream.position(), 50) << "a position past the new end moves to it";
    stream.setSize(0);
    EXPECT_EQ(stream.capacity(), 0);
    // At a negative position both write and read move 0 bytes.
    stream.setPosition(-5);
    EXPECT_EQ(stream.write("y", 1), 0);
    EXPECT_EQ(stream.read(buffer, 1), 0);
}

TEST(StreamTest, BulkCopiesGoInPiecesReportProgressAndKeepPositions) {
    MemoryStream source;
    const auto bytes = counting(1000);
    source.write(bytes.data(), 1000);
    source.setPosition(123);
    // With 300-byte pieces over 1000 bytes, progress steps through 0, 30, 60 and 90, then reaches
    // 100 (reported twice).
    source.setBlockSize(300);
    std::vector<double> progress;
    source.onProgress = [&](Stream&, double percent) { progress.push_back(percent); };

    MemoryStream copy;
    copy.write("old", 3);
    source.saveToStream(copy);
    EXPECT_EQ(source.position(), 123);
    // The copy goes after "old" at 3, yet the target's position also ends at 3.
    EXPECT_EQ(copy.position(), 3);
    EXPECT_EQ(copy.size(), 1003);
    EXPECT_EQ(std::vector<uint8_t>(copy.data() + 3, copy.data() + 1003), bytes);
    EXPECT_EQ(progress, (std::vector<double>{0.0, 30.0, 60.0, 90.0, 100.0, 100.0}));

    MemoryStream part;
    part.write("old", 3);
    // Ten bytes from source offset 500; the result starts with them, so "old" does not survive.
    part.copyFrom(source, 10, 500);
    EXPECT_EQ(part.size(), 10);
    EXPECT_EQ(part.data()[0], bytes[500]);
    EXPECT_EQ(source.position(), 123);
    part.loadFromStream(source);
    EXPECT_EQ(part.size(), 1000);

    const Exception tooMuch = test::thrown([&] { part.copyFrom(source, 2000, 0); });
    EXPECT_EQ(tooMuch.code(), 10148);
    // The message gives position, source size, requested count and bytes actually read.
    EXPECT_EQ(tooMuch.text(),
              "Cannot read from stream. Position = 0, Stream size = 1000, Block size = 2000, Bytes "
              "Read = 1000");
    part.setBlockSize(0);
    // A zero block size is refused: 10419 for loading, 10418 for saving.
    EXPECT_EQ(test::thrown([&] { part.loadFromStream(source); }).code(), 10419);
    EXPECT_EQ(test::thrown([&] { part.saveToStream(source); }).code(), 10418);
}

}  // namespace
}  // namespace rk
