// TableLocksFile: the lock bytes of one table, shared by every process that has the database open.
//
// A direct internal file (page type TableLocks) of 12 * N content bytes for N session slots, laid
// out by session number s (0 <= s < N):
//   k * N + s, k = 0..4   lock byte of kind k held by session s
//   5 * N + s             record lock byte of session s
//   6 * N + 6 * s         the RecordId (6 bytes) session s has locked, valid while its record lock
//                         byte is locked
// The exclusive kind has no byte: it is held as the file's mutex (the first byte of its first
// page), kept locked for as long as the exclusive lock lasts. docs/locking.md has the table.
//
// Protocol and invariants:
// - Lock bytes are taken, tested and released only while holding the mutex, so testing whether a
//   kind may be had (canLock) and taking it (setLock) are one step for every other process.
// - A byte is held exactly while its session holds that kind; the operating system releases it
//   when the process ends, so a crashed process leaves no lock behind.
// - N is read back as the stored size div 12, bounded by what the file's pages hold.
#pragma once

#include <array>
#include <cstdint>

#include "engine/storage/direct_internal_file.h"
#include "engine/storage/record_id.h"

namespace rk {

// The kinds of table lock; the number is the row of its bytes in the table locks file.
enum class TableLockKind : uint8_t {
    Open = 0,         // every cursor that has the table open
    Read = 1,         // one read operation of a shared table
    Edit = 2,         // a record being edited outside a transaction
    Transaction = 3,  // edits, posts and deletes inside a transaction
    Write = 4,        // a post or delete outside a transaction; every table of a committing one
    Record = 5,       // a session's record lock (at most one record per session and table)
    Exclusive = 6,    // a table opened exclusively, and operations that change the table itself
};

inline constexpr int kTableLockKindCount = 7;

// Whether two different sessions may hold `a` and `b` on one table at the same time (symmetric).
bool lockKindsCompatible(TableLockKind a, TableLockKind b);
// Whether holding `held` restricts other sessions at least as much as holding `other` does, so
// that a session holding `held` need not take `other` in the file as well.
bool lockKindCovers(TableLockKind held, TableLockKind other);

// Does not own the disk page manager, which must outlive it. Not thread-safe: the table lock
// manager calls it under its critical section.
class TableLocksFile {
public:
    static constexpr int kBytesPerSession = 12;

    explicit TableLocksFile(DiskPageManager& manager);

    // A new file for `sessionCount` sessions, made in the system session (which the caller
    // commits); returns its start page. This object stays as it was.
    PageNo createFile(int32_t sessionCount);
    // Opens the file at `startPageNo` (committed); throws the internal file's errors.
    void open(PageNo startPageNo);
    // Removes the file's pages in the system session; the object is closed afterwards.
    void deleteFile();
    bool isOpen() const { return m_file.isOpen(); }
    // Identifies the table among the lock manager's entries.
    PageNo startPageNo() const { return m_file.startPageNo(); }
    int32_t sessionCount() const { return m_sessionCount; }

    // The mutex: one try each.
    [[nodiscard]] bool lockFile() { return m_file.lockFile(); }
    bool unlockFile() { return m_file.unlockFile(); }

    // Takes session `session`'s byte of `kind`: false when it cannot be had, and always for the
    // exclusive kind (held as the mutex). Throws 20200 for a session number the file has no slot
    // for, 10483 when closed.
    [[nodiscard]] bool setLock(int32_t session, TableLockKind kind);
    // Releases that byte; false when it was not held. Throws 10489 when closed.
    bool clearLock(int32_t session, TableLockKind kind);
    // Whether a session other than `session` holds a byte of `kind` (false for the exclusive kind).
    // Throws 10490 when closed.
    bool isLockedByOthers(int32_t session, TableLockKind kind);
    // Whether `session` may take `kind` now: every row of bytes is free of other sessions' locks
    // that are incompatible with it. A transaction lock is not kept out by others' edit locks.
    // Call holding the mutex. Throws 10491 when closed.
    bool canLock(int32_t session, TableLockKind kind);
    // Locks the session's record byte and records `record` in its slot. Throws 20205 when the byte
    // cannot be had, 20200, 10492 when closed.
    void setRecordLock(int32_t session, const RecordId& record);
    // Releases the session's record byte; false when it was not held. Throws 10493 when closed.
    bool clearRecordLock(int32_t session);
    // Whether another session holds the record lock of `record`. Throws 10494 when closed.
    bool isRecordLockedByOthers(int32_t session, const RecordId& record);

private:
    void checkOpen(const ErrorDef& error) const;
    void checkSession(int32_t session) const;
    // Whether a session other than `session` holds a byte of row `row`.
    bool rowLockedByOthers(int row, int32_t session);

    DirectInternalFile m_file;
    int32_t m_sessionCount = 0;
};

}  // namespace rk
