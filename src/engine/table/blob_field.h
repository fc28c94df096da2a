// The values of BLOB fields as every kind of table hands them to the cursor layer: a value held in
// memory, a value reported to a caller, and a value opened as a compressed BLOB stream.
//
// A BLOB field's memory slot is 10 bytes: 6 bytes the storage keeps with the record (a disk
// table's BLOB reference, a temporary table's stream position) and 4 bytes of in-memory state, the
// handle of the value object the table holds for the field (0 for none). Handles of every table
// come from one process-wide sequence (nextBlobValueHandle), so that a handle is known only to the
// table that made it; a table treats a handle it does not know as none and never follows it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "engine/base/compressed_blob_stream.h"
#include "engine/base/memory_manager.h"
#include "engine/base/temporary_stream.h"
#include "engine/meta/field_def.h"

namespace rk {

// Where a BLOB field's value handle sits in its memory slot.
inline constexpr size_t kBlobHandleOffset = 6;

// A BLOB field's value held in memory.
struct BlobValue {
    int32_t field = -1;  // the field it belongs to
    int32_t blockCount = 0;
    int64_t uncompressedSize = 0;
    bool modified = false;
    MemoryBlock data;  // the stored bytes; their count is the value's StoredSize
};

// A field's value as a table reports it. `data` stays valid until the value is freed or replaced
// in the table, or, when the table made a copy for the caller, for as long as `copy` (which then
// holds the bytes) lives.
struct BlobFieldData {
    std::span<const uint8_t> data;
    int32_t blockCount = 0;
    int64_t uncompressedSize = 0;
    MemoryBlock copy{};
    int64_t storedSize() const { return static_cast<int64_t>(data.size()); }
};

// How a BLOB stream is opened: written from empty, read, or read and then rewritten.
enum class BlobStreamMode : uint8_t { Write = 0, Read = 1, ReadWrite = 2 };

// A field's value as a compressed BLOB stream over the temporary stream holding its stored bytes.
// The compressed stream is declared last so that it goes first.
struct OpenedBlobStream {
    std::unique_ptr<TemporaryStream> temporary;
    std::unique_ptr<CompressedBlobStream> stream;
};

// A new value handle, never 0. Thread-safe.
uint32_t nextBlobValueHandle();

// Why a value's header fields cannot be right whatever its field (a size below 0, stored bytes
// that differ from the size of a value without blocks, fewer stored bytes than its blocks need,
// more blocks than its size needs), or null when they can.
const char* blobHeaderProblem(int64_t blockCount, int64_t uncompressedSize, int64_t storedSize);

// Whether a value stored for field `from` reads back the same when its stored bytes are kept as
// they are under field `to`: both store values plainly, or both compress them with the same
// algorithm in blocks of the same size (the compression level does not change how blocks read).
bool sameBlobEncoding(const FieldDef& from, const FieldDef& to);

// The stored form, for field `to`, of `data` stored for field `from`: the value read through
// `from`'s settings and written again through `to`'s. The result holds its bytes in `copy`.
// Throws the compressed stream's errors for a value that cannot be read, 20248 for header fields
// that cannot be right.
BlobFieldData recodeBlobData(const BlobFieldData& data, const FieldDef& from, const FieldDef& to);

}  // namespace rk
