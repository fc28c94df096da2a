#include "engine/storage/page_buffer_pool.h"

#include <algorithm>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define RK_POISON_POOLED_BUFFERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RK_POISON_POOLED_BUFFERS 1
#endif
#endif
#ifdef RK_POISON_POOLED_BUFFERS
#include <sanitizer/asan_interface.h>
#endif

namespace rk {
namespace {

// Under AddressSanitizer a pooled buffer is marked unaddressable, so a page pointer kept past the
// page's end is still reported when it is used while the buffer waits in the pool.
void markPooled(MemoryBlock& block) {
#ifdef RK_POISON_POOLED_BUFFERS
    ASAN_POISON_MEMORY_REGION(block.data(), static_cast<size_t>(block.size()));
#else
    (void)block;
#endif
}

void markTaken(MemoryBlock& block) {
#ifdef RK_POISON_POOLED_BUFFERS
    ASAN_UNPOISON_MEMORY_REGION(block.data(), static_cast<size_t>(block.size()));
#else
    (void)block;
#endif
}

}  // namespace

PageBufferPool::PageBufferPool() {
    // The pool frees its buffers through the memory manager when the program ends, so the
    // manager must be made first (and go last).
    (void)MemoryManager::instance();
}

PageBufferPool::~PageBufferPool() {
    clear();
}

PageBufferPool& PageBufferPool::instance() {
    static PageBufferPool pool;
    return pool;
}

MemoryBlock PageBufferPool::take(int64_t size, bool zeroed) {
    MemoryBlock block;
    {
        std::lock_guard lock(m_mutex);
        for (Bucket& bucket : m_buckets) {
            if (bucket.size == size && !bucket.blocks.empty()) {
                block = std::move(bucket.blocks.back());
                bucket.blocks.pop_back();
                m_pooledBytes -= size;
                break;
            }
        }
    }
    if (!block)
        return MemoryBlock(size, zeroed);
    markTaken(block);
    if (zeroed)
        std::memset(block.data(), 0, static_cast<size_t>(size));
    return block;
}

void PageBufferPool::give(MemoryBlock block) noexcept {
    if (!block)
        return;
    const int64_t size = block.size();
    std::lock_guard lock(m_mutex);
    if (m_pooledBytes + size > m_capacity)
        return;
    auto bucket = std::find_if(m_buckets.begin(), m_buckets.end(), [&](const Bucket& b) { return b.size == size; });
    try {
        if (bucket == m_buckets.end()) {
            m_buckets.push_back(Bucket{size, {}});
            bucket = m_buckets.end() - 1;
        }
        bucket->blocks.push_back(std::move(block));
    } catch (...) {
        // No room for the entry: the block is freed as if the pool were full.
        return;
    }
    markPooled(bucket->blocks.back());
    m_pooledBytes += size;
}

void PageBufferPool::shrinkTo(int64_t bytes) noexcept {
    for (Bucket& bucket : m_buckets) {
        while (m_pooledBytes > bytes && !bucket.blocks.empty()) {
            markTaken(bucket.blocks.back());
            bucket.blocks.pop_back();
            m_pooledBytes -= bucket.size;
        }
    }
}

void PageBufferPool::clear() noexcept {
    std::lock_guard lock(m_mutex);
    shrinkTo(0);
}

int64_t PageBufferPool::pooledBytes() const {
    std::lock_guard lock(m_mutex);
    return m_pooledBytes;
}

int64_t PageBufferPool::capacity() const {
    std::lock_guard lock(m_mutex);
    return m_capacity;
}

void PageBufferPool::setCapacity(int64_t bytes) noexcept {
    std::lock_guard lock(m_mutex);
    m_capacity = std::max<int64_t>(bytes, 0);
    shrinkTo(m_capacity);
}

}  // namespace rk
