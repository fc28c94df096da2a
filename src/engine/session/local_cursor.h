// LocalCursor: a cursor (cursor.h) on a table of the session's database: a database file, or the
// process's "MEMORY" and "TEMP" databases.
//
// Every cursor of one table shares its TableData (table_data.h); the cursor keeps its own
// position, index, range, filters and DISTINCT mode in its CursorState, through which the table
// moves it and searches for it (table_search.h). A restricted cursor counts, numbers and moves
// through its bitmap while that is valid; a change of filter, range, DISTINCT mode or index
// clears it.
//
// Table operations (createTable, deleteTable, emptyTable, renameTable) run under the database
// lock on a closed cursor and leave it closed. Record operations run under the cursor lock, the
// table object's lock, which is the database's. Between processes (a shared database file) the
// edit protocol takes the table's locks: beginEdit() an edit lock (a transaction lock inside a
// transaction) and the record lock, held until post() or cancel(); post() and deleteRecord() a
// write lock (the transaction lock inside one) for the write. Waits are bounded by the cursor's
// lock budgets, which tests shorten.
//
// Edit outcomes are left in resultCode() (and resultMessage() for CheckFailed); a refused edit
// leaves the record buffer as the caller had it and the stored record as it was. After
// CheckFailed a multi-user edit keeps its locks and the BLOB streams stay open, so that the
// caller can correct the values and post again, or cancel.
//
// Not thread-safe beyond the locks above: a cursor belongs to the thread of its dataset.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/expr_bindings.h"
#include "engine/session/cursor.h"
#include "engine/session/local_blob_stream.h"
#include "engine/storage/retry_lock.h"
#include "engine/table/database_data.h"
#include "engine/table/table_data.h"

namespace rk {

class DiskTableData;

// How long the edit protocol waits for the locks of a shared table.
struct CursorLockBudgets {
    // beginEdit(): the edit (or transaction) lock.
    RetryBudget editTable{900, 100};
    // post(): the write (or transaction) lock, one try at a time with the cursor lock let go.
    RetryBudget postTable{2250, 40};
    // deleteRecord(): likewise.
    RetryBudget deleteTable{900, 100};
    // beginEdit() and deleteRecord(): the record lock.
    RetryBudget record{15, 100};
    // openBlob(): the read lock.
    RetryBudget blobRead{2250, 40};
};

class LocalCursor final : public Cursor, public TableCursor {
public:
    LocalCursor();
    explicit LocalCursor(LocalSession& session, std::string tableName = {});
    // Closes the cursor; errors are dropped.
    ~LocalCursor() override;

    void setLockBudgets(const CursorLockBudgets& budgets) { m_budgets = budgets; }
    // The shared table while open, else null.
    TableData* tableData() const { return m_table; }
    // The open streams of the record buffer's BLOB fields.
    const std::vector<std::unique_ptr<LocalBlobStream>>& openBlobs() const { return m_openBlobs; }

    // --- Tables ---------------------------------------------------------------------------------
    // Makes the table tableName(), replacing one of that name (its records go with it) once the
    // new definitions have been accepted: definitions the storage refuses leave the old table and
    // its records. Throws 20017 when another cursor has the table that would be replaced open.
    void createTable(const FieldDefs& fields, const IndexDefs& indexes, const ConstraintDefs& constraints) override;
    // Throws 20132 for a table that does not exist, 20017 while another cursor has it open. The
    // session forgets the last autoincrement values of the table's fields.
    void deleteTable() override;
    // Throws 20133 for a table that does not exist, and the storage's errors while others use it.
    void emptyTable() override;
    // Throws 20134 for a table that does not exist, 30451 when another table has the new name
    // (ignoring case), 30452 for the identical name; a name that differs in letter case only
    // renames. Throws 10150 while another cursor has the table open.
    void renameTable(std::string_view newName) override;
    void loadFieldDefs() override;
    // Nothing when open. Throws 10028 for a table of "MEMORY" or "TEMP" that does not exist, the
    // storage's error for a table of a file that does not exist; a failure leaves it closed.
    void open() override;
    // Opens the cursor on `table` without looking it up, and loads the field definitions.
    void openOnTable(TableData& table);
    void close() override;

    // --- Locks ----------------------------------------------------------------------------------
    // Throw 10260 / 10261 without a table.
    void lock() override;
    void unlock() override;
    // Lock kinds Read, Edit, Transaction, Write for the cursor's session; granted at once for
    // tables that are not shared. With `wait` false one try only. Throw 20221 / 20222 without a
    // table.
    bool lockTable(TableLockKind kind, int tries, bool wait, uint32_t delayMs) override;
    bool unlockTable(TableLockKind kind, bool ignoreMissing) override;

    // --- Definitions ------------------------------------------------------------------------------
    // The table's field renamed (30343 / 30344), and the copies refreshed.
    void renameField(std::string_view oldName, std::string_view newName) override;
    const IndexDefs& getIndexDefs() override;
    // Throws 20022 for an index name the table has (ignoring case).
    void addIndex(const IndexDef& definition) override;
    // Throws 20021 for an index name the table does not have.
    void deleteIndex(std::string_view name) override;
    void deleteAllIndexes() override;
    // An index ordering the rows by the fields (an existing one, else a temporary one of the
    // session's); visible names stand for the table fields behind them. Throws 10324 when the
    // index found has no definition.
    SortIndex createIndexForFields(const SortFields& fields) override;
    bool findIndexForFields(const SortFields& fields) override;
    // From then on the cursor shows one record per distinct value of the fields.
    void sortByFields(const SortFields& fields) override;

    // --- Records and values -------------------------------------------------------------------
    // Source field `sourceFieldNo` of this cursor's record buffer into visible field
    // `targetFieldNo` of `target`'s record buffer (BLOB values included). Throws 10501 / 10502.
    void copyField(int32_t sourceFieldNo, bool tableNumbering, Cursor& target, int32_t targetFieldNo) override;
    // Releases what the buffer holds (loaded BLOB values of its last record), makes every field
    // NULL and zeroes the slots; then, when asked and the table is not temporary, each field's
    // default.
    void initRecord(std::span<uint8_t> buffer, bool applyDefaults) override;
    // Releases what the record holds (loaded BLOB values), then frees the block.
    void freeRecordBuffer(MemoryBlock& buffer) override;

    // --- Navigation ---------------------------------------------------------------------------
    int64_t getRecordCount() override;
    // Moves (Current reads the position again) and reads the record into the record buffer,
    // writing its position after the image. BeforeFirst / AfterLast when there is nothing in
    // that direction, NotFound when the record cannot be read or does not pass.
    NavigationResult getRecord(NavigationDirection direction) override;
    void setRecNo(int64_t number) override;
    int64_t getRecNo() override;
    void first() override;
    void last() override;
    // Parses `text` as a filter bound to this cursor; a text that does not parse throws and
    // leaves the filter that was set.
    void setFilter(std::string_view text, bool caseInsensitive, bool partialCompare) override;
    void clearFilter() override;
    // The first record in the cursor's order whose fields (";"-separated) equal the values and
    // that passes the cursor's restrictions; read into the record buffer. False: the cursor stays.
    bool locate(std::string_view keyFields, std::span<const Variant> keyValues, bool caseInsensitive,
                bool partialKey) override;
    // The first record whose key compares by `kind` with the search key (setSearchKey()); the
    // record is not read. Throws 20258 without a current index.
    bool findKey(ScanKind kind) override;
    bool findByCondition(std::string_view fieldName, ExprOperator op, const Variant& value) override;

    // --- Editing ------------------------------------------------------------------------------
    void beginInsert() override {}
    void beginEdit() override;
    void cancel(bool inserting) override;
    void post(bool inserting) override;
    void deleteRecord() override;
    // The record buffer against the table's constraints; false when one is violated.
    bool checkConstraints(bool inserting) override;
    int64_t getLastAutoincValue(int32_t fieldNo) override;

    // --- BLOBs --------------------------------------------------------------------------------
    // Visible field `fieldNo` of the record buffer as a stream (see local_blob_stream.h); null
    // when the read lock of a shared table or the re-read of a browsed record failed. Throws 10110
    // for a bad number, 10115 for a second writing stream on one field.
    LocalBlobStream* openBlob(bool inserting, bool editing, int32_t fieldNo, BlobStreamMode mode,
                              bool browsing) override;
    // Closes every stream of the field; a writing stream's content becomes the field's new value.
    // Throws 10118 for a bad number.
    void closeBlob(int32_t fieldNo) override;
    void closeBlobs(bool onlyWriters) override;

    // --- Batches ------------------------------------------------------------------------------
    // Outside a transaction, writes leave the session's changes unapplied until commitBatch()
    // applies them or rollbackBatch() drops them.
    void beginBatch() override;
    void commitBatch() override;
    void rollbackBatch() override;

    // --- TableCursor --------------------------------------------------------------------------
    CursorState& state() override { return m_state; }
    int32_t sessionId() const override;
    bool inTransaction() const override;
    SessionSequences& sequences() override;

    // Columns of the table's fields over this cursor's record buffers, for expressions.
    CursorBinding* binding() override { return &m_binding; }

private:
    using Guard = std::lock_guard<std::recursive_mutex>;

    DatabaseData& sessionDatabase();
    TableData& openTable(const ErrorDef& missing) const;
    DiskTableData* diskTable() const;
    // A shared disk table: the edit protocol takes its locks.
    bool sharesLocks() const;
    // Frees a disk table object that no cursor uses (the storage keeps nothing in it).
    static void releaseIdleTable(DatabaseData& database, TableData* table);
    void attach(TableData& table);
    void dropTable(DatabaseData& database, const std::string& name);
    std::vector<int32_t> fieldIdsOf(TableData& table);
    void refreshDefinitions();
    std::vector<std::string> tableFieldNames(const std::vector<std::string>& names) const;
    bool find(Expression& condition);

    // The record at the cursor's position read again into `into` (a scratch record of the
    // record buffer's size), the cursor's record buffer untouched.
    NavigationResult rereadInto(std::vector<uint8_t>& into);
    void storeBookmark(std::span<uint8_t> record) const;
    RecordId bookmarkOf(std::span<const uint8_t> record) const;
    // Takes `kind` one try at a time within `budget`, letting the cursor lock go while it sleeps.
    bool lockTableYielding(DiskTableData& table, TableLockKind kind, const RetryBudget& budget,
                           std::unique_lock<std::recursive_mutex>& cursorLock);
    TableLockKind editKind(TableLockKind outsideTransaction) const;
    void releaseEditLocks();
    // After a post or delete failed half-way: cancels the session's changes to the table outside a
    // transaction or batch, then calls releaseLocks; errors of either are dropped.
    void abandonFailedWrite(TableData& table, const std::function<void()>& releaseLocks) noexcept;
    bool storedFormsEqual(std::span<const uint8_t> a, std::span<const uint8_t> b) const;
    void closeStream(size_t index);

    // The cursor as expressions see it: visible fields first, then the other table fields.
    class Binding final : public CursorBinding {
    public:
        explicit Binding(LocalCursor& cursor) : m_cursor(cursor) {}
        std::optional<CursorColumn> findColumn(std::string_view qualifier, std::string_view name) const override;
        std::span<const uint8_t> recordBuffer() const override { return m_cursor.m_state.recordBuffer; }
        bool isFieldNull(std::span<const uint8_t> record, int32_t fieldNo) const override;
        void readBlob(std::span<const uint8_t> record, int32_t fieldNo, Variant& value) const override;
        int32_t sessionId() const override { return m_cursor.sessionId(); }
        int32_t recordSize() const override { return m_cursor.bookmarkOffset(); }
        void writeField(std::span<uint8_t> record, int32_t fieldNo, const Variant& value) const override;
        // The cursor's record number; 0 off a record, and 0 while the answer is being computed
        // (the cursor's own filter, evaluated to number its records, reads ROWNUM as 0).
        int64_t rowNumber() override;

    private:
        LocalCursor& m_cursor;
        bool m_numbering = false;
    };

    Binding m_binding{*this};
    CursorLockBudgets m_budgets;
    DatabaseData* m_database = nullptr;
    TableData* m_table = nullptr;
    std::unique_ptr<Expression> m_filter;
    std::vector<std::unique_ptr<LocalBlobStream>> m_openBlobs;
    // The record as beginEdit() found it, for a post without an old record of the caller's.
    std::vector<uint8_t> m_editOriginal;
    // The locks beginEdit() took and post() or cancel() give back.
    bool m_editTableLocked = false;
    TableLockKind m_editTableKind = TableLockKind::Edit;
    bool m_recordLocked = false;
};

}  // namespace rk
