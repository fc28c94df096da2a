// MemoryBlobValues: the BLOB values of one in-memory table, which live in memory with their
// records.
//
// A BLOB field's slot keeps its 6 leading bytes zero and holds in its last 4 bytes the handle of
// a value object (blob_field.h): BlockCount, UncompressedSize and the stored bytes, in the
// compressed block format of compressed_blob_stream.h (or the value itself without compression).
// A NULL field holds no value.
//
// Ownership. A value is either stored, owned by the one record of the table that names it, or
// new (Modified), made for a record buffer by setFromStream() / setData() and owned by the buffers
// that name it until a write stores it. Copies of a record buffer name the same values; once one
// copy frees a new value the others see none. A handle the table does not know, or one that names
// a value of another field, is none and never followed.
//
// Protocol of a write (the table's pipelines):
//   beginWrite(stored)   the record as it is stored before an update (nothing for an insert)
//   flushFields(record)  the record about to be written: each field's value becomes the record's
//                        own (a stored value of another record is copied, a handle not known
//                        makes the field NULL)
//   finishWrite()        after the record was written: its values are stored, and the values of
//                        the record as it was that it no longer names are freed
// A write that fails before finishWrite() changes no value. A deleted record's values go with
// freeStoredFields(), every stored value with freeStored() (the table is emptied).
//
// Not thread-safe: the table's lock admits one caller. The record format must outlive it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/table/blob_field.h"
#include "engine/table/record_format.h"

namespace rk {

class MemoryBlobValues {
public:
    explicit MemoryBlobValues(const RecordFormat& format);
    MemoryBlobValues(const MemoryBlobValues&) = delete;
    MemoryBlobValues& operator=(const MemoryBlobValues&) = delete;

    bool hasBlobFields() const { return m_hasBlobFields; }
    // The value objects held, stored and new.
    size_t valueCount() const { return m_values.size(); }
    size_t storedCount() const;

    // ---- fields of a record buffer ----
    // Each throws 10000 for a bad field number, 30625 for a field of no BLOB type and 10002 /
    // 10003 for a record buffer too short or missing.

    // The field's value as a compressed stream over a temporary stream in memory: empty for
    // Write, without a record or for a NULL field, else holding the value. Throws 10420 for a
    // field whose block size is 0, 10112 for a non-NULL field without a value, 20248 for a value
    // whose sizes cannot be right.
    OpenedBlobStream openStream(std::span<uint8_t> record, int32_t field, BlobStreamMode mode);
    // The content of a written BLOB stream becomes the field's new value (an empty one makes the
    // field NULL). Throws 10117 when the stream's underlying stream gives fewer bytes than it
    // should; the record is unchanged then.
    void setFromStream(std::span<uint8_t> record, int32_t field, CompressedBlobStream& stream);
    // The field's value; empty for a NULL field. Throws 10511 for a non-NULL field without a
    // value. `data` stays valid until the value is freed.
    BlobFieldData getData(std::span<uint8_t> record, int32_t field);
    // A copy of stored bytes with their header fields (another table's getData()) becomes the
    // field's new value; an UncompressedSize of 0 makes the field NULL. Throws 20248 for sizes
    // that cannot be right.
    void setData(std::span<uint8_t> record, int32_t field, const BlobFieldData& data);
    // Frees the field's value, stored or new, and makes the field NULL; nothing for a NULL field.
    // Throws 10118 for a non-NULL field without a value.
    void freeField(std::span<uint8_t> record, int32_t field);
    // Frees the new values a record buffer names and clears their handles (the cursor frees the
    // buffer); stored values stay with their records, and the buffer keeps naming them.
    void releaseNewValues(std::span<uint8_t> record);

    // ---- writes (see the protocol above) ----
    void beginWrite(std::span<const uint8_t> stored);
    void flushFields(std::span<uint8_t> record);
    void finishWrite();
    // Frees the stored values of a record being deleted; handles not known are passed over.
    void freeStoredFields(std::span<const uint8_t> record);
    void freeStored();

private:
    const FieldDef& blobField(int32_t field) const;
    // The value the field's handle names (of that field), or null.
    BlobValue* valueOf(std::span<const uint8_t> slot, int32_t field);
    uint32_t handleOf(std::span<const uint8_t> record, int32_t field) const;
    // Makes `value` the field's value, freeing the new value the field named before.
    void attach(std::span<uint8_t> slot, int32_t field, BlobValue value);
    // Frees the field's value when it is a new one; the handle is cleared either way.
    void detach(std::span<uint8_t> slot, int32_t field);

    const RecordFormat& m_format;
    bool m_hasBlobFields = false;
    std::unordered_map<uint32_t, std::unique_ptr<BlobValue>> m_values;

    // The write in progress: per field, the handle of the record as stored and of the record
    // being written (0 for none).
    std::vector<uint32_t> m_replaced;
    std::vector<uint32_t> m_written;
    bool m_flushed = false;
};

}  // namespace rk
