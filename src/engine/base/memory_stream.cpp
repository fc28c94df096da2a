/*
 * MemoryStream keeps its bytes in a MemoryBlock. The block's size is the capacity, m_size is the
 * stream's length and m_position is the cursor, which may lie past the end. write() and setSize()
 * grow the block through reserve() and zero any gap between the old length and the new bytes.
 * release() hands the block out and leaves the stream empty.
 */
#include "engine/base/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace rk {

MemoryStream::MemoryStream(int64_t capacity) {
    // A capacity of zero or less leaves the stream without a block until the first write.
    if (capacity > 0)
        m_block = MemoryBlock(capacity, false);
}

MemoryStream::MemoryStream(MemoryBlock block) : m_block(std::move(block)), m_size(m_block.size()) {}

int64_t MemoryStream::read(void* buffer, int64_t count) {
    if (count <= 0 || m_position < 0 || m_position >= m_size)
        return 0;
    // With size 10, position 7 and count 5, only 3 bytes are copied.
    const int64_t n = std::min(count, m_size - m_position);
    std::memcpy(buffer, m_block.data() + m_position, static_cast<size_t>(n));
    m_position += n;
    return n;
}

int64_t MemoryStream::write(const void* buffer, int64_t count) {
    if (count <= 0 || m_position < 0)
        return 0;
    const int64_t end = m_position + count;
    if (end > m_size) {
        reserve(end);
        // reserve() leaves the bytes past the old length uninitialised. With size 10 and position
        // 20, bytes 10 to 19 are therefore zeroed before the write at 20.
        if (m_position > m_size)
            std::memset(m_block.data() + m_size, 0, static_cast<size_t>(m_position - m_size));
        m_size = end;
    }
    std::memcpy(m_block.data() + m_position, buffer, static_cast<size_t>(count));
    m_position = end;
    return count;
}

int64_t MemoryStream::seek(int64_t offset, Origin origin) {
    m_position = seekTarget(offset, origin, m_position, m_size);
    return m_position;
}

void MemoryStream::reserve(int64_t size) {
    if (size <= m_block.size())
        return;
    // Needing 10 bytes with a capacity of 8 gives a 20-byte block. The capacity is always at least
    // 16.
    MemoryBlock bigger(std::max<int64_t>(size * 2, 16), false);
    // Only the stream's length is copied, not the whole old capacity.
    if (m_size > 0)
        std::memcpy(bigger.data(), m_block.data(), static_cast<size_t>(m_size));
    m_block = std::move(bigger);
}

void MemoryStream::setSize(int64_t size) {
    if (size <= 0) {
        // Frees the block, so that capacity() becomes 0 as well.
        m_block = MemoryBlock();
        m_size = 0;
    } else {
        reserve(size);
        if (size > m_size)
            std::memset(m_block.data() + m_size, 0, static_cast<size_t>(size - m_size));
        m_size = size;
    }
    // Shrinking pulls the cursor back to the new end. Growing leaves it where it was.
    if (m_position > m_size)
        m_position = m_size;
}

MemoryBlock MemoryStream::release() {
    m_size = 0;
    m_position = 0;
    // The move leaves m_block empty, which matches the reset length and position.
    return std::move(m_block);
}

}  // namespace rk
