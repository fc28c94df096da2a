// MemoryStream: a stream held in one block of the engine's memory manager.
#pragma once

#include <cstdint>

#include "engine/base/memory_manager.h"
#include "engine/base/stream.h"

namespace rk {

// Owns its block. Capacity grows to twice the size asked for when a write or setSize() needs
// more; setSize(0) frees the block. Reading at or past the end reads nothing; a write past the
// end fills the gap with zeros. A negative position reads and writes nothing.
class MemoryStream final : public Stream {
public:
    MemoryStream() = default;
    // An empty stream with room for `capacity` bytes.
    explicit MemoryStream(int64_t capacity);
    // A stream over `block`, which it now owns: size and capacity are the block's size.
    explicit MemoryStream(MemoryBlock block);

    int64_t read(void* buffer, int64_t count) override;
    int64_t write(const void* buffer, int64_t count) override;
    int64_t seek(int64_t offset, Origin origin) override;
    int64_t size() override { return m_size; }
    void setSize(int64_t size) override;

    int64_t capacity() const { return m_block.size(); }
    // The stream's bytes (size() of them); null while the stream holds no block.
    const uint8_t* data() const { return m_block.data(); }
    uint8_t* data() { return m_block.data(); }
    // Hands the block over (its size may exceed the stream's); the stream is empty afterwards.
    MemoryBlock release();

private:
    // Makes room for `size` bytes, keeping the content.
    void reserve(int64_t size);

    MemoryBlock m_block;
    int64_t m_size = 0;
    int64_t m_position = 0;
};

}  // namespace rk
