// CompressedBlobStream: a BLOB value seen as a plain byte stream while it is kept as a row of
// independently compressed blocks in another stream.
//
// Block k holds the bytes k * blockSize to (k + 1) * blockSize - 1 of the value (the last block
// possibly fewer). Blocks follow each other without gaps from the descriptor's start position,
// each a 20-byte header (little-endian) followed by its compressed bytes:
//
//   0  int32  compressed size     bytes of compressed data after the header
//   4  int32  uncompressed size   bytes of the block before compression
//   8  uint32 CRC-32              the engine's CRC of the uncompressed bytes
//  12  int64  record size         20 + compressed size: the distance to the next header
//
// With CompressionAlgorithm::None the stream is a plain window on the underlying stream from the
// start position. A value is written from its start: writes happen only at or past the end (a
// write before the end writes nothing); appending recompresses at most the last, partial block.
// Only one block's plain and compressed bytes are held at a time.
//
// Every number read from the underlying stream is checked before it is used: a damaged value
// gives the engine's error, never a huge allocation, a read outside the stream or a hang.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/compression.h"
#include "engine/base/memory_manager.h"
#include "engine/base/stream.h"

namespace rk {

// What the creator of a compressed BLOB stream gives it, and what it reports back for storing
// with the value.
struct BlobDescriptor {
    int32_t blockSize = 0;  // 0 (or less): the default of the mode
    int64_t blockCount = 0;
    int64_t uncompressedSize = 0;
    int64_t startPosition = 0;  // of the first block in the underlying stream
    CompressionAlgorithm algorithm = CompressionAlgorithm::None;
    uint8_t mode = 0;
};

// One block's header as stored.
struct BlobBlockHeader {
    static constexpr int kSize = 20;
    int32_t compressedSize = 0;
    int32_t uncompressedSize = 0;
    uint32_t crc = 0;
    int64_t recordSize = 0;
};

// Uses (does not own) the underlying stream, which must outlive it. Not thread-safe.
class CompressedBlobStream final : public Stream {
public:
    // One entry of the header array: a block's header and its position in the underlying stream.
    struct Block {
        BlobBlockHeader header;
        int64_t position = 0;
    };

    // Opens the value described by `descriptor` in `underlying`, or with `isNew` an empty value
    // there (the descriptor's block count and size are ignored). With `allowShortStream` a value
    // whose blocks are cut short by the end of the underlying stream opens with the blocks found.
    // Throws 10103 / 10079 when the start position is outside the underlying stream, 10081 /
    // 10082 when it is too short, 10080 / 10083 / 10088 for a block header that cannot be right.
    CompressedBlobStream(Stream& underlying, const BlobDescriptor& descriptor, bool allowShortStream, bool isNew);

    // Throws 10086 to 10090 for a block that cannot be read, decompressed or checked.
    int64_t read(void* buffer, int64_t count) override;
    // Writes at or past the end only (before it, nothing and returns 0). Throws 10085 when a
    // block cannot be compressed, 10099 to 10102 when it cannot be stored.
    int64_t write(const void* buffer, int64_t count) override;
    int64_t seek(int64_t offset, Origin origin) override;
    int64_t size() override { return m_size; }
    // Grows with zero bytes or cuts the value; throws 10093 to 10098 when that fails.
    void setSize(int64_t size) override;

    // The descriptor with the current block count and size.
    BlobDescriptor descriptor() const;
    bool compressed() const { return m_descriptor.algorithm != CompressionAlgorithm::None; }
    int32_t valueBlockSize() const { return m_descriptor.blockSize; }
    // Sum of the blocks' compressed sizes.
    int64_t compressedSize() const { return m_compressedSize; }
    // The stream the value's stored bytes lie in, from the descriptor's start position.
    Stream& underlying() { return m_underlying; }
    // The count of those bytes: the blocks with their headers, or the value itself uncompressed.
    int64_t storedSize() const { return compressed() ? endOfBlocks() - m_descriptor.startPosition : m_size; }
    // (1 - compressed size / size) * 100 for a compressed non-empty value, else 0.
    float compressionRate() const;
    int64_t currentBlock() const { return m_currentBlock; }
    bool allowShortStream() const { return m_allowShortStream; }
    const std::vector<Block>& blocks() const { return m_blocks; }

    // The block size a mode uses when the descriptor gives none.
    static int32_t defaultBlockSize(uint8_t mode);

private:
    void openBlocks(int64_t blockCount);
    // Makes block `index` the held one (decompressed and checked).
    void loadBlock(int64_t index);
    // Compresses `length` bytes and stores them as block `index` (an existing block, which must
    // be the last, or the next one), ending the underlying stream after it.
    void storeBlock(int64_t index, const uint8_t* data, int32_t length, const ErrorDef& headerError,
                    const ErrorDef& dataError, const ErrorDef& seekError);
    int64_t endOfBlocks() const;
    // Makes the held block's buffer at least `bytes` long, keeping its bytes when `keep`.
    void holdRoom(int64_t bytes, bool keep);
    void appendHeader(const Block& block);
    void grow(int64_t newSize);
    void shrink(int64_t newSize);

    Stream& m_underlying;
    BlobDescriptor m_descriptor;
    bool m_allowShortStream;
    int64_t m_size = 0;
    int64_t m_position = 0;
    int64_t m_currentBlock = 0;
    int64_t m_compressedSize = 0;
    std::vector<Block> m_blocks;

    // The block held in plain bytes (-1 for none) and its length; the buffer grows up to one
    // block as needed.
    int64_t m_heldBlock = -1;
    int32_t m_heldLength = 0;
    MemoryBlock m_held;
    CompressionWorkspace m_workspace;
};

}  // namespace rk
