// Cursor: one table seen through a session, the engine's entry point to tables for everything
// above the storage (the dataset components, the SQL layer). This is the abstract base: what every
// cursor keeps (its options, its copies of the table's definitions, its position and search state,
// its record buffer sizes and the outcome of its last edit) and the operations every kind of
// cursor offers, in a fixed order. LocalCursor (local_cursor.h) is the one implementation.
//
// Protocol. The creator sets the options (table name, index name, read-only, exclusive, ...) and
// the session, then opens the cursor (or runs one of the table operations, which leave it closed)
// and loads its field definitions. Before each record operation the caller points the record
// buffer at a block of its own of recordBufferSize() bytes (allocRecordBuffer()); the cursor never
// frees it. A record buffer is the table's record image (null flags, then each field's slot),
// followed at bookmarkOffset() by the record's position (4-byte page number, 2-byte item number)
// and one flag byte; a key buffer is a record image followed by 6 bytes of key state.
//
// Field numbers are visible field numbers (the fields the caller sees, in its order, each naming
// the table field behind it) unless an operation says it takes table numbering.
//
// Ownership: the cursor owns its definitions copies, its filter expression and its open BLOB
// streams; it borrows the session, the record buffers, the range keys and the SQL filter, which
// must outlive their use. Not thread-safe: a cursor belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/base/stream.h"
#include "engine/expr/expr_bindings.h"
#include "engine/expr/expr_node.h"
#include "engine/expr/scan_search_condition.h"
#include "engine/meta/constraint_def.h"
#include "engine/meta/field_def.h"
#include "engine/meta/index_def.h"
#include "engine/storage/table_locks_file.h"
#include "engine/table/blob_field.h"
#include "engine/table/record_format.h"
#include "engine/table/record_manager.h"
#include "engine/table/table_cursor.h"
#include "engine/types/variant.h"

namespace rk {

class Expression;
class LocalSession;

// The outcome of the last edit operation of a cursor (BeginEdit, Post, Cancel, Delete). Refusals
// are outcomes, not exceptions: the caller turns them into its own error.
enum class EditResult : int32_t {
    Ok = 0,
    InsertRefused = -1,        // the storage refused the insert
    UpdateRefused = -2,        // the storage refused the update
    DeleteRefused = -3,        // the storage refused the delete
    RecordChanged = -4,        // update: the stored record differs from the record as read
    DeleteRecordChanged = -5,  // delete: the stored record differs from the buffer
    UpdateRecordGone = -6,     // update: the record can no longer be read
    DeleteRecordGone = -7,     // delete: the record can no longer be read
    CheckFailed = -8,          // the checks before an insert or update failed (resultMessage())
    TemporaryEdit = -9,        // edits of a temporary table of the SQL layer are refused
    TemporaryDelete = -10,     // deletes likewise
    RecordLocked = -12,        // the record lock was not obtained
    TableLocked = -13,         // the table lock was not obtained
};

// The index a sort asked for: its name, and whether it was made for the asking.
struct SortIndex {
    std::string name;
    bool created = false;
};

// The ordering a sort or DISTINCT asks for: field names (table or visible names), with a direction
// ("ASC" / "DESC") and a case option ("CASE" / "NO_CASE") for each.
struct SortFields {
    std::vector<std::string> names;
    std::vector<std::string> directions;
    std::vector<std::string> caseOptions;
};

// Where a cursor stands, saved around an operation that moves it.
struct SavedPosition {
    MemoryBlock block;
};

class Cursor {
public:
    Cursor();
    virtual ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    // --- Options (set before opening) ---------------------------------------------------------
    const std::string& tableName() const { return m_tableName; }
    void setTableName(std::string name) { m_tableName = std::move(name); }
    const std::string& indexName() const { return m_indexName; }
    // The object id of the current index; -1 for the physical order.
    int32_t indexId() const { return m_state.indexId; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool exclusive() const { return m_state.exclusive; }
    void setExclusive(bool exclusive) { m_state.exclusive = exclusive; }
    bool inMemory() const { return m_inMemory; }
    void setInMemory(bool inMemory) { m_inMemory = inMemory; }
    // A table of the temporary database: no defaults on new records, no constraint checks.
    bool temporaryTable() const { return m_state.temporaryTable; }
    void setTemporaryTable(bool temporary) { m_state.temporaryTable = temporary; }
    LocalSession* session() const { return m_session; }
    void setSession(LocalSession* session) { m_session = session; }
    // The visible fields were set by setProjection() and survive loadFieldDefs() and close().
    bool projected() const { return m_projected; }
    void setProjected(bool projected) { m_projected = projected; }
    // Handed to a table this cursor creates: its scratch streams stay in memory.
    void setDisableTempFiles(bool disable) { m_state.disableTempFiles = disable; }
    // Handed to the table at every open: counters and page index checked and rebuilt if needed.
    void setRepairOnOpen(bool repair) { m_state.repairOnOpen = repair; }

    // --- State --------------------------------------------------------------------------------
    bool opened() const { return m_opened; }
    const RecordId& position() const { return m_state.position; }
    bool bof() const { return m_state.bof; }
    bool eof() const { return m_state.eof; }
    EditResult resultCode() const { return m_resultCode; }
    const std::string& resultMessage() const { return m_resultMessage; }
    // The failure behind CheckFailed (the engine's exception of the failed check), else null.
    const std::exception_ptr& resultError() const { return m_resultError; }
    bool batchMode() const { return m_state.batchMode; }

    // --- Buffers ------------------------------------------------------------------------------
    // The record image every record operation reads or writes: a block of the caller's, at least
    // recordSize() bytes (the position and flag are kept only when they fit).
    std::span<uint8_t> recordBuffer() const { return m_state.recordBuffer; }
    void setRecordBuffer(std::span<uint8_t> buffer) { m_state.recordBuffer = buffer; }
    // The record as read before editing, compared with the stored record when an update is
    // posted; empty: the record as the last beginEdit() found it.
    void setOldRecord(std::span<const uint8_t> record) { m_state.oldRecord = record; }

    // Sizes, from the last table field: R = its memory offset + its memory data size.
    int32_t bookmarkOffset() const { return m_bookmarkOffset; }      // R
    int32_t recordSize() const { return m_recordSize; }              // R + 7
    int32_t recordBufferSize() const { return m_recordBufferSize; }  // R + 7 (the caller adds its own)
    void setRecordBufferSize(int32_t size) { m_recordBufferSize = size; }
    int32_t calcFieldsOffset() const { return m_calcFieldsOffset; }  // R + 7
    int32_t keyBufferSize() const { return m_keyBufferSize; }        // R + 6
    int32_t keyInfoOffset() const { return m_keyInfoOffset; }        // R

    // A zero-filled block of recordBufferSize() / keyBufferSize() bytes.
    MemoryBlock allocRecordBuffer() const;
    MemoryBlock allocKeyBuffer() const;
    // Zero-fills keyBufferSize() bytes, then every field NULL (no defaults).
    void initKeyBuffer(std::span<uint8_t> buffer);

    // --- Definitions (copies of the table's) ---------------------------------------------------
    const FieldDefs& tableFields() const { return m_tableFields; }
    const FieldDefs& visibleFields() const { return m_visibleFields; }
    const ConstraintDefs& constraints() const { return m_constraints; }
    const IndexDefs& indexDefs() const { return m_indexDefs; }

    // --- Field values -------------------------------------------------------------------------
    // Visible field `fieldNo` of `record` in the dataset layer's representation (record_format.h):
    // false when NULL. Throws 10005 / 10006 for a number not below the visible field count.
    bool getFieldData(int32_t fieldNo, void* value, std::span<const uint8_t> record) const;
    void setFieldData(int32_t fieldNo, const void* value, std::span<uint8_t> record) const;
    // A field of the record buffer as a variant (NULL for a NULL field), numbered in the table's
    // fields or the visible ones. Throws 20191 / 10317 for a bad number.
    void getFieldValue(Variant& value, int32_t fieldNo, bool tableNumbering) const;
    // Sets a field of `record` (the record buffer when empty) from a variant converted to its
    // storage type. Throws 20192 / 20193 for a bad number, 20056 for a value larger than its slot.
    void setFieldValue(const Variant& value, int32_t fieldNo, std::span<uint8_t> record, bool tableNumbering) const;
    // Zeroes what follows a text's end and the slots of NULL texts, so equal records are equal
    // byte for byte.
    void normalizeRecord(std::span<uint8_t> record) const;

    // What expressions bind to (null for a cursor that offers none): the SQL layer reads whole
    // BLOB values of a record buffer and binds filters with outer references through it.
    CursorBinding* columnBinding() { return binding(); }

    // An 8-byte block holding BOF, EOF and the position, and putting them back.
    SavedPosition saveRecordPosition() const;
    void restoreRecordPosition(const SavedPosition& saved);
    void freeRecordPosition(SavedPosition& saved) const { saved.block.reset(); }

    // --- Search state ---------------------------------------------------------------------------
    // The range over the current index: keys are key buffers of the caller's (either may be
    // empty: that end is open), kept alive and unchanged while the range is set. A field count of
    // 0 compares every field of the index. Invalidates the bitmap.
    void setRange(std::span<const uint8_t> startKey, std::span<const uint8_t> endKey, bool startExclusive,
                  bool endExclusive, int32_t startFieldCount, int32_t endFieldCount);
    void clearRange();
    // An expression of the SQL layer's (bound to this cursor here when given; null clears it),
    // which must outlive its use. Invalidates the bitmap.
    void setSqlFilter(Expression* expression);
    // A record-accept callback of the dataset; empty clears it. Invalidates the bitmap.
    void setFilterCallback(RecordFilterCallback callback);
    // Above 0: one record per distinct key over that many leading fields of the index.
    int32_t distinctFieldCount() const { return m_state.distinctFieldCount; }
    void setDistinctFieldCount(int32_t count);
    // The search key findKey() reads (a key buffer of the caller's) and its key field count.
    void setSearchKey(std::span<const uint8_t> key, int32_t keyFieldCount) {
        m_searchKey = key;
        m_searchKeyFieldCount = keyFieldCount;
    }
    // The current index by name (ignoring case); none of that name: the physical order.
    void setIndexName(std::string_view name);
    // The visible fields: the table fields named (ignoring case), in that order, each under its
    // display name when one is given (made unique with "_1", "_2", ...). Throws 10321 for lists
    // of different lengths, 10322 for no fields, 10323 for a name that is no table field. The
    // caller then sets projected().
    void setProjection(const std::vector<std::string>& fieldNames, const std::vector<std::string>& displayNames);

    // --- The operations, in their fixed order -------------------------------------------------
    virtual void createTable(const FieldDefs& fields, const IndexDefs& indexes, const ConstraintDefs& constraints) = 0;
    virtual void deleteTable() = 0;
    virtual void emptyTable() = 0;
    virtual void renameTable(std::string_view newName) = 0;
    virtual void loadFieldDefs() = 0;
    virtual void open() = 0;
    virtual void close() = 0;
    virtual void lock() = 0;
    virtual void unlock() = 0;
    virtual bool lockTable(TableLockKind kind, int tries, bool wait, uint32_t delayMs) = 0;
    virtual bool unlockTable(TableLockKind kind, bool ignoreMissing) = 0;
    // In this cursor's own copies of the definitions: throws 30345 / 30346.
    virtual void renameField(std::string_view oldName, std::string_view newName);
    virtual const IndexDefs& getIndexDefs();
    virtual void addIndex(const IndexDef& definition) = 0;
    virtual void deleteIndex(std::string_view name) = 0;
    virtual void deleteAllIndexes() = 0;
    virtual SortIndex createIndexForFields(const SortFields& fields) = 0;
    virtual bool findIndexForFields(const SortFields& fields) = 0;
    virtual void copyField(int32_t sourceFieldNo, bool tableNumbering, Cursor& target, int32_t targetFieldNo) = 0;
    virtual void initRecord(std::span<uint8_t> buffer, bool applyDefaults) = 0;
    // Frees a block of allocRecordBuffer().
    virtual void freeRecordBuffer(MemoryBlock& buffer);
    virtual int64_t getRecordCount() = 0;
    virtual NavigationResult getRecord(NavigationDirection direction) = 0;
    virtual void setRecNo(int64_t number) = 0;
    virtual int64_t getRecNo() = 0;
    virtual void first() = 0;
    virtual void last() = 0;
    virtual void beginInsert() = 0;
    virtual void beginEdit() = 0;
    virtual void cancel(bool inserting) = 0;
    virtual void post(bool inserting) = 0;
    virtual void deleteRecord() = 0;
    virtual void sortByFields(const SortFields& fields) = 0;
    virtual void setFilter(std::string_view text, bool caseInsensitive, bool partialCompare) = 0;
    virtual void clearFilter() = 0;
    virtual bool locate(std::string_view keyFields, std::span<const Variant> keyValues, bool caseInsensitive,
                        bool partialKey) = 0;
    virtual bool findKey(ScanKind kind) = 0;
    virtual bool findByCondition(std::string_view fieldName, ExprOperator op, const Variant& value) = 0;
    virtual Stream* openBlob(bool inserting, bool editing, int32_t fieldNo, BlobStreamMode mode, bool browsing) = 0;
    virtual void closeBlob(int32_t fieldNo) = 0;
    virtual void closeBlobs(bool onlyWriters) = 0;
    virtual int64_t getLastAutoincValue(int32_t fieldNo) = 0;
    virtual void beginBatch() = 0;
    virtual void commitBatch() = 0;
    virtual void rollbackBatch() = 0;
    virtual bool checkConstraints(bool inserting) = 0;

protected:
    // What expressions bind to: the cursor's columns over its record buffers.
    virtual CursorBinding* binding() { return nullptr; }
    // The sizes of a record image of R bytes.
    void setSizes(int32_t imageSize);
    // The format of the table's records over tableFields(); throws 10131 without fields.
    const RecordFormat& format() const;
    void resetFormat();
    // The table field behind visible field `fieldNo`; throws `badNumber` for a number out of range.
    int32_t sourceOf(int32_t fieldNo, const ErrorDef& badNumber) const;

    std::string m_tableName;
    std::string m_indexName;
    bool m_readOnly = false;
    bool m_inMemory = false;
    bool m_projected = false;
    bool m_opened = false;
    LocalSession* m_session = nullptr;
    CursorState m_state;
    EditResult m_resultCode = EditResult::Ok;
    std::string m_resultMessage;
    std::exception_ptr m_resultError;

    int32_t m_bookmarkOffset = 0;
    int32_t m_recordSize = 7;
    int32_t m_recordBufferSize = 7;
    int32_t m_calcFieldsOffset = 7;
    int32_t m_keyBufferSize = 6;
    int32_t m_keyInfoOffset = 0;

    FieldDefs m_tableFields;
    FieldDefs m_visibleFields;
    ConstraintDefs m_constraints;
    IndexDefs m_indexDefs;

    std::span<const uint8_t> m_searchKey;
    int32_t m_searchKeyFieldCount = 0;

private:
    std::unique_ptr<RecordFormat> m_format;
};

}  // namespace rk
