/*
 * Manages one disk database file for as long as sessions use it, under the database's recursive
 * lock. The first addSession opens the page manager, the system files and the table lock manager,
 * and removeSession of the last session closes them again; the destructor also closes. In
 * multi-user mode each session is numbered by a connected slot. In single-user mode every session
 * is numbered 0, and all slots are claimed once. Commits and rollbacks wrap the page manager's
 * work with transaction locks when the file is shared.
 */
#include "engine/disk/disk_database_data.h"

#include "engine/base/exception.h"
#include "engine/disk/disk_table_data.h"

namespace rk {

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;
}

DiskDatabaseData::DiskDatabaseData(std::string fileName, os::FileSystem& fileSystem)
    : DatabaseData(std::move(fileName)), m_fileSystem(fileSystem) {}

DiskDatabaseData::~DiskDatabaseData() {
    closeDatabase();
}

void DiskDatabaseData::createDatabase() {
    Guard guard(lock());
    // On failure the manager's destructor drops what was written and closes the file.
    DiskPageManager manager(m_fileSystem);
    manager.createDatabaseFile(fileName(), m_password, m_extentPageCount, m_pageSize);
    SystemFiles(manager).create(m_maxConnections);
    manager.closeDatabaseFile();
}

void DiskDatabaseData::openDatabase(DataSession& session) {
    m_manager = std::make_unique<DiskPageManager>(m_fileSystem);
    // The budget must reach the manager before openDatabaseFile, where any waiting for the file
    // happens.
    if (m_retryBudget)
        m_manager->setRetryBudget(*m_retryBudget);
    try {
        OpenOptions options;
        options.multiUser = session.multiUser();
        options.exclusive = session.exclusive();
        // The file opens read-only when either the session asks for it or the database is already
        // marked read-only.
        options.readOnly = session.readOnly() || readOnly();
        m_manager->openDatabaseFile(fileName(), m_password, options, m_needsRepair);
        setMultiUser(options.multiUser);
        setReadOnly(options.readOnly);
        // Page size and extent count are read back from the opened file, so the creation settings
        // now describe this file.
        m_pageSize = m_manager->pageSize();
        m_extentPageCount = m_manager->header().extentPageCount;
        m_system = std::make_unique<SystemFiles>(*m_manager);
        m_system->open();
        // The lock manager is sized by the sessions file's slot count, not by the configured
        // maximum.
        m_maxConnections = m_system->sessions().slotCount();
        m_lockManager = std::make_unique<TableLockManager>(*m_manager, m_maxConnections);
        setPageManager(m_manager.get());
    } catch (...) {
        // A partial open is torn down before rethrowing, which leaves m_manager null, so the next
        // addSession tries the open again.
        closeDatabase();
        throw;
    }
}

void DiskDatabaseData::closeDatabase() noexcept {
    // Table objects hold references into the page manager.
    while (!tables().empty())
        freeTableData(*tables().back());
    // Tables go first, then the lock manager and system files, and the page manager last, because
    // the others use it.
    setPageManager(nullptr);
    m_lockManager.reset();
    m_system.reset();
    if (m_manager) {
        try {
            m_manager->closeDatabaseFile();
        } catch (...) {
            // Uncommitted changes or lent pages: the destructor drops them and closes the file.
        }
        m_manager.reset();
    }
    // The next open claims the slots afresh.
    m_slotsHeld = false;
}

void DiskDatabaseData::addSession(DataSession& session) {
    Guard guard(lock());
    if (!m_manager) {
        openDatabase(session);
        // Only the session that opens the file has the repair flag and the mode copied to it;
        // later sessions must already match the mode.
        session.setNeedsRepair(m_needsRepair);
        session.setMultiUser(multiUser());
    }
    if (session.multiUser() != multiUser())
        throw Exception(error::kMixedUserModes);
    if (multiUser()) {
        // Each multi-user session takes its own slot, and the slot number becomes its session id.
        session.setSessionId(m_system->sessions().connectSession());
    } else {
        session.setSessionId(0);
        // Slots are claimed only once, by the first single-user session.
        if (!m_slotsHeld) {
            m_slotsHeld = m_system->sessions().lockAllSlots();
            // Another process has the file open: this one may only read it.
            if (!m_slotsHeld)
                setReadOnly(true);
            else
                m_manager->diskStore().setHoldsAllSlots(true);
        }
    }
    sessionList().push_back(&session);
}

void DiskDatabaseData::removeSession(DataSession& session) {
    Guard guard(lock());
    auto& list = sessionList();
    // Removing a session that was never added does nothing.
    if (std::find(list.begin(), list.end(), &session) == list.end())
        return;
    // Whether this is the last session is decided before it is erased from the list.
    const bool last = list.size() == 1;
    try {
        // The last session's open transaction goes first, while the session still holds its
        // slots: its pages are given back before anyone else can write the file.
        if (last && m_manager && m_manager->hasChanges(session.sessionId()))
            cancelChanges(session.sessionId());
        // In multi-user mode each session gives back its own slot; in single-user mode the slots
        // are unlocked only when the last session leaves.
        if (multiUser())
            m_system->sessions().disconnectSession(session.sessionId());
        else if (m_slotsHeld && last) {
            m_manager->diskStore().setHoldsAllSlots(false);
            m_slotsHeld = false;
            m_system->sessions().unlockAllSlots();
        }
    } catch (...) {
        // Even when giving back fails, the session leaves the list and a last session still closes
        // the file; then the error propagates.
        std::erase(list, &session);
        if (list.empty())
            closeDatabase();
        throw;
    }
    std::erase(list, &session);
    if (list.empty())
        closeDatabase();
}

std::vector<std::string> DiskDatabaseData::tableNames() {
    Guard guard(lock());
    std::vector<std::string> names;
    // A database that is not open yields no names.
    if (m_system)
        m_system->tableList().getTableNames(names);
    return names;
}

std::unique_ptr<TableData> DiskDatabaseData::createTableData(std::string_view name) {
    return std::make_unique<DiskTableData>(*this, std::string(name));
}

int32_t DiskDatabaseData::nextObjectId() {
    Guard guard(lock());
    return m_manager->nextObjectId();
}

void DiskDatabaseData::applyChanges(int32_t sessionId, bool flush) {
    Guard guard(lock());
    // Single-user commits and negative session ids write without table locks.
    const bool shared = multiUser() && sessionId >= 0;
    if (shared && !m_lockManager->lockTransactionTables(sessionId))
        throw Exception(error::kCommitLocksFailed);
    // A commit that fails keeps the session's changes for a retry or a rollback, and its locks.
    m_manager->applyChanges(sessionId, flush);
    if (shared)
        m_lockManager->releaseTransactionLocks(sessionId);
}

void DiskDatabaseData::cancelChanges(int32_t sessionId) {
    Guard guard(lock());
    // Locks are released before the base class discards the changes.
    if (multiUser() && sessionId >= 0)
        m_lockManager->releaseTransactionLocks(sessionId);
    DatabaseData::cancelChanges(sessionId);
}

void DiskDatabaseData::flushFileBuffers() {
    Guard guard(lock());
    if (m_manager)
        m_manager->fileStore().flush();
}

void DiskDatabaseData::setRepairMode(bool on) {
    Guard guard(lock());
    if (m_manager)
        m_manager->diskStore().setRepairMode(on);
}

bool DiskDatabaseData::isEncrypted() const {
    return m_manager && m_manager->isEncrypted();
}

void DiskDatabaseData::truncateFreeSpace() {
    Guard guard(lock());
    // This method and the two lock methods below dereference m_manager unchecked, so the database
    // must be open.
    m_manager->truncateFreeTail();
}

void DiskDatabaseData::lockTables() {
    m_manager->lockPoints().lockTables();
}

void DiskDatabaseData::unlockTables() {
    m_manager->lockPoints().unlockTables();
}

}  // namespace rk
