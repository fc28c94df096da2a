// Decompresses arbitrary bytes with every algorithm and opens them as a compressed BLOB value:
// every input must either work or fail with false or an engine error, never crash, hang, read or
// write out of bounds, or allocate beyond what its header may ask for.
//
// Input layout: byte 0 chooses the target.
//   0..2  decompressBuffer of ZLIB, BZIP or PPM: bytes 1-3 the expected size (little-endian, at
//         most 16 MiB), the rest the compressed buffer.
//   3     a BLOB value: byte 1 the algorithm (0..3), byte 2 the mode (0..3), bytes 3-4 the block size,
//         bytes 5-6 the block count, byte 7 bit 0 AllowShortStream, bytes 8-11 the uncompressed
//         size; the rest is the stored value. The whole value is read, then a few seeks and
//         reads, then an append.
// The seed corpus comes from compressed_block_seeds.cpp.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/base/compressed_blob_stream.h"
#include "engine/base/compression.h"
#include "engine/base/exception.h"
#include "engine/base/memory_stream.h"

namespace {

uint32_t le(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

void fuzzBlob(const uint8_t* data, size_t size) {
    if (size < 12)
        return;
    rk::BlobDescriptor descriptor;
    descriptor.algorithm = static_cast<rk::CompressionAlgorithm>(data[1] % 4);
    descriptor.mode = static_cast<uint8_t>(data[2] % 4);  // PPM modes 1-3 keep appends quick
    descriptor.blockSize = static_cast<int32_t>(le(data + 3, 2));
    descriptor.blockCount = static_cast<int16_t>(le(data + 5, 2));
    const bool allowShort = (data[7] & 1) != 0;
    descriptor.uncompressedSize = static_cast<int32_t>(le(data + 8, 4));
    rk::MemoryStream under;
    under.write(data + 12, static_cast<int64_t>(size - 12));
    try {
        rk::CompressedBlobStream blob(under, descriptor, allowShort, false);
        std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(blob.size(), 1 << 20)) + 1);
        blob.read(buffer.data(), static_cast<int64_t>(buffer.size()));
        for (int64_t at : {blob.size() / 2, blob.size() - 1, int64_t{0}}) {
            blob.seek(at, rk::Stream::Origin::Begin);
            blob.read(buffer.data(), std::min<int64_t>(static_cast<int64_t>(buffer.size()), 5000));
        }
        blob.seek(0, rk::Stream::Origin::End);
        blob.write(data, static_cast<int64_t>(std::min<size_t>(size, 300)));
        blob.setSize(blob.size() / 3);
    } catch (const rk::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    const int target = data[0] % 4;
    if (target == 3) {
        fuzzBlob(data, size);
        return 0;
    }
    // One workspace for all inputs, as a BLOB stream keeps one for its blocks.
    static rk::CompressionWorkspace workspace;
    const int64_t expected = std::min<int64_t>(le(data + 1, 3), 16 << 20);
    rk::MemoryBlock output;
    int64_t produced = 0;
    const bool ok = rk::decompressBuffer(static_cast<rk::CompressionAlgorithm>(target + 1), {data + 4, size - 4},
                                         expected, output, produced, &workspace);
    if (ok && (produced <= 0 || produced > expected || output.size() < produced))
        __builtin_trap();
    return 0;
}
