/*
 * Implements the database component. It binds to a session by name and connects an engine
 * LocalSession of its own, or borrows the engine of an open handle-sharing database with the same
 * name in its session. It closes its attached datasets before letting go of the engine. A new
 * database starts in the default session and moves when its session name resolves: at load end, on
 * setSessionName, or at open through bindSession. Opening retries after a rejected password while
 * onPassword agrees, and may run the process-wide repairer first. Create, delete, repair and
 * truncate need the database closed.
 */
#include "components/database.h"

#include <algorithm>
#include <new>

#include "components/component_messages.h"
#include "components/copying_repairer.h"
#include "components/database_copier.h"
#include "components/database_error.h"
#include "components/session.h"
#include "components/session_list.h"
#include "engine/base/exception.h"
#include "engine/disk/disk_database_data.h"
#include "engine/os/os_file.h"
#include "engine/storage/database_header.h"
#include "engine/types/collation.h"

namespace rk {

namespace {

// Every database shares this repairer. setRepairer may replace it or set it to null, and repair()
// and repairDatabase() then throw kCannotConvertDatabase.
DatabaseRepairer* g_repairer = &CopyingRepairer::instance();

// Sets a flag for a scope.
class FlagScope {
public:
    // Sets the flag on entry and clears it on leaving the scope, by return or by exception. It
    // always clears to false rather than restoring the earlier value.
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
};

}  // namespace

// Every database begins in the default session under that session's name. Duplicate checks and
// lookups therefore work before its own session name is set or that session exists.
Database::Database(ComponentOwner* owner) : Component(owner) {
    Session& session = SessionList::instance().defaultSession();
    m_sessionName = session.sessionName();
    m_session = &session;
    session.addDatabase(*this);
}

// Errors from close are swallowed because a destructor must not throw. The database then leaves
// whichever session it belongs to at that point.
Database::~Database() {
    m_destroying = true;
    try {
        close();
    } catch (...) {
        // The engine session is gone in any case.
    }
    if (m_session != nullptr)
        m_session->removeDatabase(*this);
}

void Database::setRepairer(DatabaseRepairer* repairer) {
    g_repairer = repairer;
}

DatabaseRepairer* Database::repairer() {
    return g_repairer;
}

// --- Names and settings ---------------------------------------------------------------------

void Database::setDatabaseName(std::string name) {
    if (name == m_databaseName)
        return;
    // Renaming an open database is refused. The duplicate check runs against the current session
    // before the name changes, and it may free an unused temporary database of the same name.
    if (connected())
        fail(messages::kDatabaseOpen);
    if (m_session != nullptr)
        checkDuplicate(*m_session, name);
    m_databaseName = std::move(name);
}

void Database::setDatabaseFileName(std::string fileName) {
    if (fileName == m_databaseFileName)
        return;
    // Changing the file closes the database first, together with its datasets. Setting the same
    // name keeps it open.
    close();
    m_databaseFileName = std::move(fileName);
}

void Database::setSessionName(std::string name) {
    if (name == m_sessionName)
        return;
    if (connected())
        fail(messages::kDatabaseOpen);
    // While the owner loads, the move waits for loaded(), so it does not matter whether the
    // session component's properties are set before or after this one.
    if (!loading()) {
        // A session that does not exist yet is looked for again when the database opens.
        Session* session = SessionList::instance().findSession(name);
        if (session != nullptr && session != m_session)
            moveToSession(*session);
    }
    m_sessionName = std::move(name);
}

void Database::setKeepConnection(bool keep) {
    m_keepConnection = keep;
    // A database that no dataset uses and nothing references closes at once when keepConnection is
    // turned off. During loading it is left alone.
    if (!keep && !loading() && m_datasets.empty() && m_refCount == 0)
        close();
}

void Database::setConnected(bool connected) {
    if (loading()) {
        // The streamed state is only remembered here. loaded() opens the database if the state was
        // true, and a streamed false does nothing.
        m_streamedConnected = connected;
        return;
    }
    if (connected)
        open();
    else
        close();
}

void Database::loaded() {
    // open() binds the session itself through bindSession, so the lookup below runs only when the
    // database stays closed. A session that is still missing leaves the database where it is.
    if (m_streamedConnected) {
        open();
        return;
    }
    Session* session = SessionList::instance().findSession(m_sessionName);
    if (session != nullptr && session != m_session)
        moveToSession(*session);
}

void Database::checkDatabaseName() const {
    // A temporary database may have no name; any other must have one.
    if (m_databaseName.empty() && !m_temporary)
        fail(messages::kDatabaseNameMissing);
}

void Database::checkClosed() const {
    if (connected())
        fail(messages::kDatabaseOpen);
}

void Database::checkDuplicate(Session& session, std::string_view name) const {
    // An empty name never clashes. Names compare after upperCase, so "dbVideos" clashes with
    // "DBVIDEOS".
    if (name.empty())
        return;
    const std::string wanted = upperCase(name);
    std::vector<Database*> freeable;
    for (Database* other : session.databases()) {
        if (other == this || upperCase(other->m_databaseName) != wanted)
            continue;
        // Two handle-sharing databases may share a name.
        if (m_handleShared && other->m_handleShared)
            continue;
        // A database a session made for its datasets and that none uses gives way.
        if (other->m_temporary && other->m_refCount == 0 && session.owns(*other)) {
            freeable.push_back(other);
            continue;
        }
        // fail throws before the freeing loop below, so a real clash frees none of the temporary
        // databases collected so far.
        fail(messageWith(messages::kDuplicateDatabaseName, name));
    }
    // Freeing is left until after the walk so that the session's list is not changed while it is
    // being iterated.
    for (Database* other : freeable)
        session.freeDatabase(*other);
}

void Database::bindSession() {
    Session& session = SessionList::instance().getSession(m_sessionName);
    // If the named session is already the current one, nothing happens and the session is not
    // activated again.
    if (&session == m_session)
        return;
    moveToSession(session);
    session.activate();
}

void Database::moveToSession(Session& session) {
    // The check runs first, so a clash throws while the database still belongs to its old session.
    checkDuplicate(session, m_databaseName);
    if (m_session != nullptr)
        m_session->removeDatabase(*this);
    session.addDatabase(*this);
    m_session = &session;
}

// --- Opening and closing --------------------------------------------------------------------

void Database::open() {
    // An open database, whether its engine is its own or borrowed, is left as it is.
    if (m_engine != nullptr)
        return;
    checkDatabaseName();
    bindSession();
    // A handle-sharing database that finds an open sharer borrows its engine and skips the file
    // check and the connection.
    if (m_handleShared && shareEngine())
        return;
    SessionLockGuard guard(*m_session);
    if (!m_temporary && !fileSystem().exists(m_databaseFileName))
        fail(messageWith(messages::kDatabaseFileMissing, m_databaseFileName));
    connectEngine();
    // These settings are read back from the connected engine, so the properties reflect the file
    // as it was actually opened.
    m_readOnly = m_engine->readOnly();
    m_cryptoAlgorithm = m_engine->password().cryptoAlgorithm;
    m_pageSize = m_engine->pageSize();
    m_extentPageCount = m_engine->extentPageCount();
    m_maxConnections = m_engine->maxConnections();
}

bool Database::shareEngine() {
    const std::string wanted = upperCase(m_databaseName);
    for (Database* other : m_session->databases()) {
        if (other != this && other->m_engine != nullptr && other->m_handleShared &&
            upperCase(other->m_databaseName) == wanted) {
            m_engine = other->m_engine;
            m_sharedHandle = true;
            return true;
        }
    }
    return false;
}

std::unique_ptr<LocalSession> Database::makeEngineSession(std::string_view failure) const {
    // Running out of memory while making the engine session is reported as `failure`, prefixed
    // with the component's name; other errors pass through. The engine gets each setting the
    // component holds, including the password built from m_password and m_cryptoAlgorithm.
    std::unique_ptr<LocalSession> engine;
    try {
        engine = std::make_unique<LocalSession>();
    } catch (const std::bad_alloc&) {
        fail(failure);
    }
    engine->setDatabaseName(m_databaseName);
    engine->setDatabaseFileName(m_databaseFileName);
    engine->setPassword(Password{m_password, m_cryptoAlgorithm});
    engine->setPageSize(m_pageSize);
    engine->setExtentPageCount(m_extentPageCount);
    engine->setMaxConnections(m_maxConnections);
    engine->setReadOnly(m_readOnly);
    engine->setExclusive(m_exclusive);
    engine->setMultiUser(m_multiUser);
    engine->setSessionName(m_session->sessionName());
    engine->setRetryBudget(m_retryBudget);
    engine->setFileSystem(fileSystem());
    return engine;
}

void Database::connectEngine() {
    for (;;) {
        // Each pass builds a fresh engine session from the current properties. A password that
        // onPassword stored in m_password is therefore used on the retry.
        std::unique_ptr<LocalSession> engine = makeEngineSession(messages::kDatabaseOpenError);
        try {
            engine->setConnected(true);
            if (engine->needsRepair() && !m_silentMode && askRepair(*engine)) {
                // The connected engine is released before repair, because the repairer works on
                // the file itself. The repaired file is then connected without asking about repair
                // a second time.
                engine.reset();
                repair();
                engine = makeEngineSession(messages::kDatabaseOpenError);
                engine->setConnected(true);
            }
        } catch (const Exception& e) {
            // A failed connection is undone before anything else.
            engine.reset();
            // The loop repeats only for an incorrect-password error and only while onPassword
            // answers true; any other error propagates.
            if (e.code() == error::kIncorrectPassword.code && requestPassword())
                continue;
            throw;
        }
        m_ownEngine = std::move(engine);
        m_engine = m_ownEngine.get();
        return;
    }
}

bool Database::askRepair(LocalSession& engine) {
    // The stored version comes from a file that is open on disk. Otherwise the current version is
    // assumed, and only onNeedRepair decides.
    double version = kDatabaseVersion;
    if (auto* file = dynamic_cast<DiskDatabaseData*>(engine.databaseData()); file != nullptr && file->isOpen())
        version = file->manager().version();
    // A version that is no number counts as old, as the storage counts it.
    if (!(version >= kOldestCurrentVersion)) {
        // An old-format file is converted without a question, after a notice, unless this
        // database's repair is already running.
        if (m_repairing)
            return false;
        if (onNotice)
            onNotice(*this, NoticeKind::Information, messages::kOldFormatNotice);
        return true;
    }
    if (onNeedRepair)
        return onNeedRepair(*this);
    return false;
}

void Database::repair() {
    // Any failure of the repairer is replaced by kCannotConvertDatabase with the support address,
    // so its own error text is not passed on.
    if (g_repairer == nullptr)
        throw Exception(error::kCannotConvertDatabase, SessionList::instance().supportAddress());
    std::string text;
    {
        FlagScope repairing(m_repairing);
        try {
            text = g_repairer->repairDatabase(*this);
        } catch (...) {
            throw Exception(error::kCannotConvertDatabase, SessionList::instance().supportAddress());
        }
    }
    // m_repairing is already cleared here. A non-empty answer from the repairer is shown as a
    // warning notice.
    if (!text.empty() && onNotice)
        onNotice(*this, NoticeKind::Warning, text);
}

bool Database::requestPassword() {
    // The program's password dialog answers through the callback; without one nobody is asked.
    return onPassword ? onPassword(*this) : false;
}

void Database::close() {
    // A close reached again while closing, for example from a dataset that is closing, returns at
    // once.
    if (m_engine == nullptr || m_closing)
        return;
    FlagScope closing(m_closing);
    // The queries first, as they may read the other datasets' tables; a dataset that closes
    // leaves the list (and may take others with it), so each pass starts from the front.
    for (;;) {
        auto query = std::find_if(m_datasets.begin(), m_datasets.end(),
                                  [](const AttachedDataset* dataset) { return dataset->isQuery(); });
        if (query == m_datasets.end())
            break;
        AttachedDataset* dataset = *query;
        dataset->closeDataset();
        std::erase(m_datasets, dataset);
    }
    // The remaining datasets close from the back of the list.
    while (!m_datasets.empty()) {
        AttachedDataset* dataset = m_datasets.back();
        dataset->closeDataset();
        std::erase(m_datasets, dataset);
    }
    // Every reference is dropped together with the datasets.
    m_refCount = 0;
    // A borrowing database only lets go of the pointer; the owning database keeps the engine
    // connected.
    if (m_sharedHandle) {
        m_sharedHandle = false;
        m_engine = nullptr;
        return;
    }
    // The owner first closes each database that borrows its engine, so none keeps a pointer to a
    // freed LocalSession. The engine is freed when this scope ends, even if setConnected(false)
    // throws.
    closeSharers();
    m_engine = nullptr;
    std::unique_ptr<LocalSession> engine = std::move(m_ownEngine);
    engine->setConnected(false);
}

void Database::closeSharers() {
    if (m_session == nullptr)
        return;
    // The walk uses a copy because closes that close datasets may change the session's list.
    const std::vector<Database*> databases = m_session->databases();
    for (Database* other : databases) {
        if (other != this && other->m_sharedHandle && other->m_engine == m_engine)
            other->close();
    }
}

// --- Files ----------------------------------------------------------------------------------

void Database::createDatabase() {
    checkDatabaseName();
    bindSession();
    checkClosed();
    SessionLockGuard guard(*m_session);
    std::unique_ptr<LocalSession> engine = makeEngineSession(messages::kCannotCreateDatabase);
    // The engine session creates the file and is then discarded, leaving the component closed.
    engine->createDatabase();
}

bool Database::deleteDatabase() {
    checkDatabaseName();
    bindSession();
    checkClosed();
    // Only the file is removed. A failed removal answers false and throws nothing.
    return fileSystem().remove(m_databaseFileName).ok();
}

std::string Database::repairDatabase() {
    checkDatabaseName();
    bindSession();
    checkClosed();
    if (g_repairer == nullptr)
        throw Exception(error::kCannotConvertDatabase, SessionList::instance().supportAddress());
    // Unlike repair(), the repairer's errors pass through unchanged and its messages are returned
    // to the caller instead of being shown.
    FlagScope repairing(m_repairing);
    return g_repairer->repairDatabase(*this);
}

bool Database::copyDatabase(const DatabaseCopySettings& settings, std::string& messages) {
    DatabaseCopier copier(*this, settings);
    return copier.run(messages);
}

void Database::truncateFreeSpace() {
    checkDatabaseName();
    bindSession();
    checkClosed();
    // The database opens exclusively for the truncation and closes again. The earlier exclusive
    // setting is restored whether the work succeeds or fails.
    const bool wasExclusive = m_exclusive;
    m_exclusive = true;
    try {
        open();
        m_engine->truncateFreeSpace();
        close();
    } catch (...) {
        m_exclusive = wasExclusive;
        try {
            close();
        } catch (...) {
            // The failure that stopped the work is the one reported.
        }
        throw;
    }
    m_exclusive = wasExclusive;
}

// --- Tables ---------------------------------------------------------------------------------

std::vector<std::string> Database::tableNames() {
    // Errors are swallowed, so a failed open or listing answers an empty list. A database that was
    // closed before the call is closed again.
    const bool wasClosed = !connected();
    std::vector<std::string> names;
    try {
        open();
        names = m_engine->tableNames();
    } catch (...) {
        // Whatever kept the names from being read, the answer is what was found.
    }
    if (wasClosed) {
        try {
            close();
        } catch (...) {
            // The database was closed before the question; it is again.
        }
    }
    return names;
}

bool Database::tableExists(std::string_view name) {
    // The database is opened and left open, and a failure to open throws.
    open();
    return m_engine != nullptr && m_engine->tableExists(name);
}

// --- Transactions ---------------------------------------------------------------------------

void Database::startTransaction() {
    if (m_engine == nullptr)
        fail(messages::kDatabaseClosed);
    // Transactions do not nest at this level. commit and rollback only check that the database is
    // open.
    if (m_engine->inTransaction())
        fail(messages::kAlreadyInTransaction);
    m_engine->startTransaction();
}

void Database::commit(bool flush) {
    if (m_engine == nullptr)
        fail(messages::kDatabaseClosed);
    m_engine->commit(flush);
}

void Database::rollback() {
    if (m_engine == nullptr)
        fail(messages::kDatabaseClosed);
    m_engine->rollback();
}

// --- Datasets -------------------------------------------------------------------------------

void Database::attachDataset(AttachedDataset& dataset) {
    // A dataset is attached at most once.
    if (std::find(m_datasets.begin(), m_datasets.end(), &dataset) == m_datasets.end())
        m_datasets.push_back(&dataset);
}

void Database::detachDataset(AttachedDataset& dataset) {
    std::erase(m_datasets, &dataset);
}

Database& openDatasetDatabase(AttachedDataset& dataset, std::string_view sessionName, std::string_view databaseName,
                              const ComponentOwner* owner) {
    SessionList& list = SessionList::instance();
    Session& session = list.getSession(sessionName);
    Session& fallback = list.defaultSession();
    // A database placed before its named session existed sits in the default session. bindSession
    // moves it here so that openDatabase can find it by name and owner.
    if (&session != &fallback && session.findDatabase(databaseName, owner) == nullptr) {
        // A database that names this session but was placed before the session existed.
        if (Database* waiting = fallback.findDatabase(databaseName, owner))
            waiting->bindSession();
    }
    Database& database = session.openDatabase(databaseName, owner);
    database.attachDataset(dataset);
    return database;
}

void closeDatasetDatabase(AttachedDataset& dataset, Database& database) {
    // The dataset is detached before the session's closeDatabase runs. A database with no session
    // is only detached.
    database.detachDataset(dataset);
    if (database.m_session != nullptr)
        database.m_session->closeDatabase(database);
}

}  // namespace rk
