// A database file with one table locks file and its sessions file, and sessions that take locks
// on it from this lock manager, another database object of this process or another process.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "engine/storage/active_sessions_file.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/system_files.h"
#include "engine/storage/table_lock_manager.h"
#include "engine/storage/table_locks_file.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace rk::test {

inline constexpr uint16_t kLockTestPageSize = 512;
// Enough slots that the table locks file spans two pages of 512 bytes.
inline constexpr int32_t kLockTestSessions = 50;

inline void openShared(DiskPageManager& manager, const std::string& path) {
    Password password;
    OpenOptions options{.multiUser = true};
    bool needsRepair = false;
    manager.openDatabaseFile(path, password, options, needsRepair);
}

// One session's view of the test table: its own locks file object over `manager`, the lock
// manager it asks, and its session number.
class LockSide {
public:
    LockSide(DiskPageManager& manager, TableLockManager& locks, PageNo table, int32_t session)
        : m_locks(locks), m_file(manager), m_session(session) {
        m_file.open(table);
    }

    bool lock(TableLockKind kind, int attempts = 1, uint32_t delayMs = 10) {
        return m_locks.lockTable(m_session, kind, m_file, delayMs, attempts);
    }
    bool unlock(TableLockKind kind) { return m_locks.unlockTable(m_session, kind, m_file, false, false); }
    bool lockRecord(const RecordId& record, int attempts = 1, uint32_t delayMs = 10) {
        return m_locks.lockRecord(m_session, m_file, record, delayMs, attempts);
    }
    bool unlockRecord() { return m_locks.unlockRecord(m_session, m_file); }

    TableLocksFile& file() { return m_file; }
    int32_t session() const { return m_session; }

private:
    TableLockManager& m_locks;
    TableLocksFile m_file;
    int32_t m_session;
};

// A session with a database object of its own on the file.
class OwnSide {
public:
    OwnSide(const std::string& path, PageNo table, int32_t session) {
        openShared(m_manager, path);
        m_locks = std::make_unique<TableLockManager>(m_manager, kLockTestSessions);
        m_side = std::make_unique<LockSide>(m_manager, *m_locks, table, session);
    }
    LockSide& side() { return *m_side; }
    TableLockManager& locks() { return *m_locks; }

private:
    DiskPageManager m_manager;
    std::unique_ptr<TableLockManager> m_locks;
    std::unique_ptr<LockSide> m_side;
};

// A session in another process, driven by requests: "lock K [attempts delay]", "unlock K",
// "record PAGE ITEM [attempts delay]", "unrecord". The answer is 1 for granted, 0 for refused.
class ChildSide {
public:
    ChildSide(const std::string& path, PageNo table, int32_t session)
        : m_worker([path, table, session, own = std::shared_ptr<OwnSide>()](const std::string& request) mutable {
              if (!own)
                  own = std::make_shared<OwnSide>(path, table, session);
              std::istringstream in(request);
              std::string verb;
              int kind = 0, attempts = 1, delay = 10;
              in >> verb;
              LockSide& side = own->side();
              if (verb == "lock") {
                  in >> kind >> attempts >> delay;
                  return side.lock(static_cast<TableLockKind>(kind), attempts, static_cast<uint32_t>(delay)) ? 1 : 0;
              }
              if (verb == "unlock") {
                  in >> kind;
                  return side.unlock(static_cast<TableLockKind>(kind)) ? 1 : 0;
              }
              if (verb == "record") {
                  int page = 0, item = 0;
                  in >> page >> item >> attempts >> delay;
                  return side.lockRecord(RecordId{page, static_cast<uint16_t>(item)}, attempts,
                                         static_cast<uint32_t>(delay))
                             ? 1
                             : 0;
              }
              if (verb == "unrecord")
                  return side.unlockRecord() ? 1 : 0;
              return 125;
          }) {}

    static std::string lockRequest(TableLockKind kind, int attempts = 1, int delayMs = 10) {
        return "lock " + std::to_string(static_cast<int>(kind)) + " " + std::to_string(attempts) + " " +
               std::to_string(delayMs);
    }
    static std::string unlockRequest(TableLockKind kind) { return "unlock " + std::to_string(static_cast<int>(kind)); }
    static std::string recordRequest(const RecordId& record, int attempts = 1, int delayMs = 10) {
        return "record " + std::to_string(record.pageNo) + " " + std::to_string(record.itemNo) + " " +
               std::to_string(attempts) + " " + std::to_string(delayMs);
    }

    ChildWorker& worker() { return m_worker; }

private:
    ChildWorker m_worker;
};

// A new shared database with its system files and one table locks file.
class LockDatabase {
public:
    LockDatabase() {
        DiskPageManager creator;
        creator.createDatabaseFile(path, {}, 8, kLockTestPageSize);
        SystemFiles files(creator);
        files.create(kLockTestSessions);
        TableLocksFile locks(creator);
        table = locks.createFile(kLockTestSessions);
        creator.applyChanges(kSystemSession);
        sessionsStart = files.sessions().startPageNo();
        creator.closeDatabaseFile();
    }

    TempDir dir;
    std::string path = dir.file("videos.rkdb");
    PageNo table = kNoPage;
    PageNo sessionsStart = kNoPage;
};

}  // namespace rk::test
