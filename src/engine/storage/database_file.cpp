#include "engine/storage/database_file.h"

#include <cerrno>
#include <cstring>

#include "engine/base/exception.h"
#include "engine/os/system.h"

namespace rk {
namespace {

// Lock bytes that carry the share modes, far past any data a file can hold.
constexpr int64_t kOpenMarkByte = INT64_C(0x7FFFFFFFFFFFFF00);
constexpr int64_t kWriteMarkByte = kOpenMarkByte + 1;

constexpr int kReopenAttempts = 3;
constexpr uint32_t kReopenPauseMs = 1000;

// A lock that is refused means another opener's share mode forbids this open.
int takeLock(os::OsFile& file, int64_t position, os::LockKind kind) {
    int error = 0;
    switch (file.lock(position, 1, kind, error)) {
        case os::LockResult::Granted:
        case os::LockResult::Unsupported:
            return 0;
        case os::LockResult::Refused:
            return EBUSY;
        case os::LockResult::Failed:
            return error ? error : EIO;
    }
    return EIO;
}

int takeShareLocks(os::OsFile& file, FileAccess access, FileShare share) {
    const bool writer = access == FileAccess::ReadWrite;
    if (int e =
            takeLock(file, kOpenMarkByte, share == FileShare::None ? os::LockKind::Exclusive : os::LockKind::Shared)) {
        return e;
    }
    if (share == FileShare::Read)
        return takeLock(file, kWriteMarkByte, os::LockKind::Exclusive);
    if (writer)
        return takeLock(file, kWriteMarkByte, os::LockKind::Shared);
    return 0;
}

}  // namespace

DatabaseFile::DatabaseFile(os::FileSystem& fileSystem) : m_fs(fileSystem) {}

DatabaseFile::~DatabaseFile() = default;

void DatabaseFile::requireOpen(const char* operation) const {
    if (!m_file)
        throw Exception(30376, "Cannot perform this operation (%s) on a closed file", operation);
}

void DatabaseFile::requireClosed(const char* operation) const {
    if (m_file)
        throw Exception(30377, "Cannot perform this operation (%s) on a opened file", operation);
}

void DatabaseFile::createFile(const std::string& fileName) {
    requireClosed("CreateFile");
    if (fileName.empty())
        throw Exception(30374, "Cannot create file with blank FileName");
    auto fail = [&](int error) {
        return Exception(30361, "Cannot create file: '%s' Error code: %d. ErrorMessage: %s", fileName, error,
                         os::errorText(error));
    };
    int error = 0;
    if (m_fs.exists(fileName)) {
        // Replacing a file that another opener still uses would pull it from under them.
        m_fs.makeWritable(fileName);
        if (auto old = m_fs.open(fileName, os::Access::ReadWrite, false, error)) {
            if (int e = takeLock(*old, kOpenMarkByte, os::LockKind::Exclusive))
                throw fail(e);
        }
        if (int e = m_fs.remove(fileName))
            throw fail(e);
    }
    auto file = m_fs.open(fileName, os::Access::ReadWrite, true, error);
    if (!file)
        throw fail(error);
    if (int e = takeShareLocks(*file, FileAccess::ReadWrite, FileShare::None))
        throw fail(e);
    m_file = std::move(file);
    m_fileName = fileName;
    m_access = FileAccess::ReadWrite;
    m_share = FileShare::None;
    m_lockingUnsupported = false;
}

void DatabaseFile::openFile(const std::string& fileName, FileAccess access, FileShare share) {
    requireClosed("OpenFile");
    if (access != FileAccess::ReadOnly && access != FileAccess::ReadWrite) {
        throw Exception(30366, "Unknown Access mode: '%d'", static_cast<int>(access));
    }
    if (share != FileShare::None && share != FileShare::ReadWrite && share != FileShare::Read) {
        throw Exception(30367, "Unknown Share mode: '%d'", static_cast<int>(share));
    }
    m_fileName = fileName;
    m_access = access;
    m_share = share;
    m_lockingUnsupported = false;
    if (int error = reopen()) {
        throw Exception(30364, "Cannot open file:'%s' Error code: %d. ErrorMessage: %s", fileName, error,
                        os::errorText(error));
    }
}

int DatabaseFile::reopen() {
    m_file.reset();
    m_held.clear();
    int error = 0;
    auto file = m_fs.open(m_fileName, m_access == FileAccess::ReadWrite ? os::Access::ReadWrite : os::Access::ReadOnly,
                          false, error);
    if (!file)
        return error ? error : EIO;
    if (int e = takeShareLocks(*file, m_access, m_share))
        return e;
    m_file = std::move(file);
    return 0;
}

void DatabaseFile::closeFile() {
    requireOpen("CloseFile");
    m_file.reset();
    m_held.clear();
}

bool DatabaseFile::reopenIfLost() {
    int64_t size = 0;
    if (m_file && m_file->size(size) == 0)
        return false;
    for (int attempt = 0; attempt < kReopenAttempts; ++attempt) {
        if (attempt > 0)
            os::sleepMs(kReopenPauseMs);
        if (reopen() == 0)
            return true;
    }
    return false;
}

int64_t DatabaseFile::size() {
    requireOpen("GetSize");
    int64_t size = 0;
    int error = m_file->size(size);
    if (error && reopenIfLost())
        error = m_file->size(size);
    if (error) {
        throw Exception(30371, "Cannot Get File Size for file: '%s'. ErrorCode:%d. ErrorMessage: %s", m_fileName, error,
                        os::errorText(error));
    }
    return size;
}

void DatabaseFile::setSize(int64_t size) {
    requireOpen("SetSize");
    int error = m_file->truncate(size);
    if (error && reopenIfLost())
        error = m_file->truncate(size);
    if (error) {
        throw Exception(30370, "Cannot Truncate File '%s' to %d bytes. ErrorCode:%d. ErrorMessage: %s", m_fileName,
                        size, error, os::errorText(error));
    }
}

void DatabaseFile::flushFileBuffers() {
    requireOpen("FlushFileBuffers");
    int error = m_file->sync();
    if (error && reopenIfLost())
        error = m_file->sync();
    if (error) {
        throw Exception(30379, "Cannot flush file buffers for file: '%s'. ErrorCode:%d. ErrorMessage: %s", m_fileName,
                        error, os::errorText(error));
    }
}

int DatabaseFile::readSome(void* buffer, int64_t position, size_t count, size_t& done) {
    done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < count) {
        size_t n = 0;
        const int error = m_file->read(position + static_cast<int64_t>(done), out + done, count - done, n);
        if (error)
            return error;
        if (n == 0)
            break;  // end of file
        done += n;
    }
    return 0;
}

bool DatabaseFile::readBuffer(void* buffer, int64_t position, size_t count) {
    requireOpen("ReadBuffer");
    size_t done = 0;
    int error = readSome(buffer, position, count, done);
    if (error && reopenIfLost())
        error = readSome(buffer, position, count, done);
    if (error)
        return false;
    std::memset(static_cast<uint8_t*>(buffer) + done, 0, count - done);
    return true;
}

std::string DatabaseFile::ioFailure(const char* what, int64_t position, size_t count, int error) {
    int64_t fileSize = -1;
    if (m_file)
        m_file->size(fileSize);
    const std::string text = error ? os::errorText(error) : std::string("Unexpected end of file");
    return Exception(0,
                     "Cannot %s file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, "
                     "ErrorCode:%d. ErrorMessage: %s",
                     what, m_fileName, position, count, position, fileSize, error, text)
        .text();
}

void DatabaseFile::readBuffer(void* buffer, int64_t position, size_t count, int errorCode) {
    requireOpen("ReadBuffer");
    size_t done = 0;
    int error = readSome(buffer, position, count, done);
    if (error && reopenIfLost())
        error = readSome(buffer, position, count, done);
    if (error || done < count)
        throw Exception(errorCode, ioFailure("Read from", position, count, error));
}

void DatabaseFile::writeBuffer(const void* buffer, int64_t position, size_t count, int errorCode) {
    requireOpen("WriteBuffer");
    int error = m_file->write(position, buffer, count);
    if (error && reopenIfLost())
        error = m_file->write(position, buffer, count);
    if (error)
        throw Exception(errorCode, ioFailure("Write to", position, count, error));
}

bool DatabaseFile::holds(int64_t position, int64_t count) const {
    auto it = m_held.lower_bound(position + count);
    if (it == m_held.begin())
        return false;
    --it;
    return it->first + it->second > position;
}

bool DatabaseFile::lockByte(int64_t position, int64_t count) {
    requireOpen("LockByte");
    if (holds(position, count))
        return false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int error = 0;
        switch (m_file->lock(position, count, os::LockKind::Exclusive, error)) {
            case os::LockResult::Granted:
                m_lockingUnsupported = false;
                m_held.emplace(position, count);
                return true;
            case os::LockResult::Refused:
                return false;
            case os::LockResult::Unsupported:
                m_lockingUnsupported = true;
                m_held.emplace(position, count);
                return true;
            case os::LockResult::Failed:
                if (attempt > 0 || !reopenIfLost())
                    return false;
                break;
        }
    }
    return false;
}

bool DatabaseFile::unlockByte(int64_t position, int64_t count) {
    requireOpen("UnlockByte");
    auto it = m_held.find(position);
    if (it == m_held.end() || it->second != count)
        return false;
    m_held.erase(it);
    int error = m_file->unlock(position, count);
    if (error && reopenIfLost())
        error = m_file->unlock(position, count);
    return error == 0 || m_lockingUnsupported;
}

bool DatabaseFile::isRegionLocked(int64_t position, int64_t count) {
    if (!lockByte(position, count))
        return true;
    unlockByte(position, count);
    return false;
}

}  // namespace rk
