/*
 * Appends BLOB values to one temporary stream and reads them back by position. Each append seeks
 * to the end and writes the 20-byte header, then the stored bytes. On any failure it cuts the
 * stream back to where it ended, so a failed append leaves no partial value. Reads check the
 * position and the header against the stream size before anything is copied, and copies move the
 * bytes in pieces of at most 64 KiB. A stream whose position the caller still needs, such as the
 * source of an append or the store's own stream during copyValue(), is put back where it was on
 * success and on failure.
 */
#include "engine/memory/temporary_blob_store.h"

#include <algorithm>
#include <limits>

#include "engine/base/byte_order.h"
#include "engine/base/exception.h"
#include "engine/base/memory_manager.h"

namespace rk {

namespace {

// Bytes copied between streams at a time.
constexpr int64_t kCopyPiece = 65536;

// Copies `count` bytes from `from` at its position to `to` at its position.
void copyBytes(Stream& from, Stream& to, int64_t count, const ErrorDef& readError, const ErrorDef& writeError) {
    if (count <= 0)
        return;
    // The buffer is never larger than the count, so a small value does not take a full piece;
    // 150000 bytes go as 65536, 65536 and 18928.
    MemoryBlock piece(std::min(count, kCopyPiece), false);
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min(piece.size(), count - done);
        // A short read or write throws the matching error, leaving `to` with the pieces already
        // written.
        from.readExact(piece.data(), n, readError);
        to.writeExact(piece.data(), n, writeError);
        done += n;
    }
}

}  // namespace

TemporaryBlobStore::TemporaryBlobStore(bool disableTempFiles, os::FileSystem& fileSystem)
    : m_stream(disableTempFiles, fileSystem) {}

int64_t TemporaryBlobStore::appendPosition(const TemporaryBlobErrors& errors) {
    const int64_t end = m_stream.size();
    // The seek must land exactly on the size; any other result throws the seek error with the
    // size, the actual position and the size again.
    if (m_stream.seek(0, Stream::Origin::End) != end)
        throw Exception(errors.seek, end, m_stream.position(), end);
    return end;
}

void TemporaryBlobStore::writeHeader(const TemporaryBlobHeader& header, const TemporaryBlobErrors& errors) {
    uint8_t raw[TemporaryBlobHeader::kSize];
    // storeLE fixes the byte order whatever the host's.
    storeLE<int32_t>(raw, header.blockCount);
    storeLE<int64_t>(raw + 4, header.uncompressedSize);
    storeLE<int64_t>(raw + 12, header.storedSize);
    m_stream.writeExact(raw, TemporaryBlobHeader::kSize, errors.header);
}

int64_t TemporaryBlobStore::append(int32_t blockCount, int64_t uncompressedSize, std::span<const uint8_t> bytes,
                                   const TemporaryBlobErrors& errors) {
    // Taken before anything is written, this is both the value's returned position and the size to
    // cut back to.
    const int64_t position = appendPosition(errors);
    try {
        writeHeader({blockCount, uncompressedSize, static_cast<int64_t>(bytes.size())}, errors);
        // An empty value is a header alone, with StoredSize 0.
        if (!bytes.empty())
            m_stream.writeExact(bytes.data(), static_cast<int64_t>(bytes.size()), errors.data);
    } catch (...) {
        m_stream.setSize(position);
        throw;
    }
    return position;
}

int64_t TemporaryBlobStore::append(CompressedBlobStream& value, const TemporaryBlobErrors& errors) {
    const BlobDescriptor descriptor = value.descriptor();
    const int64_t stored = value.storedSize();
    // The header is checked before any byte is written, so an invalid descriptor throws without
    // touching the stream; blockCount must fit the header's int32.
    if (descriptor.blockCount > std::numeric_limits<int32_t>::max() ||
        blobHeaderProblem(descriptor.blockCount, descriptor.uncompressedSize, stored) != nullptr)
        throw Exception(error::kInvalidBlobFieldSize);
    const int64_t position = appendPosition(errors);
    Stream& underlying = value.underlying();
    // Saved so the underlying stream is handed back at the same position, on success or failure.
    const int64_t underlyingAt = underlying.position();
    try {
        writeHeader({static_cast<int32_t>(descriptor.blockCount), descriptor.uncompressedSize, stored}, errors);
        // The stored bytes start at the descriptor's start position, not at wherever the
        // underlying stream stood.
        underlying.setPosition(descriptor.startPosition);
        copyBytes(underlying, m_stream, stored, error::kBlobValueRead, errors.data);
    } catch (...) {
        underlying.setPosition(underlyingAt);
        m_stream.setSize(position);
        throw;
    }
    underlying.setPosition(underlyingAt);
    return position;
}

TemporaryBlobHeader TemporaryBlobStore::readHeader(int64_t position, const TemporaryBlobErrors& errors) {
    const int64_t size = m_stream.size();
    // The header must fit inside the stream: with size 100, positions 0 to 80 pass and 81 throws
    // the seek error.
    if (position < 0 || position > size - TemporaryBlobHeader::kSize)
        throw Exception(errors.seek, position, m_stream.position(), size);
    m_stream.setPosition(position);
    uint8_t raw[TemporaryBlobHeader::kSize];
    m_stream.readExact(raw, TemporaryBlobHeader::kSize, errors.header);
    TemporaryBlobHeader header;
    header.blockCount = loadLE<int32_t>(raw);
    header.uncompressedSize = loadLE<int64_t>(raw + 4);
    header.storedSize = loadLE<int64_t>(raw + 12);
    if (blobHeaderProblem(header.blockCount, header.uncompressedSize, header.storedSize) != nullptr ||
        header.storedSize > size - position - TemporaryBlobHeader::kSize)
        throw Exception(error::kInvalidBlobFieldSize);
    return header;
}

TemporaryBlobHeader TemporaryBlobStore::copyValue(int64_t position, Stream& target, const TemporaryBlobErrors& errors) {
    const int64_t wasAt = m_stream.position();
    try {
        // readHeader leaves the stream just after the header, which is where copyBytes finds the
        // stored bytes.
        const TemporaryBlobHeader header = readHeader(position, errors);
        copyBytes(m_stream, target, header.storedSize, errors.data, error::kBlobValueWrite);
        m_stream.setPosition(wasAt);
        return header;
    } catch (...) {
        m_stream.setPosition(wasAt);
        throw;
    }
}

}  // namespace rk
