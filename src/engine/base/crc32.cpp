#include "engine/base/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace rk {

// zlib's CRC-32 uses the same reflected polynomial but starts from all ones and complements its
// result; complementing on the way in and out turns it into ours, and lets it continue from any
// start value the caller gives.
uint32_t crc32(const void* data, size_t size, uint32_t crc) noexcept {
    const auto* p = static_cast<const Bytef*>(data);
    uLong sum = ~crc & 0xFFFFFFFFu;
    // zlib takes the length as uInt; longer buffers go through in pieces.
    constexpr size_t kMaxPiece = std::numeric_limits<uInt>::max();
    while (size > 0) {
        const size_t piece = std::min(size, kMaxPiece);
        sum = ::crc32(sum, p, static_cast<uInt>(piece));
        p += piece;
        size -= piece;
    }
    return ~static_cast<uint32_t>(sum);
}

}  // namespace rk
