// DiskBlobManager: the BLOB fields of one open disk table, between its record buffers and the
// BLOB pages of the database file.
//
// A BLOB field's slot in a memory record is 10 bytes:
//   0  int32   page number  } the BlobReference of the stored value, as the stored record keeps it
//   4  uint16  BlobID       }
//   6  uint32  value handle: the loaded value object of the field, 0 for none (memory only)
// A stored record keeps the first 6 bytes; a record read from a page has handle 0.
//
// Value objects. A field's value is loaded (from its reference) or set (by the caller) into a
// BlobValue the manager owns: the stored bytes (the value itself, or its compressed blocks),
// BlockCount, UncompressedSize and a Modified flag. The record holds only the handle. Handles come
// from one process-wide sequence (0 never), so a handle is known only to the manager that made
// it; a handle the manager does not know, or that names a value of another field, is treated as
// none and never followed. A copy of a record buffer names the same value; once any copy frees
// it, the others see none.
//
// Protocol for a record buffer:
//   read     getData() / getStream() load an unmodified value from the reference when there is
//            none yet; freeValue() without force releases it again
//   change   setData() / setFromStream() attach a new Modified value (a size of 0 makes the field
//            NULL); the reference keeps naming the old stored value until the record is written
//   write    flushFields() before the record is inserted or updated: each Modified value is
//            stored, the old stored value deleted, the new reference (or (-1, 0xFFFF) for an
//            empty value, with the field NULL) put into the record and the value object freed
//   delete   freeStoredFields() deletes the stored values of the record being deleted
//   discard  freeValue() with force for each field (a cancelled edit, a freed record buffer)
// All page work happens in the caller's session; nothing reaches the file before it commits.
//
// Invariants: every value the manager holds is reachable through exactly one handle; a value
// read from the file has been checked (sizes not negative, BlockCount and sizes agreeing with the
// stored bytes and with the field's compression; 30616 otherwise) before anything uses it.
// Destroying the manager frees what is left; checkReleased() (20150) tells a caller that a
// record buffer was not released first.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>

#include "engine/base/compressed_blob_stream.h"
#include "engine/base/memory_manager.h"
#include "engine/base/temporary_stream.h"
#include "engine/disk/disk_blob_store.h"
#include "engine/disk/disk_table_files.h"
#include "engine/table/blob_field.h"
#include "engine/table/record_format.h"
#include "engine/table/record_manager.h"

namespace rk {

// One per open disk table; owns its DiskBlobStore and the value objects; does not own the page
// manager, the record format or the record manager, which must outlive it. Not thread-safe: the
// database's lock admits one caller. For a table without BLOB fields every table-wide operation
// does nothing and no page index is kept.
class DiskBlobManager {
public:
    // `records` is walked by emptyBlobs(); `indexRoot` is the BLOB page index's root (kNoPage for
    // a new table, see createPageIndex()).
    DiskBlobManager(PageManager& pages, const RecordFormat& format, RecordManager& records, PageNo indexRoot = kNoPage);
    // Frees every value still held (see checkReleased()).
    ~DiskBlobManager();
    DiskBlobManager(const DiskBlobManager&) = delete;
    DiskBlobManager& operator=(const DiskBlobManager&) = delete;

    bool hasBlobFields() const { return m_hasBlobFields; }
    DiskBlobStore& store() { return m_store; }
    // The value objects held.
    size_t liveValueCount() const { return m_values.size(); }
    // Throws 20150 while any value object is held.
    void checkReleased() const;

    // ---- stored values ----
    // Reads and checks the value `reference` names; the result is not Modified. Throws 20171 for
    // a small value that is not on its page, 30616 for a damaged one.
    BlobValue readValue(int32_t session, const BlobReference& reference);
    // Stores the value's bytes and header fields; returns the new reference. Throws as
    // DiskBlobStore::writeValue().
    BlobReference writeValue(int32_t session, const BlobValue& value);
    // Frees the stored value and sets `reference` to (-1, 0xFFFF); nothing for an unset one.
    void deleteValue(int32_t session, BlobReference& reference);

    // ---- fields of a record buffer ----
    // Every operation below throws 10000 for a bad field number, 30625 for a field of no BLOB
    // type and 10002 / 10003 for a record buffer too short or missing.

    // Attaches the stored value when the field has a set reference and no value yet. Throws as
    // readValue(), and 30616 for a value that does not fit the field's compression.
    void loadField(int32_t session, std::span<uint8_t> record, int32_t field);
    // Stores a Modified value (see the protocol above). A failure leaves the record, its stored
    // values and the value object as they were.
    void flushField(int32_t session, std::span<uint8_t> record, int32_t field);
    void flushFields(int32_t session, std::span<uint8_t> record);
    // For a record being deleted: deletes the stored value of a non-NULL field with a set
    // reference (the reference becomes (-1, 0xFFFF)) and clears the Modified flag of its value.
    void freeStoredField(int32_t session, std::span<uint8_t> record, int32_t field);
    void freeStoredFields(int32_t session, std::span<uint8_t> record);

    // Writes the field's stored bytes into `target` at its position and returns the value's
    // header fields; a NULL field writes nothing and reports an empty value. Throws 20162 when a
    // non-NULL field has no value to load, 30624 when `target` takes fewer bytes.
    BlobFieldData getStream(int32_t session, std::span<uint8_t> record, int32_t field, Stream& target);
    // Attaches the content of a written BLOB stream (its stored bytes, read from its underlying
    // stream, which keeps its position) as the field's new Modified value. Throws 30623 when the
    // underlying stream gives fewer bytes than it should.
    void setFromStream(std::span<uint8_t> record, int32_t field, CompressedBlobStream& stream);
    // The field's value (loaded when needed); empty for a NULL field. Throws 20291 when a non-NULL
    // field has no value to load.
    BlobFieldData getData(int32_t session, std::span<uint8_t> record, int32_t field);
    // Attaches a copy of stored bytes, with their header fields, as the field's new Modified
    // value (from another table's getData()). The sizes are taken as given: a negative size is
    // refused when the value is opened as a stream (20248) and stores nothing when flushed.
    void setData(std::span<uint8_t> record, int32_t field, std::span<const uint8_t> data, int32_t blockCount,
                 int64_t uncompressedSize);
    // Releases the field's value: always with `force`, otherwise only when it is not Modified.
    void freeValue(std::span<uint8_t> record, int32_t field, bool force);
    // freeValue() of every BLOB field of the record.
    void freeValues(std::span<uint8_t> record, bool force);

    // The field's value as a compressed BLOB stream over a new temporary stream (kept in memory
    // with `disableTempFiles`): empty for Write, without a record or for a NULL field, otherwise
    // holding the stored bytes. Throws 20149 for a field whose block size is 0 and 20248 for a
    // negative size; on any failure after the block size check the field's value is freed (with
    // force) and the error passes on.
    OpenedBlobStream openStream(int32_t session, std::span<uint8_t> record, int32_t field, BlobStreamMode mode,
                                bool disableTempFiles, os::FileSystem& fileSystem = os::FileSystem::native());

    // ---- the table ----
    // Frees the stored values of every record (read in the record manager's order) and every
    // small-value page, and empties the page index; the records stay.
    void emptyBlobs(int32_t session);
    // emptyBlobs(), then the page index's own pages are freed.
    void dropBlobs(int32_t session);
    // A new empty page index (a new table); returns its root, kNoPage without BLOB fields.
    PageNo createPageIndex(int32_t session);
    // The page index root from and into the table header (-1 without BLOB fields).
    void loadIndexRoot(const TableHeader& header);
    void saveIndexRoot(TableHeader& header) const;

private:
    // The BLOB field `field`; throws as listed above.
    const FieldDef& blobField(int32_t field) const;
    std::span<uint8_t> slotOf(std::span<uint8_t> record, int32_t field) const;
    // The value the field's handle names, or null.
    BlobValue* valueOf(std::span<uint8_t> slot, int32_t field);
    // Attaches `value` to the field, freeing the one it had.
    BlobValue& attach(std::span<uint8_t> slot, int32_t field, BlobValue value);
    // The field's value, loaded from its reference when it has none yet; null without either.
    BlobValue* loadSlot(int32_t session, std::span<uint8_t> slot, int32_t field);
    // Frees the field's value, if it has one, and clears the handle.
    void release(std::span<uint8_t> slot, int32_t field);
    // Throws 30616 when a value read from `reference` cannot belong to field `def`.
    void checkFitsField(const BlobValue& value, const FieldDef& def, const BlobReference& reference) const;
    // Frees the stored values that the small-value pages do not take with them: every value of a
    // record that is no small entry.
    void freeLargeValues(int32_t session);

    const RecordFormat& m_format;
    RecordManager& m_records;
    DiskBlobStore m_store;
    bool m_hasBlobFields = false;
    std::unordered_map<uint32_t, std::unique_ptr<BlobValue>> m_values;
};

}  // namespace rk
