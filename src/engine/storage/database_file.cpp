/*
 * Opens, creates and reads and writes the database's operating-system file, and keeps share modes
 * between openers through locks on two bytes far past any data. createFile or openFile must
 * succeed before anything else: every other public call checks m_file and throws kFileClosed
 * without it. Each I/O call that fails asks reopenIfLost whether the handle was lost; if a new
 * handle was opened, the call is repeated once. Byte locks taken through lockByte are recorded in
 * m_held, which unlockByte and holds consult. Every reopen clears m_held, because the new handle
 * holds none of those locks.
 */
#include "engine/storage/database_file.h"

#include <cerrno>
#include <cstring>

#include "engine/base/exception.h"
#include "engine/os/system.h"

namespace rk {
namespace {

// Lock bytes that carry the share modes, far past any data a file can hold.
constexpr int64_t kOpenMarkByte = INT64_C(0x7FFFFFFFFFFFFF00);
// The byte right after the open byte, so both share-mode bytes sit together at the top of the
// offset range.
constexpr int64_t kWriteMarkByte = kOpenMarkByte + 1;

// Three attempts with a pause only before the second and third, so reopenIfLost waits at most 2
// seconds in all.
constexpr int kReopenAttempts = 3;
constexpr uint32_t kReopenPauseMs = 1000;

// A lock that is refused means another opener's share mode forbids this open.
os::Status takeLock(os::OsFile& file, int64_t position, os::LockKind kind) {
    os::Status status;
    // Unsupported counts as granted, so files on file systems without byte locks still open, just
    // without share-mode checks.
    switch (file.lock(position, 1, kind, status)) {
        case os::LockResult::Granted:
        case os::LockResult::Unsupported:
            return os::Status::success(os::Operation::Lock);
        case os::LockResult::Refused:
            return os::Status{EBUSY, os::Operation::Lock};
        case os::LockResult::Failed:
            // A failure that carries no OS error is still reported, as EIO.
            return status.ok() ? os::Status{EIO, os::Operation::Lock} : status;
    }
    // Reached only for a LockResult value outside the four cases.
    return os::Status{EIO, os::Operation::Lock};
}

// None takes the open byte exclusively, so it fails while any other opener holds it and blocks
// every later one. Read share locks the write byte exclusively, so it fails while a writer holds
// it shared and blocks every later writer. For example, A opens ReadWrite/ReadWrite (shared open,
// shared write), then B opens ReadOnly/Read: B gets the shared open byte but its exclusive
// write-byte lock is refused, giving EBUSY. A reader that lets others write takes no write-byte
// lock.
os::Status takeShareLocks(os::OsFile& file, FileAccess access, FileShare share) {
    const bool writer = access == FileAccess::ReadWrite;
    const os::Status open =
        takeLock(file, kOpenMarkByte, share == FileShare::None ? os::LockKind::Exclusive : os::LockKind::Shared);
    if (!open.ok())
        return open;
    if (share == FileShare::Read)
        return takeLock(file, kWriteMarkByte, os::LockKind::Exclusive);
    if (writer)
        return takeLock(file, kWriteMarkByte, os::LockKind::Shared);
    return os::Status::success(os::Operation::Lock);
}

}  // namespace

DatabaseFile::DatabaseFile(os::FileSystem& fileSystem) : m_fs(fileSystem) {}

DatabaseFile::~DatabaseFile() = default;

void DatabaseFile::requireOpen(const char* operation) const {
    if (!m_file)
        throw Exception(error::kFileClosed, operation);
}

void DatabaseFile::requireClosed(const char* operation) const {
    if (m_file)
        throw Exception(error::kFileOpened, operation);
}

void DatabaseFile::createFile(const std::string& fileName) {
    requireClosed("CreateFile");
    if (fileName.empty())
        throw Exception(error::kBlankFileName);
    auto fail = [&](const os::Status& status) {
        return Exception(error::kCreateFileFailed, fileName, status.error, os::errorText(status.error));
    };
    os::Status status;
    // The old file's open byte is locked exclusively first, which fails while any other opener
    // holds its share lock. The handle is then dropped before the remove.
    if (m_fs.exists(fileName)) {
        // Only a file this process may write is replaced, and never one that another opener still
        // uses: that would pull it from under them. Its permissions are left as they are.
        if (m_fs.isReadOnly(fileName))
            throw fail(os::Status{EACCES, os::Operation::Open});
        auto old = m_fs.open(fileName, os::Access::ReadWrite, false, status);
        if (!old)
            throw fail(status.ok() ? os::Status{EIO, os::Operation::Open} : status);
        if (const os::Status locked = takeLock(*old, kOpenMarkByte, os::LockKind::Exclusive); !locked.ok())
            throw fail(locked);
        old.reset();
        if (const os::Status removed = m_fs.remove(fileName); !removed.ok())
            throw fail(removed);
    }
    auto file = m_fs.open(fileName, os::Access::ReadWrite, true, status);
    if (!file)
        throw fail(status);
    // Members are set only after the locks are taken, so a failure leaves the object closed.
    if (const os::Status locked = takeShareLocks(*file, FileAccess::ReadWrite, FileShare::None); !locked.ok())
        throw fail(locked);
    m_file = std::move(file);
    m_fileName = fileName;
    m_access = FileAccess::ReadWrite;
    m_share = FileShare::None;
    m_lockingUnsupported = false;
}

void DatabaseFile::openFile(const std::string& fileName, FileAccess access, FileShare share) {
    requireClosed("OpenFile");
    if (access != FileAccess::ReadOnly && access != FileAccess::ReadWrite) {
        throw Exception(error::kUnknownAccessMode, static_cast<int>(access));
    }
    if (share != FileShare::None && share != FileShare::ReadWrite && share != FileShare::Read) {
        throw Exception(error::kUnknownShareMode, static_cast<int>(share));
    }
    // reopen reads the name and modes from these members, so they are set first; if reopen fails,
    // m_file stays empty and the object counts as closed.
    m_fileName = fileName;
    m_access = access;
    m_share = share;
    m_lockingUnsupported = false;
    if (const os::Status status = reopen(); !status.ok()) {
        throw Exception(error::kOpenFileFailed, fileName, status.error, os::errorText(status.error));
    }
}

// Drops the current handle and its recorded locks before opening, so a failed reopen leaves the
// object closed.
os::Status DatabaseFile::reopen() {
    m_file.reset();
    m_held.clear();
    os::Status status;
    auto file = m_fs.open(m_fileName, m_access == FileAccess::ReadWrite ? os::Access::ReadWrite : os::Access::ReadOnly,
                          false, status);
    if (!file)
        return status.ok() ? os::Status{EIO, os::Operation::Open} : status;
    if (const os::Status locked = takeShareLocks(*file, m_access, m_share); !locked.ok())
        return locked;
    m_file = std::move(file);
    return os::Status::success(os::Operation::Open);
}

void DatabaseFile::closeFile() {
    requireOpen("CloseFile");
    m_file.reset();
    m_held.clear();
}

// If the handle can still report the size, the failure was not a lost handle, so false is returned
// and nothing is repeated. If every attempt fails, m_file stays empty and later calls throw
// kFileClosed.
bool DatabaseFile::reopenIfLost() {
    int64_t size = 0;
    if (m_file && m_file->size(size).ok())
        return false;
    for (int attempt = 0; attempt < kReopenAttempts; ++attempt) {
        if (attempt > 0)
            os::sleepMs(kReopenPauseMs);
        if (reopen().ok())
            return true;
    }
    return false;
}

int64_t DatabaseFile::size() {
    requireOpen("GetSize");
    int64_t size = 0;
    os::Status status = m_file->size(size);
    // Same pattern in every I/O call: repeat once, and only when reopenIfLost opened a new handle.
    if (!status.ok() && reopenIfLost())
        status = m_file->size(size);
    if (!status.ok()) {
        throw Exception(error::kFileSizeFailed, m_fileName, status.error, os::errorText(status.error));
    }
    return size;
}

void DatabaseFile::setSize(int64_t size) {
    requireOpen("SetSize");
    os::Status status = m_file->truncate(size);
    if (!status.ok() && reopenIfLost())
        status = m_file->truncate(size);
    if (!status.ok()) {
        throw Exception(error::kTruncateFileFailed, m_fileName, size, status.error, os::errorText(status.error));
    }
}

void DatabaseFile::flushFileBuffers() {
    requireOpen("FlushFileBuffers");
    os::Status status = m_file->sync();
    if (!status.ok() && reopenIfLost())
        status = m_file->sync();
    if (!status.ok()) {
        throw Exception(error::kFlushFileFailed, m_fileName, status.error, os::errorText(status.error));
    }
}

// Loops because one read may return fewer bytes than asked. A zero-byte read means end of file.
// `done` keeps the count read so far even when an error ends the loop.
os::Status DatabaseFile::readSome(void* buffer, int64_t position, size_t count, size_t& done) {
    done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < count) {
        size_t n = 0;
        const os::Status status = m_file->read(position + static_cast<int64_t>(done), out + done, count - done, n);
        if (!status.ok())
            return status;
        if (n == 0)
            break;  // end of file
        done += n;
    }
    return os::Status::success(os::Operation::Read);
}

bool DatabaseFile::tryRead(void* buffer, int64_t position, size_t count) {
    requireOpen("ReadBuffer");
    size_t done = 0;
    os::Status status = readSome(buffer, position, count, done);
    // readSome resets `done`, so the repeat starts again from `position`.
    if (!status.ok() && reopenIfLost())
        status = readSome(buffer, position, count, done);
    if (!status.ok())
        return false;
    // Zero-fills past the end: 4096 bytes asked at position 0 of a 1000-byte file give 1000 bytes
    // read and bytes 1000 to 4095 zeroed.
    std::memset(static_cast<uint8_t*>(buffer) + done, 0, count - done);
    return true;
}

void DatabaseFile::throwIoFailure(const ErrorDef& error, const char* what, int64_t position, size_t count,
                                  int errnoValue) {
    // -1 stands for an unknown size in the message.
    int64_t fileSize = -1;
    if (m_file && !m_file->size(fileSize).ok())
        fileSize = -1;
    // An errno of 0 means the read ended early without an OS error.
    const std::string text = errnoValue ? os::errorText(errnoValue) : std::string("Unexpected end of file");
    throw Exception(error, what, m_fileName, position, count, position, fileSize, errnoValue, text);
}

void DatabaseFile::readExact(void* buffer, int64_t position, size_t count, const ErrorDef& error) {
    requireOpen("ReadBuffer");
    size_t done = 0;
    os::Status status = readSome(buffer, position, count, done);
    if (!status.ok() && reopenIfLost())
        status = readSome(buffer, position, count, done);
    // A short read with an ok status fails too, and is reported with errno 0.
    if (!status.ok() || done < count)
        throwIoFailure(error, "Read from", position, count, status.error);
}

void DatabaseFile::writeExact(const void* buffer, int64_t position, size_t count, const ErrorDef& error) {
    requireOpen("WriteBuffer");
    os::Status status = m_file->write(position, buffer, count);
    if (!status.ok() && reopenIfLost())
        status = m_file->write(position, buffer, count);
    if (!status.ok())
        throwIoFailure(error, "Write to", position, count, status.error);
}

void DatabaseFile::writeRun(const os::WriteSlice* slices, size_t sliceCount, int64_t position, const ErrorDef& error) {
    requireOpen("WriteBuffer");
    os::Status status = m_file->writeGather(position, slices, sliceCount);
    if (!status.ok() && reopenIfLost())
        status = m_file->writeGather(position, slices, sliceCount);
    if (!status.ok()) {
        size_t count = 0;
        // The slice sizes are summed only for the failure message.
        for (size_t i = 0; i < sliceCount; ++i)
            count += slices[i].size;
        throwIoFailure(error, "Write to", position, count, status.error);
    }
}

// m_held is sorted by start and has no overlaps, so only the last range starting before
// position+count can overlap. For example, with {10→5} held, the query (12,1) finds 10, and 15 >
// 12 means overlap. The query (15,2) finds 10 too, but 15 is not greater than 15, so there is no
// overlap.
bool DatabaseFile::holds(int64_t position, int64_t count) const {
    auto it = m_held.lower_bound(position + count);
    if (it == m_held.begin())
        return false;
    --it;
    return it->first + it->second > position;
}

// Refuses any range overlapping one already held through this object. The lock is exclusive and
// never waits.
bool DatabaseFile::lockByte(int64_t position, int64_t count) {
    requireOpen("LockByte");
    if (holds(position, count))
        return false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        os::Status status;
        switch (m_file->lock(position, count, os::LockKind::Exclusive, status)) {
            case os::LockResult::Granted:
                m_lockingUnsupported = false;
                m_held.emplace(position, count);
                return true;
            case os::LockResult::Refused:
                return false;
            // The range is still recorded, so unlockByte finds it and holds keeps refusing
            // overlaps.
            case os::LockResult::Unsupported:
                m_lockingUnsupported = true;
                m_held.emplace(position, count);
                return true;
            case os::LockResult::Failed:
                // Only one retry, after a reopen; that reopen has cleared m_held, so earlier
                // ranges are forgotten.
                if (attempt > 0 || !reopenIfLost())
                    return false;
                break;
        }
    }
    return false;
}

bool DatabaseFile::unlockByte(int64_t position, int64_t count) {
    requireOpen("UnlockByte");
    // Requires the exact start and count of a held range. The record is erased before the OS
    // unlock, so it is forgotten even when the unlock fails.
    auto it = m_held.find(position);
    if (it == m_held.end() || it->second != count)
        return false;
    m_held.erase(it);
    os::Status status = m_file->unlock(position, count);
    if (!status.ok() && reopenIfLost())
        status = m_file->unlock(position, count);
    // Without byte locks, a failed unlock still counts as done.
    return status.ok() || m_lockingUnsupported;
}

// Any false from lockByte reads as locked: a lock held elsewhere, an overlap with a range held
// here, or a lock call that failed.
bool DatabaseFile::isRegionLocked(int64_t position, int64_t count) {
    if (!lockByte(position, count))
        return true;
    // A lock just taken through this object is released the same way.
    (void)unlockByte(position, count);
    return false;
}

}  // namespace rk
