// TemporaryTableData: a table of the temporary database "TEMP" (a materialised query result, a
// table of a component marked temporary). It only grows by appends: updates and deletes are
// refused (false), and the cursor layer checks no constraints for it. Its records live in a
// TemporaryRecordManager (in memory up to a limit, then in a temporary file), its index pages in a
// TemporaryPageManager made when the table is created with the creating cursor's
// DisableTempFiles, its BLOB values in one append-only TemporaryBlobStore (only for a table with
// BLOB fields). Indexes added or dropped on it never carry key constraints.
//
// Physical order is insertion order; a record's number (0-based) is its record id in 48 bits, and
// its physical record number is that plus one.
//
// BLOB fields: the first 6 bytes of a field's slot hold the value's position in the store (48
// bits, little-endian), the last 4 are 0. readBlob() and setBlobData() append the value at once
// and put its position into the record buffer; emptying the table starts a new store.
//
// Every public operation holds the database's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/memory/memory_record_manager.h"
#include "engine/memory/process_table_data.h"
#include "engine/memory/temporary_blob_store.h"

namespace rk {

class TemporaryTableData final : public ProcessTableData {
public:
    // Where the table moves from memory to temporary files; below 0, a tenth of the available
    // memory (the managers' own defaults).
    struct Limits {
        int64_t maxMemoryRecords = -1;
        int32_t maxMemoryPages = -1;
    };

    TemporaryTableData(DatabaseData& database, std::string name);
    ~TemporaryTableData() override;

    // Taken by the next createTable().
    void setLimits(const Limits& limits) { m_limits = limits; }
    // Present while the table is created.
    TemporaryRecordManager& temporaryRecords();
    // Null for a table without BLOB fields.
    TemporaryBlobStore* blobStore() { return m_blobStore.get(); }

    // --- Writing ----------------------------------------------------------------------------
    // Throws 10134 / 10135 without a record manager / record buffer.
    bool insertRecord(TableCursor& cursor) override;
    // Refused: false, and nothing changes.
    bool updateRecord(TableCursor& cursor) override;
    bool deleteRecord(TableCursor& cursor) override;

    int32_t addIndex(const IndexDef& definition, TableCursor* cursor) override;

    // --- Reading ----------------------------------------------------------------------------
    // Throws 10133 for a table that was not created.
    int64_t getRecordCount(TableCursor& cursor) override;
    int64_t physicalRecordSpan() override;
    int64_t recordIdToNumber(const RecordId& id) const override;
    RecordId numberToRecordId(int64_t number) const override;
    // The cursor on record number - 1 (record 0 for a number below 2). Throws 10136.
    void gotoPhysicalRecNo(TableCursor& cursor, int64_t number) override;
    // Throws 10137.
    int64_t getPhysicalRecNo(TableCursor& cursor) override;

    // --- BLOB fields of a record buffer ------------------------------------------------------
    // Each throws its "Nil pointer occured" error (10140, 10144, 10506) for a table without a
    // store, then 10000 for a bad field number, 30625 for a field of no BLOB type, 10002 / 10003
    // for a record buffer too short or missing, and 20248 for a value whose sizes cannot be right.

    // The field of the cursor's record as a compressed stream over a temporary stream (in memory
    // with DisableTempFiles): empty for Write, without a record or for a NULL field, else holding
    // its value. Throws 10420 for a field whose block size is 0, 10141 / 10142 when the value
    // cannot be read.
    OpenedBlobStream openBlobStream(TableCursor& cursor, BlobStreamMode mode, int32_t field) override;
    // Appends the content of a stream written through the cursor and makes it the field's value;
    // an empty stream makes the field NULL. Throws 10422, 10145, 30623.
    void readBlob(std::span<uint8_t> record, int32_t field, CompressedBlobStream& stream) override;
    // The field's value, copied out of the store into `copy`; empty for a NULL field. Throws
    // 10509 / 10510 when it cannot be read.
    BlobFieldData getBlobData(TableCursor& cursor, std::span<uint8_t> record, int32_t field) override;
    // Appends a copy of stored bytes with their header fields; an UncompressedSize of 0 makes the
    // field NULL. Throws 10422, 10507 / 10508.
    void setBlobData(std::span<uint8_t> record, int32_t field, const BlobFieldData& data) override;

protected:
    std::unique_ptr<RecordManager> createRecordManager() override;
    const ErrorDef& noFieldsError() const override { return error::kTemporaryCreateNoFields; }
    std::unique_ptr<PageManager> createPageManager() override;
    void createBlobStorage() override;
    void dropBlobStorage() override;
    void emptyBlobStorage() override;

private:
    // The store; throws `missing` without one.
    TemporaryBlobStore& storeFor(const ErrorDef& missing);
    // The BLOB field `field`, and its slot in `record`; throw as listed above.
    const FieldDef& blobField(int32_t field) const;
    std::span<uint8_t> blobSlot(std::span<uint8_t> record, int32_t field) const;
    // Puts a value's position into the field and clears its NULL flag.
    void setPosition(std::span<uint8_t> record, int32_t field, int64_t position) const;
    void setEmpty(std::span<uint8_t> record, int32_t field) const;
    // The field's value position read from its slot.
    static int64_t positionIn(std::span<const uint8_t> slot);

    Limits m_limits;
    std::unique_ptr<TemporaryBlobStore> m_blobStore;
};

}  // namespace rk
