// PageBufferPool: page-size buffers kept for reuse across pages and page managers.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/base/memory_manager.h"

namespace rk {

// Page-size buffers kept for reuse. A buffer whose page goes away (a commit that does not cache
// it, a cache trim, a close) returns here and serves the next page of that size, so the memory
// stays with the process instead of going back to the system and being faulted in again, page
// by page, for the next pages. The pool holds at most capacity() bytes; buffers beyond that are
// freed. Pooled buffers are still counted by the memory manager. Thread-safe (one mutex): page
// managers of several databases share it.
class PageBufferPool {
public:
    // Bytes the pool keeps at most unless told otherwise (8192 pages of 4 KiB).
    static constexpr int64_t kDefaultCapacity = int64_t{32} << 20;

    static PageBufferPool& instance();
    ~PageBufferPool();
    PageBufferPool(const PageBufferPool&) = delete;
    PageBufferPool& operator=(const PageBufferPool&) = delete;

    // A buffer of `size` bytes, pooled when one of that size is there, else a new one; its bytes
    // are undefined unless `zeroed`. Throws what the memory manager throws.
    MemoryBlock take(int64_t size, bool zeroed);
    // Keeps `block` for a later take() of its size while the pool has room; frees it otherwise.
    void give(MemoryBlock block) noexcept;
    // Frees every pooled buffer.
    void clear() noexcept;

    int64_t pooledBytes() const;
    int64_t capacity() const;
    // Sets the most bytes kept (0 turns pooling off); frees what is over it at once.
    void setCapacity(int64_t bytes) noexcept;

private:
    PageBufferPool();
    // Frees pooled buffers until at most `bytes` are kept; call with the mutex held.
    void shrinkTo(int64_t bytes) noexcept;

    struct Bucket {
        int64_t size;
        std::vector<MemoryBlock> blocks;
    };

    mutable std::mutex m_mutex;
    std::vector<Bucket> m_buckets;
    int64_t m_pooledBytes = 0;
    int64_t m_capacity = kDefaultCapacity;
};

}  // namespace rk
