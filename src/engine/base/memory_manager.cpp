/*
 * Guarded allocator over malloc. allocate() asks malloc for the caller's size plus 20 bytes. It
 * writes the size, the method byte and the lead guard into the 9 bytes just before the address it
 * returns, and a trail guard right after the caller's bytes. blockSize(), release() and
 * reallocate() first read that header back and throw for any pointer whose lead guard does not
 * match. release() also checks the trail guard. Each allocate() adds its size to an atomic counter
 * and each release() of a recognised block subtracts it.
 */
#include "engine/base/memory_manager.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/base/exception.h"
#include "engine/os/os_file.h"
#include "engine/os/system.h"

namespace rk {
namespace {

constexpr uint32_t kLeadGuard = 0xACCACCACu;
constexpr uint32_t kTrailGuard = 0xACCEACCEu;
constexpr uint8_t kMethodHeap = 2;
// The header sits right before the caller's bytes; padding in front of it puts the caller's
// bytes on a 16-byte boundary, as malloc would, so any type can live in a block.
constexpr int64_t kHeaderSize = 9;
// The caller's bytes start 16 bytes into the malloc'd memory, and the overhead adds the 4-byte
// trail guard, so a 100-byte request mallocs 120 bytes.
constexpr int64_t kLeadSize = 16;
constexpr int64_t kOverhead = kLeadSize + 4;

// An unpacked copy of the 9 header bytes. The bytes are copied field by field, because this
// struct's own layout, with padding between its members, is not the packed layout used in memory.
struct Header {
    int32_t size;
    uint8_t method;
    uint32_t leadGuard;
};

// The start of the malloc'd memory, the only pointer that may be passed to free().
uint8_t* rawOf(const void* block) {
    return static_cast<uint8_t*>(const_cast<void*>(block)) - kLeadSize;
}

Header readHeader(const void* block) {
    const uint8_t* raw = static_cast<const uint8_t*>(block) - kHeaderSize;
    Header h;
    std::memcpy(&h.size, raw, 4);
    h.method = raw[4];
    std::memcpy(&h.leadGuard, raw + 5, 4);
    return h;
}

// memcpy is used because block + size need not be 4-aligned, for example after a 13-byte block.
bool trailIntact(const void* block, int32_t size) {
    uint32_t trail;
    std::memcpy(&trail, static_cast<const uint8_t*>(block) + size, 4);
    return trail == kTrailGuard;
}

}  // namespace

MemoryManager& MemoryManager::instance() {
    static MemoryManager manager;
    return manager;
}

void* MemoryManager::allocate(int64_t size) {
    if (size == 0)
        throw Exception(error::kAllocateZeroBytes);
    // The upper bound keeps size + kOverhead within int32, the width of the stored size, so the
    // header can always hold the size.
    if (size < 0 || size > std::numeric_limits<int32_t>::max() - kOverhead) {
        throw Exception(error::kGetMemFailed, os::errorText(EINVAL));
    }
    auto* raw = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size + kOverhead)));
    if (!raw)
        throw Exception(error::kGetMemFailed, os::errorText(ENOMEM));
    uint8_t* block = raw + kLeadSize;
    uint8_t* header = block - kHeaderSize;
    const int32_t size32 = static_cast<int32_t>(size);
    std::memcpy(header, &size32, 4);
    header[4] = kMethodHeap;
    std::memcpy(header + 5, &kLeadGuard, 4);
    std::memcpy(block + size, &kTrailGuard, 4);
    // Relaxed order is enough: the counter is only a statistic and orders no other memory.
    m_allocatedBytes.fetch_add(size, std::memory_order_relaxed);
    return block;
}

void* MemoryManager::allocateZeroed(int64_t size) {
    void* block = allocate(size);
    std::memset(block, 0, static_cast<size_t>(size));
    return block;
}

int64_t MemoryManager::blockSize(const void* block) const {
    if (!block)
        return 0;
    const Header h = readHeader(block);
    if (h.leadGuard != kLeadGuard)
        throw Exception(error::kSizeInvalidPointer);
    return h.size;
}

void MemoryManager::release(void*& block) {
    if (!block)
        return;
    const Header h = readHeader(block);
    if (h.leadGuard != kLeadGuard)
        throw Exception(error::kFreeInvalidPointer);
    // The trail is checked before freeing but reported only afterwards. The memory and the counter
    // are therefore given back even when an overrun is thrown, and `block` is already null by
    // then.
    const bool intact = trailIntact(block, h.size);
    m_allocatedBytes.fetch_sub(h.size, std::memory_order_relaxed);
    std::free(rawOf(block));
    block = nullptr;
    if (!intact)
        throw Exception(error::kMemoryOverrun);
}

// Always moves to a new block, even when the size is unchanged. If allocate() throws, `block`
// still points at the old block. An overrun found in the old block is thrown only after `block`
// already points at the new one.
void MemoryManager::reallocate(void*& block, bool zeroNewTail, int64_t newSize) {
    if (!block) {
        block = zeroNewTail ? allocateZeroed(newSize) : allocate(newSize);
        return;
    }
    const Header h = readHeader(block);
    if (h.leadGuard != kLeadGuard)
        throw Exception(error::kReallocInvalidPointer);
    void* fresh = allocate(newSize);
    // With an old size of 100 and a new size of 40, 40 bytes are copied. With a new size of 150
    // and zeroNewTail, bytes 100 to 149 of the new block are zeroed.
    const int64_t kept = std::min<int64_t>(h.size, newSize);
    std::memcpy(fresh, block, static_cast<size_t>(kept));
    if (zeroNewTail && newSize > h.size) {
        std::memset(static_cast<uint8_t*>(fresh) + h.size, 0, static_cast<size_t>(newSize - h.size));
    }
    void* old = block;
    block = fresh;
    release(old);
}

int64_t MemoryManager::availableMemory() {
    const int64_t available = os::availablePhysicalMemory();
    // Remembered for lastAvailableMemory(), which returns it without asking the system again.
    m_lastAvailable.store(available, std::memory_order_relaxed);
    return available;
}

}  // namespace rk
