/*
 * Implements LockPoints by turning each lock point into a file position, either the lock area or a
 * page's position plus an offset, and calling the file's non-blocking byte lock there. The
 * database lock keeps a depth counter and a flag saying whether the byte was really taken.
 * Unlocking touches the file only at the outermost level, and only when that flag is set.
 * DatabaseLock pairs one retried lockDatabase() with one unlockDatabase() when its scope ends.
 */
#include "engine/storage/lock_points.h"

#include <utility>

#include "engine/base/exception.h"

namespace rk {

bool LockPoints::lockDatabase() {
    // A nested call only deepens the count, because the outermost call already settled the byte.
    if (m_depth > 0) {
        ++m_depth;
        return true;
    }
    // Nobody else can open an exclusively held file, so nobody could wait for the byte. (A closed
    // file still goes to lockByte(), which reports it.)
    const bool takeByte = !m_exclusive || !m_store.isOpen();
    if (takeByte && !m_store.file().lockByte(m_store.lockAreaPosition() + kDatabaseLockOffset))
        return false;
    // Depth and flag change only after a successful try, so a failed attempt leaves the manager
    // unlocked and the next call tries the byte again.
    m_depth = 1;
    m_byteHeld = takeByte;
    return true;
}

bool LockPoints::unlockDatabase() {
    if (m_depth == 0)
        return false;
    if (--m_depth > 0)
        return true;
    // std::exchange clears the flag before the unlock, so even a failing unlockByte leaves depth 0
    // with no byte recorded as held.
    if (!std::exchange(m_byteHeld, false))
        return true;
    // A closed store counts as unlocked, since there is no file left to unlock.
    return !m_store.isOpen() || m_store.file().unlockByte(m_store.lockAreaPosition() + kDatabaseLockOffset);
}

void LockPoints::releaseDatabase() {
    // Each pass drops one level, and the last pass releases the byte if it was taken.
    while (m_depth > 0)
        unlockDatabase();
}

void LockPoints::lockTables() {
    // Each attempt is one non-blocking lockByte(); retryLock repeats it within the budget, and
    // running out of budget throws.
    if (!retryLock(m_retry, [&] { return m_store.file().lockByte(m_store.lockAreaPosition() + kTablesLockOffset); })) {
        throw Exception(error::kTablesLocked);
    }
}

void LockPoints::unlockTables() {
    if (!m_store.file().unlockByte(m_store.lockAreaPosition() + kTablesLockOffset))
        throw Exception(error::kTablesUnlockFailed);
}

bool LockPoints::lockByte(PageNo pageNo, int offset) {
    return m_store.file().lockByte(m_store.pagePosition(pageNo) + offset);
}

bool LockPoints::unlockByte(PageNo pageNo, int offset) {
    return m_store.file().unlockByte(m_store.pagePosition(pageNo) + offset);
}

bool LockPoints::lockRegion(PageNo pageNo, int offset, int count) {
    return m_store.file().lockByte(m_store.pagePosition(pageNo) + offset, count);
}

bool LockPoints::unlockRegion(PageNo pageNo, int offset, int count) {
    return m_store.file().unlockByte(m_store.pagePosition(pageNo) + offset, count);
}

bool LockPoints::isByteLocked(PageNo pageNo, int offset) {
    return m_store.file().isByteLocked(m_store.pagePosition(pageNo) + offset);
}

bool LockPoints::isRegionLocked(PageNo pageNo, int offset, int count) {
    return m_store.file().isRegionLocked(m_store.pagePosition(pageNo) + offset, count);
}

DatabaseLock::DatabaseLock(LockPoints& locks, const ErrorDef& error) : m_locks(locks) {
    // Retries the nested lockDatabase(), so an inner DatabaseLock on an already locked manager
    // succeeds at once. A throw here means the destructor never runs, so nothing is released.
    if (!retryLock(locks.retryBudget(), [&] { return locks.lockDatabase(); }))
        throw Exception(error);
}

DatabaseLock::~DatabaseLock() {
    m_locks.unlockDatabase();
}

}  // namespace rk
