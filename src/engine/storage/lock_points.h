// LockPoints: the byte locks through which processes sharing a database file coordinate.
//
// A lock point is one byte of the file locked with a byte-range lock; nobody reads or writes it.
// The lock area (see file_store.h) holds two: the database lock, under which the header, the
// bitmaps and a commit's pages change, and the table-catalogue lock. Pages of the direct internal
// files hold more (session slots, table locks), addressed by page and offset.
//
// Protocol and invariants:
// - The database lock nests within one manager: only the outermost lockDatabase() takes the byte
//   and only the matching outermost unlockDatabase() releases it. Every lock must be matched by
//   one unlock; DatabaseLock does that for a scope.
// - In an exclusive open (and a file just created) nobody else can open the file, so the byte is
//   not taken; the nesting still counts, so code runs the same way in both cases.
// - Lock attempts never wait; waiting is retryLock() with the manager's RetryBudget (about 90 s by
//   default; tools and tests inject a shorter one).
#pragma once

#include <cstdint>

#include "engine/base/error_codes.h"
#include "engine/storage/file_store.h"
#include "engine/storage/retry_lock.h"

namespace rk {

// Owned by the disk page manager next to its FileStore. Not thread-safe: the nesting counter is
// used only under the database object's one-caller-at-a-time rule.
class LockPoints {
public:
    explicit LockPoints(FileStore& store) : m_store(store) {}
    LockPoints(const LockPoints&) = delete;
    LockPoints& operator=(const LockPoints&) = delete;

    // Whether the database lock byte is skipped (an exclusive open or a file just created).
    void setExclusive(bool exclusive) { m_exclusive = exclusive; }
    bool exclusive() const { return m_exclusive; }

    // The database lock: one try, nested. False when another opener holds it.
    [[nodiscard]] bool lockDatabase();
    // Releases one level; false when nothing was held or the byte would not unlock.
    bool unlockDatabase();
    bool databaseLocked() const { return m_depth > 0; }
    // Releases every level (closing the file).
    void releaseDatabase();

    // The table-catalogue lock, retried with the budget; throws 20210 / 20211.
    void lockTables();
    void unlockTables();

    // Lock points inside pages (session and table-lock slots).
    [[nodiscard]] bool lockByte(PageNo pageNo, int offset);
    [[nodiscard]] bool unlockByte(PageNo pageNo, int offset);
    bool isByteLocked(PageNo pageNo, int offset);
    // `count` bytes from `offset` of one page, as one lock.
    [[nodiscard]] bool lockRegion(PageNo pageNo, int offset, int count);
    [[nodiscard]] bool unlockRegion(PageNo pageNo, int offset, int count);
    bool isRegionLocked(PageNo pageNo, int offset, int count);

    const RetryBudget& retryBudget() const { return m_retry; }
    void setRetryBudget(const RetryBudget& budget) { m_retry = budget; }

private:
    FileStore& m_store;
    bool m_exclusive = false;
    int m_depth = 0;
    // Whether the outermost lockDatabase() took the byte.
    bool m_byteHeld = false;
    RetryBudget m_retry;
};

// Holds the database lock for a scope: taken with the retry budget (throws `error`, "Database is
// locked", when it cannot be had) and released on exit.
class DatabaseLock {
public:
    DatabaseLock(LockPoints& locks, const ErrorDef& error);
    ~DatabaseLock();
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;

private:
    LockPoints& m_locks;
};

}  // namespace rk
