// Database: the component through which the program and its datasets reach one database: a file
// (DatabaseFileName), or the process's "MEMORY" and "TEMP" databases. It names the database for
// the datasets (DatabaseName), binds to a session by name (SessionName), holds the engine session
// while connected, runs transactions and answers the questions opening may raise.
//
// Opening. open() binds the session, enters the session lock and connects a new engine session
// with the component's settings. When the engine reports a wrong password (30445) the password
// is requested (onPassword; in silent mode without it the error stands) and the connection tried
// again. When the file was not closed cleanly, or has an old format, and the component is not
// silent, the program is asked (onNeedRepair) or told (the old-format notice through onNotice,
// which always converts); a file to be repaired is handed to the process's DatabaseRepairer
// with the engine session disconnected, and connected again afterwards. After opening, ReadOnly,
// CryptoAlgorithm, PageSize, ExtentPageCount and MaxConnections hold what the file has.
// With HandleShared a database shares the engine session of a connected database of the same
// name and session that has HandleShared too; closing that one closes its sharers first.
//
// Datasets. A dataset that opens on the database attaches itself (attachDataset) and detaches
// when it closes; close() closes every attached dataset first: the queries (those that depend on
// the others' tables), then the rest from the last attached to the first.
//
// Failures. Checks of the component raise DatabaseError with the component's name before the
// message; the engine's errors pass as rk::Exception. A failed open leaves it closed.
//
// Not thread-safe: a database component lives on the program's main thread; opening and closing
// are serialised with the other sessions' through the session lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/component.h"
#include "engine/os/os_file.h"
#include "engine/session/local_session.h"

namespace rk {

class Session;
class Database;
struct DatabaseCopySettings;

// A dataset using a database, as the database sees it; the dataset layer implements it.
class AttachedDataset {
public:
    virtual ~AttachedDataset() = default;
    // Query datasets are closed before the others.
    virtual bool isQuery() const = 0;
    // Closes the dataset, which detaches it from its database.
    virtual void closeDataset() = 0;
};

// How a database file that needs repair is made sound again: the table layer copies every table
// into a fresh file and puts it in place of the old one. Installed once for the process with
// Database::setRepairer(). repairDatabase() runs with the database closed; it returns the
// messages gathered (records or fields that could not be copied), empty when there are none, and
// throws when the repair failed.
class DatabaseRepairer {
public:
    virtual ~DatabaseRepairer() = default;
    virtual std::string repairDatabase(Database& database) = 0;
};

// What onNotice tells the program: an information (the old-format notice) or a warning (the
// messages of a repair), each to be shown with an OK button.
enum class NoticeKind { Information, Warning };

class Database : public Component, public SessionBound {
public:
    // The engine version every database component reports.
    static constexpr std::string_view kCurrentVersion = "5.12 ";

    // Binds to the default session.
    explicit Database(ComponentOwner* owner = nullptr);
    // Closes (errors are dropped) and leaves its session.
    ~Database() override;

    // --- Connection ------------------------------------------------------------------------
    bool connected() const { return m_engine != nullptr; }
    // open() or close(); while the owner loads, the value is kept for the end of loading.
    void setConnected(bool connected);
    void open();
    void close();
    std::string_view currentVersion() const { return kCurrentVersion; }
    // The engine session while connected (shared with another component under HandleShared).
    LocalSession* engineSession() const { return m_engine; }

    // --- Names -----------------------------------------------------------------------------
    const std::string& databaseName() const { return m_databaseName; }
    // Throws DatabaseError while connected, and for a name another database of the session has.
    void setDatabaseName(std::string name);
    const std::string& databaseFileName() const { return m_databaseFileName; }
    // Closes the database first.
    void setDatabaseFileName(std::string fileName);
    const std::string& sessionName() const override { return m_sessionName; }
    // Throws DatabaseError while connected; binds to the session of that name when it exists.
    void setSessionName(std::string name) override;
    // The session the database is bound to.
    Session& session() const { return *m_session; }

    // --- Settings (taken when connecting) -----------------------------------------------------
    bool exclusive() const { return m_exclusive; }
    void setExclusive(bool exclusive) { m_exclusive = exclusive; }
    const std::string& password() const { return m_password; }
    void setPassword(std::string password) { m_password = std::move(password); }
    // After opening: whether the engine session may only read.
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool handleShared() const { return m_handleShared; }
    void setHandleShared(bool shared) { m_handleShared = shared; }
    bool keepConnection() const { return m_keepConnection; }
    // Turning it off closes a database that no dataset uses.
    void setKeepConnection(bool keep);
    int32_t maxConnections() const { return m_maxConnections; }
    void setMaxConnections(int32_t count) { m_maxConnections = count; }
    bool multiUser() const { return m_multiUser; }
    void setMultiUser(bool multiUser) { m_multiUser = multiUser; }
    // No callback is asked and no notice given, but the password callback.
    bool silentMode() const { return m_silentMode; }
    void setSilentMode(bool silent) { m_silentMode = silent; }
    // Passed to the tables' cursors.
    bool disableTempFiles() const { return m_disableTempFiles; }
    void setDisableTempFiles(bool disable) { m_disableTempFiles = disable; }
    // The cipher of a new file (0 to 7); after opening, the file's.
    uint8_t cryptoAlgorithm() const { return m_cryptoAlgorithm; }
    void setCryptoAlgorithm(uint8_t algorithm) { m_cryptoAlgorithm = algorithm; }
    int32_t pageSize() const { return m_pageSize; }
    void setPageSize(int32_t size) { m_pageSize = size; }
    int32_t extentPageCount() const { return m_extentPageCount; }
    void setExtentPageCount(int32_t count) { m_extentPageCount = count; }
    // The file system the database file is reached through: the real one unless set (tests set a
    // fault-injecting one). It must outlive the component's use of it.
    os::FileSystem& fileSystem() const { return m_fileSystem != nullptr ? *m_fileSystem : os::FileSystem::native(); }
    void setFileSystem(os::FileSystem& fileSystem) { m_fileSystem = &fileSystem; }
    // How long opening waits while another program holds the file's database lock (none: the
    // engine's standard budget).
    void setLockRetryBudget(std::optional<RetryBudget> budget) { m_retryBudget = std::move(budget); }
    const std::optional<RetryBudget>& lockRetryBudget() const { return m_retryBudget; }
    // Made by a session for a dataset, not placed by the program.
    bool temporary() const { return m_temporary; }
    // The datasets that opened the database through its session.
    int refCount() const { return m_refCount; }

    // --- Callbacks ---------------------------------------------------------------------------
    // Asked when the engine refuses the password; returns whether to try again (having set
    // Password). Asked in silent mode too.
    std::function<bool(Database&)> onPassword;
    // Asked when the file was not closed cleanly; returns whether to repair it. Without it the
    // file opens as it is.
    std::function<bool(Database&)> onNeedRepair;
    // Shown to the user with an OK button: the old-format notice, a repair's messages.
    std::function<void(Database&, NoticeKind, std::string_view text)> onNotice;
    // The progress of a repair: before it starts, each step (percent done; returning false
    // stops it), after it ends. The repairer calls them.
    std::function<void(Database&)> beforeRepair;
    std::function<bool(Database&, int percentDone)> onRepairProgress;
    std::function<void(Database&)> afterRepair;

    // The process's repairer (not owned; null: none, and a file that must be repaired fails to
    // open with 20238). It is CopyingRepairer::instance() (copying_repairer.h) unless set.
    static void setRepairer(DatabaseRepairer* repairer);
    static DatabaseRepairer* repairer();

    // --- Files -------------------------------------------------------------------------------
    // Makes the file DatabaseFileName with the settings (PageSize, ExtentPageCount,
    // MaxConnections, Password and CryptoAlgorithm). Throws DatabaseError without a name or while
    // connected, 20092 when the file is open in this process under this session name.
    void createDatabase();
    // Deletes the file DatabaseFileName; returns whether it was deleted. Same checks.
    bool deleteDatabase();
    // Repairs the file DatabaseFileName through the process's repairer (the repair callbacks
    // report its progress) and returns its messages: what could not be copied, empty when
    // nothing was lost. Same checks; throws 20238 when no repairer is installed, and what the
    // repair throws.
    std::string repairDatabase();
    // Copies every table into a new file (database_copier.h); returns whether the copy was
    // complete. Same checks.
    bool copyDatabase(const DatabaseCopySettings& settings, std::string& messages);
    // Gives the free pages at the end of the file back to the file system, opening the file
    // exclusively for it. Same checks.
    void truncateFreeSpace();

    // --- Tables ------------------------------------------------------------------------------
    // The table names, opening for the question and closing again when the database was closed;
    // a database that cannot be opened or read gives what was found (errors are dropped).
    std::vector<std::string> tableNames();
    // Opens the database when needed (it stays open) and asks it.
    bool tableExists(std::string_view name);

    // --- Transactions ------------------------------------------------------------------------
    // Throw DatabaseError when closed, and startTransaction() when a transaction is running;
    // commit() and rollback() throw 20229 outside a transaction.
    void startTransaction();
    void commit(bool flush);
    void rollback();
    bool inTransaction() const { return m_engine != nullptr && m_engine->inTransaction(); }

    // --- Datasets ----------------------------------------------------------------------------
    void attachDataset(AttachedDataset& dataset);
    void detachDataset(AttachedDataset& dataset);
    const std::vector<AttachedDataset*>& datasets() const { return m_datasets; }

protected:
    void loaded() override;

private:
    friend class Session;
    friend class DatabaseCopier;
    friend Database& openDatasetDatabase(AttachedDataset&, std::string_view, std::string_view, const ComponentOwner*);
    friend void closeDatasetDatabase(AttachedDataset&, Database&);
    // Throws DatabaseError when DatabaseName is empty and the database is not temporary.
    void checkDatabaseName() const;
    // Binds to the session SessionName names (20002 when none), activating it.
    void bindSession();
    // Moves to `session`'s database list, checking for a clash of names there.
    void moveToSession(Session& session);
    void checkDuplicate(Session& session, std::string_view name) const;
    void checkClosed() const;
    std::unique_ptr<LocalSession> makeEngineSession(std::string_view failure) const;
    void connectEngine();
    bool shareEngine();
    bool askRepair(LocalSession& engine);
    void repair();
    bool requestPassword();
    void closeSharers();

    std::string m_databaseName;
    std::string m_databaseFileName;
    std::string m_sessionName;
    std::string m_password;
    bool m_exclusive = false;
    bool m_readOnly = false;
    bool m_handleShared = false;
    bool m_keepConnection = true;
    bool m_multiUser = false;
    bool m_silentMode = false;
    bool m_disableTempFiles = false;
    bool m_streamedConnected = false;
    bool m_sharedHandle = false;
    bool m_temporary = false;
    bool m_repairing = false;
    bool m_closing = false;
    bool m_destroying = false;
    int32_t m_maxConnections = 500;
    uint8_t m_cryptoAlgorithm = 0;
    int32_t m_pageSize = 4096;
    int32_t m_extentPageCount = 8;
    std::optional<RetryBudget> m_retryBudget;
    os::FileSystem* m_fileSystem = nullptr;
    int m_refCount = 0;
    std::vector<AttachedDataset*> m_datasets;
    Session* m_session = nullptr;
    LocalSession* m_engine = nullptr;
    std::unique_ptr<LocalSession> m_ownEngine;
};

// The database a dataset opens: the database DatabaseName names in the session SessionName names
// (re-binding a database that names that session but still sits in the default session), opened
// through the session with the dataset attached. Throws as opening does.
Database& openDatasetDatabase(AttachedDataset& dataset, std::string_view sessionName, std::string_view databaseName,
                              const ComponentOwner* owner);
// The dataset has closed: it leaves the database, which its session closes when no one needs it.
void closeDatasetDatabase(AttachedDataset& dataset, Database& database);

}  // namespace rk
