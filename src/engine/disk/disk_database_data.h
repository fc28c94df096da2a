// DiskDatabaseData: one open database file: its page manager, system files (directory, session
// slots, table list) and table lock manager, and the tables found in its table list.
//
// Lifecycle. createDatabase() makes a new file with its system files and leaves it closed. The
// first session to attach opens the file (openDatabase): the page manager, the system files, the
// lock manager for the file's number of session slots; the last session to leave closes it.
//
// Sessions. In a file shared by several processes (multi-user) each session takes a free slot of
// the active sessions file and is numbered by it; all sessions of a database share one mode
// (20235 otherwise). A single-user opener numbers its sessions 0 and claims every slot at once;
// when another process holds one, the database is read-only for this process.
//
// Commits. In multi-user mode a session's commit first turns its transaction locks into write
// locks (20233 when one cannot be had, and nothing is written), then writes its pages, then
// releases its transaction and write locks; a rollback releases them first.
//
// The table catalogue (creating, deleting, renaming and opening tables) is serialised between
// processes by the table-catalogue lock: lockTables() / unlockTables().
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/cipher.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/retry_lock.h"
#include "engine/storage/system_files.h"
#include "engine/storage/table_lock_manager.h"
#include "engine/table/database_data.h"

namespace rk {

class DiskDatabaseData final : public DatabaseData {
public:
    static constexpr int32_t kDefaultMaxConnections = 500;
    static constexpr uint16_t kDefaultPageSize = 4096;
    static constexpr uint16_t kDefaultExtentPageCount = 8;

    explicit DiskDatabaseData(std::string fileName, os::FileSystem& fileSystem = os::FileSystem::native());
    ~DiskDatabaseData() override;

    // Creation settings (read back from the file once it is open).
    const Password& password() const { return m_password; }
    void setPassword(Password password) { m_password = std::move(password); }
    int32_t maxConnections() const { return m_maxConnections; }
    void setMaxConnections(int32_t count) { m_maxConnections = count; }
    uint16_t pageSize() const { return m_pageSize; }
    void setPageSize(uint16_t size) { m_pageSize = size; }
    uint16_t extentPageCount() const { return m_extentPageCount; }
    void setExtentPageCount(uint16_t count) { m_extentPageCount = count; }
    // How long opening the file waits while another program holds its database lock (the
    // standard budget when none is given); set before the first session attaches.
    void setRetryBudget(std::optional<RetryBudget> budget) { m_retryBudget = std::move(budget); }

    // Makes a new database file with its system files; the file is closed afterwards.
    void createDatabase();

    void addSession(DataSession& session) override;
    void removeSession(DataSession& session) override;
    bool isOpen() const { return m_manager != nullptr; }
    // Whether the last commit of the file did not finish.
    bool needsRepair() const { return m_needsRepair; }

    // The table list's names, in file order.
    std::vector<std::string> tableNames() override;
    int32_t nextObjectId() override;
    void applyChanges(int32_t sessionId, bool flush) override;
    void cancelChanges(int32_t sessionId) override;
    void flushFileBuffers() override;

    bool isEncrypted() const;
    // While the database is repaired: every page counts as a table's own when its records are
    // gathered again, and commits go ahead in a file whose last commit was interrupted.
    bool repairMode() const { return m_manager && m_manager->diskStore().repairMode(); }
    void setRepairMode(bool on);
    // Gives the free pages at the end of the file back to the file system.
    void truncateFreeSpace();
    // Throws 20210 / 20211 when the table-catalogue lock cannot be had / given back.
    void lockTables();
    void unlockTables();

    // Present while the database is open.
    DiskPageManager& manager() { return *m_manager; }
    SystemFiles& systemFiles() { return *m_system; }
    TableListFile& tableList() { return m_system->tableList(); }
    TableLockManager& lockManager() { return *m_lockManager; }

protected:
    std::unique_ptr<TableData> createTableData(std::string_view name) override;

private:
    void openDatabase(DataSession& session);
    void closeDatabase() noexcept;

    os::FileSystem& m_fileSystem;
    Password m_password;
    int32_t m_maxConnections = kDefaultMaxConnections;
    uint16_t m_pageSize = kDefaultPageSize;
    uint16_t m_extentPageCount = kDefaultExtentPageCount;
    std::optional<RetryBudget> m_retryBudget;
    bool m_slotsHeld = false;
    bool m_needsRepair = false;
    std::unique_ptr<DiskPageManager> m_manager;
    std::unique_ptr<SystemFiles> m_system;
    std::unique_ptr<TableLockManager> m_lockManager;
};

}  // namespace rk
