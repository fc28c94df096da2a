// BitsArray: a fixed number of bits with their count of set bits kept up to date.
//
// Used for the pages a memory page manager has handed out and for the records that pass a
// cursor's filter. Bit i is bit i mod 8 (least significant first) of byte i div 8.
//
// Stored form, little-endian: BitCount (int32), SetCount (int32), then ⌈BitCount / 8⌉ bytes.
// Loading checks the counts against the stream and against each other (30617), so a damaged
// stored form cannot make the array claim bits it does not have.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/stream.h"

namespace rk {

class BitsArray {
public:
    explicit BitsArray(int32_t bitCount = 0) { resize(bitCount); }

    int32_t bitCount() const { return m_bitCount; }
    int32_t setCount() const { return m_setCount; }

    // New bits are clear; bits cut off no longer count.
    void resize(int32_t bitCount);
    // Throw 10394 for a bit number outside the array.
    bool test(int32_t bit) const;
    void put(int32_t bit, bool value);
    void setAll();
    void clearAll();
    // Counts the set bits afresh.
    int32_t countSetBits() const;

    // The number of the k-th set bit (from 0). Throws 10428 when fewer bits are set.
    int32_t nthSetBit(int32_t k) const;
    // The set bits at positions 0 to `bit`, minus 1. Throws 10429 for a bit outside the array.
    int32_t rankOf(int32_t bit) const;
    // The first set bit at or after `from` / the last at or before it; -1 when there is none.
    int32_t findNext(int32_t from) const;
    int32_t findPrior(int32_t from) const;
    // The first clear bit at or after `from`; -1 when there is none.
    int32_t findNextClear(int32_t from) const;

    // Throws 10398, 10427, 10400 when the stream takes less than everything.
    void saveToStream(Stream& stream) const;
    // Replaces the bits. Throws 10401, 10426, 10402 for a short stream, 30617 for counts that do
    // not hold together; the array is unchanged then.
    void loadFromStream(Stream& stream);

private:
    static constexpr int kWordBits = 64;

    void checkBit(int32_t bit, const ErrorDef& error) const;
    // Clears the bits of the last word past bitCount.
    void trimLastWord();

    int32_t m_bitCount = 0;
    int32_t m_setCount = 0;
    std::vector<uint64_t> m_words;
};

}  // namespace rk
