/*
 * Keeps each session's table and record locks in a TableLockList and mirrors them, where needed,
 * as bytes in the table's TableLocksFile. Every public TableLockManager method takes the critical
 * section and then works on the session's list. The lock and unlock bodies live in the *In
 * variants, which get the held section as `leave` so that wait() can drop it while sleeping. A
 * file mutex taken during a try is always released by MutexHold, except when an exclusive lock
 * keeps it. The transaction methods walk copies of the entries, because the calls they make add to
 * the list and remove from it.
 */
#include "engine/storage/table_lock_manager.h"

#include <algorithm>

#include "engine/base/exception.h"
#include "engine/os/system.h"

namespace rk {

// ---- TableLockList ----

TableLockEntry* TableLockList::find(TableLockKind kind, PageNo table) {
    // Linear search, so a list holds at most one entry per (kind, table). The returned pointer
    // stays valid only until the next push_back or erase on m_entries.
    for (TableLockEntry& entry : m_entries) {
        if (entry.kind == kind && entry.table == table)
            return &entry;
    }
    return nullptr;
}

const TableLockEntry* TableLockList::find(TableLockKind kind, PageNo table) const {
    // Reuses the non-const search and hands its result back as const only.
    return const_cast<TableLockList*>(this)->find(kind, table);
}

void TableLockList::addLock(TableLockKind kind, PageNo table, bool hasByte, const RecordId& record) {
    // An existing entry only gains a count; its hasByte and record stay as they were. Two read
    // locks on one table give one entry with count 2.
    if (TableLockEntry* entry = find(kind, table)) {
        ++entry->count;
        return;
    }
    m_entries.push_back(TableLockEntry{kind, table, 1, hasByte, record});
}

std::optional<TableLockEntry> TableLockList::removeLock(TableLockKind kind, PageNo table, bool force) {
    TableLockEntry* entry = find(kind, table);
    if (!entry)
        throw Exception(error::kTableLockNotFound);
    // Without `force`, count 2 becomes 1 and nothing is returned; count 1 becomes 0 and the entry
    // is removed. With `force` the entry goes whatever its count.
    if (!force && --entry->count > 0)
        return std::nullopt;
    // The copy is taken first because erase() invalidates `entry`.
    const TableLockEntry removed = *entry;
    m_entries.erase(m_entries.begin() + (entry - m_entries.data()));
    return removed;
}

void TableLockList::restore(const TableLockEntry& entry) {
    // The same entry may have been added again meanwhile, so counts are summed and the byte is
    // kept if either side had it.
    if (TableLockEntry* existing = find(entry.kind, entry.table)) {
        existing->count += entry.count;
        existing->hasByte = existing->hasByte || entry.hasByte;
        return;
    }
    m_entries.push_back(entry);
}

bool TableLockList::isCovered(TableLockKind kind, PageNo table) const {
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const TableLockEntry& entry) {
        // The entry of `kind` itself is skipped, so a kind never counts as covering itself here.
        return entry.table == table && entry.kind != kind && lockKindCovers(entry.kind, kind);
    });
}

// ---- LockWaiting ----

void LockWaiting::sleepMs(uint32_t milliseconds) {
    os::sleepMs(milliseconds);
}

uint64_t LockWaiting::tickMs() {
    return os::tickMs();
}

uint32_t LockWaiting::randomBelow(uint32_t bound) {
    return os::fastRandomBelow(bound);
}

LockWaiting& LockWaiting::system() {
    // One process-wide instance, built on first use. It is the default of every manager.
    static LockWaiting waiting;
    return waiting;
}

// ---- TableLockManager ----

namespace {

// Releases a table locks file's mutex on scope exit unless told to keep it.
class MutexHold {
public:
    explicit MutexHold(TableLocksFile& file) : m_file(&file) {}
    ~MutexHold() {
        // The unlock result is ignored because this runs on every exit path, including exceptions.
        if (m_file)
            (void)m_file->unlockFile();
    }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;
    // After keep() the destructor leaves the mutex held, which is how an exclusive lock outlives
    // the try.
    void keep() { m_file = nullptr; }

private:
    TableLocksFile* m_file;
};

}  // namespace

TableLockManager::TableLockManager(DiskPageManager& manager, int32_t sessionCount)
    : m_manager(manager), m_lists(static_cast<size_t>(std::max(sessionCount, 0))) {}

TableLockList& TableLockManager::listOf(int32_t session) {
    if (session < 0 || session >= sessionCount())
        throw Exception(error::kSessionNumberOutOfRange);
    return m_lists[static_cast<size_t>(session)];
}

void TableLockManager::wait(uint32_t milliseconds, Section* leave) {
    // `leave` is the caller's held section. Dropping it for the sleep lets other threads of the
    // process release what is waited for.
    if (leave)
        leave->unlock();
    m_waiting->sleepMs(milliseconds);
    if (leave)
        leave->lock();
}

bool TableLockManager::lockTable(int32_t session, TableLockKind kind, TableLocksFile& file, uint32_t delayMs,
                                 int attempts) {
    Section section(m_section);
    return lockTableIn(session, kind, file, delayMs, attempts, &section);
}

bool TableLockManager::lockTableIn(int32_t session, TableLockKind kind, TableLocksFile& file, uint32_t delayMs,
                                   int attempts, Section* leave) {
    if (m_manager.exclusive())
        return true;
    TableLockList& list = listOf(session);
    const PageNo table = file.startPageNo();
    // Repeating a held kind only raises its count. The `false` is ignored for an existing entry,
    // which keeps its byte.
    if (list.hasLock(kind, table)) {
        if (kind == TableLockKind::Edit)
            return false;
        list.addLock(kind, table, false);
        return true;
    }
    // A covered lock is recorded without a byte. reassertCoveredLocks() gives it one when the
    // stronger lock ends.
    if (list.isCovered(kind, table)) {
        list.addLock(kind, table, false);
        return true;
    }
    // With delayMs 100, half is 50 and each wait is 50 to 99 ms. With delayMs 1, half is 0 and
    // waits are 0 ms, so randomBelow() never gets a zero bound. The first try never waits.
    const uint32_t half = delayMs / 2;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0)
            wait(half + (half > 0 ? m_waiting->randomBelow(half) : 0), leave);
        // The file mutex is busy, so this counts as a refused try.
        if (!file.lockFile())
            continue;
        MutexHold mutex(file);
        if (!file.canLock(session, kind))
            continue;
        // An exclusive lock sets no byte. Its entry still gets hasByte true, so that unlocking it
        // releases the mutex.
        if (kind == TableLockKind::Exclusive)
            mutex.keep();
        else if (!file.setLock(session, kind))
            throw Exception(error::kSetTableLockFailed);
        list.addLock(kind, table, true);
        return true;
    }
    // Every try was refused. With `attempts` at 0 or below no try is made at all.
    return false;
}

bool TableLockManager::lockFileForRelease(TableLocksFile& file, Section* leave) {
    const RetryBudget& budget = m_manager.retryBudget();
    for (int attempt = 0; attempt < budget.attempts; ++attempt) {
        if (attempt > 0)
            wait(budget.sleepMs, leave);
        if (file.lockFile())
            return true;
    }
    return false;
}

void TableLockManager::reassertCoveredLocks(TableLockList& list, TableLockKind kind, TableLocksFile& file,
                                            int32_t session, Section* leave) {
    const PageNo table = file.startPageNo();
    // Selects the session's entries on this table that have no byte and that the released `kind`
    // covered. Exclusive entries are excluded because they hold the mutex, not a byte.
    auto needsByte = [&](const TableLockEntry& entry) {
        return entry.table == table && !entry.hasByte && lockKindCovers(kind, entry.kind) &&
               entry.kind != TableLockKind::Exclusive;
    };
    if (std::none_of(list.entries().begin(), list.entries().end(), needsByte))
        return;
    // An exclusive lock is the mutex itself; every other kind takes it for the change.
    std::optional<MutexHold> mutex;
    // When the released kind is exclusive, the caller still holds the mutex, so the bytes are set
    // under it before it goes.
    if (kind != TableLockKind::Exclusive) {
        // Without the mutex the covered entries stay memory-only, and the release itself goes on.
        if (!lockFileForRelease(file, leave))
            return;
        mutex.emplace(file);
    }
    // Only hasByte changes inside this loop. No entry is added or erased, so iterating the list's
    // own vector stays valid.
    for (const TableLockEntry& entry : list.entries()) {
        if (!needsByte(entry))
            continue;
        TableLockEntry* target = list.find(entry.kind, entry.table);
        if (entry.kind != TableLockKind::Record) {
            // A refused byte leaves hasByte false, and the lock stays held in memory.
            target->hasByte = file.setLock(session, entry.kind);
            continue;
        }
        try {
            file.setRecordLock(session, entry.record);
            target->hasByte = true;
        } catch (const Exception& e) {
            // A byte that cannot be had stays unset: the entry still holds the record in this
            // process. Anything else (a failed write) is an error of the file.
            if (e.code() != error::kLockRecordFailed.code)
                throw;
        }
    }
}

bool TableLockManager::unlockTable(int32_t session, TableLockKind kind, TableLocksFile& file, bool force,
                                   bool ignoreMissing) {
    Section section(m_section);
    return unlockTableIn(session, kind, file, force, ignoreMissing, &section);
}

bool TableLockManager::unlockTableIn(int32_t session, TableLockKind kind, TableLocksFile& file, bool force,
                                     bool ignoreMissing, Section* leave) {
    if (m_manager.exclusive())
        return true;
    TableLockList& list = listOf(session);
    const PageNo table = file.startPageNo();
    if (ignoreMissing && !list.hasLock(kind, table))
        return true;
    const std::optional<TableLockEntry> removed = list.removeLock(kind, table, force);
    // Either counts remain, or the lock never had a byte, so there is nothing in the file to
    // release.
    if (!removed || !removed->hasByte)
        return true;
    // Covered locks get their bytes while the stronger byte or mutex is still in place. So the
    // file never shows the session holding less than its list.
    reassertCoveredLocks(list, kind, file, session, leave);

    bool released = false;
    if (kind == TableLockKind::Exclusive) {
        released = file.unlockFile();
    } else if (lockFileForRelease(file, leave)) {
        MutexHold mutex(file);
        if (!file.clearLock(session, kind))
            throw Exception(error::kUnlockTableFailed);
        released = true;
    }
    // The entry comes back with its counts, so the caller can retry the unlock later.
    if (!released)
        list.restore(*removed);
    return released;
}

bool TableLockManager::lockRecord(int32_t session, TableLocksFile& file, const RecordId& record, uint32_t delayMs,
                                  int attempts) {
    Section section(m_section);
    TableLockList& list = listOf(session);
    const PageNo table = file.startPageNo();
    // A session holds at most one record lock per table, whichever record it is.
    if (list.hasLock(TableLockKind::Record, table))
        return false;
    // Under the exclusive lock no other session can touch the table. The record is stored so that
    // reassertCoveredLocks() can write it into the file later.
    if (list.hasLock(TableLockKind::Exclusive, table)) {
        list.addLock(TableLockKind::Record, table, false, record);
        return true;
    }
    const uint64_t start = m_waiting->tickMs();
    // With delayMs 100 and 5 attempts the budget is 500 ms. Once 500 ms have passed since the
    // first try, no further try is made even if attempts remain.
    const uint64_t budget = uint64_t{delayMs} * static_cast<uint64_t>(std::max(attempts, 0));
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) {
            if (m_waiting->tickMs() - start >= budget)
                break;
            wait(delayMs, &section);
        }
        if (!file.lockFile())
            continue;
        MutexHold mutex(file);
        // Only the same record held by another session refuses the try. `continue` releases the
        // mutex.
        if (file.isRecordLockedByOthers(session, record))
            continue;
        // Throws when the byte or the record id cannot be written. MutexHold still releases the
        // mutex.
        file.setRecordLock(session, record);
        list.addLock(TableLockKind::Record, table, true, record);
        return true;
    }
    return false;
}

bool TableLockManager::unlockRecord(int32_t session, TableLocksFile& file) {
    Section section(m_section);
    TableLockList& list = listOf(session);
    const PageNo table = file.startPageNo();
    if (!list.hasLock(TableLockKind::Record, table))
        return false;
    const std::optional<TableLockEntry> removed = list.removeLock(TableLockKind::Record, table, false);
    if (!removed || !removed->hasByte)
        return true;
    if (!lockFileForRelease(file, &section)) {
        // The byte is still set, so the entry returns to keep the list in step with the file.
        list.restore(*removed);
        return false;
    }
    MutexHold mutex(file);
    if (!file.clearRecordLock(session))
        throw Exception(error::kUnlockRecordFailed);
    return true;
}

bool TableLockManager::lockTransactionTables(int32_t session) {
    Section section(m_section);
    TableLockList& list = listOf(session);
    // A copy, because lockTableIn() adds entries and may reallocate the list's vector.
    const std::vector<TableLockEntry> entries = list.entries();
    bool failed = false;
    for (const TableLockEntry& entry : entries) {
        // Skips tables where another held kind already covers a write lock. Such a lock would be
        // memory-only anyway.
        if (entry.kind != TableLockKind::Transaction || list.isCovered(TableLockKind::Write, entry.table))
            continue;
        // Each table's locks file is opened for the call from the entry's start page.
        TableLocksFile file(m_manager);
        file.open(entry.table);
        if (!lockTableIn(session, TableLockKind::Write, file, m_transactionBudget.sleepMs, m_transactionBudget.attempts,
                         nullptr)) {
            failed = true;
            break;
        }
    }
    if (!failed)
        return true;
    // Drops one count of every write lock the session now holds, whether it was taken in the loop
    // above or before it.
    const std::vector<TableLockEntry> taken = list.entries();
    for (const TableLockEntry& entry : taken) {
        if (entry.kind != TableLockKind::Write)
            continue;
        TableLocksFile file(m_manager);
        file.open(entry.table);
        unlockTableIn(session, TableLockKind::Write, file, false, false, nullptr);
        // A write lock that is still listed (more counts, or a byte that could not be released)
        // leaves the session in a state this call cannot undo.
        if (list.hasLock(TableLockKind::Write, entry.table))
            throw Exception(error::kTransactionLocksRemain);
    }
    return false;
}

bool TableLockManager::releaseTransactionLocks(int32_t session) {
    Section section(m_section);
    TableLockList& list = listOf(session);
    const std::vector<TableLockEntry> entries = list.entries();
    for (const TableLockEntry& entry : entries) {
        // Only record locks on tables without an edit lock get one, since lockTableIn() refuses a
        // second edit lock.
        if (entry.kind != TableLockKind::Record || list.hasLock(TableLockKind::Edit, entry.table))
            continue;
        TableLocksFile file(m_manager);
        file.open(entry.table);
        if (!lockTableIn(session, TableLockKind::Edit, file, m_transactionBudget.sleepMs, m_transactionBudget.attempts,
                         nullptr)) {
            // Edit locks already taken in this loop stay held.
            return false;
        }
    }
    const std::vector<TableLockEntry> held = list.entries();
    for (const TableLockEntry& entry : held) {
        if (entry.kind != TableLockKind::Transaction && entry.kind != TableLockKind::Write)
            continue;
        TableLocksFile file(m_manager);
        file.open(entry.table);
        // Forced and missing-tolerant, so each entry is released with all its counts in one call.
        // The result is not checked.
        unlockTableIn(session, entry.kind, file, true, true, nullptr);
    }
    return true;
}

void TableLockManager::checkAllReleased() const {
    Section section(m_section);
    for (const TableLockList& list : m_lists) {
        if (!list.empty())
            throw Exception(error::kTableLocksRemain);
    }
}

std::vector<TableLockEntry> TableLockManager::locksOf(int32_t session) const {
    Section section(m_section);
    if (session < 0 || session >= sessionCount())
        throw Exception(error::kSessionNumberOutOfRange);
    // Returns a copy taken under the section, so callers never see the list change underneath
    // them.
    return m_lists[static_cast<size_t>(session)].entries();
}

}  // namespace rk
