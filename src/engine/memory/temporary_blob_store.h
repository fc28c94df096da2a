// TemporaryBlobStore: the BLOB values of one temporary table, appended one after another to one
// stream (a temporary stream: in memory while it is small, then in a nameless temporary file; in
// memory whatever its size when temporary files are disabled).
//
// A value at position P is a 20-byte header, little-endian,
//   0  int32  BlockCount
//   4  int64  UncompressedSize
//  12  int64  StoredSize
// followed by its StoredSize stored bytes (compressed blocks, or the value itself). Values are
// never removed: a changed value is appended again and the old one stays unused until the table
// is emptied. A record names its value by P (temporary_table_data.h).
//
// Every position and header read back is checked against the stream before it is used: a
// position outside the stream gives the caller's seek error, a header whose sizes cannot be right
// or run past the end gives 20248.
//
// Owns its stream. Not thread-safe: the table's lock admits one caller.
#pragma once

#include <cstdint>
#include <span>

#include "engine/base/compressed_blob_stream.h"
#include "engine/base/temporary_stream.h"
#include "engine/table/blob_field.h"

namespace rk {

// The header of a value in the stream.
struct TemporaryBlobHeader {
    static constexpr int kSize = 20;
    int32_t blockCount = 0;
    int64_t uncompressedSize = 0;
    int64_t storedSize = 0;
};

// The errors of one operation on the store, picked by the caller.
struct TemporaryBlobErrors {
    const ErrorDef& seek;
    const ErrorDef& header;
    const ErrorDef& data;
};

class TemporaryBlobStore {
public:
    explicit TemporaryBlobStore(bool disableTempFiles, os::FileSystem& fileSystem = os::FileSystem::native());

    int64_t size() { return m_stream.size(); }
    bool inMemory() const { return m_stream.inMemory(); }

    // Appends a value whose stored bytes are `bytes`; returns its position. On failure the
    // stream is cut back to where it ended. Throws `errors` (seek, header write, data write).
    int64_t append(int32_t blockCount, int64_t uncompressedSize, std::span<const uint8_t> bytes,
                   const TemporaryBlobErrors& errors);
    // Appends the value a written compressed BLOB stream holds (its stored bytes are read from
    // its underlying stream, which keeps its position; 30623 when that gives too few).
    int64_t append(CompressedBlobStream& value, const TemporaryBlobErrors& errors);

    // The header of the value at `position`, checked. Throws `errors.seek` for a position outside
    // the stream, `errors.header` for a short read, 20248 for sizes that cannot be right.
    TemporaryBlobHeader readHeader(int64_t position, const TemporaryBlobErrors& errors);
    // Copies the stored bytes of the value at `position` (header read by readHeader) to `target`.
    // The store's stream keeps its position. Throws as readHeader(), `errors.data` for a short
    // read, 30624 when `target` takes fewer bytes.
    TemporaryBlobHeader copyValue(int64_t position, Stream& target, const TemporaryBlobErrors& errors);

private:
    // Seeks to the end for an append; returns the position.
    int64_t appendPosition(const TemporaryBlobErrors& errors);
    void writeHeader(const TemporaryBlobHeader& header, const TemporaryBlobErrors& errors);

    TemporaryStream m_stream;
};

}  // namespace rk
