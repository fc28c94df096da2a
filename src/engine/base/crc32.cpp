#include "engine/base/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace rk {
namespace {

// zlib's CRC-32 uses the same reflected polynomial but starts from all ones and complements its
// result; complementing on the way in and out turns it into ours, and lets it continue from any
// start value the caller gives. `crc` here is the CRC register itself.
uint32_t crcByZlib(const uint8_t* p, size_t size, uint32_t crc) {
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

#if defined(__x86_64__)

__attribute__((target("pclmul,sse4.1"))) inline __m128i load(const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// One lane moved forward by the distance the constants stand for, plus the next data.
__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i lane, __m128i constants, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// Folding with carry-less multiplication: the buffer is consumed 64 bytes at a time in four
// 128-bit lanes, each lane multiplied forward by x^(4*128) (and x^(4*128+64)) modulo the
// polynomial and combined with the next 64 bytes; the four lanes are then folded into one, the
// 128-bit remainder reduced to 64 and then to the 32-bit CRC by Barrett reduction. The constants
// are those powers of x modulo the reflected polynomial P = 0x1DB710641, and mu = x^64 div P.
// `size` is a multiple of 16 and at least 64; `crc` is the CRC register.
__attribute__((target("pclmul,sse4.1"))) uint32_t crcByFolding(const uint8_t* p, size_t size, uint32_t crc) {
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i polyMu = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);

    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = load(p + 16);
    __m128i x3 = load(p + 32);
    __m128i x4 = load(p + 48);
    p += 64;
    size -= 64;
    while (size >= 64) {
        x1 = fold(x1, k1k2, load(p));
        x2 = fold(x2, k1k2, load(p + 16));
        x3 = fold(x3, k1k2, load(p + 32));
        x4 = fold(x4, k1k2, load(p + 48));
        p += 64;
        size -= 64;
    }
    x1 = fold(x1, k3k4, x2);
    x1 = fold(x1, k3k4, x3);
    x1 = fold(x1, k3k4, x4);
    while (size >= 16) {
        x1 = fold(x1, k3k4, load(p));
        p += 16;
        size -= 16;
    }

    // 128 bits to 64.
    __m128i t = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
    t = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, low32);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k5, 0x00), t);
    // 64 bits to 32 (Barrett).
    t = _mm_and_si128(x1, low32);
    t = _mm_clmulepi64_si128(t, polyMu, 0x10);
    t = _mm_and_si128(t, low32);
    t = _mm_clmulepi64_si128(t, polyMu, 0x00);
    x1 = _mm_xor_si128(x1, t);
    return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool canFold() {
    static const bool supported = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return supported;
}

#endif

}  // namespace

uint32_t crc32(const void* data, size_t size, uint32_t crc) noexcept {
    const auto* p = static_cast<const uint8_t*>(data);
#if defined(__x86_64__)
    if (size >= 64 && canFold()) {
        const size_t folded = size & ~size_t{15};
        crc = crcByFolding(p, folded, crc);
        p += folded;
        size -= folded;
    }
#endif
    return crcByZlib(p, size, crc);
}

}  // namespace rk
