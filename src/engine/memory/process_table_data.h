// ProcessTableData: what the tables of the process's own databases ("MEMORY" and "TEMP",
// memory_database_data.h) share. Their records live in a record manager of this folder and their
// index pages in a page manager the table owns; no other process ever sees them.
//
// Lifecycle. getTableData() makes the object for a name, without definitions or managers.
// createTable() gives it its definitions, its page manager (made by the storage, see
// createPageManager()), its managers, its BLOB storage and its index trees; it throws 30395 for a table that was
// created already, and a failure leaves the object as it was made. Only a created table takes
// cursors (10028 otherwise), and it stays in its database when the last cursor goes.
// checkCanDelete() frees the object, and with it every record, value and page of the table
// (unless it was forced while other cursors still have the table: then the object stays for them).
//
// Changes are never left to a transaction or a batch. The records live in the record manager,
// which has no rollback, so the index pages that go with a write are committed with it
// (afterWrite); otherwise a rollback would take the keys of records that stay. What a session's
// rollback drops here are the pages of a change that failed half-way.
//
// Every public operation holds the database's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/table/table_data.h"

namespace rk {

class ProcessTableData : public TableData {
public:
    ~ProcessTableData() override;

    // --- The table itself -------------------------------------------------------------------
    // Throws 30395 when the table exists, the storage's error without fields, 30040 for a
    // constraint type not supported, and what setting the definitions throws.
    void createTable(TableCursor& cursor, const FieldDefs& fields, const IndexDefs& indexes,
                     const ConstraintDefs& constraints) override;
    // Throws 20017 while other cursors are open, unless forced; then frees this object (not when
    // forced while other cursors have the table: it stays for them).
    void checkCanDelete(TableCursor& cursor, bool force) override;
    // Counters reset, indexes and records emptied, and the storage's values freed. Throws 10073
    // for a table that was not created.
    void emptyTable(TableCursor& cursor) override;
    // Throws 10028 for a table that was not created.
    void addCursor(TableCursor& cursor) override;
    // Each throws 10380 for a table that was not created, and commits the pages it changed.
    int32_t addIndex(const IndexDef& definition, TableCursor* cursor) override;
    void dropIndex(int32_t indexId, TableCursor* cursor) override;

    // A session's commit and rollback, whether it is in a transaction or not (see above).
    void applyChanges(int32_t sessionId, bool inTransaction) override;
    void cancelChanges(int32_t sessionId, bool inTransaction) override;
    void commitPages(int32_t sessionId);
    void dropPages(int32_t sessionId);

protected:
    ProcessTableData(DatabaseData& database, std::string name);

    // The storage's part of createTable() and emptyTable().
    virtual const ErrorDef& noFieldsError() const = 0;
    // The table's page manager, made when the table is created (disableTempFiles() is known).
    virtual std::unique_ptr<PageManager> createPageManager() = 0;
    // Makes the BLOB storage once the managers are installed; undone by dropBlobStorage().
    virtual void createBlobStorage() = 0;
    virtual void dropBlobStorage() = 0;
    // Frees every BLOB value the records hold (the table is being emptied).
    virtual void emptyBlobStorage() = 0;

    // Commits the pages of the write with it.
    void afterWrite(int32_t sessionId) override;
    // The creating cursor's wish that the table's scratch streams stay in memory.
    bool disableTempFiles() const { return m_disableTempFiles; }

private:
    std::unique_ptr<PageManager> m_ownPages;
    bool m_disableTempFiles = false;
};

}  // namespace rk
