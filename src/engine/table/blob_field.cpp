#include "engine/table/blob_field.h"

#include <atomic>

namespace rk {

namespace {
std::atomic<uint32_t> g_nextHandle{1};
}

uint32_t nextBlobValueHandle() {
    uint32_t handle = 0;
    while (handle == 0)
        handle = g_nextHandle.fetch_add(1, std::memory_order_relaxed);
    return handle;
}

const char* blobHeaderProblem(int64_t blockCount, int64_t uncompressedSize, int64_t storedSize) {
    if (blockCount < 0)
        return "negative block count";
    if (uncompressedSize < 0 || storedSize < 0)
        return "negative size";
    if (blockCount == 0 && storedSize != uncompressedSize)
        return "size differs from the stored bytes";
    if (blockCount > 0 && storedSize / (BlobBlockHeader::kSize + 1) < blockCount)
        return "more blocks than the stored bytes hold";
    if (blockCount > 0 && uncompressedSize < blockCount)
        return "more blocks than the size needs";
    return nullptr;
}

}  // namespace rk
