/*
 * Gives each session of a shared database a slot: a content byte of an internal file that stays
 * locked while the session lives. connectSession() claims the lowest free byte and
 * disconnectSession() frees one, but both do nothing when the page manager is not multi-user.
 * lockAllSlots() and unlockAllSlots() take or drop the whole run at once. Each of these four runs
 * its change through underMutex(). The slot count is read once, in open(), and bounds every range
 * used later.
 */
#include "engine/storage/active_sessions_file.h"

#include <algorithm>

#include "engine/base/exception.h"

namespace rk {

ActiveSessionsFile::ActiveSessionsFile(DiskPageManager& manager)
    : m_manager(manager), m_file(manager, PageType::ActiveSessionList) {}

PageNo ActiveSessionsFile::createFile(int32_t maxConnections) {
    DirectInternalFile created(m_manager, PageType::ActiveSessionList);
    created.createFile(maxConnections);
    return created.startPageNo();
}

void ActiveSessionsFile::open(PageNo startPageNo) {
    m_file.open(startPageNo);
    // The stored size may lie; the chain read from the file bounds it.
    m_slotCount = std::clamp(m_file.getSize(), 0, m_file.fileSize());
}

template <typename Body>
auto ActiveSessionsFile::underMutex(const ErrorDef& unlockError, Body&& body) {
    if (!retryLock(m_manager.retryBudget(), [&] { return m_file.lockFile(); }))
        throw Exception(error::kSessionsFileLocked);
    // If body throws, this guard unlocks the mutex and drops the result, so the body's exception
    // is the one that escapes. After a normal return the guard stands down, and a failed unlock is
    // reported as unlockError.
    struct Release {
        DirectInternalFile& file;
        bool done = false;
        ~Release() {
            if (!done)
                (void)file.unlockFile();
        }
    } release{m_file};
    auto result = body();
    release.done = true;
    if (!m_file.unlockFile())
        throw Exception(unlockError);
    return result;
}

int32_t ActiveSessionsFile::connectSession() {
    if (!m_manager.multiUser())
        return 0;
    const int32_t slot = underMutex(error::kSessionsUnlockAfterConnect, [&] {
        // Runs of locked slots are skipped a range test at a time; the first free slot is taken.
        for (int32_t next = 0; next < m_slotCount;) {
            int32_t firstLocked = m_slotCount;
            m_file.forEachLockedByte(next, m_slotCount - next, [&](int32_t position) {
                firstLocked = position;
                return false;
            });
            // forEachLockedByte stops at the first locked byte from next on. When that byte is
            // next itself, the slot is held and is skipped. Otherwise next is free by the test and
            // is locked, and the search moves on if the lock is refused. E.g. with 0 and 1 held: 0
            // and 1 are skipped and 2 is claimed.
            if (firstLocked == next)
                next = firstLocked + 1;
            else if (m_file.lockByte(next))
                return next;
            else
                ++next;
        }
        return -1;
    });
    if (slot < 0)
        throw Exception(error::kNoFreeSessionSlot);
    return slot;
}

void ActiveSessionsFile::disconnectSession(int32_t sessionNumber) {
    if (!m_manager.multiUser())
        return;
    underMutex(error::kSessionsUnlockAfterDisconnect, [&] {
        // A number out of range throws here, inside the mutex, and the guard still unlocks it.
        if (sessionNumber < 0 || sessionNumber >= m_slotCount || !m_file.unlockByte(sessionNumber))
            throw Exception(error::kDisconnectSessionFailed);
        return 0;
    });
}

bool ActiveSessionsFile::lockAllSlots() {
    // One lock over the whole run of slot bytes (one per page it spans): refused as a whole when
    // any slot is held.
    return underMutex(error::kSessionsUnlockAfterLockAll, [&] { return m_file.lockRegion(0, m_slotCount); });
}

void ActiveSessionsFile::unlockAllSlots() {
    underMutex(error::kSessionsUnlockAfterUnlockAll, [&] {
        (void)m_file.unlockRegion(0, m_slotCount);
        return 0;
    });
}

int32_t ActiveSessionsFile::countActiveSlots() {
    int32_t count = 0;
    // Counts every locked byte without taking the mutex, so the result is only a snapshot.
    m_file.forEachLockedByte(0, m_slotCount, [&](int32_t) {
        ++count;
        return true;
    });
    return count;
}

}  // namespace rk
