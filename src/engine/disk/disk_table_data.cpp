/*
 * Backs a table with disk pages and covers its whole life: creation, opening for the first cursor
 * and release after the last, deletion, emptying, renaming, locks, counters and reads. Changes to
 * the table list run under the database's catalogue lock (lockTables) in the system session and
 * are committed with applyChanges. When creating or renaming fails, they are discarded with
 * cancelChanges and the list is reloaded. Reads go through ReadScope, which in a shared database
 * takes a read lock, reloads the counters from the most-updated file and pushes the table on the
 * session's table stack. Writes reload the counters in prepareWrite and save them in afterWrite.
 * m_restructuring lets delete and rename call addCursor while they already hold the catalogue
 * lock.
 */
#include "engine/disk/disk_table_data.h"

#include "engine/base/exception.h"
#include "engine/disk/disk_database_data.h"
#include "engine/types/collation.h"

namespace rk {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// The longest table name the table list keeps, in bytes.
constexpr size_t kMaxTableNameBytes = 255;

}  // namespace

// A read of the table by one cursor's session: in a shared database it holds a read lock, has the
// counters reloaded and the table on the session's table stack until it ends.
class DiskTableData::ReadScope {
public:
    // Takes nothing yet; begin() does the locking, so a scope whose begin() fails or never runs
    // releases nothing when destroyed.
    ReadScope(DiskTableData& table, int32_t sessionId, bool pushTable)
        : m_table(table), m_sessionId(sessionId), m_push(pushTable) {}
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;
    // Undoes begin() in reverse order: the table leaves the session's table stack before the read
    // lock goes. ignoreMissing lets the unlock pass when the lock is already gone, and errors are
    // swallowed because a destructor must not throw.
    ~ReadScope() {
        if (!m_held)
            return;
        if (m_pushed)
            m_table.m_disk.manager().tablePagesCache().popTable(m_sessionId);
        try {
            m_table.unlockTable(m_sessionId, TableLockKind::Read, true);
        } catch (...) {
            // The lock goes with the session at the latest.
        }
    }

    // False when the read lock was refused.
    bool begin() {
        // In a database that is not shared, no lock is taken and no counters are reloaded; m_held
        // stays false, so the destructor does nothing.
        if (!m_table.m_disk.multiUser())
            return true;
        const LockBudgets& budgets = m_table.m_budgets;
        if (!m_table.lockTable(m_sessionId, TableLockKind::Read, budgets.readDelayMs, budgets.readAttempts))
            return false;
        // Set before the counters load, so the lock is still released if loadMostUpdated or
        // pushTable throws.
        m_held = true;
        m_table.loadMostUpdated(m_sessionId);
        if (m_push) {
            m_table.m_disk.manager().tablePagesCache().pushTable(m_sessionId, &m_table);
            // Set only after pushTable returns, so a push that threw is never popped.
            m_pushed = true;
        }
        return true;
    }

private:
    DiskTableData& m_table;
    int32_t m_sessionId;
    // Whether begin() pushes the table; getRecordCount passes false because it reads only the
    // counters.
    bool m_push;
    bool m_held = false;
    bool m_pushed = false;
};

// Hands the database's page manager to TableData; no files or managers exist until createTable or
// the first addCursor.
DiskTableData::DiskTableData(DiskDatabaseData& database, std::string name)
    : TableData(database, std::move(name), &database.manager()), m_disk(database) {}

DiskTableData::~DiskTableData() {
    // Drops the BLOB manager, the record managers and the files through release().
    release();
}

DiskRecordManager& DiskTableData::diskRecords() {
    // The cast relies on recordManager() being the one built by createRecordManager below, which
    // always makes a DiskRecordManager.
    return static_cast<DiskRecordManager&>(recordManager());
}

const DiskRecordManager& DiskTableData::diskRecords() const {
    // recordManager() is reached through a non-const this, but only a const reference is handed
    // back.
    return static_cast<const DiskRecordManager&>(const_cast<DiskTableData*>(this)->recordManager());
}

std::unique_ptr<RecordManager> DiskTableData::createRecordManager() {
    // The record manager gets the table id, the repair mode and the page manager version, and
    // starts from m_recordIndexRoot. That root must therefore be set before installManagers runs:
    // kNoPage for a new table, the header's root on open.
    const RecordOwnership ownership{m_tableId, m_disk.repairMode(), m_disk.manager().version()};
    return std::make_unique<DiskRecordManager>(m_disk.manager(), format(), ownership, m_recordIndexRoot);
}

void DiskTableData::release() {
    // The BLOB manager goes first because it was built on the record manager that releaseManagers
    // drops; the files go last. -1 marks the counters as not loaded.
    m_blobs.reset();
    releaseManagers();
    m_files.reset();
    m_knownChangeCount = -1;
    m_exclusiveOpen = false;
}

// --- Creating and opening ------------------------------------------------------------------

void DiskTableData::createTable(TableCursor& cursor, const FieldDefs& fieldDefs, const IndexDefs& indexDefs,
                                const ConstraintDefs& constraintDefs) {
    Guard guard(lock());
    if (fieldDefs.count() == 0)
        throw Exception(error::kCreateTableNoFields);
    // Both definition checks run before any lock is taken or any page written, so a refusal here
    // changes nothing.
    checkConstraintTypes(constraintDefs, error::kCreateConstraintTypeNotImplemented);
    DiskPageManager& pages = m_disk.manager();
    m_disableTempFiles = cursor.state().disableTempFiles;
    m_tableId = m_disk.nextObjectId();
    // From here the catalogue is locked, and every exit below unlocks it; the failure path does so
    // after undoing the page changes.
    m_disk.lockTables();
    try {
        TableListFile& list = m_disk.tableList();
        if (list.tableExists(name()))
            throw Exception(error::kTableExists, name());
        m_files = std::make_unique<DiskTableFiles>(pages);
        // createFiles returns the start pages of the three internal files, which the table list
        // entry records below.
        const TableFiles starts = m_files->createFiles(m_disk.maxConnections());
        setFieldDefs(fieldDefs);
        setIndexDefs(indexDefs);
        setConstraintDefs(constraintDefs);
        // kNoPage before installManagers makes the record manager start without a page index;
        // createPageIndex below supplies the real root.
        m_recordIndexRoot = kNoPage;
        installManagers(m_disableTempFiles);
        m_blobs = std::make_unique<DiskBlobManager>(pages, format(), recordManager());
        // Every page of the new table, counters included, is written in the system session, so the
        // one applyChanges below commits them together.
        saveMostUpdated(kSystemSession);
        m_recordIndexRoot = diskRecords().createPageIndex(kSystemSession);
        m_blobIndexRoot = m_blobs->createPageIndex(kSystemSession);
        for (int i = 0; i < indexes().count(); ++i)
            indexManager().indexById(indexes()[i].objectId()).build(kSystemSession, indexes()[i], nullptr);
        // Follows createPageIndex because saveMetaData reads the record index root back from the
        // page index.
        saveMetaData(kSystemSession);
        list.addTable(name(), m_tableId, starts.metaDataStart, starts.mostUpdatedStart, starts.locksStart);
        list.save();
        // Released even on success: the first cursor opens the table again through its list entry.
        release();
        // Commits every page written in the system session above; up to this point cancelChanges
        // can still drop them all.
        pages.applyChanges(kSystemSession);
    } catch (...) {
        release();
        try {
            // Each cleanup step has its own try, so a failure in one never skips the catalogue
            // unlock, and the original error is the one rethrown.
            pages.cancelChanges(kSystemSession);
            // The list in memory may hold the entry that was never committed.
            m_disk.tableList().load();
        } catch (...) {
        }
        try {
            m_disk.unlockTables();
        } catch (...) {
        }
        throw;
    }
    m_disk.unlockTables();
}

void DiskTableData::open(TableCursor& cursor) {
    const int32_t sessionId = cursor.sessionId();
    // Read before the try, so a missing list entry throws with nothing yet to release.
    const TableFiles info = m_disk.tableList().getTableInfo(name());
    try {
        m_tableId = info.tableId;
        m_disableTempFiles = cursor.state().disableTempFiles;
        m_files = std::make_unique<DiskTableFiles>(m_disk.manager());
        m_files->open(info);
        TableHeader header;
        m_files->loadHeader(sessionId, header);
        fields().assignDefs(header.fields);
        // Offsets come from the field definitions before any manager that lays out records is
        // installed.
        fields().calculateOffsets();
        indexes().assignDefs(header.indexes);
        constraints().assignDefs(header.constraints);
        // Both roots must be known before installManagers and the BLOB manager, which start from
        // them.
        m_recordIndexRoot = header.recordIndexRoot;
        m_blobIndexRoot = header.blobIndexRoot;
        installManagers(m_disableTempFiles);
        m_blobs = std::make_unique<DiskBlobManager>(m_disk.manager(), format(), recordManager(), m_blobIndexRoot);
        // repairOnOpen loads the counters itself, so only one branch does.
        if (cursor.state().repairOnOpen)
            repairOnOpen(cursor);
        else
            loadMostUpdated(sessionId);
    } catch (...) {
        // Any failure leaves the object as before open, with no files or managers.
        release();
        throw;
    }
}

void DiskTableData::repairOnOpen(TableCursor& cursor) {
    const int32_t sessionId = cursor.sessionId();
    try {
        // The table counts as sound when the counters load, the page index's record count matches
        // RecordCount and every listed page checks out. Any Exception from these steps sends it to
        // the rebuild.
        loadMostUpdated(sessionId);
        diskRecords().pageIndex().checkRecordCount(sessionId, diskRecords().recordCount());
        diskRecords().checkPages(sessionId);
        return;
    } catch (const Exception&) {
        // Rebuilt below.
    }
    // The rebuild is refused when one record needs a page's whole data area or more.
    if (fields().diskRecordSize() >= m_disk.manager().pageDataSize())
        throw Exception(error::kRepairLargeRecords, name());
    DiskPageStore& store = m_disk.manager().diskStore();
    // The page index is rebuilt from the pages the store marks as used; its root can change, so it
    // is read back.
    diskRecords().rebuildPageIndex(sessionId, [&](PageNo pageNo) { return store.isPageUsed(pageNo); });
    m_recordIndexRoot = diskRecords().pageIndex().rootPageNo();
    // The indexes may name records that are gone or miss ones found again: built anew.
    for (int i = 0; i < indexes().count(); ++i) {
        IndexDef& definition = indexes()[i];
        RecordIndex& index = indexManager().indexById(definition.objectId());
        try {
            index.drop(sessionId);
        } catch (const Exception&) {
            // A damaged tree cannot be followed to free its pages; they stay allocated.
        }
        // A fresh scanner for each index, walking the rebuilt page index.
        std::unique_ptr<RecordScanner> records = scan(sessionId);
        index.build(sessionId, definition, records.get());
    }
    // The header with the new root goes first, then the counters, then one commit that honours the
    // cursor's transaction.
    saveMetaData(sessionId);
    saveMostUpdated(sessionId);
    TableData::applyChanges(sessionId, cursor.inTransaction());
}

void DiskTableData::addCursor(TableCursor& cursor) {
    Guard guard(lock());
    CursorState& state = cursor.state();
    // While delete or rename runs, the caller already holds the catalogue lock, so it is not taken
    // again here.
    const bool catalogueLock = !m_restructuring;
    if (catalogueLock)
        m_disk.lockTables();
    try {
        // An exclusive cursor can join open cursors only if the table was itself opened
        // exclusively. For example, if A opened the table shared, an exclusive B is refused.
        if (!cursors().empty() && state.exclusive && !m_exclusiveOpen)
            throw Exception(error::kExclusiveOpenByCursors, name());
        // Only the first cursor, on a table not in use, opens the files and decides
        // m_exclusiveOpen.
        if (cursors().empty() && !inUse()) {
            open(cursor);
            m_exclusiveOpen = state.exclusive;
        }
        // Added before the lock attempt because lockTable needs the open files. On refusal the
        // cursor is taken out again, and the table is released if no cursor is left.
        TableData::addCursor(cursor);
        const TableLockKind kind = state.exclusive ? TableLockKind::Exclusive : TableLockKind::Open;
        if (!lockTable(cursor.sessionId(), kind, m_budgets.openDelayMs, m_budgets.openAttempts)) {
            TableData::removeCursor(cursor);
            if (cursors().empty())
                release();
            throw Exception(
                kind == TableLockKind::Exclusive ? error::kExclusiveLockedByOtherUser : error::kOpenTableLocked,
                name());
        }
        // Recorded on the cursor so that removeCursor releases exactly the kind it took.
        state.holdsTableLock = true;
        state.heldTableLock = kind;
    } catch (...) {
        if (catalogueLock) {
            try {
                m_disk.unlockTables();
            } catch (...) {
            }
        }
        throw;
    }
    if (catalogueLock)
        m_disk.unlockTables();
}

void DiskTableData::removeCursor(TableCursor& cursor) {
    Guard guard(lock());
    CursorState& state = cursor.state();
    const bool known = hasCursor(cursor);
    // Unlocks only for a cursor this table knows, with files open and a lock held. The flag is
    // cleared first so a throwing unlockTable cannot lead to a second release.
    if (known && m_files && state.holdsTableLock) {
        state.holdsTableLock = false;
        unlockTable(cursor.sessionId(), state.heldTableLock, true);
    }
    TableData::removeCursor(cursor);
    // Once the last known cursor is gone, everything but the name is released.
    if (known && cursors().empty())
        release();
}

// --- Deleting, emptying, renaming ----------------------------------------------------------

template <typename Body>
void DiskTableData::asExclusiveUser(TableCursor& cursor, Body&& body) {
    CursorState& state = cursor.state();
    const bool wasExclusive = state.exclusive;
    // Forcing exclusive makes addCursor fail while any other cursor has the table open; the
    // cursor's own flag is put back on every path.
    state.exclusive = true;
    try {
        addCursor(cursor);
    } catch (...) {
        state.exclusive = wasExclusive;
        throw;
    }
    try {
        // body runs with the table open and an exclusive lock held; removeCursor afterwards gives
        // up both.
        body();
    } catch (...) {
        removeCursor(cursor);
        state.exclusive = wasExclusive;
        throw;
    }
    removeCursor(cursor);
    state.exclusive = wasExclusive;
}

void DiskTableData::flushBlobs(int32_t sessionId, std::span<uint8_t> record) {
    m_blobs->flushFields(sessionId, record);
}

void DiskTableData::freeStoredBlobs(int32_t sessionId, std::span<uint8_t> record) {
    m_blobs->freeStoredFields(sessionId, record);
}

void DiskTableData::beforeWrite(std::span<uint8_t> record) {
    Guard guard(lock());
    // m_blobs is null while the table is closed, and then there is no loaded value to free; true
    // frees modified values as well.
    if (m_blobs)
        m_blobs->freeValues(record, true);
}

OpenedBlobStream DiskTableData::openBlobStream(TableCursor& cursor, BlobStreamMode mode, int32_t field) {
    Guard guard(lock());
    // The stream works on the cursor's record buffer; m_disableTempFiles was copied from the
    // cursor state when the table was created or opened.
    return m_blobs->openStream(cursor.sessionId(), cursor.state().recordBuffer, field, mode, m_disableTempFiles);
}

void DiskTableData::readBlob(std::span<uint8_t> record, int32_t field, CompressedBlobStream& stream) {
    Guard guard(lock());
    m_blobs->setFromStream(record, field, stream);
}

BlobFieldData DiskTableData::getBlobData(TableCursor& cursor, std::span<uint8_t> record, int32_t field) {
    Guard guard(lock());
    return m_blobs->getData(cursor.sessionId(), record, field);
}

void DiskTableData::setBlobData(std::span<uint8_t> record, int32_t field, const BlobFieldData& data) {
    Guard guard(lock());
    m_blobs->setData(record, field, data.data, data.blockCount, data.uncompressedSize);
}

void DiskTableData::releaseBlobField(std::span<uint8_t> record, int32_t field) {
    Guard guard(lock());
    m_blobs->freeValue(record, field, false);
}

void DiskTableData::checkCanDelete(TableCursor& cursor, bool force) {
    Guard guard(lock());
    // The base check runs before any lock, so a refused delete changes nothing here.
    TableData::checkCanDelete(cursor, force);
    CursorState& state = cursor.state();
    DiskPageManager& pages = m_disk.manager();
    m_disk.lockTables();
    // m_restructuring tells addCursor that the catalogue lock is already held; exclusive makes
    // addCursor fail while anyone else has the table open.
    m_restructuring = true;
    const bool wasExclusive = state.exclusive;
    state.exclusive = true;
    const auto finish = [&] {
        m_restructuring = false;
        state.exclusive = wasExclusive;
        m_disk.unlockTables();
    };
    try {
        addCursor(cursor);
    } catch (...) {
        m_restructuring = false;
        state.exclusive = wasExclusive;
        try {
            m_disk.unlockTables();
        } catch (...) {
        }
        throw;
    }
    // Every later step is tried and the first error kept, so the cursor, the list entry and the
    // locks are cleaned up even when freeing pages fails.
    std::exception_ptr failure;
    try {
        // Ids are copied first because dropIndex changes the index list being walked.
        std::vector<int32_t> ids;
        for (int i = 0; i < indexes().count(); ++i)
            ids.push_back(indexes()[i].objectId());
        for (const int32_t id : ids)
            indexManager().dropIndex(kSystemSession, id);
        m_blobs->dropBlobs(kSystemSession);
        diskRecords().dropTable(kSystemSession);
        // The table lock goes before the files do, since unlockTable needs m_files for the locks
        // file.
        if (state.holdsTableLock) {
            state.holdsTableLock = false;
            unlockTable(cursor.sessionId(), state.heldTableLock, true);
        }
        m_files->deleteFiles();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        removeCursor(cursor);
        // The table leaves the list even when its pages could not all be freed.
        m_disk.tableList().deleteTable(name());
        m_disk.tableList().save();
        pages.applyChanges(kSystemSession);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    try {
        // finish restores the flags and unlocks the catalogue as the very last step.
        finish();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void DiskTableData::emptyTable(TableCursor& cursor) {
    Guard guard(lock());
    asExclusiveUser(cursor, [&] {
        const int32_t sessionId = cursor.sessionId();
        // TableData clears its part first; then BLOB and record pages are emptied, the counters
        // saved and everything committed as one change of the cursor's session.
        TableData::emptyTable(cursor);
        m_blobs->emptyBlobs(sessionId);
        diskRecords().emptyTable(sessionId);
        saveMostUpdated(sessionId);
        TableData::applyChanges(sessionId, cursor.inTransaction());
    });
}

void DiskTableData::renameTable(std::string_view newName, TableCursor& cursor) {
    Guard guard(lock());
    // Only the renaming cursor itself may have the table open.
    for (const TableCursor* other : cursors()) {
        if (other != &cursor)
            throw Exception(error::kRenameOpenTable, name());
    }
    const std::string stored(newName.substr(0, utf8PrefixLength(newName, kMaxTableNameBytes)));
    CursorState& state = cursor.state();
    m_disk.lockTables();
    const bool wasExclusive = state.exclusive;
    state.exclusive = true;
    // With m_restructuring set, addCursor does not lock the catalogue a second time.
    m_restructuring = true;
    try {
        // Fails while anybody has the table open.
        addCursor(cursor);
        removeCursor(cursor);
        m_restructuring = false;
        m_disk.tableList().renameTable(name(), stored);
        m_disk.tableList().save();
        // The object takes the new name only after the list change has been committed.
        m_disk.manager().applyChanges(kSystemSession);
        setName(stored);
    } catch (...) {
        m_restructuring = false;
        state.exclusive = wasExclusive;
        try {
            m_disk.manager().cancelChanges(kSystemSession);
            m_disk.tableList().load();
            m_disk.unlockTables();
        } catch (...) {
        }
        throw;
    }
    state.exclusive = wasExclusive;
    m_disk.unlockTables();
}

// --- Definitions -----------------------------------------------------------------------------

void DiskTableData::renameField(std::string_view oldName, std::string_view newName) {
    Guard guard(lock());
    TableData::renameField(oldName, newName);
    // The header is rewritten and committed at once in the system session, outside any
    // transaction.
    saveMetaData(kSystemSession);
    m_disk.manager().applyChanges(kSystemSession);
}

int32_t DiskTableData::addIndex(const IndexDef& definition, TableCursor* cursor) {
    Guard guard(lock());
    const int32_t id = TableData::addIndex(definition, cursor);
    const IndexDef* added = indexes().findById(id);
    // Temporary indexes stay out of the header; without a cursor nothing is saved or committed
    // here.
    if (cursor != nullptr && added != nullptr && !added->temporary()) {
        saveMetaData(cursor->sessionId());
        TableData::applyChanges(cursor->sessionId(), cursor->inTransaction());
    }
    return id;
}

void DiskTableData::dropIndex(int32_t indexId, TableCursor* cursor) {
    Guard guard(lock());
    const IndexDef* definition = indexes().findById(indexId);
    // Read before TableData drops the index, while its definition still exists.
    const bool temporary = definition != nullptr && definition->temporary();
    TableData::dropIndex(indexId, cursor);
    if (cursor != nullptr) {
        if (!temporary)
            saveMetaData(cursor->sessionId());
        TableData::applyChanges(cursor->sessionId(), cursor->inTransaction());
    }
}

// --- Table locks ---------------------------------------------------------------------------

bool DiskTableData::lockTable(int32_t sessionId, TableLockKind kind, uint32_t delayMs, int attempts) {
    // In a shared database the lock manager records the lock in the locks file, and the pages
    // cache then learns of Read and Write locks; Open and Exclusive locks are not passed to the
    // cache.
    if (!m_disk.multiUser())
        return true;
    if (!m_files)
        throw Exception(error::kLocksFileClosedSetLock);
    if (!m_disk.lockManager().lockTable(sessionId, kind, m_files->locks(), delayMs, attempts))
        return false;
    DiskTablePagesCacheManager& cache = m_disk.manager().tablePagesCache();
    if (kind == TableLockKind::Read)
        cache.addReadLock(sessionId, this);
    else if (kind == TableLockKind::Write)
        cache.addWriteLock(sessionId, this);
    return true;
}

bool DiskTableData::unlockTable(int32_t sessionId, TableLockKind kind, bool ignoreMissing) {
    if (!m_disk.multiUser())
        return true;
    if (!m_files)
        throw Exception(error::kLocksFileClosedClearLock);
    const bool released = m_disk.lockManager().unlockTable(sessionId, kind, m_files->locks(), false, ignoreMissing);
    DiskTablePagesCacheManager& cache = m_disk.manager().tablePagesCache();
    // The cache is updated only for a lock that was actually released.
    if (released && kind == TableLockKind::Read)
        cache.removeReadLock(sessionId, this);
    else if (released && kind == TableLockKind::Write)
        cache.removeWriteLock(sessionId, this);
    return released;
}

bool DiskTableData::lockRecord(int32_t sessionId, const RecordId& id, uint32_t delayMs, int attempts) {
    if (!m_disk.multiUser())
        return true;
    if (!m_files)
        throw Exception(error::kLocksFileClosedSetRecordLock);
    return m_disk.lockManager().lockRecord(sessionId, m_files->locks(), id, delayMs, attempts);
}

bool DiskTableData::unlockRecord(int32_t sessionId) {
    if (!m_disk.multiUser())
        return true;
    if (!m_files)
        throw Exception(error::kLocksFileClosedClearRecordLock);
    return m_disk.lockManager().unlockRecord(sessionId, m_files->locks());
}

// --- Counters and header -------------------------------------------------------------------

void DiskTableData::loadMostUpdated(int32_t sessionId) {
    // Needs the files and managers of an open table.
    if (!m_files || !inUse())
        throw Exception(error::kMostUpdatedNotOpen);
    DiskTablePagesCacheManager& cache = m_disk.manager().tablePagesCache();
    // A full synchronisation is asked for only in a shared database, and only when the cache holds
    // no version of this table for the session.
    const bool synchronize = m_disk.multiUser() && !cache.isVersionKnown(sessionId, this);
    const MostUpdated data = m_files->loadMostUpdated(sessionId, synchronize);
    fieldManager().setLastValues(data.lastValues);
    diskRecords().setCounters(data.changeCount, data.recordCount);
    // The ChangeCount last read or written by this process; in a shared database the cache also
    // stores it as the session's version.
    m_knownChangeCount = data.changeCount;
    if (m_disk.multiUser())
        cache.setVersion(sessionId, this, data.changeCount);
}

void DiskTableData::saveMostUpdated(int32_t sessionId) {
    MostUpdated data;
    // Taken from the managers as they stand after the write.
    data.lastValues = fieldManager().lastValues();
    data.changeCount = recordManager().changeCount();
    data.recordCount = recordManager().recordCount();
    m_files->saveMostUpdated(sessionId, data);
    m_knownChangeCount = data.changeCount;
}

void DiskTableData::saveMetaData(int32_t sessionId) {
    // Read back so the header always names the page index's current root.
    m_recordIndexRoot = diskRecords().pageIndex().rootPageNo();
    m_files->saveHeader(sessionId, fields(), indexes(), constraints(), m_recordIndexRoot, m_blobIndexRoot);
}

// --- Reading -------------------------------------------------------------------------------

NavigationResult DiskTableData::getRecord(TableCursor& cursor, NavigationDirection direction) {
    Guard guard(lock());
    // The table stays locked and on the session stack for the whole navigation, until read goes
    // out of scope.
    ReadScope read(*this, cursor.sessionId(), true);
    if (!read.begin())
        return NavigationResult::NotFound;
    // Temporary indexes are refreshed only in a shared database, after the counters were reloaded.
    if (m_disk.multiUser())
        indexManager().refreshTemporaryIndexes(cursor.sessionId());
    return TableData::getRecord(cursor, direction);
}

int64_t DiskTableData::getRecordCount(TableCursor& cursor) {
    Guard guard(lock());
    // false: only the counters are read, so the table is not pushed.
    ReadScope read(*this, cursor.sessionId(), false);
    if (!read.begin())
        throw Exception(error::kRecordCountTableLocked);
    // A restricted cursor counts what passes its restriction; otherwise the count is RecordCount
    // as just reloaded.
    if (cursor.restricted())
        return restrictedRecordCount(cursor);
    return recordManager().recordCount();
}

bool DiskTableData::findRecordByValues(TableCursor& cursor, Expression& condition) {
    Guard guard(lock());
    ReadScope read(*this, cursor.sessionId(), true);
    if (!read.begin())
        return false;
    return TableData::findRecordByValues(cursor, condition);
}

bool DiskTableData::findKey(TableCursor& cursor, ScanKind kind, std::span<const uint8_t> key, int32_t keyFieldCount) {
    Guard guard(lock());
    ReadScope read(*this, cursor.sessionId(), true);
    if (!read.begin())
        return false;
    return TableData::findKey(cursor, kind, key, keyFieldCount);
}

void DiskTableData::setRecNo(TableCursor& cursor, int64_t number) {
    Guard guard(lock());
    ReadScope read(*this, cursor.sessionId(), true);
    if (!read.begin())
        throw Exception(error::kSetRecNoTableLocked);
    TableData::setRecNo(cursor, number);
}

int64_t DiskTableData::getRecNo(TableCursor& cursor) {
    Guard guard(lock());
    ReadScope read(*this, cursor.sessionId(), true);
    if (!read.begin())
        throw Exception(error::kGetRecNoTableLocked);
    return TableData::getRecNo(cursor);
}

void DiskTableData::gotoPhysicalRecNo(TableCursor& cursor, int64_t number) {
    Guard guard(lock());
    ReadScope read(*this, cursor.sessionId(), true);
    if (!read.begin())
        throw Exception(error::kGotoPhysicalTableLocked);
    CursorState& state = cursor.state();
    state.position = diskRecords().recordByNumber(cursor.sessionId(), number);
    // bof and eof are cleared because the cursor now sits on the record found for the number.
    state.bof = state.eof = false;
}

int64_t DiskTableData::getPhysicalRecNo(TableCursor& cursor) {
    Guard guard(lock());
    ReadScope read(*this, cursor.sessionId(), true);
    if (!read.begin())
        throw Exception(error::kPhysicalRecNoTableLocked);
    return diskRecords().recordNumber(cursor.sessionId(), cursor.state().position);
}

int64_t DiskTableData::physicalRecordSpan() {
    Guard guard(lock());
    const int32_t perPage = diskRecords().layout().recordsPerPage;
    KeyPath path;
    RecordPageIndex& index = diskRecords().pageIndex();
    // An empty page index gives 1.
    if (!index.last(0, path))
        return 1;
    // Numbers run page by page, so the last page gives the span. For example, last page 5 with 10
    // records per page gives 60, covering numbers 0 to 59.
    return (int64_t{index.pageAt(0, path)} + 1) * perPage;
}

int64_t DiskTableData::recordIdToNumber(const RecordId& id) const {
    const int32_t perPage = diskRecords().layout().recordsPerPage;
    // For example, with 10 records per page, page 3 item 4 is number 34.
    return int64_t{id.pageNo} * perPage + id.itemNo;
}

RecordId DiskTableData::numberToRecordId(int64_t number) const {
    const int32_t perPage = diskRecords().layout().recordsPerPage;
    // The quotient is the page and the remainder the item, so 34 gives page 3 item 4 back; this
    // inverts recordIdToNumber for any itemNo below recordsPerPage.
    return RecordId{static_cast<PageNo>(number / perPage), static_cast<uint16_t>(number % perPage)};
}

int64_t DiskTableData::getLastAutoincValue(int32_t field, const SessionSequences& session) const {
    return TableData::getLastAutoincValue(field, session);
}

void DiskTableData::refreshSessionIndexes(int32_t sessionId) {
    Guard guard(lock());
    // A closed table has nothing to refresh.
    if (!inUse())
        return;
    // Counters are reloaded first, so the base refresh sees what other processes committed.
    loadMostUpdated(sessionId);
    TableData::refreshSessionIndexes(sessionId);
}

// --- Writing -------------------------------------------------------------------------------

void DiskTableData::prepareWrite(TableCursor& cursor, bool inserting) {
    // Outside a shared database the counters in memory are already current.
    if (!m_disk.multiUser())
        return;
    // Before an insert the cursor has loaded the counters itself and then advanced the
    // autoincrement ones: loading them again here would lose those values.
    if (!inserting)
        loadMostUpdated(cursor.sessionId());
    indexManager().refreshTemporaryIndexes(cursor.sessionId());
}

void DiskTableData::afterWrite(int32_t sessionId) {
    // Every write ends by writing the counters to the most-updated file in the writer's session.
    saveMostUpdated(sessionId);
}

}  // namespace rk
