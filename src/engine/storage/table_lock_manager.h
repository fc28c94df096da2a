// The table lock manager: table and record locks of the sessions of one process on one database,
// kept in memory and, where other sessions must see them, in the tables' lock files.
//
// Each session number has a TableLockList of entries {kind, table, count, hasByte}; the table is
// named by the start page of its locks file. An entry's count nests repeated locks of one kind;
// hasByte says whether the lock is also held in the file (a lock covered by a stronger one the
// session holds on the same table is kept in memory only, and gets its byte when the stronger one
// is released).
//
// Protocol and invariants:
// - One critical section admits one thread at a time. A lock that is not granted at once is
//   tried again after a wait, and the section is left during the wait (unless the operation runs
//   inside another one of the manager, which keeps it), so other sessions of the process can
//   release what is waited for.
// - A try takes the table locks file's mutex, tests the rows (TableLocksFile::canLock) and sets
//   the byte, then releases the mutex; an exclusive lock keeps the mutex instead. So for every
//   process testing and taking a lock is one step.
// - Waits between table lock tries are random, DelayMs/2 plus up to DelayMs/2 more, so that two
//   processes waiting for each other's lock do not wake in step; record lock tries are DelayMs
//   apart within a total of DelayMs * attempts. Releasing retries with the page manager's retry
//   budget (4500 tries 20 ms apart unless a tool or a test sets another); committing waits with
//   the transaction budget (900 tries of 100 ms). Tests substitute the waiting (LockWaiting).
// - An unlock that cannot release its byte keeps its entry, so a list never claims less than the
//   file holds. A database opened exclusively has nobody to share with: lockTable() and
//   unlockTable() grant at once and record nothing.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/storage/retry_lock.h"
#include "engine/storage/table_locks_file.h"

namespace rk {

struct TableLockEntry {
    TableLockKind kind;
    PageNo table;  // start page of the table's locks file
    int32_t count;
    bool hasByte;
    // The record of a record lock, kept so that a lock taken without its byte (under an exclusive
    // lock) can be written to the file when the exclusive lock ends.
    RecordId record{};
};

// The locks one session holds, at most one entry per (kind, table). Not thread-safe.
class TableLockList {
public:
    // Counts one more lock of an existing entry, or adds the entry with count 1.
    void addLock(TableLockKind kind, PageNo table, bool hasByte, const RecordId& record = {});
    // Counts one lock less (all of them with `force`); throws 20202 when there is no such entry.
    // Returns the entry as it was when it is gone now, else nothing.
    std::optional<TableLockEntry> removeLock(TableLockKind kind, PageNo table, bool force);
    // Puts back an entry removeLock() returned.
    void restore(const TableLockEntry& entry);
    bool hasLock(TableLockKind kind, PageNo table) const { return find(kind, table) != nullptr; }
    // Whether another entry for `table` has a kind that covers `kind`.
    bool isCovered(TableLockKind kind, PageNo table) const;
    TableLockEntry* find(TableLockKind kind, PageNo table);
    const TableLockEntry* find(TableLockKind kind, PageNo table) const;

    const std::vector<TableLockEntry>& entries() const { return m_entries; }
    bool empty() const { return m_entries.empty(); }

private:
    std::vector<TableLockEntry> m_entries;
};

// How the lock manager waits between tries; tests substitute a recording or instant one.
class LockWaiting {
public:
    virtual ~LockWaiting() = default;
    virtual void sleepMs(uint32_t milliseconds);
    virtual uint64_t tickMs();
    // A number from 0 to `bound` - 1; `bound` is above 0.
    virtual uint32_t randomBelow(uint32_t bound);

    static LockWaiting& system();
};

// Created when a database is opened, for its number of session slots; does not own the disk page
// manager, which must outlive it. Its critical section orders its lists between threads; the byte
// locks underneath go through the database file, which admits one caller at a time, so callers
// hold the database object's lock as for every other operation on the file.
class TableLockManager {
public:
    TableLockManager(DiskPageManager& manager, int32_t sessionCount);
    // Destroying a manager that still holds locks releases nothing by itself: call
    // checkAllReleased() first where leftover locks are an error.
    ~TableLockManager() = default;
    TableLockManager(const TableLockManager&) = delete;
    TableLockManager& operator=(const TableLockManager&) = delete;

    // Takes `kind` on the table of `file` for `session`, trying up to `attempts` times. False when
    // every try was refused; a session cannot take a second edit lock on one table. Throws 20200
    // for a session number the manager or the file has no slot for, 20203 when a byte that tested
    // free cannot be set.
    [[nodiscard]] bool lockTable(int32_t session, TableLockKind kind, TableLocksFile& file, uint32_t delayMs,
                                 int attempts);
    // Releases one count of `kind` (every count with `force`). With `ignoreMissing` a lock the
    // session does not hold is no error (else 20202). False when the byte could not be released
    // within the release budget (the lock is then still held); throws 20204 when the file did not
    // hold the byte the list said it held.
    bool unlockTable(int32_t session, TableLockKind kind, TableLocksFile& file, bool force, bool ignoreMissing);

    // Locks `record` of the table for `session` within `delayMs` * `attempts` ms. False when the
    // session has a record lock on the table already, or another session holds this record.
    [[nodiscard]] bool lockRecord(int32_t session, TableLocksFile& file, const RecordId& record, uint32_t delayMs,
                                  int attempts);
    // Releases the session's record lock on the table; false when it has none, or when the byte
    // could not be released (the lock is then still held). Throws 20206 when the file did not
    // hold the byte.
    bool unlockRecord(int32_t session, TableLocksFile& file);

    // Before a commit writes: turns every transaction lock of the session into a write lock as
    // well. False (and no write lock left) when one cannot be had; throws 20234 when a write lock
    // cannot be taken back.
    [[nodiscard]] bool lockTransactionTables(int32_t session);
    // After a commit or rollback: gives records still locked their edit lock back, then releases
    // every transaction and write lock of the session. False, releasing nothing, when an edit
    // lock cannot be had.
    bool releaseTransactionLocks(int32_t session);

    // Throws 20201 when a session still holds a lock.
    void checkAllReleased() const;

    int32_t sessionCount() const { return static_cast<int32_t>(m_lists.size()); }
    // A copy of a session's entries (for tools and tests).
    std::vector<TableLockEntry> locksOf(int32_t session) const;

    void setWaiting(LockWaiting& waiting) { m_waiting = &waiting; }
    // The budget of the commit's write locks and of edit locks given back after it.
    void setTransactionBudget(const RetryBudget& budget) { m_transactionBudget = budget; }

private:
    using Section = std::unique_lock<std::mutex>;

    TableLockList& listOf(int32_t session);
    // Sleeps `milliseconds`, outside the critical section when `leave` is given.
    void wait(uint32_t milliseconds, Section* leave);
    bool lockTableIn(int32_t session, TableLockKind kind, TableLocksFile& file, uint32_t delayMs, int attempts,
                     Section* leave);
    bool unlockTableIn(int32_t session, TableLockKind kind, TableLocksFile& file, bool force, bool ignoreMissing,
                       Section* leave);
    // Gives the byte to every lock of the session on the table that the released `kind` covered.
    void reassertCoveredLocks(TableLockList& list, TableLockKind kind, TableLocksFile& file, int32_t session,
                              Section* leave);
    // Takes the file's mutex with the release budget.
    bool lockFileForRelease(TableLocksFile& file, Section* leave);

    DiskPageManager& m_manager;
    mutable std::mutex m_section;
    std::vector<TableLockList> m_lists;
    LockWaiting* m_waiting = &LockWaiting::system();
    RetryBudget m_transactionBudget{900, 100};
};

}  // namespace rk
