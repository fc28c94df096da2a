// BufferRing: the record buffers a dataset shows, in display order. Positions 0..recordCount()-1
// hold records read through DataSet::getRecord(); activeRecord() is the current one. The ring
// keeps one buffer more than its capacity: the spare at position recordCount() receives the next
// record read, and move() then rotates it into place, so reading a record never copies one.
//
// The ring only orders buffers; DataSet allocates and frees them through its
// allocRecordBuffer()/freeRecordBuffer() overrides (resize() calls back for that).
// Invariants: 0 <= recordCount() <= capacity(); activeRecord() < max(recordCount(), 1).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace rk::data {

using RecordBuffer = std::uint8_t*;

class BufferRing {
public:
    // Buffers shown: the largest buffer count any data link asks for, at least 1.
    int capacity() const { return m_capacity; }
    int recordCount() const { return m_recordCount; }
    int activeRecord() const { return m_activeRecord; }
    void setRecordCount(int count) { m_recordCount = count; }
    void setActiveRecord(int index) { m_activeRecord = index; }
    bool allocated() const { return !m_buffers.empty(); }

    // Buffer at a position, 0..capacity() (capacity() is the spare).
    RecordBuffer at(int index) const { return m_buffers[static_cast<std::size_t>(index)]; }
    RecordBuffer active() const { return m_recordCount > 0 ? at(m_activeRecord) : nullptr; }

    // Moves the buffer at `from` to `to`, the ones between shifting by one toward `from`.
    void move(int from, int to);
    // Forgets the records (the buffers stay allocated).
    void clear() {
        m_recordCount = 0;
        m_activeRecord = 0;
    }

    // Sets the capacity, allocating or freeing buffers at the end; records beyond the new
    // capacity are forgotten.
    void resize(int capacity, const std::function<RecordBuffer()>& allocate,
                const std::function<void(RecordBuffer&)>& release);
    // Frees every buffer.
    void release(const std::function<void(RecordBuffer&)>& release);

private:
    std::vector<RecordBuffer> m_buffers;
    int m_capacity = 1;
    int m_recordCount = 0;
    int m_activeRecord = 0;
};

}  // namespace rk::data
