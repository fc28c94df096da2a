/*
 * Orders and sizes the ring's record buffers. Memory is handled only through the allocate and
 * release callbacks the caller supplies. move rotates one buffer into a new position. resize keeps
 * capacity + 1 buffers and clamps the record count and the active index to fit. release frees
 * every buffer and then forgets the records.
 */
#include "data/buffer_ring.h"

#include <algorithm>

namespace rk::data {

void BufferRing::move(int from, int to) {
    if (from == to) {
        return;
    }
    const auto first = m_buffers.begin();
    if (from < to) {
        // Moving from 1 to 3 turns [a,b,c,d] into [a,c,d,b]; moving from 3 to 1 turns it into
        // [a,d,b,c].
        std::rotate(first + from, first + from + 1, first + to + 1);
    } else {
        std::rotate(first + to, first + from, first + from + 1);
    }
}

void BufferRing::resize(int capacity, const std::function<RecordBuffer()>& allocate,
                        const std::function<void(RecordBuffer&)>& release) {
    // A capacity of 0 or less becomes 1; resize(3) keeps four buffers, the fourth being the spare.
    capacity = std::max(capacity, 1);
    const auto wanted = static_cast<std::size_t>(capacity) + 1;
    while (m_buffers.size() > wanted) {
        release(m_buffers.back());
        m_buffers.pop_back();
    }
    m_buffers.reserve(wanted);
    while (m_buffers.size() < wanted) {
        m_buffers.push_back(allocate());
    }
    m_capacity = capacity;
    m_recordCount = std::min(m_recordCount, capacity);
    // With 2 records left, an active index of 5 becomes 1; with no records it becomes 0.
    m_activeRecord = std::min(m_activeRecord, std::max(m_recordCount - 1, 0));
}

void BufferRing::release(const std::function<void(RecordBuffer&)>& release) {
    for (RecordBuffer& buffer : m_buffers) {
        release(buffer);
    }
    m_buffers.clear();
    clear();
}

}  // namespace rk::data
