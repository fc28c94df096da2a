// DiskTablePagesCacheManager: what a multi-user session knows about the tables it works in.
//
// In a file shared by several processes a cached page may only be reused without asking the
// file while the session holds a lock on the page's table and has seen that table at the same
// version. This unit keeps, per session, the read and write locks it holds on each table, the
// table version it has seen, and a stack of the tables it is working in (innermost last). The
// table layer feeds it; the disk page manager asks it for the current table version.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace rk {

// Owned by the disk page manager. Tables are keyed by an opaque pointer to the table object,
// so the table layer can plug in without this unit knowing its type. Not thread-safe.
class DiskTablePagesCacheManager {
public:
    // What one session knows about one table.
    struct TableInfo {
        const void* table = nullptr;
        int32_t readLocks = 0;
        int32_t writeLocks = 0;
        bool versionKnown = false;
        int32_t version = -1;
    };

    void addReadLock(int32_t sessionId, const void* table);
    void removeReadLock(int32_t sessionId, const void* table);
    void addWriteLock(int32_t sessionId, const void* table);
    void removeWriteLock(int32_t sessionId, const void* table);
    bool isVersionKnown(int32_t sessionId, const void* table);
    // Records the version seen, unless one is known already.
    void setVersion(int32_t sessionId, const void* table, int32_t version);
    void pushTable(int32_t sessionId, const void* table);
    void popTable(int32_t sessionId);
    // The version of the innermost table of the session, when the session holds a lock on it
    // and knows its version.
    std::optional<int32_t> currentVersion(int32_t sessionId) const;

private:
    struct SessionInfo {
        std::vector<const void*> tableStack;
        std::vector<TableInfo> tables;
    };
    SessionInfo& sessionInfo(int32_t sessionId);
    TableInfo& tableInfo(int32_t sessionId, const void* table);
    // After a lock is removed: with no lock left the version is forgotten.
    static void forgetWhenUnlocked(TableInfo& info);

    // Indexed by session id + 2 (the system session is -2).
    std::vector<SessionInfo> m_sessions;
};

}  // namespace rk
