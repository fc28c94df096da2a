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

TEST(Crc32Test, ContinuesAcrossPieces) {
    const std::string text = "split across two calls";
    EXPECT_EQ(rk::crc32(text.data() + 5, text.size() - 5, rk::crc32(text.data(), 5)),
              rk::crc32(text.data(), text.size()));
}

}  // namespace
}  // namespace rk
