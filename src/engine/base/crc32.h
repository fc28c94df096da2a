// The engine's CRC-32: reflected polynomial 0xEDB88320, started from 0 and with no final
// complement. It guards check blocks and page data areas. It is computed by zlib's CRC routine
// (the same polynomial), complemented on the way in and out, because zlib's own sum starts from
// all ones and complements its result: the two sums of the same bytes differ. On processors with
// carry-less multiplication, buffers of 64 bytes and more are folded 64 bytes at a time instead,
// which a page read of an encrypted file feels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rk {

// CRC of `size` bytes at `data`, continuing from `crc` (0 for a fresh sum).
uint32_t crc32(const void* data, size_t size, uint32_t crc = 0) noexcept;

}  // namespace rk
