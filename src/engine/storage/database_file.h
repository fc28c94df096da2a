// DatabaseFile: the operating-system file under one database.
//
// Wraps an os::OsFile with the engine's error messages, positional reads and writes, one-byte
// lock points, recovery of a lost handle (the file is reopened and the failed call repeated
// once) and file systems without byte locks (locks then count as granted).
//
// Share modes are kept between openers through shared locks on two bytes far beyond any data:
// an exclusive opener locks the "open" byte for itself, every other opener holds a shared lock
// on it; a writer holds a shared lock on the "write" byte, which an opener that lets others only
// read locks for itself. A conflicting open fails as a sharing violation.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/base/error_codes.h"
#include "engine/os/os_file.h"

namespace rk {

enum class FileAccess : uint8_t { ReadOnly = 0, ReadWrite = 1 };
enum class FileShare : uint8_t { None = 0, ReadWrite = 1, Read = 2 };

// Owned by the page manager of one database. Not thread-safe: its users admit one caller at a time.
class DatabaseFile {
public:
    explicit DatabaseFile(os::FileSystem& fileSystem = os::FileSystem::native());
    ~DatabaseFile();
    DatabaseFile(const DatabaseFile&) = delete;
    DatabaseFile& operator=(const DatabaseFile&) = delete;

    // Creates `fileName` for exclusive reading and writing, replacing an old file that nobody
    // else has open. Throws 30374 for a blank name, 30377 when already open, 30361 on failure.
    void createFile(const std::string& fileName);
    // Opens an existing file. Throws 30377 when already open, 30366/30367 for unknown modes,
    // 30364 on failure (a sharing violation included).
    void openFile(const std::string& fileName, FileAccess access, FileShare share);
    // Throws 30376 when not open.
    void closeFile();

    bool isOpen() const { return m_file != nullptr; }
    const std::string& fileName() const { return m_fileName; }
    FileAccess access() const { return m_access; }
    FileShare share() const { return m_share; }
    bool lockingUnsupported() const { return m_lockingUnsupported; }

    int64_t size();              // throws 30371
    void setSize(int64_t size);  // throws 30370
    void flushFileBuffers();     // throws 30379

    // Reads `count` bytes at `position`; returns false on an I/O error. Bytes past the end of the
    // file read as zero.
    [[nodiscard]] bool tryRead(void* buffer, int64_t position, size_t count);
    // Reads exactly `count` bytes or throws `error` with the file I/O text (an I/O error or the end
    // of the file); the caller names the error after what it was reading.
    void readExact(void* buffer, int64_t position, size_t count, const ErrorDef& error);
    // Writes `count` bytes or throws `error` with the file I/O text.
    void writeExact(const void* buffer, int64_t position, size_t count, const ErrorDef& error);
    // Writes consecutive buffers as one run starting at `position` (one vectored call where the
    // file system allows it), or throws `error` with the file I/O text.
    void writeRun(const os::WriteSlice* slices, size_t sliceCount, int64_t position, const ErrorDef& error);

    // One-byte (or `count`-byte) lock points; they never wait. A range locked through this object
    // cannot be locked through it again until unlocked, and an unlock must name a range exactly
    // as it was locked. On a file system without byte locks every lock and unlock counts as
    // granted.
    [[nodiscard]] bool lockByte(int64_t position, int64_t count = 1);
    [[nodiscard]] bool unlockByte(int64_t position, int64_t count = 1);
    // Whether another open file holds a lock there (tries to lock and at once unlocks).
    bool isByteLocked(int64_t position) { return isRegionLocked(position, 1); }
    bool isRegionLocked(int64_t position, int64_t count);

private:
    void requireOpen(const char* operation) const;
    void requireClosed(const char* operation) const;
    // Opens m_fileName with the remembered modes and takes the share locks.
    os::Status reopen();
    // After a failed call: when the handle no longer works, reopens the file (3 attempts, 1 s
    // apart). Returns true when the failed call should be repeated.
    bool reopenIfLost();
    // Reads up to `count` bytes; the bytes read go to `done`.
    os::Status readSome(void* buffer, int64_t position, size_t count, size_t& done);
    [[noreturn]] void throwIoFailure(const ErrorDef& error, const char* what, int64_t position, size_t count,
                                     int errnoValue);
    bool holds(int64_t position, int64_t count) const;

    os::FileSystem& m_fs;
    std::unique_ptr<os::OsFile> m_file;
    std::string m_fileName;
    FileAccess m_access = FileAccess::ReadWrite;
    FileShare m_share = FileShare::ReadWrite;
    bool m_lockingUnsupported = false;
    // Ranges this object has locked (start -> count); they never overlap.
    std::map<int64_t, int64_t> m_held;
};

}  // namespace rk
