// The engine's window onto the operating system's files.
//
// Every file access of the engine goes through OsFile and FileSystem so that tests can put a
// fault-injecting file system in place of the real one. Nothing here throws: every call reports
// its outcome as a Status (the errno and the operation that failed), and the caller that knows
// what it was doing turns a failure into one of the engine's messages. The os layer knows no
// engine error numbers.
//
// Only regular files are opened: a device, a folder, a pipe or a socket is refused with ENODEV,
// whose text here is "Not a regular file", before anything could block on it or change it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace rk::os {

// What an operating-system call was doing.
enum class Operation : uint8_t {
    Open,
    Read,
    Write,
    Size,
    Truncate,
    Sync,
    Lock,
    Unlock,
    Inspect,  // looking at a path: whether it exists, its kind and permissions
    SetPermissions,
    Remove,
    CreateTemporary,
    Rename,
    Link,
};

// "open", "read", ...: the operation as it appears in a Status text.
const char* operationName(Operation operation);

// The system's text for an errno value; ENODEV reads "Not a regular file" (see above).
std::string errorText(int error);

// The outcome of one operating-system call: 0 or the errno it failed with, and what it was doing.
struct Status {
    int error = 0;
    Operation operation = Operation::Open;

    static constexpr Status success(Operation operation) { return Status{0, operation}; }

    constexpr bool ok() const noexcept { return error == 0; }
    // "write: No space left on device"; "write: ok" on success.
    std::string text() const;
};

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
    Unsupported,  // this open cannot take the lock (the status tells why; see OsFile::lock)
    Failed,       // any other failure (the status tells why)
};

// One open file. Owned by its opener; closed when destroyed. Not thread-safe: one caller at a time.
class OsFile {
public:
    virtual ~OsFile() = default;

    // read() stops early at the end of the file; `done` receives the count of bytes read.
    [[nodiscard]] virtual Status read(int64_t position, void* buffer, size_t count, size_t& done) = 0;
    [[nodiscard]] virtual Status write(int64_t position, const void* buffer, size_t count) = 0;
    // Writes the slices one after another from `position`. The default writes them one by one;
    // a file that can gather them into one call does so.
    [[nodiscard]] virtual Status writeGather(int64_t position, const WriteSlice* slices, size_t sliceCount);
    // `size` is left as it was when the call fails.
    virtual Status size(int64_t& size) = 0;
    [[nodiscard]] virtual Status truncate(int64_t size) = 0;
    [[nodiscard]] virtual Status sync() = 0;

    // Locks `count` bytes at `position`; never waits. Locks belong to this open file: another
    // open of the same file, in this process or another, is refused a conflicting lock while it
    // is held, and closing the file releases them. Bytes past the end of the file can be locked.
    //
    // A file opened read-only takes every lock, shared or exclusive, through a second descriptor
    // of the same file opened for reading and writing, which only ever locks: so a reader
    // excludes readers as well as writers, and its locks, tests and unlocks agree. When this
    // process may not write the file at all (no write permission, a read-only file system), an
    // exclusive lock cannot be had and reports Unsupported with the reason (EACCES, EROFS, ...)
    // and nothing is locked; shared locks still work. Unsupported is the sound answer there:
    // Granted would claim an exclusion that does not exist, and Refused would make the caller
    // wait for a holder that does not exist, so that a file nobody may write could never be
    // used. A caller treats it as it treats a file system without byte locks.
    [[nodiscard]] virtual LockResult lock(int64_t position, int64_t count, LockKind kind, Status& status) = 0;
    [[nodiscard]] virtual Status unlock(int64_t position, int64_t count) = 0;

    virtual Access access() const = 0;
};

// Opens and manages files by name. The default instance is the real file system.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Opens an existing regular file, or with `create` creates it (an old regular file of that
    // name is emptied). Never blocks on a special file: anything but a regular file is refused
    // with ENODEV. Returns null and sets `status` on failure.
    virtual std::unique_ptr<OsFile> open(const std::string& path, Access access, bool create, Status& status) = 0;
    // A new temporary file in the system's temporary folder whose name starts with `prefix`;
    // it is gone when closed (it never has a name others can open).
    virtual std::unique_ptr<OsFile> openTemporary(const std::string& prefix, Status& status) = 0;

    // Whether anything is at `path` (a symbolic link is followed).
    virtual bool exists(const std::string& path) = 0;
    // Whether `path` is a regular file (a symbolic link is followed).
    virtual bool isRegularFile(const std::string& path) = 0;
    // True when nobody may write the file (no write permission bit is set).
    virtual bool isReadOnly(const std::string& path) = 0;
    // Gives the owner of a regular file write permission again; ENODEV for anything else.
    [[nodiscard]] virtual Status makeWritable(const std::string& path) = 0;
    // Removes a regular file or a symbolic link; ENODEV for anything else.
    [[nodiscard]] virtual Status remove(const std::string& path) = 0;

    // Gives the regular file `from` the name `to` in one step: a file of that name is replaced,
    // and a crash leaves one of the two whole under `to`. Both names lie in one file system.
    // The names themselves last only once the folder is synced (syncFolder). Each of these three
    // has the real file system's behaviour unless a file system overrides it.
    [[nodiscard]] virtual Status rename(const std::string& from, const std::string& to);
    // Gives the regular file `from` the second name `to` (EEXIST when taken); the file's bytes
    // are shared, not copied. EPERM/EXDEV/ENOSYS where the file system has no such names.
    [[nodiscard]] virtual Status link(const std::string& from, const std::string& to);
    // Makes the names of the folder holding `path` durable (after a rename, a link or a new file).
    [[nodiscard]] virtual Status syncFolder(const std::string& path);

    // The real file system.
    static FileSystem& native();
};

}  // namespace rk::os
