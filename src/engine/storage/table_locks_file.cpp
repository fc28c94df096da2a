/*
 * Maps each session's table and record locks onto byte locks of a direct internal file. There is
 * one row of m_sessionCount bytes per lock kind, with the byte for (kind, session) at kind *
 * m_sessionCount + session. Stored record ids follow from the offset of row 6, kStoredSize bytes
 * per session. kCompatible decides which rows a request must test in canLock(), and
 * lockKindCovers() is derived from it. Callers take the file's mutex around the tests and sets, as
 * the lock manager does.
 */
#include "engine/storage/table_locks_file.h"

#include <algorithm>

#include "engine/base/exception.h"

namespace rk {
namespace {

constexpr int kRecordRow = static_cast<int>(TableLockKind::Record);
constexpr int kRecordIdsRow = 6;

// kCompatible[held][requested]; symmetric.
constexpr bool kCompatible[kTableLockKindCount][kTableLockKindCount] = {
    {1, 1, 1, 1, 1, 1, 0},  // Open
    {1, 1, 1, 1, 0, 1, 0},  // Read
    {1, 1, 1, 0, 1, 1, 0},  // Edit
    {1, 1, 0, 0, 0, 1, 0},  // Transaction
    {1, 0, 1, 0, 0, 1, 0},  // Write
    {1, 1, 1, 1, 1, 1, 0},  // Record
    {0, 0, 0, 0, 0, 0, 0},  // Exclusive
};

// `a` covers `b` when every kind compatible with `a` is also compatible with `b`. Exclusive's row
// has no 1s, so it covers every kind. Write covers Open, but Read does not cover Write, because
// Read admits another Read and Write does not.
constexpr bool computeCovers(int a, int b) {
    for (int k = 0; k < kTableLockKindCount; ++k) {
        if (kCompatible[a][k] && !kCompatible[b][k])
            return false;
    }
    return true;
}

constexpr int index(TableLockKind kind) {
    return static_cast<int>(kind);
}

}  // namespace

bool lockKindsCompatible(TableLockKind a, TableLockKind b) {
    return kCompatible[index(a)][index(b)];
}

bool lockKindCovers(TableLockKind held, TableLockKind other) {
    return computeCovers(index(held), index(other));
}

TableLocksFile::TableLocksFile(DiskPageManager& manager) : m_file(manager, PageType::TableLocks) {}

PageNo TableLocksFile::createFile(int32_t sessionCount) {
    DirectInternalFile created(m_file.manager(), PageType::TableLocks);
    created.createFile(std::max(sessionCount, 0) * kBytesPerSession);
    return created.startPageNo();
}

void TableLocksFile::open(PageNo startPageNo) {
    m_file.open(startPageNo);
    // The stored size may lie; the chain read from the file bounds it.
    m_sessionCount = std::clamp(m_file.getSize(), 0, m_file.fileSize()) / kBytesPerSession;
}

void TableLocksFile::deleteFile() {
    m_file.deleteFile();
    m_sessionCount = 0;
}

void TableLocksFile::checkOpen(const ErrorDef& error) const {
    if (!m_file.isOpen())
        throw Exception(error);
}

void TableLocksFile::checkSession(int32_t session) const {
    if (session < 0 || session >= m_sessionCount)
        throw Exception(error::kSessionNumberOutOfRange);
}

bool TableLocksFile::setLock(int32_t session, TableLockKind kind) {
    checkOpen(error::kLocksFileClosedSetLock);
    checkSession(session);
    // An exclusive lock is the file mutex and has no byte to set.
    if (kind == TableLockKind::Exclusive)
        return false;
    return m_file.lockByte(index(kind) * m_sessionCount + session);
}

bool TableLocksFile::clearLock(int32_t session, TableLockKind kind) {
    checkOpen(error::kLocksFileClosedClearLock);
    // Unlike setLock(), an out-of-range session number is reported as false rather than thrown.
    if (kind == TableLockKind::Exclusive || session < 0 || session >= m_sessionCount)
        return false;
    return m_file.unlockByte(index(kind) * m_sessionCount + session);
}

bool TableLocksFile::rowLockedByOthers(int row, int32_t session) {
    // Tests the row in two ranges around the session's own byte. With 8 sessions, row 2 and
    // session 3, these are bytes 16 to 18 and 20 to 23. A session number outside the slots tests
    // the whole row.
    const int32_t rowStart = row * m_sessionCount;
    if (session < 0 || session >= m_sessionCount)
        return m_file.isRegionLocked(rowStart, m_sessionCount);
    return m_file.isRegionLocked(rowStart, session) ||
           m_file.isRegionLocked(rowStart + session + 1, m_sessionCount - session - 1);
}

bool TableLocksFile::isLockedByOthers(int32_t session, TableLockKind kind) {
    checkOpen(error::kLocksFileClosedLockedByOthers);
    if (kind == TableLockKind::Exclusive)
        return false;
    return rowLockedByOthers(index(kind), session);
}

bool TableLocksFile::canLock(int32_t session, TableLockKind kind) {
    checkOpen(error::kLocksFileClosedCanLock);
    // Rows 0 to 5 have bytes; an exclusive holder of the table holds the mutex, which the caller
    // has, so there is no row to test for it.
    for (int row = 0; row <= kRecordRow; ++row) {
        const auto held = static_cast<TableLockKind>(row);
        // Record is compatible with every kind but Exclusive, so its row is tested only for
        // exclusive requests.
        if (lockKindsCompatible(held, kind))
            continue;
        // A transaction lock may be taken while other sessions hold edit locks, even though the
        // table marks the pair incompatible.
        if (kind == TableLockKind::Transaction && held == TableLockKind::Edit)
            continue;
        if (rowLockedByOthers(row, session))
            return false;
    }
    return true;
}

void TableLocksFile::setRecordLock(int32_t session, const RecordId& record) {
    checkOpen(error::kLocksFileClosedSetRecordLock);
    checkSession(session);
    // The byte is taken before the record id is written, so a failed byte leaves the stored id of
    // this session untouched.
    if (!m_file.lockByte(kRecordRow * m_sessionCount + session))
        throw Exception(error::kLockRecordFailed);
    uint8_t stored[RecordId::kStoredSize];
    record.store(stored);
    try {
        m_file.directWriteBuffer(stored, RecordId::kStoredSize,
                                 kRecordIdsRow * m_sessionCount + RecordId::kStoredSize * session);
    } catch (...) {
        // A byte without its record would lock a record nobody can name.
        (void)m_file.unlockByte(kRecordRow * m_sessionCount + session);
        throw;
    }
}

bool TableLocksFile::clearRecordLock(int32_t session) {
    checkOpen(error::kLocksFileClosedClearRecordLock);
    // Out-of-range sessions give false instead of throwing, as in clearLock().
    if (session < 0 || session >= m_sessionCount)
        return false;
    return m_file.unlockByte(kRecordRow * m_sessionCount + session);
}

bool TableLocksFile::isRecordLockedByOthers(int32_t session, const RecordId& record) {
    checkOpen(error::kLocksFileClosedRecordLockedByOthers);
    bool found = false;
    m_file.forEachLockedByte(kRecordRow * m_sessionCount, m_sessionCount, [&](int32_t position) {
        const int32_t other = position - kRecordRow * m_sessionCount;
        // The session's own record lock is skipped.
        if (other == session)
            return true;
        uint8_t stored[RecordId::kStoredSize];
        // A short read is not taken as a match.
        if (m_file.directReadBuffer(stored, RecordId::kStoredSize,
                                    kRecordIdsRow * m_sessionCount + RecordId::kStoredSize * other) ==
                RecordId::kStoredSize &&
            RecordId::load(stored) == record) {
            found = true;
        }
        // Returns false once a matching record is found, so the walk can stop there.
        return !found;
    });
    return found;
}

}  // namespace rk
