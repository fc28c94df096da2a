/*
 * Presents a BLOB value, stored as consecutive compressed blocks, as a seekable byte stream. The
 * constructor checks every block header and indexes it in m_blocks. read turns a position into a
 * block and an offset, and loadBlock decompresses that block into the single held buffer. write
 * and setSize append, refill or cut blocks through storeBlock, which compresses the bytes, writes
 * the record, ends the underlying stream after it and makes that block the held one. m_blocks,
 * m_size and m_compressedSize change together, and only the last block may be shorter than the
 * block size, which keeps index = position / blockSize true.
 */
#include "engine/base/compressed_blob_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/base/byte_order.h"
#include "engine/base/crc32.h"
#include "engine/base/exception.h"

namespace rk {
namespace {

void encodeHeader(const BlobBlockHeader& header, uint8_t* out) {
    storeLE<int32_t>(out, header.compressedSize);
    storeLE<int32_t>(out + 4, header.uncompressedSize);
    storeLE<uint32_t>(out + 8, header.crc);
    storeLE<int64_t>(out + 12, header.recordSize);
}

BlobBlockHeader decodeHeader(const uint8_t* in) {
    BlobBlockHeader header;
    header.compressedSize = loadLE<int32_t>(in);
    header.uncompressedSize = loadLE<int32_t>(in + 4);
    header.crc = loadLE<uint32_t>(in + 8);
    header.recordSize = loadLE<int64_t>(in + 12);
    return header;
}

// Moves `stream` to `position`, which must lie within it, or throws `error`.
void seekWithin(Stream& stream, int64_t position, const ErrorDef& error) {
    // Comparing what seek returns with the target catches a stream that did not move as asked; the
    // error carries the target, the actual position and the size.
    const int64_t size = stream.size();
    if (position < 0 || position > size || stream.seek(position, Stream::Origin::Begin) != position)
        throw Exception(error, position, stream.position(), size);
}

// The header array grows by 10 entries at first, then by doubling, at most 10000 at a time.
void reserveOneMore(std::vector<CompressedBlobStream::Block>& blocks) {
    // The vector reserves only when it is full, so push_back does not reallocate by itself;
    // capacity goes 0, 10, 20, 40 and so on, and from 10000 on grows by 10000 a step, e.g. 20000
    // to 30000.
    if (blocks.size() < blocks.capacity())
        return;
    const size_t capacity = blocks.capacity();
    blocks.reserve(capacity == 0 ? 10 : capacity + std::min<size_t>(capacity, 10000));
}

}  // namespace

// Mode 0 gives 100 KiB blocks, modes 1 to 3 give 512 KiB, modes 4 to 6 give 1 MiB, and any higher
// mode gives 1.5 MiB.
int32_t CompressedBlobStream::defaultBlockSize(uint8_t mode) {
    if (mode == 0)
        return 102400;
    if (mode <= 3)
        return 524288;
    if (mode <= 6)
        return 1048576;
    return 1572864;
}

CompressedBlobStream::CompressedBlobStream(Stream& underlying, const BlobDescriptor& descriptor, bool allowShortStream,
                                           bool isNew)
    : m_underlying(underlying), m_descriptor(descriptor), m_allowShortStream(allowShortStream) {
    const int64_t start = m_descriptor.startPosition;
    if (!compressed()) {
        seekWithin(m_underlying, start, error::kBlobOpenSeekPlain);
        if (!isNew) {
            // A negative stored size counts as empty; with allowShortStream a value running past
            // the underlying end is cut to the bytes there, e.g. start 100 and size 500 in a
            // 400-byte stream give m_size 300.
            m_size = std::max<int64_t>(m_descriptor.uncompressedSize, 0);
            const int64_t available = m_underlying.size() - start;
            if (available < m_size) {
                if (!m_allowShortStream)
                    throw Exception(error::kBlobPlainTooSmall, m_underlying.size(), start + m_size);
                m_size = available;
            }
        }
        // The descriptor is brought in line with what was found, so descriptor() reports the
        // usable size rather than the stored claim.
        m_descriptor.blockCount = 0;
        m_descriptor.uncompressedSize = m_size;
        return;
    }
    seekWithin(m_underlying, start, error::kBlobOpenSeek);
    if (m_descriptor.blockSize <= 0)
        m_descriptor.blockSize = defaultBlockSize(m_descriptor.mode);
    // A new value starts with no blocks and m_size 0; an existing one takes m_blocks, m_size and
    // m_compressedSize from its headers.
    if (!isNew)
        openBlocks(m_descriptor.blockCount);
    m_descriptor.blockCount = static_cast<int64_t>(m_blocks.size());
    m_descriptor.uncompressedSize = m_size;
}

void CompressedBlobStream::openBlocks(int64_t blockCount) {
    const int64_t streamSize = m_underlying.size();
    const int64_t blockSize = m_descriptor.blockSize;
    int64_t position = m_descriptor.startPosition;
    if (blockCount < 0)
        throw Exception(error::kBlobHeadersTooSmall, streamSize, position);
    // Each header is followed by at least one byte, so the loop ends within the stream whatever
    // the count claims.
    for (int64_t k = 0; k < blockCount; ++k) {
        if (streamSize - position < BlobBlockHeader::kSize) {
            if (m_allowShortStream)
                break;
            throw Exception(error::kBlobHeadersTooSmall, streamSize, position + BlobBlockHeader::kSize);
        }
        seekWithin(m_underlying, position, error::kBlobHeaderSeek);
        uint8_t raw[BlobBlockHeader::kSize];
        m_underlying.readExact(raw, BlobBlockHeader::kSize, error::kBlobReadBlock);
        const BlobBlockHeader header = decodeHeader(raw);
        // The record size must be exactly the header plus the compressed bytes, so a header cannot
        // send the next header anywhere else.
        if (header.compressedSize <= 0 || header.recordSize != int64_t{header.compressedSize} + BlobBlockHeader::kSize)
            throw Exception(error::kBlobNextHeaderSeek, position + header.recordSize, position, streamSize);
        // No block may claim more plain bytes than a block holds, which also bounds the buffer
        // loadBlock later asks the decompressor for.
        if (header.uncompressedSize <= 0 || header.uncompressedSize > blockSize)
            throw Exception(error::kDecompressBlockSize, blockSize, header.uncompressedSize);
        // Finding another header means the previous block was not the last, so it must be full; a
        // short one in the middle would make position / blockSize pick the wrong block.
        if (!m_blocks.empty() && m_blocks.back().header.uncompressedSize != blockSize)
            throw Exception(error::kDecompressBlockSize, blockSize, m_blocks.back().header.uncompressedSize);
        // With allowShortStream the blocks already accepted stay and the value opens shorter.
        if (header.recordSize > streamSize - position) {
            if (m_allowShortStream)
                break;
            throw Exception(error::kBlobHeadersTooSmall, streamSize, position + header.recordSize);
        }
        reserveOneMore(m_blocks);
        m_blocks.push_back(Block{header, position});
        m_compressedSize += header.compressedSize;
        m_size += header.uncompressedSize;
        position += header.recordSize;
    }
}

BlobDescriptor CompressedBlobStream::descriptor() const {
    BlobDescriptor result = m_descriptor;
    // An uncompressed value reports no blocks.
    result.blockCount = compressed() ? static_cast<int64_t>(m_blocks.size()) : 0;
    result.uncompressedSize = m_size;
    return result;
}

float CompressedBlobStream::compressionRate() const {
    if (!compressed() || m_size <= 0)
        return 0.0f;
    // For example 250 compressed bytes for a 1000-byte value give 75.
    return static_cast<float>((1.0 - static_cast<double>(m_compressedSize) / static_cast<double>(m_size)) * 100.0);
}

int64_t CompressedBlobStream::endOfBlocks() const {
    if (m_blocks.empty())
        return m_descriptor.startPosition;
    // Where the next block's record would start, which storeBlock uses when appending.
    return m_blocks.back().position + m_blocks.back().header.recordSize;
}

void CompressedBlobStream::loadBlock(int64_t index) {
    if (index == m_heldBlock)
        return;
    const Block& block = m_blocks[static_cast<size_t>(index)];
    const BlobBlockHeader& header = block.header;
    // Cleared before reading so that, if reading, decompressing or checking throws, no block
    // counts as held.
    m_heldBlock = -1;
    seekWithin(m_underlying, block.position + BlobBlockHeader::kSize, error::kBlobHeaderSeek);
    MemoryBlock packed(header.compressedSize, false);
    m_underlying.readExact(packed.data(), header.compressedSize, error::kBlobReadBlock);
    MemoryBlock plain;
    int64_t plainSize = 0;
    // The header's uncompressed size is the most the decoder may produce; the result must then
    // match it exactly and its CRC must match the stored one.
    if (!decompressBuffer(m_descriptor.algorithm, packed.bytes(), header.uncompressedSize, plain, plainSize,
                          &m_workspace))
        throw Exception(error::kDecompressBlockFailed, static_cast<int>(m_descriptor.algorithm), header.compressedSize,
                        plainSize);
    if (plainSize != header.uncompressedSize)
        throw Exception(error::kDecompressBlockSize, plainSize, header.uncompressedSize);
    const uint32_t crc = crc32(plain.data(), static_cast<size_t>(plainSize));
    if (crc != header.crc)
        throw Exception(error::kDecompressBlockChecksum, crc, header.crc);
    m_held = std::move(plain);
    m_heldLength = header.uncompressedSize;
    m_heldBlock = index;
}

void CompressedBlobStream::holdRoom(int64_t bytes, bool keep) {
    if (m_held.size() >= bytes)
        return;
    // Whole blocks as the value grows, so that appending does not reallocate at every call;
    // never more than one block, whatever size the descriptor names.
    const int64_t room = std::min<int64_t>(m_descriptor.blockSize, std::max(bytes, 2 * m_held.size()));
    if (keep) {
        m_held.resize(room);
    } else {
        m_held = MemoryBlock(room, false);
    }
}

int64_t CompressedBlobStream::read(void* buffer, int64_t count) {
    if (!compressed()) {
        if (count <= 0 || m_position < 0 || m_position >= m_size)
            return 0;
        m_underlying.seek(m_descriptor.startPosition + m_position, Origin::Begin);
        // The count is cut to the bytes left in the value, and the position is taken back from the
        // underlying stream so a short read advances only by what was read.
        const int64_t done = m_underlying.read(buffer, std::min(count, m_size - m_position));
        m_position = m_underlying.position() - m_descriptor.startPosition;
        return done;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (count > 0 && m_position >= 0 && m_position < m_size) {
        // For example, with a block size of 100, position 250 is block 2 at offset 50.
        const int64_t index = m_position / m_descriptor.blockSize;
        const int64_t offset = m_position % m_descriptor.blockSize;
        m_currentBlock = index;
        loadBlock(index);
        const int64_t piece = std::min({int64_t{m_heldLength} - offset, count, m_size - m_position});
        // A piece of zero or less would leave the position where it is and the loop would never
        // end, so it throws instead.
        if (piece <= 0)
            throw Exception(error::kBlobReadNothing, piece);
        std::memcpy(out + done, m_held.data() + offset, static_cast<size_t>(piece));
        done += piece;
        count -= piece;
        m_position += piece;
    }
    return done;
}

void CompressedBlobStream::storeBlock(int64_t index, const uint8_t* data, int32_t length, const ErrorDef& headerError,
                                      const ErrorDef& dataError, const ErrorDef& seekError) {
    MemoryBlock packed;
    int64_t packedSize = 0;
    // A compressed size that, added to the header, would overflow the int32 record size is refused
    // like a failed compression.
    if (!compressBuffer(m_descriptor.algorithm, m_descriptor.mode, {data, static_cast<size_t>(length)}, packed,
                        packedSize, &m_workspace) ||
        packedSize > INT32_MAX - BlobBlockHeader::kSize)
        throw Exception(error::kCompressBlockFailed, static_cast<int>(m_descriptor.algorithm), m_descriptor.mode,
                        length, packedSize);
    Block block;
    block.header.compressedSize = static_cast<int32_t>(packedSize);
    block.header.uncompressedSize = length;
    block.header.crc = crc32(data, static_cast<size_t>(length));
    block.header.recordSize = packedSize + BlobBlockHeader::kSize;
    const bool replacing = index < static_cast<int64_t>(m_blocks.size());
    // Only an existing block keeps its place; the next index goes at the end of the last record.
    block.position = replacing ? m_blocks[static_cast<size_t>(index)].position : endOfBlocks();

    uint8_t raw[BlobBlockHeader::kSize];
    encodeHeader(block.header, raw);
    seekWithin(m_underlying, block.position, seekError);
    m_underlying.writeExact(raw, BlobBlockHeader::kSize, headerError);
    m_underlying.writeExact(packed.data(), packedSize, dataError);
    const int64_t end = block.position + block.header.recordSize;
    // Ending the underlying stream after the record drops any bytes left from a longer earlier
    // version of this block.
    if (m_underlying.size() > end)
        m_underlying.setSize(end);

    if (replacing) {
        Block& old = m_blocks[static_cast<size_t>(index)];
        m_compressedSize -= old.header.compressedSize;
        m_size -= old.header.uncompressedSize;
        old = block;
    } else {
        reserveOneMore(m_blocks);
        m_blocks.push_back(block);
    }
    m_compressedSize += block.header.compressedSize;
    m_size += length;
    // The block just stored is the one held in plain bytes from now on.
    if (data != m_held.data()) {
        holdRoom(length, false);
        std::memcpy(m_held.data(), data, static_cast<size_t>(length));
    }
    m_heldBlock = index;
    m_heldLength = length;
}

int64_t CompressedBlobStream::write(const void* buffer, int64_t count) {
    if (count <= 0 || m_position < 0)
        return 0;
    if (!compressed()) {
        // Writing before the end of a plain value writes nothing; at the end it extends the window
        // and m_size follows the position.
        if (m_position < m_size)
            return 0;
        m_underlying.seek(m_descriptor.startPosition + m_position, Origin::Begin);
        const int64_t done = m_underlying.write(buffer, count);
        m_position = m_underlying.position() - m_descriptor.startPosition;
        m_size = std::max(m_size, m_position);
        return done;
    }
    if (m_position < m_size)
        return 0;
    // A position past the end is first filled with zeros up to it.
    if (m_position > m_size)
        grow(m_position);
    const auto* in = static_cast<const uint8_t*>(buffer);
    const int64_t blockSize = m_descriptor.blockSize;
    int64_t done = 0;
    // Trace with a block size of 100: m_size 250 and 180 bytes give filled 50, so 50 bytes top
    // block 2 up to 100, then block 3 takes 100 and block 4 takes 30, leaving m_position 430 and
    // m_currentBlock 4.
    const int64_t filled = m_size % blockSize;
    if (filled > 0) {
        // The last block is partial: fill it up and store it again in its place.
        const int64_t last = static_cast<int64_t>(m_blocks.size()) - 1;
        loadBlock(last);
        const int64_t piece = std::min(blockSize - filled, count);
        holdRoom(filled + piece, true);
        std::memcpy(m_held.data() + filled, in, static_cast<size_t>(piece));
        storeBlock(last, m_held.data(), static_cast<int32_t>(filled + piece), error::kBlobWriteHeader,
                   error::kBlobWriteData, error::kBlobWriteHeaderSeek);
        done = piece;
    }
    while (done < count) {
        const int64_t piece = std::min(blockSize, count - done);
        storeBlock(static_cast<int64_t>(m_blocks.size()), in + done, static_cast<int32_t>(piece),
                   error::kBlobWriteHeader, error::kBlobWriteData, error::kBlobWriteDataSeek);
        done += piece;
    }
    m_position = m_size;
    m_currentBlock = (m_position - 1) / blockSize;
    return done;
}

int64_t CompressedBlobStream::seek(int64_t offset, Origin origin) {
    m_position = seekTarget(offset, origin, m_position, m_size);
    if (compressed()) {
        // Only the position changes for a compressed value; the block is loaded when read needs
        // it. A negative position leaves m_currentBlock as it was.
        if (m_position >= 0)
            m_currentBlock = m_position / m_descriptor.blockSize;
    } else {
        m_underlying.seek(m_descriptor.startPosition + m_position, Origin::Begin);
    }
    return m_position;
}

void CompressedBlobStream::grow(int64_t newSize) {
    const int64_t extension = newSize - m_size;
    // Called only for a real extension; a size not above m_size throws.
    if (extension <= 0)
        throw Exception(error::kBlobInvalidExtension, newSize, m_size, extension);
    const int64_t position = m_position;
    const int64_t piece = std::min<int64_t>(m_descriptor.blockSize, extension);
    const MemoryBlock zeros(piece, true);
    // Writing from m_size means write never calls grow again. Chunks of at most one block keep the
    // zero buffer small, and the caller's position is put back afterwards.
    m_position = m_size;
    for (int64_t left = extension; left > 0;) {
        const int64_t n = std::min(piece, left);
        write(zeros.data(), n);
        left -= n;
    }
    m_position = position;
}

void CompressedBlobStream::shrink(int64_t newSize) {
    if (newSize == 0) {
        // An empty value keeps no bytes in the underlying stream after the start position.
        m_underlying.setSize(m_descriptor.startPosition);
        if (m_underlying.size() != m_descriptor.startPosition)
            throw Exception(error::kBlobInvalidSize, m_underlying.size(), m_descriptor.startPosition);
        m_blocks.clear();
        m_compressedSize = 0;
        m_size = 0;
        m_heldBlock = -1;
        return;
    }
    const int64_t blockSize = m_descriptor.blockSize;
    // For example, with a block size of 100, newSize 250 gives block 2 keeping 50 bytes, and
    // newSize 300 gives block 2 keeping 100.
    const int64_t index = (newSize - 1) / blockSize;
    const int64_t keep = newSize - index * blockSize;
    Block& block = m_blocks[static_cast<size_t>(index)];
    // When the new end is the block's own end, it is enough to cut the underlying stream after its
    // record.
    if (keep == block.header.uncompressedSize) {
        const int64_t end = block.position + block.header.recordSize;
        m_underlying.setSize(end);
        if (m_underlying.size() != end)
            throw Exception(error::kBlobInvalidSize, m_underlying.size(), end);
    } else {
        // The new end falls inside the block: keep its first bytes only.
        loadBlock(index);
        // The record is removed and written again from the held bytes in the same place; resizing
        // m_blocks first makes index the last block, as storeBlock requires.
        m_underlying.setSize(block.position);
        if (m_underlying.size() != block.position)
            throw Exception(error::kBlobInvalidSize, m_underlying.size(), block.position);
        seekWithin(m_underlying, block.position, error::kBlobTruncateSeek);
        m_blocks.resize(static_cast<size_t>(index) + 1);
        storeBlock(index, m_held.data(), static_cast<int32_t>(keep), error::kBlobRewriteHeader, error::kBlobRewriteData,
                   error::kBlobTruncateSeek);
    }
    m_blocks.resize(static_cast<size_t>(index) + 1);
    if (m_heldBlock > index)
        m_heldBlock = -1;
    // Recounted from the blocks that remain; m_size is set by setSize after shrink returns.
    m_compressedSize = 0;
    for (const Block& b : m_blocks)
        m_compressedSize += b.header.compressedSize;
}

void CompressedBlobStream::setSize(int64_t size) {
    // A negative size counts as 0.
    size = std::max<int64_t>(size, 0);
    if (!compressed()) {
        m_underlying.setSize(m_descriptor.startPosition + size);
        m_size = size;
    } else if (size > m_size) {
        grow(size);
    } else if (size < m_size) {
        shrink(size);
    }
    // Every branch ends with m_size equal to the size asked for, and a position past the new end
    // moves back to it.
    m_size = size;
    if (m_position > m_size)
        m_position = m_size;
}

}  // namespace rk
