/*
 * Tests compressBuffer and decompressBuffer for Zlib, Bzip and Ppm. The checks cover round trips
 * at every mode, refused arguments, the libraries' own stream headers, zlib output identical to
 * compress2 whatever came before, and the layout of the PPM info word. They also cover memory use
 * under inflated size claims and behaviour on damaged input. The compressed and decompressed
 * helpers pass one shared workspace, so state carried between calls on a workspace is exercised
 * throughout. The last memory test calls without a workspace and checks that nothing stays
 * allocated beyond the outputs.
 */
#include "engine/base/compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/ppmd_coder.h"
#include "sample_data.h"

namespace rk {
namespace {

using test::randomBytes;
using test::sampleText;

// One workspace for the whole program, as a caller with many buffers keeps one.
CompressionWorkspace& workspace() {
    // A function-local static, built on the first call and reused by every compressed and
    // decompressed call in the program.
    static CompressionWorkspace shared;
    return shared;
}

// Returns an empty vector when compression is refused. Otherwise it copies only the first size
// bytes, since the output block may be larger than the result.
std::vector<uint8_t> compressed(CompressionAlgorithm algorithm, int mode, const std::vector<uint8_t>& input) {
    MemoryBlock output;
    int64_t size = 0;
    if (!compressBuffer(algorithm, mode, input, output, size, &workspace()))
        return {};
    return {output.data(), output.data() + size};
}

// Decompresses expecting `expected` bytes; empty on failure.
std::vector<uint8_t> decompressed(CompressionAlgorithm algorithm, const std::vector<uint8_t>& input, int64_t expected) {
    MemoryBlock output;
    int64_t size = 0;
    // expected is the largest size the result may have. Too small a value fails, and a larger
    // value still returns the actual bytes.
    if (!decompressBuffer(algorithm, input, expected, output, size, &workspace()))
        return {};
    return {output.data(), output.data() + size};
}

struct RoundTrip {
    CompressionAlgorithm algorithm;
    int mode;
};

class CompressionRoundTripTest : public testing::TestWithParam<RoundTrip> {};

TEST_P(CompressionRoundTripTest, GivesBackTextAndRandomBytesOfEverySize) {
    const auto [algorithm, mode] = GetParam();
    // Sizes go from a single byte up to several buffers' worth of text.
    for (const size_t size : {size_t{1}, size_t{2}, size_t{255}, size_t{4096}, size_t{30001}}) {
        for (const bool text : {true, false}) {
            if (!text && size > 4096)
                continue;  // random bytes cost the high PPM orders much time and show nothing new
            // Text is seeded by its size, so each size gets different text. Random bytes use a
            // fixed seed.
            const auto input = text ? sampleText(size, static_cast<uint32_t>(size)) : randomBytes(size, 7);
            const auto packed = compressed(algorithm, mode, input);
            ASSERT_FALSE(packed.empty()) << "size " << size << (text ? " text" : " random");
            // The ratio check applies only to text over 4000 bytes at modes above 0. Mode 0 exists
            // only for Zlib.
            if (text && size > 4000 && mode > 0) {
                EXPECT_LT(packed.size() * 2, input.size()) << "text compresses";
            }
            EXPECT_EQ(decompressed(algorithm, packed, static_cast<int64_t>(size)), input)
                << "size " << size << (text ? " text" : " random");
        }
    }
}

std::vector<RoundTrip> everyMode() {
    std::vector<RoundTrip> cases;
    // Zlib runs from mode 0, and Bzip and Ppm from mode 1, each up to kMaxCompressionMode.
    for (const auto algorithm : {CompressionAlgorithm::Zlib, CompressionAlgorithm::Bzip, CompressionAlgorithm::Ppm})
        for (int mode = algorithm == CompressionAlgorithm::Zlib ? 0 : 1; mode <= kMaxCompressionMode; ++mode)
            cases.push_back({algorithm, mode});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryAlgorithmAndMode, CompressionRoundTripTest, testing::ValuesIn(everyMode()),
                         [](const testing::TestParamInfo<RoundTrip>& info) {
                             return std::string(compressionAlgorithmName(info.param.algorithm)) +
                                    std::to_string(info.param.mode);
                         });

// Refusals: no algorithm, an unknown id 4, empty input, and, for decompression, an expected size
// of 0. The first refusal also checks that size is reset to 0 and the output is left empty.
TEST(CompressionTest, RefusesNoAlgorithmUnknownIdsAndEmptyInput) {
    const auto input = sampleText(100, 1);
    MemoryBlock output;
    int64_t size = 99;
    EXPECT_FALSE(compressBuffer(CompressionAlgorithm::None, 5, input, output, size));
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(output);
    EXPECT_FALSE(compressBuffer(static_cast<CompressionAlgorithm>(4), 5, input, output, size));
    EXPECT_FALSE(compressBuffer(CompressionAlgorithm::Zlib, 5, {}, output, size));
    const auto packed = compressed(CompressionAlgorithm::Zlib, 5, input);
    EXPECT_FALSE(decompressBuffer(CompressionAlgorithm::None, packed, 100, output, size));
    EXPECT_FALSE(decompressBuffer(CompressionAlgorithm::Zlib, {}, 100, output, size));
    EXPECT_FALSE(decompressBuffer(CompressionAlgorithm::Zlib, packed, 0, output, size));
    // The shared-workspace path still works after these refused calls.
    EXPECT_EQ(decompressed(CompressionAlgorithm::Zlib, packed, 100), input);
}

// The output is the libraries' own formats. Zlib output starts with 0x78, and its first two bytes
// read as a big-endian number are divisible by 31. Bzip2 output starts with "BZh" followed by the
// level digit.
TEST(CompressionTest, FormatsAreTheLibrariesOwn) {
    const auto input = sampleText(1000, 2);
    const auto zlib = compressed(CompressionAlgorithm::Zlib, 6, input);
    ASSERT_GE(zlib.size(), 2u);
    EXPECT_EQ(zlib[0], 0x78) << "zlib header";
    EXPECT_EQ((zlib[0] * 256 + zlib[1]) % 31, 0);
    const auto bzip = compressed(CompressionAlgorithm::Bzip, 3, input);
    EXPECT_EQ(std::string(bzip.begin(), bzip.begin() + 4), "BZh3");
}

// Whatever the thread compressed before (another level, a larger buffer, a refused call), a
// buffer comes out as the library's one-shot compression at that level makes it.
TEST(CompressionTest, ZlibOutputDoesNotDependOnEarlierCalls) {
    // The reference is zlib's one-shot compress2 into a buffer of compressBound size.
    const auto reference = [](const std::vector<uint8_t>& input, int level) {
        uLongf size = compressBound(static_cast<uLong>(input.size()));
        std::vector<uint8_t> out(size);
        EXPECT_EQ(compress2(out.data(), &size, input.data(), static_cast<uLong>(input.size()), level), Z_OK);
        out.resize(size);
        return out;
    };
    const auto large = sampleText(200000, 11);
    const auto small = sampleText(1500, 12);
    const auto other = randomBytes(3000, 13);
    MemoryBlock output;
    int64_t size = 0;
    // The order matters: a large level-9 buffer, then level 6, then a refused call, then other
    // data, then a repeat, then level 1. Each result must match a fresh compress2.
    EXPECT_EQ(compressed(CompressionAlgorithm::Zlib, 9, large), reference(large, 9));
    EXPECT_EQ(compressed(CompressionAlgorithm::Zlib, 6, small), reference(small, 6));
    EXPECT_FALSE(compressBuffer(CompressionAlgorithm::Zlib, 6, {}, output, size));
    EXPECT_EQ(compressed(CompressionAlgorithm::Zlib, 6, other), reference(other, 6));
    EXPECT_EQ(compressed(CompressionAlgorithm::Zlib, 6, small), reference(small, 6));
    EXPECT_EQ(compressed(CompressionAlgorithm::Zlib, 1, small), reference(small, 1));
}

// The PPM output starts with a little-endian info word. Bits 0-3 hold order - 1, bits 4-11 hold
// memory in MiB - 1, and bits 12-15 hold the variant, 6. For mode 4 (order 5, 16 MiB) the word is
// 4 | 15 << 4 | 6 << 12 = 0x60F4.
TEST(CompressionTest, PpmInfoWordCarriesOrderMemoryAndVariant) {
    const auto input = sampleText(3000, 3);
    struct Case {
        int mode, order, memoryMiB;
    };
    for (const Case c : {Case{1, 2, 2}, Case{4, 5, 16}, Case{9, 16, 100}}) {
        const auto packed = compressed(CompressionAlgorithm::Ppm, c.mode, input);
        ASSERT_GE(packed.size(), 8u);
        const uint32_t word = packed[0] | packed[1] << 8 | packed[2] << 16 | uint32_t{packed[3]} << 24;
        EXPECT_EQ(word & 0xF, uint32_t(c.order - 1)) << "mode " << c.mode;
        EXPECT_EQ((word >> 4) & 0xFF, uint32_t(c.memoryMiB - 1));
        EXPECT_EQ((word >> 12) & 0xF, 6u);
    }
    // Variant 7 in the info word is refused.
    auto packed = compressed(CompressionAlgorithm::Ppm, 4, input);
    // The high nibble of byte 1 is bits 12 to 15, so this sets the variant to 7 and leaves the
    // rest unchanged.
    packed[1] = static_cast<uint8_t>((packed[1] & 0x0F) | 0x70);
    EXPECT_TRUE(decompressed(CompressionAlgorithm::Ppm, packed, 3000).empty());
}

TEST(CompressionTest, PpmBeatsZlibOnText) {
    const auto input = sampleText(400000, 4);
    const size_t zlib = compressed(CompressionAlgorithm::Zlib, 9, input).size();
    const size_t ppm = compressed(CompressionAlgorithm::Ppm, 6, input).size();
    ASSERT_GT(ppm, 0u);
    EXPECT_LT(ppm, zlib);
}

TEST(CompressionTest, PpmModelRestartsWhenItsMemoryIsFull) {
    // Order 2 in 2 MiB keeps 256 KiB of text: random bytes fill it after about that many bytes.
    const auto input = randomBytes(300000, 5);
    // Mode 1 is order 2 with 2 MiB, as the info-word test shows. 300000 random bytes exceed the
    // 256 KiB the model keeps, so the restart path runs during both compression and decompression.
    const auto packed = compressed(CompressionAlgorithm::Ppm, 1, input);
    ASSERT_FALSE(packed.empty());
    EXPECT_EQ(decompressed(CompressionAlgorithm::Ppm, packed, 300000), input);
}

TEST(CompressionTest, DecompressionStopsAtTheExpectedSize) {
    const auto input = sampleText(5000, 6);
    for (const auto algorithm : {CompressionAlgorithm::Zlib, CompressionAlgorithm::Bzip, CompressionAlgorithm::Ppm}) {
        const auto packed = compressed(algorithm, 5, input);
        // One byte less than the real size fails, while a larger limit still returns the 5000
        // bytes.
        EXPECT_TRUE(decompressed(algorithm, packed, 4999).empty()) << static_cast<int>(algorithm);
        EXPECT_EQ(decompressed(algorithm, packed, 6000), input) << "a shorter result is the caller's to judge";
    }
}

// A size claimed by a damaged header is an upper bound, not an allocation: zlib and bzip2 grow
// their output as the input decodes. Results larger than the first buffer still come back whole.
TEST(CompressionTest, AClaimedSizeCostsMemoryOnlyAsFarAsTheInputDecodes) {
    // A claim of 2^30 bytes must not be allocated up front. Even the 300000-byte result leaves the
    // output block under 2 MiB.
    for (const auto algorithm : {CompressionAlgorithm::Zlib, CompressionAlgorithm::Bzip}) {
        for (size_t size : {size_t{100}, size_t{300000}}) {
            const auto input = sampleText(size, 3);
            const auto packed = compressed(algorithm, 9, input);
            MemoryBlock output;
            int64_t produced = 0;
            ASSERT_TRUE(decompressBuffer(algorithm, packed, int64_t{1} << 30, output, produced));
            EXPECT_EQ(produced, static_cast<int64_t>(size));
            EXPECT_LT(output.size(), int64_t{1} << 21) << static_cast<int>(algorithm);
            EXPECT_EQ(0, std::memcmp(output.data(), input.data(), size));
        }
    }
}

TEST(CompressionTest, DamagedInputFailsOrGivesOtherBytesWithoutHarm) {
    const auto input = sampleText(20000, 8);
    for (const auto algorithm : {CompressionAlgorithm::Zlib, CompressionAlgorithm::Bzip, CompressionAlgorithm::Ppm}) {
        const auto packed = compressed(algorithm, 3, input);
        // Truncated anywhere: never the original bytes.
        for (const size_t keep : {size_t{1}, size_t{5}, packed.size() / 2, packed.size() - 1})
            EXPECT_NE(decompressed(algorithm, {packed.begin(), packed.begin() + static_cast<long>(keep)}, 20000), input)
                << static_cast<int>(algorithm) << " cut to " << keep;
        // Flipped bytes: whatever comes back stays within the expected size (ASan watches the rest).
        for (size_t at = 4; at < packed.size(); at += packed.size() / 7 + 1) {
            auto damaged = packed;
            damaged[at] ^= 0x5A;
            EXPECT_LE(decompressed(algorithm, damaged, 20000).size(), 20000u);
        }
    }
}

TEST(CompressionTest, CallsWithoutAWorkspaceTakeTheirOwnMemory) {
    const auto input = sampleText(2000, 9);
    MemoryBlock packed, plain;
    int64_t packedSize = 0, plainSize = 0;
    // Without a workspace, the net change in tracked allocation afterwards equals just the two
    // output blocks.
    const int64_t before = MemoryManager::instance().allocatedBytes();
    ASSERT_TRUE(compressBuffer(CompressionAlgorithm::Ppm, 2, input, packed, packedSize));
    ASSERT_TRUE(
        decompressBuffer(CompressionAlgorithm::Ppm, {packed.data(), size_t(packedSize)}, 2000, plain, plainSize));
    EXPECT_EQ(std::vector<uint8_t>(plain.data(), plain.data() + plainSize), input);
    EXPECT_EQ(MemoryManager::instance().allocatedBytes() - before, packed.size() + plain.size())
        << "the model's memory is given back";
}

// Names come back in capitals, and lookup by name ignores case. An unknown name gives nullopt.
TEST(CompressionTest, AlgorithmNames) {
    EXPECT_EQ(compressionAlgorithmName(CompressionAlgorithm::Bzip), "BZIP");
    EXPECT_EQ(compressionAlgorithmFromName("ppm"), CompressionAlgorithm::Ppm);
    EXPECT_EQ(compressionAlgorithmFromName("None"), CompressionAlgorithm::None);
    EXPECT_EQ(compressionAlgorithmFromName("DEFLATE2"), std::nullopt);
}

}  // namespace
}  // namespace rk
