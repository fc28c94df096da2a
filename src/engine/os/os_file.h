// The engine's window onto the operating system's files.
//
// Every file access of the engine goes through OsFile and FileSystem so that tests can put a
// fault-injecting file system (FaultyFileSystem) in place of the real one. The interface reports
// failures as errno values instead of throwing: callers above (DatabaseFile) turn them into the
// engine's messages, which carry the code and the system's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace rk::os {

// The system's text for an errno value.
std::string errorText(int error);

enum class Access { ReadOnly, ReadWrite };

// One buffer of a vectored write.
struct WriteSlice {
    const void* data;
    size_t size;
};

enum class LockKind {
    Exclusive,  // excludes every other lock of the bytes
    Shared,     // excludes exclusive locks only
};

// Outcome of a byte-range lock request.
enum class LockResult {
    Granted,
    Refused,      // another open file holds a conflicting lock
    Unsupported,  // the file system cannot lock (error() tells why)
    Failed,       // any other failure (error() tells why)
};

// One open file. Owned by its opener; closed when destroyed. Not thread-safe: one caller at a time.
class OsFile {
public:
    virtual ~OsFile() = default;

    // Each returns 0 on success or an errno value.
    // read() stops early at the end of the file; `done` receives the count of bytes read.
    virtual int read(int64_t position, void* buffer, size_t count, size_t& done) = 0;
    virtual int write(int64_t position, const void* buffer, size_t count) = 0;
    // Writes the slices one after another from `position`. The default writes them one by one;
    // a file that can gather them into one call does so.
    virtual int writeGather(int64_t position, const WriteSlice* slices, size_t sliceCount);
    virtual int size(int64_t& size) = 0;
    virtual int truncate(int64_t size) = 0;
    virtual int sync() = 0;

    // Locks `count` bytes at `position`; never waits. Locks belong to this open file: another
    // open of the same file, in this process or another, is refused a conflicting lock while it
    // is held, and closing the file releases them. Bytes past the end of the file can be locked.
    // A file opened read-only can hold shared locks only: it takes a shared lock when asked for
    // an exclusive one, which still excludes every exclusive lock of another open.
    virtual LockResult lock(int64_t position, int64_t count, LockKind kind, int& error) = 0;
    virtual int unlock(int64_t position, int64_t count) = 0;

    virtual Access access() const = 0;
};

// Opens and manages files by name. The default instance is the real file system.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Opens an existing file, or with `create` creates it (replacing any old file).
    // Returns null and sets `error` on failure.
    virtual std::unique_ptr<OsFile> open(const std::string& path, Access access, bool create, int& error) = 0;
    // A new temporary file in the system's temporary folder whose name starts with `prefix`;
    // it is gone when closed (it never has a name others can open).
    virtual std::unique_ptr<OsFile> openTemporary(const std::string& prefix, int& error) = 0;

    virtual bool exists(const std::string& path) = 0;
    // True when nobody may write the file (no write permission bit is set).
    virtual bool isReadOnly(const std::string& path) = 0;
    // Makes the file writable by its owner again (clears the read-only state).
    virtual int makeWritable(const std::string& path) = 0;
    virtual int remove(const std::string& path) = 0;

    // The real file system.
    static FileSystem& native();
};

}  // namespace rk::os
