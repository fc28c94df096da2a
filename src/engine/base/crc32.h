// The engine's CRC-32: table-driven, reflected polynomial 0xEDB88320, started from 0 and with no
// final complement. It guards check blocks and page data areas; note that it differs from the
// zlib CRC-32 of the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rk {

// CRC of `size` bytes at `data`, continuing from `crc` (0 for a fresh sum).
uint32_t crc32(const void* data, size_t size, uint32_t crc = 0) noexcept;

}  // namespace rk
