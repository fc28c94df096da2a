/*
 * Keeps the bits in 64-bit words, with bit i at position i % 64 of word i / 64, and updates
 * m_setCount in every method that changes bits, so setCount(), nthSetBit() and rankOf() can rely
 * on it without counting. trimLastWord() keeps the bits past m_bitCount in the last word zero; the
 * counting, search and save code read whole words and depend on that. When every bit is set,
 * nthSetBit() and rankOf() answer without scanning. Loading builds a separate array and moves it
 * into this one only after its counts check out.
 */
#include "engine/base/bits_array.h"

#include <algorithm>
#include <bit>

#include "engine/base/byte_order.h"
#include "engine/base/exception.h"

namespace rk {
namespace {

// The position of the k-th set bit (from 0) of `word`, which has more than k set bits.
int selectInWord(uint64_t word, int k) {
    // Each pass of word &= word - 1 clears the lowest set bit, so after k passes the wanted bit is
    // the lowest one left. Example: word 0b101100 with k 1 becomes 0b101000 after one pass, and
    // countr_zero gives 3.
    for (int i = 0; i < k; ++i)
        word &= word - 1;
    return std::countr_zero(word);
}

}  // namespace

void BitsArray::checkBit(int32_t bit, const ErrorDef& error) const {
    if (bit < 0 || bit >= m_bitCount)
        throw Exception(error, bit, m_bitCount);
}

void BitsArray::trimLastWord() {
    // For 70 bits the tail is 6, so only the low 6 bits of the second word are kept; a tail of 0
    // means the last word is full and needs no mask.
    const int tail = m_bitCount % kWordBits;
    if (tail != 0 && !m_words.empty())
        m_words.back() &= (uint64_t{1} << tail) - 1;
}

void BitsArray::resize(int32_t bitCount) {
    bitCount = std::max(bitCount, 0);
    // Growing only appends zero words, so the set count stays right; shrinking can cut off set
    // bits, so the count is redone after trimming.
    const bool shrinks = bitCount < m_bitCount;
    m_bitCount = bitCount;
    m_words.resize((static_cast<size_t>(bitCount) + kWordBits - 1) / kWordBits, 0);
    trimLastWord();
    if (shrinks)
        m_setCount = countSetBits();
}

bool BitsArray::test(int32_t bit) const {
    checkBit(bit, error::kInvalidBitNo);
    return (m_words[static_cast<size_t>(bit) / kWordBits] >> (bit % kWordBits)) & 1;
}

void BitsArray::put(int32_t bit, bool value) {
    checkBit(bit, error::kInvalidBitNo);
    uint64_t& word = m_words[static_cast<size_t>(bit) / kWordBits];
    const uint64_t mask = uint64_t{1} << (bit % kWordBits);
    // Returning early for an unchanged bit keeps m_setCount from drifting when the same value is
    // put twice.
    if (((word & mask) != 0) == value)
        return;
    word ^= mask;
    m_setCount += value ? 1 : -1;
}

void BitsArray::setAll() {
    // Filling whole words also sets the padding bits past m_bitCount, which trimLastWord() clears
    // again.
    std::fill(m_words.begin(), m_words.end(), ~uint64_t{0});
    trimLastWord();
    m_setCount = m_bitCount;
}

void BitsArray::clearAll() {
    std::fill(m_words.begin(), m_words.end(), 0);
    m_setCount = 0;
}

int32_t BitsArray::countSetBits() const {
    int32_t count = 0;
    for (uint64_t word : m_words)
        count += std::popcount(word);
    return count;
}

int32_t BitsArray::nthSetBit(int32_t k) const {
    if (k < 0 || k >= m_setCount)
        throw Exception(error::kNthSetBitOutOfRange, k, m_setCount);
    if (m_setCount == m_bitCount)
        return k;
    for (size_t w = 0; w < m_words.size(); ++w) {
        const int inWord = std::popcount(m_words[w]);
        if (k < inWord)
            return static_cast<int32_t>(w * kWordBits) + selectInWord(m_words[w], k);
        k -= inWord;
    }
    throw Exception(error::kNthSetBitOutOfRange, k, m_setCount);
}

int32_t BitsArray::rankOf(int32_t bit) const {
    checkBit(bit, error::kRankOfOutOfRange);
    if (m_setCount == m_bitCount)
        return bit;
    const size_t last = static_cast<size_t>(bit) / kWordBits;
    int32_t count = 0;
    for (size_t w = 0; w < last; ++w)
        count += std::popcount(m_words[w]);
    const int shift = bit % kWordBits;
    // The mask keeps bits 0 to shift. A shift of 63 gets a full mask because shifting 1 by 64 bits
    // is undefined. The closing -1 makes the result start from 0: for word 0b1011 and bit 3, three
    // bits are counted and 2 is returned.
    const uint64_t mask = shift == kWordBits - 1 ? ~uint64_t{0} : (uint64_t{1} << (shift + 1)) - 1;
    return count + std::popcount(m_words[last] & mask) - 1;
}

int32_t BitsArray::findNext(int32_t from) const {
    from = std::max(from, 0);
    if (from >= m_bitCount)
        return -1;
    size_t w = static_cast<size_t>(from) / kWordBits;
    // The shifted mask drops the bits below `from` in its first word, so the search starts exactly
    // at `from`.
    uint64_t word = m_words[w] & (~uint64_t{0} << (from % kWordBits));
    while (word == 0) {
        if (++w == m_words.size())
            return -1;
        word = m_words[w];
    }
    return static_cast<int32_t>(w * kWordBits) + std::countr_zero(word);
}

int32_t BitsArray::findNextClear(int32_t from) const {
    from = std::max(from, 0);
    if (from >= m_bitCount)
        return -1;
    size_t w = static_cast<size_t>(from) / kWordBits;
    // Inverting makes the zero padding bits past m_bitCount look clear, which is why the result is
    // range-checked before it is returned.
    uint64_t word = ~m_words[w] & (~uint64_t{0} << (from % kWordBits));
    while (word == 0) {
        if (++w == m_words.size())
            return -1;
        word = ~m_words[w];
    }
    const int32_t bit = static_cast<int32_t>(w * kWordBits) + std::countr_zero(word);
    return bit < m_bitCount ? bit : -1;
}

int32_t BitsArray::findPrior(int32_t from) const {
    // A `from` past the end starts the search at the last bit; an empty array makes `from`
    // negative and gives -1.
    from = std::min(from, m_bitCount - 1);
    if (from < 0)
        return -1;
    size_t w = static_cast<size_t>(from) / kWordBits;
    const int shift = from % kWordBits;
    uint64_t word = m_words[w] & (shift == kWordBits - 1 ? ~uint64_t{0} : (uint64_t{1} << (shift + 1)) - 1);
    while (word == 0) {
        if (w == 0)
            return -1;
        word = m_words[--w];
    }
    // 63 minus countl_zero is the position of the highest set bit in the word.
    return static_cast<int32_t>(w * kWordBits) + kWordBits - 1 - std::countl_zero(word);
}

void BitsArray::saveToStream(Stream& stream) const {
    uint8_t counts[4];
    storeLE<int32_t>(counts, m_bitCount);
    stream.writeExact(counts, 4, error::kBitsWriteCount);
    storeLE<int32_t>(counts, m_setCount);
    stream.writeExact(counts, 4, error::kBitsWriteSetCount);
    std::vector<uint8_t> bytes((static_cast<size_t>(m_bitCount) + 7) / 8);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(m_words[i / 8] >> (8 * (i % 8)));
    stream.writeExact(bytes.data(), static_cast<int64_t>(bytes.size()), error::kBitsWriteBytes);
}

void BitsArray::loadFromStream(Stream& stream) {
    uint8_t counts[4];
    stream.readExact(counts, 4, error::kBitsReadCount);
    const int32_t bitCount = loadLE<int32_t>(counts);
    stream.readExact(counts, 4, error::kBitsReadSetCount);
    const int32_t setCount = loadLE<int32_t>(counts);
    const int64_t byteCount = (int64_t{bitCount} + 7) / 8;
    // The size is checked against the bytes left in the stream before the buffer is allocated, so
    // a damaged bit count cannot ask for more memory than the stream can fill.
    if (bitCount < 0 || byteCount > stream.size() - stream.position())
        throw Exception(error::kStoredBitsDamaged, "bit count beyond the stream");
    std::vector<uint8_t> bytes(static_cast<size_t>(byteCount));
    stream.readExact(bytes.data(), byteCount, error::kBitsReadBytes);

    // The bits are built in a separate array so that *this stays unchanged when a check below
    // throws.
    BitsArray loaded(bitCount);
    for (size_t i = 0; i < bytes.size(); ++i)
        loaded.m_words[i / 8] |= uint64_t{bytes[i]} << (8 * (i % 8));
    // Stray bits past bitCount in the last stored byte are cleared before counting, so they cannot
    // enter the set count.
    loaded.trimLastWord();
    loaded.m_setCount = loaded.countSetBits();
    if (loaded.m_setCount != setCount)
        throw Exception(error::kStoredBitsDamaged, "set count differs from the bits");
    *this = std::move(loaded);
}

}  // namespace rk
