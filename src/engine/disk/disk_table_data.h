// DiskTableData: one table of a database file: its three internal files, its records in record
// pages, its BLOB values in BLOB pages, and the table side of sharing the file with other
// processes.
//
// Lifecycle. A table object is made by name without files or managers. createTable() writes a
// new table (files, definitions, empty page indexes and index trees, the table list entry) in the
// system session and commits it; the first cursor added opens the table (files, header, counters)
// and the last one removed releases everything but the name. Deleting, emptying and renaming
// run as an exclusive cursor of their own, so they fail while anybody has the table open.
//
// Counters. The autoincrement counters, ChangeCount and RecordCount live in the most-updated
// file and change with every write in the writer's session (saveMostUpdated). In a shared file
// every read runs under a read table lock after loadMostUpdated(), which brings this process's
// counters up to what other processes committed, and with the table pushed on the session's
// table stack, so that cached pages of an older version of the table are read again.
//
// Every public operation holds the database's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/disk/disk_blob_manager.h"
#include "engine/disk/disk_record_manager.h"
#include "engine/disk/disk_table_files.h"
#include "engine/table/table_data.h"

namespace rk {

class DiskDatabaseData;

class DiskTableData final : public TableData {
public:
    // Retry budgets of the table's locks (delay in ms, attempts).
    struct LockBudgets {
        uint32_t openDelayMs = 100;
        int openAttempts = 50;
        uint32_t readDelayMs = 40;
        int readAttempts = 2250;
    };

    DiskTableData(DiskDatabaseData& database, std::string name);
    ~DiskTableData() override;

    int32_t tableId() const { return m_tableId; }
    DiskDatabaseData& diskDatabase() { return m_disk; }
    DiskRecordManager& diskRecords();
    DiskBlobManager* blobs() { return m_blobs.get(); }
    bool exclusiveOpen() const { return m_exclusiveOpen; }
    int32_t knownChangeCount() const { return m_knownChangeCount; }
    void setLockBudgets(const LockBudgets& budgets) { m_budgets = budgets; }

    // --- The table itself -------------------------------------------------------------------
    // Throws 20128 without fields, 30040 for a constraint type not supported, 20174 for a record
    // too large for a page, 30395 for a name in use; writes nothing then.
    void createTable(TableCursor& cursor, const FieldDefs& fields, const IndexDefs& indexes,
                     const ConstraintDefs& constraints) override;
    // Deletes the table (20017 while other cursors are open, unless forced).
    void checkCanDelete(TableCursor& cursor, bool force) override;
    void emptyTable(TableCursor& cursor) override;
    void renameTable(std::string_view newName, TableCursor& cursor) override;
    // Opens the table for its first cursor; takes the cursor's table lock (20242, 20208, 20209).
    void addCursor(TableCursor& cursor) override;
    void removeCursor(TableCursor& cursor) override;

    void renameField(std::string_view oldName, std::string_view newName) override;
    int32_t addIndex(const IndexDef& definition, TableCursor* cursor) override;
    void dropIndex(int32_t indexId, TableCursor* cursor) override;

    // --- Table locks (immediately granted in a database that is not shared) ----------------
    bool lockTable(int32_t sessionId, TableLockKind kind, uint32_t delayMs, int attempts);
    bool unlockTable(int32_t sessionId, TableLockKind kind, bool ignoreMissing);
    bool lockRecord(int32_t sessionId, const RecordId& id, uint32_t delayMs, int attempts);
    bool unlockRecord(int32_t sessionId);

    // --- Counters and header ----------------------------------------------------------------
    // Throws 20176 while the table is not open.
    void loadMostUpdated(int32_t sessionId);
    void saveMostUpdated(int32_t sessionId);
    void saveMetaData(int32_t sessionId);

    // --- Reading (under a read lock in a shared database) -----------------------------------
    NavigationResult getRecord(TableCursor& cursor, NavigationDirection direction) override;
    int64_t getRecordCount(TableCursor& cursor) override;
    // The searches under a read lock of the table; false when it cannot be had.
    bool findRecordByValues(TableCursor& cursor, Expression& condition) override;
    bool findKey(TableCursor& cursor, ScanKind kind, std::span<const uint8_t> key, int32_t keyFieldCount) override;
    void setRecNo(TableCursor& cursor, int64_t number) override;
    int64_t getRecNo(TableCursor& cursor) override;
    int64_t physicalRecordSpan() override;
    int64_t recordIdToNumber(const RecordId& id) const override;
    RecordId numberToRecordId(int64_t number) const override;
    void gotoPhysicalRecNo(TableCursor& cursor, int64_t number) override;
    int64_t getPhysicalRecNo(TableCursor& cursor) override;

    int64_t getLastAutoincValue(int32_t field, const SessionSequences& session) const override;

    // --- BLOB fields of the cursor's record buffer (disk_blob_manager.h has the protocol) ----
    // The field as a compressed stream: empty for Write, else holding its value.
    OpenedBlobStream openBlobStream(TableCursor& cursor, BlobStreamMode mode, int32_t field) override;
    // The content of a stream written through the cursor becomes the field's new value.
    void readBlob(std::span<uint8_t> record, int32_t field, CompressedBlobStream& stream) override;
    BlobFieldData getBlobData(TableCursor& cursor, std::span<uint8_t> record, int32_t field) override;
    void setBlobData(std::span<uint8_t> record, int32_t field, const BlobFieldData& data) override;
    // Releases the field's loaded value (not a modified one).
    void releaseBlobField(std::span<uint8_t> record, int32_t field) override;
    // Every loaded value of the record released, modified ones too.
    void beforeWrite(std::span<uint8_t> record) override;
    void refreshSessionIndexes(int32_t sessionId) override;

protected:
    std::unique_ptr<RecordManager> createRecordManager() override;
    void prepareWrite(TableCursor& cursor, bool inserting) override;
    void flushBlobs(int32_t sessionId, std::span<uint8_t> record) override;
    void freeStoredBlobs(int32_t sessionId, std::span<uint8_t> record) override;
    void afterWrite(int32_t sessionId) override;

private:
    class ReadScope;

    const DiskRecordManager& diskRecords() const;
    // Opens the files and loads the header and counters (the table's first cursor).
    void open(TableCursor& cursor);
    // Repair on open: counters checked against the record page index and the index against the
    // pages it lists, the index rebuilt from the table's readable pages when they disagree.
    void repairOnOpen(TableCursor& cursor);
    void release();
    // Adds `cursor` as an exclusive user while `body` runs (delete, empty, rename).
    template <typename Body>
    void asExclusiveUser(TableCursor& cursor, Body&& body);

    DiskDatabaseData& m_disk;
    int32_t m_tableId = 0;
    bool m_disableTempFiles = false;
    bool m_exclusiveOpen = false;
    bool m_restructuring = false;
    int32_t m_knownChangeCount = -1;
    PageNo m_recordIndexRoot = kNoPage;
    PageNo m_blobIndexRoot = kNoPage;
    LockBudgets m_budgets;
    std::unique_ptr<DiskTableFiles> m_files;
    std::unique_ptr<DiskBlobManager> m_blobs;
};

}  // namespace rk
