#include "engine/base/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace rk {
namespace {

// The engine's CRC starts from 0 and skips the final complement; zlib's starts from all ones and
// complements. CRCs are affine, so the two relate through the CRC of as many zero bytes.
TEST(Crc32Test, RelatesToTheCommonCrcThroughItsStartValue) {
    for (const std::string text : {"", "a", "123456789", "The catalogue of films"}) {
        const std::vector<uint8_t> zeros(text.size(), 0);
        const uint32_t expected = static_cast<uint32_t>(
            ::crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())) ^
            ::crc32(0, zeros.data(), static_cast<uInt>(zeros.size())));
        EXPECT_EQ(rk::crc32(text.data(), text.size()), expected) << text;
    }
    EXPECT_EQ(rk::crc32("", 0), 0u);
    EXPECT_EQ(rk::crc32("123456789", 9), 0x2DFD2D88u);
}

// Long buffers take the folding path where the processor has carry-less multiplication: every
// length and start value must give what the byte-wise sum gives.
TEST(Crc32Test, LongBuffersAgreeWithTheByteWiseSum) {
    std::vector<uint8_t> bytes(5008);
    uint32_t seed = 12345;
    for (auto& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    auto byteWise = [](const uint8_t* p, size_t n, uint32_t crc) {
        for (size_t i = 0; i < n; ++i) {
            crc ^= p[i];
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return crc;
    };
    for (size_t size : {63, 64, 65, 79, 80, 127, 128, 129, 255, 1000, 4056, 4999}) {
        for (size_t offset : {0, 1, 7}) {
            for (uint32_t start : {0u, 0xFFFFFFFFu, 0x12345678u}) {
                EXPECT_EQ(rk::crc32(bytes.data() + offset, size, start), byteWise(bytes.data() + offset, size, start))
                    << size << " bytes at " << offset << " from " << start;
            }
        }
    }
}

TEST(Crc32Test, ContinuesAcrossPieces) {
    const std::string text = "split across two calls";
    EXPECT_EQ(rk::crc32(text.data() + 5, text.size() - 5, rk::crc32(text.data(), 5)),
              rk::crc32(text.data(), text.size()));
}

}  // namespace
}  // namespace rk
