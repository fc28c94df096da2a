// The engine's guarded memory blocks.
//
// Every engine buffer (pages, records, BLOB values, scan buffers, memory streams) is taken from
// the one process-wide MemoryManager. Each block carries its size and guard words around the
// caller's bytes, so that a foreign pointer or a write past the end of a block is reported as an
// engine error instead of corrupting the heap silently:
//
//   -9 int32 size asked for | -5 method byte (2 = heap) | -4 lead guard 0xACCACCAC
//    0 the caller's bytes   | size: trail guard 0xACCEACCE
//
// (offsets from the address the caller receives, which is 16-byte aligned).
// MemoryBlock is the owning handle most code should use.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

namespace rk {

// Thread-safe: only the byte counter is shared, and it is atomic.
class MemoryManager {
public:
    static MemoryManager& instance();

    // A block of `size` uninitialised bytes. Throws 30286 for size 0, 30015 when the system
    // allocator fails or the size does not fit a block header.
    void* allocate(int64_t size);
    // allocate() with the bytes set to zero.
    void* allocateZeroed(int64_t size);
    // The size a block was allocated with; 0 for null. Throws 30005 for a foreign pointer.
    int64_t blockSize(const void* block) const;
    // Frees `block` and sets it to null. Throws 30001 for a foreign pointer and, after freeing,
    // 30137 when the bytes behind the block were overwritten.
    void release(void*& block);
    template <typename T>
    void release(T*& block) {
        void* p = block;
        block = nullptr;
        release(p);
    }
    // Moves the block to one of `newSize` bytes, keeping min(old, new) bytes; with `zeroNewTail`
    // the bytes from the old size up to the new one are zeroed. Throws 30002 for a foreign pointer.
    void reallocate(void*& block, bool zeroNewTail, int64_t newSize);
    void reallocateZeroed(void*& block, int64_t newSize) { reallocate(block, true, newSize); }

    // Sum of the sizes of all live blocks.
    int64_t allocatedBytes() const { return m_allocatedBytes.load(std::memory_order_relaxed); }
    // Asks the system for the available physical memory and remembers the answer.
    int64_t availableMemory();
    int64_t lastAvailableMemory() const { return m_lastAvailable.load(std::memory_order_relaxed); }

private:
    MemoryManager() = default;

    std::atomic<int64_t> m_allocatedBytes{0};
    std::atomic<int64_t> m_lastAvailable{0};
};

// The engine's owning byte buffer: one block of the memory manager (page buffers, record
// images, value buffers alike). Where bytes are only looked at, pass a std::span<const uint8_t>
// of them instead. Move-only; not thread-safe. An empty MemoryBlock holds no block.
class MemoryBlock {
public:
    MemoryBlock() = default;
    // A block of `size` bytes, zeroed unless `zeroed` is false. Throws as MemoryManager::allocate().
    explicit MemoryBlock(int64_t size, bool zeroed = true)
        : m_data(static_cast<uint8_t*>(zeroed ? MemoryManager::instance().allocateZeroed(size)
                                              : MemoryManager::instance().allocate(size))),
          m_size(size) {}
    // A block holding a copy of `bytes`; an empty MemoryBlock for no bytes.
    static MemoryBlock copyOf(std::span<const uint8_t> bytes) {
        MemoryBlock block;
        if (!bytes.empty()) {
            block = MemoryBlock(static_cast<int64_t>(bytes.size()), false);
            std::memcpy(block.m_data, bytes.data(), bytes.size());
        }
        return block;
    }
    MemoryBlock(MemoryBlock&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}
    MemoryBlock& operator=(MemoryBlock&& other) noexcept {
        if (this != &other) {
            releaseQuietly();
            m_data = std::exchange(other.m_data, nullptr);
            m_size = std::exchange(other.m_size, 0);
        }
        return *this;
    }
    MemoryBlock(const MemoryBlock&) = delete;
    MemoryBlock& operator=(const MemoryBlock&) = delete;
    // Frees the block; an overrun found at this point cannot be thrown from a destructor, so call
    // reset() explicitly where it must be reported.
    ~MemoryBlock() { releaseQuietly(); }

    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    int64_t size() const { return m_size; }
    bool empty() const { return m_data == nullptr; }
    explicit operator bool() const { return m_data != nullptr; }
    std::span<uint8_t> bytes() { return {m_data, static_cast<size_t>(m_size)}; }
    std::span<const uint8_t> bytes() const { return {m_data, static_cast<size_t>(m_size)}; }

    // Frees the block (throws like MemoryManager::release()).
    void reset() {
        if (m_data) {
            m_size = 0;
            MemoryManager::instance().release(m_data);
        }
    }
    // Resizes keeping the contents; new bytes are zeroed.
    void resize(int64_t newSize) {
        void* p = m_data;
        if (p) {
            m_data = nullptr;
            MemoryManager::instance().reallocate(p, true, newSize);
        } else {
            p = MemoryManager::instance().allocateZeroed(newSize);
        }
        m_data = static_cast<uint8_t*>(p);
        m_size = newSize;
    }

private:
    void releaseQuietly() noexcept {
        try {
            reset();
        } catch (...) {
        }
        m_data = nullptr;
        m_size = 0;
    }

    uint8_t* m_data = nullptr;
    int64_t m_size = 0;
};

}  // namespace rk
