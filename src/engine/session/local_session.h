// LocalSession: one connection of the program to one database: a database file, or the process's
// own databases "MEMORY" and "TEMP".
//
// Protocol. A session is configured (database name, file name, session name, password, modes),
// then connected: the process-wide DatabaseList finds the database object the session shares
// with every other session of the same file and session name (or makes one), and the object
// attaches the session and numbers it. Transactions run between startTransaction() and commit()
// or rollback(). Disconnecting detaches it; a database file whose last session leaves is closed
// and its object freed. createDatabase() makes a new file without connecting.
//
// Named objects. A session keeps named values of its own, chiefly the last autoincrement value it
// generated or inserted for each field (by the field's object id); the tables ask for them
// through SessionSequences. Adding an object replaces the one with the same object id, or, for an
// object without an id (-1), the one with the same name, ignoring case.
//
// Not thread-safe: a session is used by one thread at a time (its database component's).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/cipher.h"
#include "engine/os/os_file.h"
#include "engine/storage/retry_lock.h"
#include "engine/table/database_data.h"
#include "engine/table/field_manager.h"

namespace rk {

// A value a session keeps under an object id or a name (at most 255 bytes).
struct SessionNamedObject {
    virtual ~SessionNamedObject() = default;
    int32_t objectId = -1;
    std::string name;
};

// The last autoincrement value the session generated or inserted for the field `objectId`.
struct SessionSequenceValue final : SessionNamedObject {
    int64_t value = 0;
};

class LocalSession final : public DataSession, public SessionSequences {
public:
    LocalSession() = default;
    // Disconnects (errors are dropped: the database object goes in any case).
    ~LocalSession() override;
    LocalSession(const LocalSession&) = delete;
    LocalSession& operator=(const LocalSession&) = delete;

    // --- Settings (before connecting) -----------------------------------------------------
    // "MEMORY" and "TEMP" (exactly so) name the process's databases; any other name a file.
    const std::string& databaseName() const { return m_databaseName; }
    void setDatabaseName(std::string name) { m_databaseName = std::move(name); }
    const std::string& databaseFileName() const { return m_databaseFileName; }
    void setDatabaseFileName(std::string name) { m_databaseFileName = std::move(name); }
    const std::string& sessionName() const { return m_sessionName; }
    void setSessionName(std::string name) { m_sessionName = std::move(name); }
    const Password& password() const { return m_password; }
    void setPassword(Password password) { m_password = std::move(password); }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    void setExclusive(bool exclusive) { m_exclusive = exclusive; }
    int32_t maxConnections() const { return m_maxConnections; }
    void setMaxConnections(int32_t count) { m_maxConnections = count; }
    int32_t pageSize() const { return m_pageSize; }
    void setPageSize(int32_t size) { m_pageSize = size; }
    int32_t extentPageCount() const { return m_extentPageCount; }
    void setExtentPageCount(int32_t count) { m_extentPageCount = count; }
    // How long opening a file waits while another program holds its database lock; none: the
    // standard budget. Used when this session makes the file's database object.
    const std::optional<RetryBudget>& retryBudget() const { return m_retryBudget; }
    void setRetryBudget(std::optional<RetryBudget> budget) { m_retryBudget = std::move(budget); }
    // The file system a database file this session opens or creates is reached through (the
    // real one unless set; tests put a fault-injecting one here). Sessions of one file share the
    // file system of the session that opened it first.
    os::FileSystem& fileSystem() const { return m_fileSystem != nullptr ? *m_fileSystem : os::FileSystem::native(); }
    void setFileSystem(os::FileSystem& fileSystem) { m_fileSystem = &fileSystem; }
    // Whether the session names the process's in-memory or temporary database.
    bool isProcessDatabase() const;

    // --- DataSession -----------------------------------------------------------------------
    int32_t sessionId() const override { return m_sessionId; }
    void setSessionId(int32_t id) override { m_sessionId = id; }
    bool multiUser() const override { return m_multiUser; }
    void setMultiUser(bool multiUser) override { m_multiUser = multiUser; }
    bool exclusive() const override { return m_exclusive; }
    bool readOnly() const override { return m_readOnly; }
    bool inTransaction() const override { return m_inTransaction; }
    void setNeedsRepair(bool needsRepair) override { m_needsRepair = needsRepair; }
    bool needsRepair() const { return m_needsRepair; }

    // --- Connection ------------------------------------------------------------------------
    bool isConnected() const { return m_database != nullptr; }
    // Connects or disconnects; nothing when already so. Throws 20298 when an encrypted file is
    // open already with another password.
    void setConnected(bool connected);
    DatabaseData* databaseData() const { return m_database; }
    // Makes a new database file; the session stays disconnected. Throws 20092 when a database
    // object of this file and session name is in use.
    void createDatabase();
    // The database's tables (connecting to find its object when needed).
    std::vector<std::string> tableNames();
    bool tableExists(std::string_view name);
    // Of a connected database file; false and nothing for the other databases.
    bool repairMode() const;
    void setRepairMode(bool on);
    void flushFileBuffers();
    void truncateFreeSpace();

    // --- Transactions ----------------------------------------------------------------------
    void startTransaction() { m_inTransaction = true; }
    // Throw 20229 outside a transaction; a failure keeps the transaction open.
    void commit(bool flush);
    void rollback();

    // --- Named objects ---------------------------------------------------------------------
    void addNamedObject(std::unique_ptr<SessionNamedObject> object);
    SessionNamedObject* findNamedObject(std::string_view name) const;
    SessionNamedObject* findNamedObjectById(int32_t objectId) const;
    void removeNamedObject(int32_t objectId);

    // --- SessionSequences ------------------------------------------------------------------
    std::optional<int64_t> lastValue(int32_t fieldObjectId) const override;
    void setLastValue(int32_t fieldObjectId, int64_t value) override;

private:
    DatabaseData& attachedDatabase();

    std::string m_databaseName;
    std::string m_databaseFileName;
    std::string m_sessionName;
    Password m_password;
    int32_t m_sessionId = -1;
    bool m_inTransaction = false;
    bool m_readOnly = false;
    bool m_exclusive = false;
    bool m_multiUser = false;
    bool m_needsRepair = false;
    int32_t m_maxConnections = 500;
    int32_t m_pageSize = 4096;
    int32_t m_extentPageCount = 8;
    std::optional<RetryBudget> m_retryBudget;
    os::FileSystem* m_fileSystem = nullptr;
    std::vector<std::unique_ptr<SessionNamedObject>> m_namedObjects;
    DatabaseData* m_database = nullptr;
};

}  // namespace rk
