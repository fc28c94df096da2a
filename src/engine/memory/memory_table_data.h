// MemoryTableData: a table of the in-memory database "MEMORY": its records in a
// MemoryRecordManager (growing by 1000 slots), its index pages in a MemoryPageManager made when
// the table is created, its BLOB values in memory (memory_blob_values.h). Full insert, update and
// delete; everything goes with the table or the process.
//
// Physical order is slot order. Record numbers for bitmaps are slots (a deleted record leaves its
// slot empty until the table is emptied), so the span is the highest slot in use plus one; the
// physical record number of a record (1-based) counts the records in use up to its slot.
//
// BLOB fields: the cursor's record buffer names values by handle. New values come from
// readBlob() (a stream written through the cursor) and setBlobData(); a write stores them with
// the record and frees the values the record no longer names; deleting a record frees its values.
// beforeWrite() frees the new values of a buffer the cursor lets go.
//
// Every public operation holds the database's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/memory/memory_blob_values.h"
#include "engine/memory/memory_record_manager.h"
#include "engine/memory/process_table_data.h"

namespace rk {

class MemoryTableData final : public ProcessTableData {
public:
    MemoryTableData(DatabaseData& database, std::string name);
    ~MemoryTableData() override;

    // Present while the table is created.
    MemoryRecordManager& memoryRecords();
    MemoryBlobValues& blobs() { return *m_blobs; }

    // --- Writing (10010 / 10018, 10014 / 10017, 10013 without a record manager / buffer) -----
    bool insertRecord(TableCursor& cursor) override;
    bool updateRecord(TableCursor& cursor) override;
    bool deleteRecord(TableCursor& cursor) override;

    // --- Reading ----------------------------------------------------------------------------
    // Throws 10009 for a table that was not created.
    int64_t getRecordCount(TableCursor& cursor) override;
    int64_t physicalRecordSpan() override;
    int64_t recordIdToNumber(const RecordId& id) const override;
    RecordId numberToRecordId(int64_t number) const override;
    // The cursor on the record of that physical number; it stays where it was when there is no
    // such record. Throws 10074 for a table that was not created.
    void gotoPhysicalRecNo(TableCursor& cursor, int64_t number) override;
    // Throws 10033 for a table that was not created.
    int64_t getPhysicalRecNo(TableCursor& cursor) override;

    // --- BLOB fields of a record buffer (memory_blob_values.h has the rules and errors) -----
    // The field of the cursor's record as a compressed stream: empty for Write, else holding its
    // value; the stream never uses a temporary file.
    OpenedBlobStream openBlobStream(TableCursor& cursor, BlobStreamMode mode, int32_t field) override;
    // The content of a stream written through the cursor becomes the field's new value.
    void readBlob(std::span<uint8_t> record, int32_t field, CompressedBlobStream& stream) override;
    BlobFieldData getBlobData(TableCursor& cursor, std::span<uint8_t> record, int32_t field) override;
    void setBlobData(std::span<uint8_t> record, int32_t field, const BlobFieldData& data) override;
    // Frees the field's value (stored or new) and makes the field NULL: for a record whose value
    // goes. Throws 10118 for a non-NULL field without a value.
    void freeBlobField(std::span<uint8_t> record, int32_t field);
    // Frees the new values of a record buffer the cursor lets go.
    void beforeWrite(std::span<uint8_t> record) override;

protected:
    std::unique_ptr<RecordManager> createRecordManager() override;
    const ErrorDef& noFieldsError() const override { return error::kMemoryCreateNoFields; }
    std::unique_ptr<PageManager> createPageManager() override;
    void createBlobStorage() override;
    void dropBlobStorage() override;
    void emptyBlobStorage() override;

    void prepareWrite(TableCursor& cursor, bool inserting) override;
    void flushBlobs(int32_t sessionId, std::span<uint8_t> record) override;
    void freeStoredBlobs(int32_t sessionId, std::span<uint8_t> record) override;
    void afterWrite(int32_t sessionId) override;

private:
    // The table's values; a table that was not created has no fields (10000 for `field`).
    MemoryBlobValues& blobsFor(int32_t field);

    std::unique_ptr<MemoryBlobValues> m_blobs;
};

}  // namespace rk
