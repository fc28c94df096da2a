// DatabaseData: one open database (a file, or the process's in-memory or temporary database) as
// the tables see it: its sessions, its open tables, its page manager and its lock.
//
// Protocol. Sessions attach with addSession() and leave with removeSession(); a database that no
// session uses is closed by its owner (unused()). Tables are found by name, ignoring case
// (findTableData); getTableData() makes the table object on first use through the storage's
// createTableData(). A session's changes reach the storage with applyChanges() (its commit) or
// are dropped with cancelChanges() (its rollback), which also rebuilds that session's stale
// temporary indexes on every open table.
//
// Concurrency: one recursive mutex per database (lock()) admits one thread at a time to the
// database and to every one of its tables; each public operation here and in TableData holds it.
// Several processes share a database file through its byte locks only (the disk storage).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/page_manager.h"

namespace rk {

class TableData;

// A session as the database sees it; the session layer implements it.
class DataSession {
public:
    virtual ~DataSession() = default;
    virtual int32_t sessionId() const = 0;
    virtual void setSessionId(int32_t id) = 0;
    // Whether the session shares its database with other processes; the database may refuse it
    // and turn it off.
    virtual bool multiUser() const = 0;
    virtual void setMultiUser(bool multiUser) = 0;
    // No other process may open the database while this session has it.
    virtual bool exclusive() const = 0;
    virtual bool readOnly() const = 0;
    virtual bool inTransaction() const = 0;
    // Told when the database found that its last commit did not finish.
    virtual void setNeedsRepair(bool needsRepair) = 0;
};

class DatabaseData {
public:
    // The names of the process-wide databases that never touch a database file.
    static constexpr std::string_view kMemoryDatabaseName = "MEMORY";
    static constexpr std::string_view kTemporaryDatabaseName = "TEMP";

    explicit DatabaseData(std::string fileName);
    virtual ~DatabaseData();
    DatabaseData(const DatabaseData&) = delete;
    DatabaseData& operator=(const DatabaseData&) = delete;

    std::recursive_mutex& lock() { return m_lock; }
    const std::string& fileName() const { return m_fileName; }
    PageManager* pageManager() const { return m_pageManager; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool multiUser() const { return m_multiUser; }
    const std::string& sessionName() const { return m_sessionName; }
    void setSessionName(std::string name) { m_sessionName = std::move(name); }
    const std::vector<DataSession*>& sessions() const { return m_sessions; }
    const std::vector<std::unique_ptr<TableData>>& tables() const { return m_tables; }

    // Attaches a session (numbered 0 here; a shared database numbers sessions by their slot).
    virtual void addSession(DataSession& session);
    virtual void removeSession(DataSession& session);
    // No session uses the database any more: its owner may free it.
    bool unused() const { return m_sessions.empty(); }

    // The names of the database's tables; here those of the open table objects.
    virtual std::vector<std::string> tableNames();
    bool tableExists(std::string_view name);

    // The open table object of that name (ignoring case), or null.
    TableData* findTableData(std::string_view name) const;
    // The open table object of that name, made when there is none.
    TableData& getTableData(std::string_view name);
    // Frees a table object (its table is gone, or no cursor uses it and the storage keeps none).
    void freeTableData(TableData& table);

    // A new object id for a table, field, index or constraint.
    virtual int32_t nextObjectId() = 0;

    // The commit of a session: its changed pages are written (and, with `flush`, the operating
    // system's buffers of a file flushed).
    virtual void applyChanges(int32_t sessionId, bool flush);
    // The rollback of a session: its changed pages are dropped and every open table rebuilds the
    // session's stale temporary indexes.
    virtual void cancelChanges(int32_t sessionId);
    virtual void flushFileBuffers() {}

protected:
    // A new table object for `name`, not yet opened or created.
    virtual std::unique_ptr<TableData> createTableData(std::string_view name) = 0;
    void setPageManager(PageManager* manager) { m_pageManager = manager; }
    void setMultiUser(bool multiUser) { m_multiUser = multiUser; }
    std::vector<DataSession*>& sessionList() { return m_sessions; }

private:
    std::recursive_mutex m_lock;
    std::string m_fileName;
    PageManager* m_pageManager = nullptr;
    bool m_readOnly = false;
    bool m_multiUser = false;
    std::string m_sessionName;
    std::vector<DataSession*> m_sessions;
    std::vector<std::unique_ptr<TableData>> m_tables;
};

}  // namespace rk
