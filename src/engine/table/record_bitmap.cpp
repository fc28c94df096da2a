/*
 * Keeps the set of records that pass a filter as a BitsArray, together with a validity flag, the
 * ordering mode and the table version the bits were computed at. start begins a new computation;
 * include and exclude keep the bits in step in physical order but only invalidate them in index
 * order. The remaining queries translate between bit positions and 1-based numbers among the
 * passing records.
 */
#include "engine/table/record_bitmap.h"

namespace rk {

void RecordBitmap::clear() {
    m_valid = false;
    m_bits.resize(0);
}

void RecordBitmap::start(int32_t bitCount, bool byIndex, int32_t tableVersion) {
    m_bits.resize(0);
    m_bits.resize(bitCount);
    m_byIndex = byIndex;
    m_tableVersion = tableVersion;
    m_valid = true;
}

void RecordBitmap::include(int32_t position) {
    // A negative position cannot be stored as a bit, so it invalidates the bitmap just as an
    // index-order change does.
    if (m_byIndex || position < 0) {
        m_valid = false;
        return;
    }
    if (position >= m_bits.bitCount())
        m_bits.resize(position + 1);
    m_bits.put(position, true);
}

void RecordBitmap::exclude(int32_t position) {
    if (m_byIndex) {
        m_valid = false;
        return;
    }
    // Positions beyond the bits are left alone rather than grown.
    if (position >= 0 && position < m_bits.bitCount())
        m_bits.put(position, false);
}

int64_t RecordBitmap::recNoOf(int32_t position) const {
    if (position < 0 || position >= m_bits.bitCount())
        return -1;
    return position == 0 ? 1 : int64_t{m_bits.rankOf(position - 1)} + 2;
}

int32_t RecordBitmap::positionOfRecNo(int64_t number) const {
    if (number < 1 || number > m_bits.setCount())
        return -1;
    return m_bits.nthSetBit(static_cast<int32_t>(number - 1));
}

int32_t RecordBitmap::findNext(int32_t from, bool forward, bool restart) const {
    if (forward)
        return m_bits.findNext(restart ? 0 : from + 1);
    // With restart, the backward scan begins at the last bit, bitCount() - 1.
    return m_bits.findPrior(restart ? m_bits.bitCount() - 1 : from - 1);
}

}  // namespace rk
