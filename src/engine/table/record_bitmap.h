// RecordBitmap: the records of a table that pass a cursor's filter, one bit each.
//
// Bit n stands for physical record number n, or, in index order (byIndex), for the n-th entry of
// the cursor's index as key paths number them. The bitmap is valid while its table version equals
// the table's change count; a change elsewhere makes it stale. In index order the place of a
// changed record's bit moves with its key, so including or excluding a record there only marks
// the bitmap invalid, to be computed again.
#pragma once

#include <cstdint>

#include "engine/base/bits_array.h"

namespace rk {

// One per cursor. Not thread-safe.
class RecordBitmap {
public:
    bool valid() const { return m_valid; }
    bool byIndex() const { return m_byIndex; }
    int32_t tableVersion() const { return m_tableVersion; }
    BitsArray& bits() { return m_bits; }
    const BitsArray& bits() const { return m_bits; }

    // Not valid, no bits.
    void clear();
    // An empty, valid bitmap of `bitCount` bits computed at table version `tableVersion`.
    void start(int32_t bitCount, bool byIndex, int32_t tableVersion);
    // The record at `position` passes / no longer passes (grown to hold it). In index order the
    // bitmap becomes invalid instead.
    void include(int32_t position);
    void exclude(int32_t position);
    // Whether the table changed since the bits were computed.
    bool isStale(int32_t tableChangeCount) const { return m_tableVersion != tableChangeCount; }
    // After a change that the bitmap followed, it is in step with `tableChangeCount` again.
    void setTableVersion(int32_t tableChangeCount) { m_tableVersion = tableChangeCount; }

    int32_t count() const { return m_bits.setCount(); }
    // 1 + the records before `position` that pass; -1 when it is beyond the bits.
    int64_t recNoOf(int32_t position) const;
    // The position of the n-th passing record (from 1); -1 outside 1..count().
    int32_t positionOfRecNo(int64_t number) const;
    // The next passing record after `from` (forward) or before it; from the first or the last bit
    // with `restart`. -1 when there is none.
    int32_t findNext(int32_t from, bool forward, bool restart) const;

private:
    BitsArray m_bits;
    bool m_valid = false;
    bool m_byIndex = false;
    int32_t m_tableVersion = -1;
};

}  // namespace rk
