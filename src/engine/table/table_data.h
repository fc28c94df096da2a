// TableData: one open table, shared by every cursor on it: its definitions, the managers that
// work on them, and the read and write paths every kind of storage shares.
//
// The table owns its field, index and constraint definitions; the managers (record format, field
// manager, index manager, constraint manager, record manager) are made over them by
// installManagers() when the table is created or opened and released when it falls out of use.
// The definitions objects themselves are never replaced, only refilled, so the managers'
// references to them stay good. The storage (disk, memory, temporary) derives from this class and
// supplies the record manager and the storage steps of the write pipelines.
//
// Write pipelines (the cursor has applied defaults, autoincrement and the constraint checks):
//   insert  prepareWrite; flushBlobs; the record manager stores the record, its id becomes the
//           cursor's position; the cursor's bitmap follows; the indexes get its keys; BOF / EOF
//           cleared; afterWrite; unless in a transaction or a batch, the session's changes apply.
//   update  prepareWrite; old keys out; flushBlobs; the record rewritten at the cursor's
//           position; new keys in (whatever the rewrite answered); the bitmap follows;
//           afterWrite; apply as above.
//   delete  prepareWrite; the neighbour the cursor moves to is found (next in the cursor's order,
//           else prior); freeStoredBlobs; keys out; the record deleted; afterWrite; apply; the
//           bitmap follows; the cursor goes to the neighbour, or before the first record.
// A pipeline that throws leaves the session's changes to the caller's rollback.
//
// Concurrency: every public operation holds the database's lock (database_data.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/scan_search_condition.h"
#include "engine/meta/constraint_def.h"
#include "engine/meta/field_def.h"
#include "engine/meta/index_def.h"
#include "engine/table/blob_field.h"
#include "engine/table/constraint_manager.h"
#include "engine/table/database_data.h"
#include "engine/table/field_manager.h"
#include "engine/table/index_manager.h"
#include "engine/table/record_format.h"
#include "engine/table/record_manager.h"
#include "engine/table/table_cursor.h"

namespace rk {

class TableData : public TableRecords {
public:
    TableData(DatabaseData& database, std::string name, PageManager* pages);
    ~TableData() override;
    TableData(const TableData&) = delete;
    TableData& operator=(const TableData&) = delete;

    DatabaseData& database() { return m_database; }
    const std::string& name() const { return m_name; }
    std::recursive_mutex& lock() { return m_database.lock(); }
    PageManager* pageManager() const { return m_pages; }
    const std::vector<TableCursor*>& cursors() const { return m_cursors; }

    // The managers exist while the table is in use (created, or opened by a cursor).
    bool inUse() const { return m_recordManager != nullptr; }
    const FieldDefs& fieldDefs() const { return m_fields; }
    const IndexDefs& indexDefs() const { return m_indexes; }
    const ConstraintDefs& constraintDefs() const { return m_constraints; }
    const RecordFormat& format() const { return *m_format; }
    FieldManager& fieldManager() { return *m_fieldManager; }
    IndexManager& indexManager() { return *m_indexManager; }
    ConstraintManager& constraintManager() { return *m_constraintManager; }
    RecordManager& recordManager() { return *m_recordManager; }

    // --- Definitions -------------------------------------------------------------------------
    // New object ids for all, copied in, offsets calculated, counters reset.
    virtual void setFieldDefs(const FieldDefs& fields);
    virtual void setIndexDefs(const IndexDefs& indexes);
    // Throws 30058 for a constraint type other than primary, unique, not null or check; the
    // constraints get the table's name, are resolved and unnamed ones named.
    virtual void setConstraintDefs(const ConstraintDefs& constraints);
    // Throws 30343 / 30344; renames the field and every index column naming it.
    virtual void renameField(std::string_view oldName, std::string_view newName);
    // Adds an index (built over the records) and, for a primary or unique one on a table that is
    // not temporary, its key constraint; returns its object id.
    virtual int32_t addIndex(const IndexDef& definition, TableCursor* cursor);
    virtual void dropIndex(int32_t indexId, TableCursor* cursor);

    // --- The table itself -------------------------------------------------------------------
    virtual void createTable(TableCursor& cursor, const FieldDefs& fields, const IndexDefs& indexes,
                             const ConstraintDefs& constraints) = 0;
    // Throws 20017 while cursors are open, unless forced; the storage then removes the table.
    virtual void checkCanDelete(TableCursor& cursor, bool force);
    // Counters reset, the cursor session's indexes emptied; the storage empties its records.
    virtual void emptyTable(TableCursor& cursor);
    // Throws 10150 while cursors are open.
    virtual void renameTable(std::string_view newName, TableCursor& cursor);
    virtual void addCursor(TableCursor& cursor);
    virtual void removeCursor(TableCursor& cursor);

    // The session's commit and rollback, unless it is in a transaction (its end applies them).
    virtual void applyChanges(int32_t sessionId, bool inTransaction);
    virtual void cancelChanges(int32_t sessionId, bool inTransaction);

    // --- Reading ----------------------------------------------------------------------------
    // Moves the cursor (Current reads its position again) and reads the record into its record
    // buffer. Through its index when it has one, else in the storage's physical order. A
    // restricted cursor moves to the next (prior) record that passes its range, filters, callback
    // and DISTINCT mode (table_search.h), through its bitmap while that is valid; Current answers
    // NotFound for a record that does not pass. Nothing found leaves the cursor where it was.
    virtual NavigationResult getRecord(TableCursor& cursor, NavigationDirection direction);
    // The records of the cursor: those that pass for a restricted cursor (its bitmap's count).
    virtual int64_t getRecordCount(TableCursor& cursor);
    // The cursor on record number `number` (from 1, clipped to the count) of its order, counting
    // only the records that pass for a restricted cursor; the record is not read. Nothing for an
    // empty table or cursor.
    virtual void setRecNo(TableCursor& cursor, int64_t number);
    // The number (from 1) of the cursor's record in its order (among the records that pass for a
    // restricted cursor); -1 at BOF / EOF or when it is gone.
    virtual int64_t getRecNo(TableCursor& cursor);

    // --- Searching (table_search.h) ---------------------------------------------------------
    // Whether `record` lies within the cursor's range and passes its filter, SQL filter and
    // callback. DISTINCT is no part of it.
    bool passesRestrictions(TableCursor& cursor, std::span<const uint8_t> record);
    // Moves the cursor to the first record of its order that meets `condition` (an expression
    // bound to the cursor) and the cursor's restrictions, and reads it; false, the cursor left
    // where it was, when there is none. Serves location by values and by one comparison.
    virtual bool findRecordByValues(TableCursor& cursor, Expression& condition);
    // Moves the cursor to the first record of its index order whose key compares by `kind` with
    // `key` (a key buffer) over `keyFieldCount` leading fields (0: all) and that passes the
    // cursor's restrictions; the record is not read. False, the cursor left where it was, when
    // there is none. Throws 20258 for a cursor without an index.
    virtual bool findKey(TableCursor& cursor, ScanKind kind, std::span<const uint8_t> key, int32_t keyFieldCount);
    // Computes a restricted cursor's bitmap unless it is valid and in step with the table; false
    // when the cursor's index order is too wide to number in a bitmap (moves then scan).
    bool refreshBitmap(TableCursor& cursor);

    // Physical record numbers, for bitmaps: an upper bound, and the number of a record and back.
    virtual int64_t physicalRecordSpan() = 0;
    virtual int64_t recordIdToNumber(const RecordId& id) const = 0;
    virtual RecordId numberToRecordId(int64_t number) const = 0;
    virtual void gotoPhysicalRecNo(TableCursor& cursor, int64_t number) = 0;
    virtual int64_t getPhysicalRecNo(TableCursor& cursor) = 0;

    // --- Writing ----------------------------------------------------------------------------
    // The pipelines above; false when the storage refused the record. A storage may check more
    // first (or refuse at once) and then run them.
    virtual bool insertRecord(TableCursor& cursor);
    virtual bool updateRecord(TableCursor& cursor);
    virtual bool deleteRecord(TableCursor& cursor);

    // Releases what a record buffer holds before the cursor frees it.
    virtual void beforeWrite(std::span<uint8_t> record) { (void)record; }

    // --- BLOB fields of a cursor's record buffer (blob_field.h; each storage keeps its values) --
    // The field as a compressed stream: empty for Write (or a NULL field), else holding its value.
    virtual OpenedBlobStream openBlobStream(TableCursor& cursor, BlobStreamMode mode, int32_t field) = 0;
    // The content of a stream written through the cursor becomes the field's new value.
    virtual void readBlob(std::span<uint8_t> record, int32_t field, CompressedBlobStream& stream) = 0;
    virtual BlobFieldData getBlobData(TableCursor& cursor, std::span<uint8_t> record, int32_t field) = 0;
    virtual void setBlobData(std::span<uint8_t> record, int32_t field, const BlobFieldData& data) = 0;
    // Releases a value loaded for reading (never a modified one); nothing where values are not
    // loaded into record buffers.
    virtual void releaseBlobField(std::span<uint8_t> record, int32_t field) {
        (void)record;
        (void)field;
    }
    virtual int64_t getLastAutoincValue(int32_t field, const SessionSequences& session) const;
    // Rebuilds the session's stale temporary indexes.
    virtual void refreshSessionIndexes(int32_t sessionId);

    // --- TableRecords, for the indexes ------------------------------------------------------
    std::unique_ptr<RecordScanner> scan(int32_t sessionId) override;
    bool readRecord(int32_t sessionId, const RecordId& id, std::vector<uint8_t>& record) override;
    int64_t recordCount(int32_t sessionId) override;
    int32_t changeCount() const override;

protected:
    // Makes the managers over the current definitions; the record manager comes from the storage.
    void installManagers(bool disableTempFiles);
    void releaseManagers();
    virtual std::unique_ptr<RecordManager> createRecordManager() = 0;
    // A storage that makes its page manager with the table (not with the table object) names it
    // here; only while the managers are not installed.
    void setPageManager(PageManager* pages) { m_pages = pages; }
    void setName(std::string name) { m_name = std::move(name); }
    FieldDefs& fields() { return m_fields; }
    IndexDefs& indexes() { return m_indexes; }
    ConstraintDefs& constraints() { return m_constraints; }
    std::vector<TableCursor*>& cursorList() { return m_cursors; }
    bool hasCursor(const TableCursor& cursor) const;
    // Throws `unsupported` for a constraint that is not a primary or unique key, not null or a
    // check.
    static void checkConstraintTypes(const ConstraintDefs& constraints, const ErrorDef& unsupported);

    // Storage steps of the write pipelines.
    virtual void prepareWrite(TableCursor& cursor, bool inserting) {
        (void)cursor;
        (void)inserting;
    }
    // Stores the record's modified BLOB values and puts their references into it.
    virtual void flushBlobs(int32_t sessionId, std::span<uint8_t> record) {
        (void)sessionId;
        (void)record;
    }
    // Deletes the stored BLOB values of a record that is being deleted.
    virtual void freeStoredBlobs(int32_t sessionId, std::span<uint8_t> record) {
        (void)sessionId;
        (void)record;
    }
    // After a successful write, before it is applied (a disk table saves its counters).
    virtual void afterWrite(int32_t sessionId) { (void)sessionId; }

    // The record image of the cursor's buffer; throws `missing` when there is none.
    std::span<uint8_t> recordOf(TableCursor& cursor, const ErrorDef& missing) const;
    // The navigation of getRecord() without restrictions.
    NavigationResult navigate(TableCursor& cursor, NavigationDirection direction);
    // The records that pass a restricted cursor (through its bitmap when it can have one).
    int64_t restrictedRecordCount(TableCursor& cursor);
    // Updates a valid bitmap of the cursor for its record at `id` after a write.
    void followInBitmap(TableCursor& cursor, const RecordId& id, bool passes, int32_t versionBefore);
    void applyUnlessBatch(TableCursor& cursor);

private:
    // The next (prior) record a restricted cursor moves to, through its bitmap or a search; sets
    // `read` when the search left the record in the cursor's record buffer.
    std::optional<RecordId> searchNext(TableCursor& cursor, bool forward, bool& read);
    std::optional<RecordId> bitmapNext(TableCursor& cursor, bool forward);
    // The restricted cursor's records in its order, without a bitmap, until `visit` says stop.
    void walkRestricted(TableCursor& cursor, const std::function<bool(const RecordId&)>& visit);
    // The record the cursor stands on, as stored or (when it is gone) as its buffer holds it.
    const uint8_t* currentRecord(TableCursor& cursor, std::vector<uint8_t>& record);

    DatabaseData& m_database;
    std::string m_name;
    PageManager* m_pages;
    FieldDefs m_fields;
    IndexDefs m_indexes;
    ConstraintDefs m_constraints;
    std::unique_ptr<RecordFormat> m_format;
    std::unique_ptr<FieldManager> m_fieldManager;
    std::unique_ptr<IndexManager> m_indexManager;
    std::unique_ptr<ConstraintManager> m_constraintManager;
    std::unique_ptr<RecordManager> m_recordManager;
    std::vector<TableCursor*> m_cursors;
};

}  // namespace rk
