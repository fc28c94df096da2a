/*
 * Supplies the process-wide BLOB value handle counter, sanity checks on a stored value's header
 * fields, and the conversion of stored bytes between two fields' compression settings.
 * recodeBlobData first rejects impossible headers with blobHeaderProblem. It then decodes the
 * whole value through a compressed stream built from the source field over an in-memory copy, and
 * encodes it again through a stream built from the target field. sameBlobEncoding tells callers
 * when that recoding can be skipped.
 */
#include "engine/table/blob_field.h"

#include <atomic>
#include <vector>

#include "engine/base/error_codes.h"
#include "engine/base/exception.h"
#include "engine/base/memory_stream.h"

namespace rk {

namespace {
std::atomic<uint32_t> g_nextHandle{1};
}

uint32_t nextBlobValueHandle() {
    uint32_t handle = 0;
    // After 2^32 calls the counter wraps, and a fetched 0 is skipped. Relaxed order is enough
    // because only the counter's own value matters.
    while (handle == 0)
        handle = g_nextHandle.fetch_add(1, std::memory_order_relaxed);
    return handle;
}

const char* blobHeaderProblem(int64_t blockCount, int64_t uncompressedSize, int64_t storedSize) {
    if (blockCount < 0)
        return "negative block count";
    if (uncompressedSize < 0 || storedSize < 0)
        return "negative size";
    // With no blocks the value is kept plain, so its stored bytes must equal its size.
    if (blockCount == 0 && storedSize != uncompressedSize)
        return "size differs from the stored bytes";
    // Each block needs its header plus at least one more stored byte, and holds at least one byte
    // of the value.
    if (blockCount > 0 && storedSize / (BlobBlockHeader::kSize + 1) < blockCount)
        return "more blocks than the stored bytes hold";
    if (blockCount > 0 && uncompressedSize < blockCount)
        return "more blocks than the size needs";
    return nullptr;
}

bool sameBlobEncoding(const FieldDef& from, const FieldDef& to) {
    const bool fromPlain = from.blobCompressionAlgorithm() == 0;
    const bool toPlain = to.blobCompressionAlgorithm() == 0;
    // Algorithm 0 stores plainly, and block size is then irrelevant. The compression mode is never
    // compared.
    if (fromPlain || toPlain)
        return fromPlain == toPlain;
    return from.blobCompressionAlgorithm() == to.blobCompressionAlgorithm() && from.blobBlockSize() == to.blobBlockSize();
}

namespace {

BlobDescriptor descriptorOf(const FieldDef& field) {
    BlobDescriptor descriptor;
    descriptor.blockSize = field.blobBlockSize();
    descriptor.algorithm = static_cast<CompressionAlgorithm>(field.blobCompressionAlgorithm());
    descriptor.mode = field.blobCompressionMode();
    return descriptor;
}

}  // namespace

BlobFieldData recodeBlobData(const BlobFieldData& data, const FieldDef& from, const FieldDef& to) {
    // Checked before any stream sees the header; an empty value needs no streams and yields an
    // empty result with no blocks.
    if (blobHeaderProblem(data.blockCount, data.uncompressedSize, data.storedSize()) != nullptr)
        throw Exception(error::kInvalidBlobFieldSize);
    BlobFieldData result;
    if (data.uncompressedSize == 0)
        return result;

    MemoryStream stored(data.storedSize());
    stored.writeExact(data.data.data(), data.storedSize(), error::kBlobValueWrite);
    BlobDescriptor readDescriptor = descriptorOf(from);
    readDescriptor.blockCount = data.blockCount;
    readDescriptor.uncompressedSize = data.uncompressedSize;
    CompressedBlobStream reader(stored, readDescriptor, false, false);
    std::vector<uint8_t> value(static_cast<size_t>(reader.size()));
    reader.readExact(value.data(), static_cast<int64_t>(value.size()), error::kBlobValueRead);

    MemoryStream recoded;
    CompressedBlobStream writer(recoded, descriptorOf(to), false, true);
    writer.writeExact(value.data(), static_cast<int64_t>(value.size()), error::kBlobValueWrite);
    const BlobDescriptor written = writer.descriptor();
    const int64_t storedSize = writer.storedSize();
    result.blockCount = static_cast<int32_t>(written.blockCount);
    result.uncompressedSize = written.uncompressedSize;
    result.copy = recoded.release();
    // The span is cut to the writer's stored size, not the released block's length, and points
    // into result.copy.
    result.data = std::span<const uint8_t>(result.copy.data(), static_cast<size_t>(storedSize));
    return result;
}

}  // namespace rk
