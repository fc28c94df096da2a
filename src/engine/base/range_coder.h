// The range coder under the PPM compressor: an arithmetic coder over 32-bit ranges with carry
// propagation, bytes most significant first.
//
// The encoder keeps a 33-bit low end and holds back the last byte (and a run of 0xFF bytes after
// it) until it knows whether a carry reaches them. The coded value always lies below 1.0, so the
// very first byte held back is always 0 and is never written. flush() writes what is held back
// and the 4 bytes of the low end; the decoder starts by reading those first 4 bytes of the code.
//
// The decoder never reads outside its input: bytes past the end read as 0 and are counted, so
// the caller can reject a stream that needed more bytes than it had. A damaged stream can make
// threshold() return a count at or above the total it was given: the caller checks for that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace rk::ppmd {

inline constexpr uint32_t kRangeTop = 1u << 24;
// Binary decisions are coded with probabilities of 14 bits.
inline constexpr int kBinaryTotalBits = 14;

class RangeEncoder {
public:
    explicit RangeEncoder(std::span<uint8_t> output) : m_output(output) {}

    // Codes the interval [start, start + size) of `total` (size >= 1, start + size <= total,
    // total below 2^16).
    void encode(uint32_t start, uint32_t size, uint32_t total) {
        m_range /= total;
        m_low += static_cast<uint64_t>(start) * m_range;
        m_range *= size;
        normalize();
    }
    // Codes a 0 or a 1 whose chance to be 0 is size0 / 2^14 (size0 from 1 to 2^14 - 1).
    void encodeBit(uint32_t size0, bool one) {
        const uint32_t bound = (m_range >> kBinaryTotalBits) * size0;
        if (one) {
            m_low += bound;
            m_range -= bound;
        } else {
            m_range = bound;
        }
        normalize();
    }
    void flush() {
        for (int i = 0; i < 5; ++i)
            shiftLow();
    }

    // Bytes written so far; `full()` when the output had no room for all of them.
    size_t written() const { return m_written; }
    bool full() const { return m_full; }

private:
    void normalize() {
        while (m_range < kRangeTop) {
            m_range <<= 8;
            shiftLow();
        }
    }
    void shiftLow() {
        if (static_cast<uint32_t>(m_low) < 0xFF000000u || (m_low >> 32) != 0) {
            const uint8_t carry = static_cast<uint8_t>(m_low >> 32);
            uint8_t held = m_cache;
            do {
                put(static_cast<uint8_t>(held + carry));
                held = 0xFF;
            } while (--m_cacheSize != 0);
            m_cache = static_cast<uint8_t>(static_cast<uint32_t>(m_low) >> 24);
        }
        ++m_cacheSize;
        m_low = static_cast<uint64_t>(static_cast<uint32_t>(m_low) << 8);
    }
    void put(uint8_t byte) {
        if (m_first) {
            m_first = false;
            return;
        }
        if (m_written < m_output.size())
            m_output[m_written++] = byte;
        else
            m_full = true;
    }

    std::span<uint8_t> m_output;
    size_t m_written = 0;
    bool m_full = false;
    bool m_first = true;
    uint64_t m_low = 0;
    uint32_t m_range = 0xFFFFFFFFu;
    uint8_t m_cache = 0;
    uint64_t m_cacheSize = 1;
};

class RangeDecoder {
public:
    explicit RangeDecoder(std::span<const uint8_t> input) : m_input(input) {
        for (int i = 0; i < 4; ++i)
            m_code = (m_code << 8) | next();
    }

    // The count within `total` that the next interval contains; at or above `total` only for a
    // damaged stream. decode() must follow with the interval found.
    uint32_t threshold(uint32_t total) {
        m_range /= total;
        return m_code / m_range;
    }
    void decode(uint32_t start, uint32_t size) {
        m_code -= start * m_range;
        m_range *= size;
        normalize();
    }
    bool decodeBit(uint32_t size0) {
        const uint32_t bound = (m_range >> kBinaryTotalBits) * size0;
        bool one = false;
        if (m_code < bound) {
            m_range = bound;
        } else {
            m_code -= bound;
            m_range -= bound;
            one = true;
        }
        normalize();
        return one;
    }

    // Bytes taken from the input, and whether bytes past its end were needed.
    size_t consumed() const { return m_position; }
    bool overrun() const { return m_overrun; }

private:
    void normalize() {
        while (m_range < kRangeTop) {
            m_code = (m_code << 8) | next();
            m_range <<= 8;
        }
    }
    uint32_t next() {
        if (m_position < m_input.size())
            return m_input[m_position++];
        m_overrun = true;
        return 0;
    }

    std::span<const uint8_t> m_input;
    size_t m_position = 0;
    bool m_overrun = false;
    uint32_t m_code = 0;
    uint32_t m_range = 0xFFFFFFFFu;
};

}  // namespace rk::ppmd
