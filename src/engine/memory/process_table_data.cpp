/*
 * Holds the lifecycle and page handling shared by the tables of the process's own databases.
 * createTable() installs, in order, a page manager the table owns, the definitions, the managers,
 * the BLOB storage and the built indexes, and undoes all of it in reverse on any exception. Index
 * page changes are committed at once through commitPages(), whether they come from a write
 * (afterWrite), an added or dropped index, or a session's commit; dropPages() discards them only
 * on a failure or a session's rollback. Both do nothing while the table owns no page manager.
 */
#include "engine/memory/process_table_data.h"

#include <algorithm>

#include "engine/base/exception.h"

namespace rk {

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;
}

ProcessTableData::ProcessTableData(DatabaseData& database, std::string name)
    : TableData(database, std::move(name), nullptr) {}

ProcessTableData::~ProcessTableData() {
    // The index manager works on the page manager, which goes after it.
    releaseManagers();
    // m_ownPages itself is destroyed after this body, so the base class is never left holding a
    // page manager that is already gone.
    setPageManager(nullptr);
}

// --- The table itself ----------------------------------------------------------------------

void ProcessTableData::createTable(TableCursor& cursor, const FieldDefs& fieldDefs, const IndexDefs& indexDefs,
                                   const ConstraintDefs& constraintDefs) {
    Guard guard(lock());
    if (inUse())
        throw Exception(error::kTableExists, name());
    if (fieldDefs.count() == 0)
        throw Exception(noFieldsError());
    checkConstraintTypes(constraintDefs, error::kCreateConstraintTypeNotImplemented);
    try {
        // Stored first so that createPageManager() can already read it through disableTempFiles().
        m_disableTempFiles = cursor.state().disableTempFiles;
        m_ownPages = createPageManager();
        // The base gets the page manager before the definitions and the managers that work on it.
        setPageManager(m_ownPages.get());
        setFieldDefs(fieldDefs);
        setIndexDefs(indexDefs);
        setConstraintDefs(constraintDefs);
        installManagers(m_disableTempFiles);
        createBlobStorage();
        // Each index tree is built under the system session, whose pages are committed right
        // after.
        for (int i = 0; i < indexes().count(); ++i)
            indexManager().indexById(indexes()[i].objectId()).build(kSystemSession, indexes()[i], nullptr);
        commitPages(kSystemSession);
    } catch (...) {
        // Reverse order of setup: BLOB storage, then the managers, then the page manager they
        // used, then empty definitions.
        dropBlobStorage();
        releaseManagers();
        setPageManager(nullptr);
        m_ownPages.reset();
        fields().assignDefs(FieldDefs());
        indexes().assignDefs(IndexDefs());
        constraints().assignDefs(ConstraintDefs());
        throw;
    }
}

void ProcessTableData::checkCanDelete(TableCursor& cursor, bool force) {
    Guard guard(lock());
    TableData::checkCanDelete(cursor, force);
    // Only cursors other than the caller's count; the base call has already thrown for them unless
    // `force` was given.
    const bool others = std::any_of(cursors().begin(), cursors().end(), [&](TableCursor* c) { return c != &cursor; });
    if (others)
        return;
    // The table goes with its object; `guard` holds the database's lock, not ours.
    database().freeTableData(*this);
}

void ProcessTableData::emptyTable(TableCursor& cursor) {
    Guard guard(lock());
    if (!inUse())
        throw Exception(error::kEmptyNoTableObject, name());
    TableData::emptyTable(cursor);
    // The BLOB values go before the records that name them.
    emptyBlobStorage();
    // The records are emptied under the system session, so both the cursor's and the system
    // session's pages are committed.
    recordManager().emptyTable(kSystemSession);
    commitPages(cursor.sessionId());
    commitPages(kSystemSession);
}

void ProcessTableData::addCursor(TableCursor& cursor) {
    Guard guard(lock());
    if (!inUse())
        throw Exception(error::kOpenTableNotFound, name());
    TableData::addCursor(cursor);
}

int32_t ProcessTableData::addIndex(const IndexDef& definition, TableCursor* cursor) {
    Guard guard(lock());
    if (!inUse())
        throw Exception(error::kReadNoIndexManager);
    // Without a cursor, session 0's pages are the ones committed or dropped.
    const int32_t sessionId = cursor != nullptr ? cursor->sessionId() : 0;
    int32_t id = 0;
    try {
        id = TableData::addIndex(definition, cursor);
    } catch (...) {
        // A failed change drops that session's half-made pages before rethrowing, so no partial
        // tree stays.
        dropPages(sessionId);
        throw;
    }
    commitPages(sessionId);
    return id;
}

void ProcessTableData::dropIndex(int32_t indexId, TableCursor* cursor) {
    Guard guard(lock());
    if (!inUse())
        throw Exception(error::kReadNoIndexManager);
    const int32_t sessionId = cursor != nullptr ? cursor->sessionId() : 0;
    try {
        TableData::dropIndex(indexId, cursor);
    } catch (...) {
        dropPages(sessionId);
        throw;
    }
    commitPages(sessionId);
}

// --- Pages ---------------------------------------------------------------------------------

void ProcessTableData::applyChanges(int32_t sessionId, bool inTransaction) {
    Guard guard(lock());
    (void)inTransaction;
    // The commit is the same in or out of a transaction, since each write has already committed
    // its own pages.
    commitPages(sessionId);
}

void ProcessTableData::cancelChanges(int32_t sessionId, bool inTransaction) {
    Guard guard(lock());
    (void)inTransaction;
    dropPages(sessionId);
    // The rollback drops only the session's uncommitted pages, then refreshes that session's
    // indexes.
    refreshSessionIndexes(sessionId);
}

void ProcessTableData::commitPages(int32_t sessionId) {
    Guard guard(lock());
    // Before createTable() succeeds there is no page manager of its own and nothing to commit.
    if (m_ownPages)
        m_ownPages->applyChanges(sessionId);
}

void ProcessTableData::dropPages(int32_t sessionId) {
    Guard guard(lock());
    if (m_ownPages)
        m_ownPages->cancelChanges(sessionId);
}

void ProcessTableData::afterWrite(int32_t sessionId) {
    // Each write commits its index pages at once, since the record manager keeps no rollback for
    // the record.
    commitPages(sessionId);
}

}  // namespace rk
