/*
 * Tests CompressedBlobStream, which keeps a value inside an underlying Stream from a descriptor's
 * start position, either as back-to-back compressed block records or, with no algorithm, as the
 * raw bytes. Most tests write a value through a stream opened with true as its fourth argument,
 * take the updated descriptor, and then read through a fresh stream built from that descriptor
 * with false, so each check is a write-then-reopen round trip. The Stored fixture writes a
 * three-block value into a MemoryStream and patches header bytes in place. The block header fields
 * it patches are the int32 compressed size at offset 0, the int32 uncompressed size at 4, the CRC
 * at 8 and the int64 record size at 12. It then checks which error code each kind of damage yields
 * when the value is opened or read.
 */
#include "engine/base/compressed_blob_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/memory_stream.h"
#include "engine/base/temporary_stream.h"
#include "sample_data.h"
#include "support/thrown.h"

namespace rk {
namespace {

using test::randomBytes;
using test::sampleText;

// A block size of 0 lets the stream choose the default for the mode; for example, mode 1 gives
// 524288 in the megabyte test. The start position is where the value begins in the underlying
// stream.
BlobDescriptor descriptorOf(CompressionAlgorithm algorithm, int mode, int32_t blockSize = 0, int64_t start = 0) {
    BlobDescriptor d;
    d.algorithm = algorithm;
    d.mode = static_cast<uint8_t>(mode);
    d.blockSize = blockSize;
    d.startPosition = start;
    return d;
}

// Writes `bytes` into a new stream over `under` in pieces of varying size; returns the descriptor
// to store.
BlobDescriptor writeValue(Stream& under, const BlobDescriptor& d, const std::vector<uint8_t>& bytes,
                          uint32_t seed = 1) {
    // The writer is discarded at the end of this function, so the returned descriptor is all a
    // reader gets. It must carry the final size and block count.
    CompressedBlobStream blob(under, d, false, true);
    std::mt19937 generator(seed);
    for (size_t done = 0; done < bytes.size();) {
        // Pieces are 1 to 70000 bytes, clipped to what remains. For example, a draw of 3000 with
        // 500 bytes left writes 500. This makes pieces start and end at arbitrary offsets within
        // blocks.
        const size_t piece = std::min<size_t>(bytes.size() - done, 1 + generator() % 70000);
        EXPECT_EQ(blob.write(bytes.data() + done, static_cast<int64_t>(piece)), static_cast<int64_t>(piece));
        done += piece;
    }
    EXPECT_EQ(blob.size(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(blob.position(), static_cast<int64_t>(bytes.size()));
    return blob.descriptor();
}

// The buffer is sized from the stream's own size, so a wrongly reported size shows up as a
// mismatch against the expected bytes.
std::vector<uint8_t> readValue(CompressedBlobStream& blob) {
    std::vector<uint8_t> bytes(static_cast<size_t>(blob.size()));
    blob.setPosition(0);
    // Asking for 10 bytes more than the value holds checks that read stops at the end and returns
    // only the bytes that exist.
    EXPECT_EQ(blob.read(bytes.data(), blob.size() + 10), blob.size());
    return bytes;
}

// One instantiation of the round trip: the algorithm, its mode, and an explicit block size.
struct Case {
    CompressionAlgorithm algorithm;
    int mode;
    int32_t blockSize;
};

class BlobRoundTripTest : public testing::TestWithParam<Case> {};

TEST_P(BlobRoundTripTest, EverySizeAroundTheBlockSizeReadsBackWithRandomSeeks) {
    const auto [algorithm, mode, blockSize] = GetParam();
    const int64_t bs = blockSize;
    // The sizes sit around block boundaries. With bs = 1000 they are 0, 1, 999, 1000, 1001 and
    // 3017; the last needs (3017 + 999) / 1000 = 4 blocks.
    for (const int64_t size : {int64_t{0}, int64_t{1}, bs - 1, bs, bs + 1, 3 * bs + 17}) {
        for (const bool text : {true, false}) {
            const auto bytes = text ? sampleText(size_t(size), 11) : randomBytes(size_t(size), 12);
            MemoryStream under;
            // Six bytes already sit in the stream, and the descriptor starts the value at 6. This
            // checks that the start position is honoured and the prefix is left intact.
            under.write("prefix", 6);
            const BlobDescriptor stored = writeValue(under, descriptorOf(algorithm, mode, blockSize, 6), bytes);
            EXPECT_EQ(stored.uncompressedSize, size);
            // The uncompressed form keeps no blocks, so the block count is checked only for
            // compressing algorithms.
            if (algorithm != CompressionAlgorithm::None) {
                EXPECT_EQ(stored.blockCount, (size + bs - 1) / bs);
            }

            CompressedBlobStream blob(under, stored, false, false);
            ASSERT_EQ(blob.size(), size);
            EXPECT_EQ(readValue(blob), bytes) << "size " << size;
            std::mt19937 generator(static_cast<uint32_t>(size));
            // The size > 0 guard avoids a modulo by zero for the empty value.
            for (int i = 0; i < 20 && size > 0; ++i) {
                const int64_t at = generator() % size;
                // Up to 2 * bs bytes from a mid-block offset can touch three consecutive blocks,
                // which exercises reads that cross block loads.
                const int64_t count = 1 + generator() % (2 * bs);
                std::vector<uint8_t> piece(static_cast<size_t>(count));
                blob.seek(at, Stream::Origin::Begin);
                const int64_t got = blob.read(piece.data(), count);
                // Reads near the end are clipped. For example, at = 2990 and count = 100 with size
                // 3017 return 27.
                ASSERT_EQ(got, std::min(count, size - at));
                EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + got, bytes.begin() + at)) << "at " << at;
                EXPECT_EQ(blob.position(), at + got);
            }
        }
    }
}

// Covers the uncompressed form with mode 0, plus each compressing algorithm at a low mode with
// 1000-byte blocks and at a higher mode with 4096-byte blocks.
INSTANTIATE_TEST_SUITE_P(
    EveryAlgorithm, BlobRoundTripTest,
    testing::Values(Case{CompressionAlgorithm::None, 0, 1000}, Case{CompressionAlgorithm::Zlib, 1, 1000},
                    Case{CompressionAlgorithm::Zlib, 9, 4096}, Case{CompressionAlgorithm::Bzip, 1, 1000},
                    Case{CompressionAlgorithm::Bzip, 5, 4096}, Case{CompressionAlgorithm::Ppm, 1, 1000},
                    Case{CompressionAlgorithm::Ppm, 5, 4096}),
    [](const testing::TestParamInfo<Case>& info) {
        // The test name is the algorithm's name followed by the mode number.
        return std::string(compressionAlgorithmName(info.param.algorithm)) + std::to_string(info.param.mode);
    });

// 2,100,000 bytes in default blocks of 524288: four full blocks cover 2,097,152 bytes, and a fifth
// holds the remaining 2848.
TEST(CompressedBlobStreamTest, MegabytesInDefaultBlocksOfEveryAlgorithm) {
    const auto text = sampleText(2100000, 21);
    for (const auto algorithm : {CompressionAlgorithm::Zlib, CompressionAlgorithm::Bzip, CompressionAlgorithm::Ppm}) {
        TemporaryStream under;
        const BlobDescriptor stored = writeValue(under, descriptorOf(algorithm, 1), text);
        EXPECT_EQ(stored.blockSize, 524288);
        EXPECT_EQ(stored.blockCount, 5);
        CompressedBlobStream blob(under, stored, false, false);
        // The compression rate is the percentage saved, so text must shrink to less than half its
        // size.
        EXPECT_GT(blob.compressionRate(), 50.0f) << compressionAlgorithmName(algorithm);
        EXPECT_EQ(readValue(blob), text) << compressionAlgorithmName(algorithm);
    }
}

// Default block sizes by mode: mode 0 cuts 250000 bytes into 102400 + 102400 + 45200, and mode 1
// keeps it whole. The checks at the end give 1 MiB for mode 5 and 1.5 MiB for mode 9.
TEST(CompressedBlobStreamTest, DefaultBlockSizesCutTheValueAsStated) {
    const auto bytes = sampleText(250000, 22);
    struct Expect {
        int mode;
        std::vector<int32_t> blocks;
    };
    for (const Expect& e : {Expect{1, {250000}}, Expect{0, {102400, 102400, 45200}}}) {
        MemoryStream under;
        CompressedBlobStream blob(under, descriptorOf(CompressionAlgorithm::Zlib, e.mode), false, true);
        blob.write(bytes.data(), 250000);
        std::vector<int32_t> sizes;
        int64_t position = 0, compressed = 0;
        for (const auto& block : blob.blocks()) {
            sizes.push_back(block.header.uncompressedSize);
            // With start position 0, each record begins where the previous one ended. A record is
            // the 20-byte header followed by the compressed bytes.
            EXPECT_EQ(block.position, position) << "blocks follow each other";
            EXPECT_EQ(block.header.recordSize, block.header.compressedSize + 20);
            position += block.header.recordSize;
            compressed += block.header.compressedSize;
        }
        EXPECT_EQ(sizes, e.blocks) << "mode " << e.mode;
        // The underlying stream ends exactly at the last record, with nothing after it.
        EXPECT_EQ(under.size(), position);
        EXPECT_EQ(blob.compressedSize(), compressed);
        // This is the rate formula traced: (1 - compressed / 250000) * 100.
        EXPECT_FLOAT_EQ(blob.compressionRate(), float((1.0 - double(compressed) / 250000.0) * 100.0));
    }
    EXPECT_EQ(CompressedBlobStream::defaultBlockSize(5), 1048576);
    EXPECT_EQ(CompressedBlobStream::defaultBlockSize(9), 1572864);
}

// Both writes fall into the same block. The second write therefore recompresses the 20-byte block
// and overwrites the 10-byte record in place instead of appending a new one.
TEST(CompressedBlobStreamTest, AppendingRewritesThePartialLastBlock) {
    MemoryStream under;
    CompressedBlobStream blob(under, descriptorOf(CompressionAlgorithm::Ppm, 2), false, true);
    blob.write("0123456789", 10);
    blob.write("abcdefghij", 10);
    ASSERT_EQ(blob.blocks().size(), 1u);
    EXPECT_EQ(blob.blocks()[0].header.uncompressedSize, 20);
    EXPECT_EQ(under.size(), blob.blocks()[0].header.recordSize) << "nothing left of the first version";
    CompressedBlobStream again(under, blob.descriptor(), false, false);
    const auto bytes = readValue(again);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789abcdefghij");
}

// Even with a block size near the int32 limit, writing and reading 5000 bytes raise the tracked
// allocation by less than 100000 bytes. This shows the block buffers grow with the data rather
// than with the block size.
TEST(CompressedBlobStreamTest, AHugeBlockSizeTakesOnlyTheMemoryTheValueNeeds) {
    MemoryStream under;
    const int64_t before = MemoryManager::instance().allocatedBytes();
    CompressedBlobStream blob(under, descriptorOf(CompressionAlgorithm::Zlib, 1, 0x7FFFFFFF), false, true);
    const auto bytes = sampleText(5000, 27);
    blob.write(bytes.data(), 3000);
    blob.write(bytes.data() + 3000, 2000);
    EXPECT_LT(MemoryManager::instance().allocatedBytes() - before, 100000);
    CompressedBlobStream again(under, blob.descriptor(), false, false);
    EXPECT_EQ(readValue(again), bytes);
    EXPECT_LT(MemoryManager::instance().allocatedBytes() - before, 100000);
}

// Writes are accepted only at the end of the value. After seeking back to 0, write returns 0 and
// leaves both the value and the underlying stream unchanged.
TEST(CompressedBlobStreamTest, WritingBeforeTheEndWritesNothing) {
    MemoryStream under;
    CompressedBlobStream blob(under, descriptorOf(CompressionAlgorithm::Zlib, 3), false, true);
    const auto bytes = randomBytes(100, 23);
    blob.write(bytes.data(), 100);
    const int64_t underSize = under.size();
    EXPECT_EQ(blob.seek(0, Stream::Origin::Begin), 0);
    EXPECT_EQ(blob.currentBlock(), 0);
    EXPECT_EQ(blob.write("xyz", 3), 0);
    EXPECT_EQ(blob.size(), 100);
    EXPECT_EQ(under.size(), underSize);
    EXPECT_EQ(readValue(blob), bytes);
}

// Writing at 250 with 100-byte blocks makes a 251-byte value. Bytes 2 to 249 read as zeros, in
// blocks 0-99, 100-199 and 200-250.
TEST(CompressedBlobStreamTest, WritingPastTheEndFillsTheGapWithZeros) {
    MemoryStream under;
    CompressedBlobStream blob(under, descriptorOf(CompressionAlgorithm::Bzip, 1, 100), false, true);
    blob.write("ab", 2);
    blob.seek(250, Stream::Origin::Begin);
    blob.write("z", 1);
    std::vector<uint8_t> expected(251, 0);
    expected[0] = 'a';
    expected[1] = 'b';
    expected[250] = 'z';
    EXPECT_EQ(readValue(blob), expected);
    EXPECT_EQ(blob.blocks().size(), 3u);
}

// setSize first grows the value with zeros and then shrinks it in steps. Each shrink starts from a
// position at the old end, so the position must clamp to the new size.
TEST(CompressedBlobStreamTest, SetSizeGrowsWithZerosAndCutsBlocks) {
    const auto bytes = sampleText(1000, 24);
    for (const auto algorithm : {CompressionAlgorithm::None, CompressionAlgorithm::Zlib, CompressionAlgorithm::Ppm}) {
        SCOPED_TRACE(compressionAlgorithmName(algorithm));
        MemoryStream under;
        CompressedBlobStream blob(under, descriptorOf(algorithm, 1, 300), false, true);
        blob.write(bytes.data(), 1000);
        blob.setSize(1250);
        auto expected = bytes;
        expected.resize(1250, 0);
        EXPECT_EQ(readValue(blob), expected);

        // With 300-byte blocks, 900 and 650 keep three blocks (650 leaves a 50-byte last block),
        // 600 drops the third exactly, and 1 leaves one block of one byte.
        for (const int64_t size : {int64_t{900}, int64_t{650}, int64_t{600}, int64_t{1}}) {
            blob.seek(0, Stream::Origin::End);
            blob.setSize(size);
            EXPECT_EQ(blob.position(), size) << "a position past the new end moves to it";
            expected.resize(size_t(size));
            EXPECT_EQ(readValue(blob), expected) << size;
            // Reopening from the descriptor proves that the cut is recorded in the descriptor and
            // not only in the live stream's state.
            CompressedBlobStream reopened(under, blob.descriptor(), false, false);
            EXPECT_EQ(readValue(reopened), expected) << size;
            if (algorithm != CompressionAlgorithm::None) {
                EXPECT_EQ(int64_t(blob.blocks().size()), (size + 299) / 300);
                // After each cut, the underlying stream is truncated to the end of the last
                // remaining record.
                EXPECT_EQ(under.size(), blob.blocks().back().position + blob.blocks().back().header.recordSize);
            }
        }
        // Cutting to zero empties the underlying stream and the block list, and a later write
        // starts a fresh value.
        blob.setSize(0);
        EXPECT_EQ(under.size(), 0);
        EXPECT_EQ(blob.descriptor().blockCount, 0);
        blob.write("new", 3);
        EXPECT_EQ(readValue(blob), (std::vector<uint8_t>{'n', 'e', 'w'}));
    }
}

// Without compression the value is the raw bytes from the start position, so 6 + 500 = 506 bytes.
// The compression rate is 0.
TEST(CompressedBlobStreamTest, UncompressedValueIsAWindowFromTheStartPosition) {
    MemoryStream under;
    under.write("HEADER", 6);
    const auto bytes = randomBytes(500, 25);
    const BlobDescriptor stored = writeValue(under, descriptorOf(CompressionAlgorithm::None, 0, 0, 6), bytes);
    EXPECT_EQ(under.size(), 506);
    CompressedBlobStream blob(under, stored, false, false);
    EXPECT_EQ(readValue(blob), bytes);
    EXPECT_EQ(blob.compressionRate(), 0.0f);

    BlobDescriptor tooLong = stored;
    // A claimed 600 bytes from position 6 needs 606 bytes but the stream has 506. Opening fails
    // with 10081, unless short values are allowed; then the size becomes 506 - 6 = 500.
    tooLong.uncompressedSize = 600;
    const auto e = test::thrown([&] { CompressedBlobStream(under, tooLong, false, false); });
    EXPECT_EQ(e.code(), 10081);
    EXPECT_EQ(e.text(), "Stream size = 506 too small. Should be at least = 606");
    CompressedBlobStream shortened(under, tooLong, true, false);
    EXPECT_EQ(shortened.size(), 500);
}

// A start position of 10 in a 3-byte stream is refused when opening for writing. The compressed
// path fails with 10103 when setting the position, and the uncompressed path fails with 10079.
TEST(CompressedBlobStreamTest, StartPositionOutsideTheStreamIsRefused) {
    MemoryStream under;
    under.write("abc", 3);
    auto d = descriptorOf(CompressionAlgorithm::Zlib, 1, 0, 10);
    const auto e = test::thrown([&] { CompressedBlobStream(under, d, false, true); });
    EXPECT_EQ(e.code(), 10103);
    EXPECT_EQ(e.text(), "Cannot set stream position to 10. Position = 3, Size = 3");
    d.algorithm = CompressionAlgorithm::None;
    EXPECT_EQ(test::errorCodeOf([&] { CompressedBlobStream(under, d, false, true); }), 10079);
}

// A stored value of three blocks of 1000 bytes to damage.
struct Stored {
    // Block size 1000 with mode 5 and 2500 bytes: the third block holds only the remaining 500
    // bytes.
    MemoryStream under;
    BlobDescriptor descriptor;
    std::vector<uint8_t> bytes = sampleText(2500, 26);

    explicit Stored(CompressionAlgorithm algorithm = CompressionAlgorithm::Zlib) {
        descriptor = writeValue(under, descriptorOf(algorithm, 5, 1000), bytes);
    }
    // Points straight into the MemoryStream's bytes. The value starts at 0, so block offsets are
    // also stream offsets.
    uint8_t* at(int64_t position) { return under.data() + position; }
    // Sums the record sizes read from offset 12 of each header. For example, k = 1 returns the
    // first record's size, and k = 0 returns 0.
    int64_t blockPosition(int k) {
        int64_t position = 0;
        for (int i = 0; i < k; ++i)
            position += loadLE<int64_t>(at(position + 12));
        return position;
    }
    // The error of opening the value and reading all of it; 0 when that works.
    int readError(bool allowShort = false) {
        // Both the opening and the full read run inside errorCodeOf. Damage detected at open (such
        // as 10082) and damage detected while decompressing (10087 to 10089) are both reported.
        return test::errorCodeOf([&] {
            CompressedBlobStream blob(under, descriptor, allowShort, false);
            std::vector<uint8_t> all(static_cast<size_t>(blob.size()));
            blob.read(all.data(), blob.size());
        });
    }
};

// Only the second block's stored CRC is flipped. Blocks are verified when they are loaded, so
// reads in the first block succeed, and seeking to 1500 loads the damaged block.
TEST(CompressedBlobStreamTest, AlteredChecksumIsReportedWithBothSums) {
    Stored s;
    const int64_t second = s.blockPosition(1);
    const uint32_t crc = loadLE<uint32_t>(s.at(second + 8));
    storeLE<uint32_t>(s.at(second + 8), crc ^ 1);
    CompressedBlobStream blob(s.under, s.descriptor, false, false);
    std::vector<uint8_t> piece(10);
    EXPECT_EQ(blob.read(piece.data(), 10), 10) << "the first block is sound";
    blob.seek(1500, Stream::Origin::Begin);
    const auto e = test::thrown([&] { blob.read(piece.data(), 10); });
    EXPECT_EQ(e.code(), 10089);
    // The message gives the computed sum first and then the stored one.
    EXPECT_EQ(e.text(), "Decompress buffer failed. CheckSum = " + std::to_string(crc) +
                            ", Header.Crc32 = " + std::to_string(crc ^ 1));
}

TEST(CompressedBlobStreamTest, DamagedBlocksGiveTheEnginesErrors) {
    for (const auto algorithm : {CompressionAlgorithm::Zlib, CompressionAlgorithm::Bzip, CompressionAlgorithm::Ppm}) {
        SCOPED_TRACE(compressionAlgorithmName(algorithm));
        {
            Stored s(algorithm);
            const int64_t data = s.blockPosition(1) + 20;
            // XOR at data byte 6 changes the compressed payload itself. Each engine may reject it
            // in its own way, so any of the three decode errors is accepted.
            s.at(data + 6)[0] ^= 0x5A;  // inside the compressed bytes (past PPM's info word)
            EXPECT_TRUE(s.readError() == 10087 || s.readError() == 10088 || s.readError() == 10089);
        }
        {
            Stored s(algorithm);
            // Cuts the stream 25 bytes into the third record, leaving its header and 5 data bytes.
            // Opening fails with 10082. Allowing short values keeps the two intact blocks, which
            // hold 2000 bytes.
            s.under.setSize(s.blockPosition(2) + 25);  // the last block cut short
            const auto e = test::thrown([&] { CompressedBlobStream(s.under, s.descriptor, false, false); });
            EXPECT_EQ(e.code(), 10082);
            CompressedBlobStream shortened(s.under, s.descriptor, true, false);
            EXPECT_EQ(shortened.blocks().size(), 2u);
            EXPECT_EQ(readValue(shortened), std::vector<uint8_t>(s.bytes.begin(), s.bytes.begin() + 2000));
        }
        {
            Stored s(algorithm);
            const int64_t block = s.blockPosition(0);
            // An uncompressed size of 999 for a block that decodes to 1000 bytes makes
            // decompression fail with 10088.
            storeLE<int32_t>(s.at(block + 4), 999);  // one byte fewer than the block holds
            EXPECT_EQ(s.readError(), 10088);
        }
    }
    Stored ppm(CompressionAlgorithm::Ppm);
    // Byte 21 is the second byte of the first block's data. Its high nibble is bits 12 to 15 of
    // the PPM info word, which hold the variant, and variant 7 is refused with 10087.
    ppm.at(20 + 1)[0] = static_cast<uint8_t>((ppm.at(21)[0] & 0x0F) | 0x70);  // info word of variant 7
    EXPECT_EQ(ppm.readError(), 10087);
}

// Each entry writes one value, 4 or 8 bytes little-endian, into the second block's header at the
// given offset. Impossible compressed or record sizes give 10083, and impossible uncompressed
// sizes give 10088.
TEST(CompressedBlobStreamTest, AbsurdNumbersAreRefusedBeforeTheyAreUsed) {
    struct Damage {
        const char* what;
        int offset;  // in the second block's header
        int64_t value;
        int bytes;
        int error;
    };
    const Damage damages[] = {
        {"negative compressed size", 0, -5, 4, 10083},
        {"compressed size past the end", 0, 0x7FFFFFF0, 4, 10083},
        {"huge uncompressed size", 4, 0x7FFFFFFF, 4, 10088},
        {"zero uncompressed size", 4, 0, 4, 10088},
        {"record size not 20 more than the data", 12, 1 << 30, 8, 10083},
        {"record size of both past the end", 12, (int64_t{1} << 40) + 20, 8, 10083},
    };
    for (const Damage& d : damages) {
        Stored s;
        uint8_t* field = s.at(s.blockPosition(1) + d.offset);
        if (d.bytes == 4)
            storeLE<int32_t>(field, static_cast<int32_t>(d.value));
        else
            storeLE<int64_t>(field, d.value);
        EXPECT_EQ(s.readError(), d.error) << d.what;
    }
    Stored consistent;  // sizes that agree with each other but not with the stream
    const int64_t second = consistent.blockPosition(1);
    // A compressed size of 2^30 with a matching record size of 2^30 + 20 passes the consistency
    // check. It still fails with 10082 because the stream cannot hold the record.
    storeLE<int32_t>(consistent.at(second), 1 << 30);
    storeLE<int64_t>(consistent.at(second + 12), (int64_t{1} << 30) + 20);
    EXPECT_EQ(consistent.readError(), 10082);

    Stored counted;
    // A block count of 2^60 or -1 is refused with 10082. With short values allowed, the count of
    // 2^60 opens and reads without error, stopping at the blocks that exist.
    counted.descriptor.blockCount = int64_t{1} << 60;
    EXPECT_EQ(counted.readError(), 10082) << "more blocks than the stream can hold";
    EXPECT_EQ(counted.readError(true), 0);
    counted.descriptor.blockCount = -1;
    EXPECT_EQ(counted.readError(), 10082);
}

}  // namespace
}  // namespace rk
