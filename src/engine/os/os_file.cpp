/*
 * Implements the engine's file access on POSIX with plain system calls, and reports every outcome
 * as a Status built from errno instead of throwing. NativeFileSystem opens only regular files
 * through openRegular, which checks the path before opening and the descriptor after, and wraps
 * each descriptor in a PosixFile. A read-only PosixFile also holds a second, read-write descriptor
 * from reopenForLocks, and its exclusive locks and unlocks go through that descriptor as
 * open-file-description locks. rename, link and syncFolder are base-class defaults that any
 * FileSystem inherits, and native() hands out one shared NativeFileSystem.
 */
#include "engine/os/os_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace rk::os {
namespace {

// The current errno as a failed Status of `operation` (EIO should a call fail without one).
Status lastError(Operation operation) {
    // A failing call that left errno at 0 still yields a Status whose ok() is false, because EIO
    // is used in its place.
    return Status{errno ? errno : EIO, operation};
}

// ENODEV marks anything that is not a regular file, and errorText gives it its own message.
Status notRegular(Operation operation) {
    return Status{ENODEV, operation};
}

// close() may overwrite errno, so errno is restored for any caller that reads it after the failed
// call.
void closeKeepingErrno(int fd) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

// Opens `path` without blocking on a special file and without following it into a device:
// the path is looked at first, and the open file is checked again, as the path may have changed
// in between. Returns the descriptor (blocking again), or -1 with `status` set.
int openRegular(const std::string& path, int flags, Status& status) {
    // A missing path is accepted only when O_CREAT will create it. Any other stat failure, or
    // ENOENT without O_CREAT, fails here with that errno. An existing path that is not a regular
    // file is refused before open() could block on it.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            status = notRegular(Operation::Open);
            return -1;
        }
    } else if (errno != ENOENT || !(flags & O_CREAT)) {
        status = lastError(Operation::Open);
        return -1;
    }
    // O_NONBLOCK keeps open() from waiting, for example on a FIFO with no writer that was swapped
    // in after the stat. O_NOCTTY keeps a terminal from becoming the controlling terminal. Mode
    // 0644, less the umask, applies only when the file is created.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        status = lastError(Operation::Open);
        return -1;
    }
    // The object actually opened is checked again, since the name may have been replaced between
    // the stat and the open.
    if (::fstat(fd, &st) != 0) {
        status = lastError(Operation::Open);
        closeKeepingErrno(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        status = notRegular(Operation::Open);
        ::close(fd);
        return -1;
    }
    // Blocking is restored so that later reads and writes wait normally instead of failing with
    // EAGAIN.
    const int fileFlags = ::fcntl(fd, F_GETFL);
    if (fileFlags < 0 || ::fcntl(fd, F_SETFL, fileFlags & ~O_NONBLOCK) != 0) {
        status = lastError(Operation::Open);
        closeKeepingErrno(fd);
        return -1;
    }
    status = Status::success(Operation::Open);
    return fd;
}

// A second open file description of the file behind `fd` (opened from `path`), for reading and
// writing; -1 with the errno set when this process may not write it. Opened through the
// descriptor where /proc allows it, so that it is the same file even if the name has moved on;
// otherwise through the name, and kept only when it still names the same file.
int reopenForLocks(int fd, const std::string& path) {
    const int flags = O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Opening /proc/self/fd/N reaches the file behind the descriptor even after a rename. Only
    // ENOENT, as when /proc is not mounted, falls back to the name. Any other failure, such as
    // EACCES or EROFS, returns -1 with that errno for the caller to keep.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    int lockFd = ::open(self.c_str(), flags);
    if (lockFd >= 0 || errno != ENOENT)
        return lockFd;
    lockFd = ::open(path.c_str(), flags);
    if (lockFd < 0)
        return -1;
    struct stat mine, theirs;
    // The same device and inode mean the name still leads to the file behind fd. Otherwise the new
    // descriptor is dropped and ESTALE is reported.
    if (::fstat(fd, &mine) != 0 || ::fstat(lockFd, &theirs) != 0 || mine.st_dev != theirs.st_dev ||
        mine.st_ino != theirs.st_ino) {
        ::close(lockFd);
        errno = ESTALE;
        return -1;
    }
    return lockFd;
}

// One open descriptor used with positioned I/O, so no call moves or depends on a shared file
// offset.
class PosixFile final : public OsFile {
public:
    // `lockFd` is the descriptor locks go through (-1: `fd` itself); `lockError` is why a
    // read-only open has none.
    PosixFile(int fd, Access access, int lockFd, int lockError)
        : m_fd(fd), m_lockFd(lockFd), m_lockError(lockError), m_access(access) {}
    // Closing the lock descriptor releases every lock taken through it.
    ~PosixFile() override {
        if (m_lockFd >= 0)
            ::close(m_lockFd);
        ::close(m_fd);
    }

    // Short reads are continued and EINTR is retried, so done falls short of count only at the end
    // of the file. On a failure, done still holds the bytes already read.
    Status read(int64_t position, void* buffer, size_t count, size_t& done) override {
        done = 0;
        auto* out = static_cast<char*>(buffer);
        while (done < count) {
            const ssize_t n = ::pread(m_fd, out + done, count - done, position + static_cast<int64_t>(done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return lastError(Operation::Read);
            }
            if (n == 0)
                break;
            done += static_cast<size_t>(n);
        }
        return Status::success(Operation::Read);
    }

    // Loops until every byte is written, continuing after short writes and retrying on EINTR.
    Status write(int64_t position, const void* buffer, size_t count) override {
        const auto* in = static_cast<const char*>(buffer);
        size_t written = 0;
        while (written < count) {
            const ssize_t n = ::pwrite(m_fd, in + written, count - written, position + static_cast<int64_t>(written));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return lastError(Operation::Write);
            }
            written += static_cast<size_t>(n);
        }
        return Status::success(Operation::Write);
    }

    Status writeGather(int64_t position, const WriteSlice* slices, size_t sliceCount) override {
        // pwritev takes at most IOV_MAX buffers and may write less than asked: the rest goes on
        // from where it stopped.
        constexpr size_t kMaxSlices = 1024;
        iovec vectors[kMaxSlices];
        // Example: slices of 100, 200 and 50 bytes, and a pwritev that writes 250. The first slice
        // is finished (left 150) but the second is not (skip 150), so the next call starts 150
        // bytes into the second slice with 50 + 50 bytes to go.
        size_t first = 0;
        size_t skip = 0;  // bytes of slices[first] already written
        while (first < sliceCount) {
            const size_t n = std::min(kMaxSlices, sliceCount - first);
            size_t total = 0;
            for (size_t i = 0; i < n; ++i) {
                // Only the first buffer of a batch can already be partly written.
                const size_t offset = i == 0 ? skip : 0;
                vectors[i].iov_base = const_cast<char*>(static_cast<const char*>(slices[first + i].data) + offset);
                vectors[i].iov_len = slices[first + i].size - offset;
                total += vectors[i].iov_len;
            }
            const ssize_t written = ::pwritev(m_fd, vectors, static_cast<int>(n), position);
            if (written < 0) {
                // The batch is rebuilt unchanged and sent again from the same position.
                if (errno == EINTR)
                    continue;
                return lastError(Operation::Write);
            }
            position += written;
            size_t left = static_cast<size_t>(written);
            // The whole batch went out, so the next batch starts at the next slice from its
            // beginning.
            if (left == total) {
                first += n;
                skip = 0;
                continue;
            }
            // A short write: move past the slices it finished.
            while (left > 0) {
                const size_t rest = slices[first].size - skip;
                if (left < rest) {
                    skip += left;
                    left = 0;
                } else {
                    left -= rest;
                    ++first;
                    skip = 0;
                }
            }
        }
        return Status::success(Operation::Write);
    }

    // `size` is assigned only after fstat succeeds.
    Status size(int64_t& size) override {
        struct stat st;
        if (::fstat(m_fd, &st) != 0)
            return lastError(Operation::Size);
        size = st.st_size;
        return Status::success(Operation::Size);
    }

    Status truncate(int64_t size) override {
        return ::ftruncate(m_fd, size) == 0 ? Status::success(Operation::Truncate) : lastError(Operation::Truncate);
    }

    Status sync() override {
        // fdatasync flushes the data and the metadata needed to read it back, but not access or
        // change times.
        return ::fdatasync(m_fd) == 0 ? Status::success(Operation::Sync) : lastError(Operation::Sync);
    }

    LockResult lock(int64_t position, int64_t count, LockKind kind, Status& status) override {
        // Only an exclusive lock on a read-only file without a lock descriptor is refused this
        // way. A shared lock falls through to the read-only descriptor itself.
        if (kind == LockKind::Exclusive && m_access == Access::ReadOnly && m_lockFd < 0) {
            status = Status{m_lockError, Operation::Lock};
            return LockResult::Unsupported;
        }
        struct flock fl {};
        fl.l_type = kind == LockKind::Exclusive ? F_WRLCK : F_RDLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = position;
        // A count of 0 locks from position to any future end of the file, as fcntl defines it.
        fl.l_len = count;
        // F_OFD_SETLK requires l_pid to be 0. The lock belongs to the open file description, and
        // the call never waits.
        fl.l_pid = 0;
        if (::fcntl(lockDescriptor(), F_OFD_SETLK, &fl) == 0) {
            status = Status::success(Operation::Lock);
            return LockResult::Granted;
        }
        status = lastError(Operation::Lock);
        // EAGAIN and EACCES both mean that a conflicting lock is held elsewhere.
        if (status.error == EAGAIN || status.error == EACCES)
            return LockResult::Refused;
        // These errors mean that this kernel or file system cannot take the lock. EINVAL is also
        // what a kernel without OFD locks returns for the command.
        if (status.error == ENOLCK || status.error == EOPNOTSUPP || status.error == ENOSYS || status.error == EINVAL) {
            return LockResult::Unsupported;
        }
        return LockResult::Failed;
    }

    // Goes through the same descriptor as lock(), since OFD locks are released only through the
    // open file description that took them.
    Status unlock(int64_t position, int64_t count) override {
        struct flock fl {};
        fl.l_type = F_UNLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = position;
        fl.l_len = count;
        fl.l_pid = 0;
        return ::fcntl(lockDescriptor(), F_OFD_SETLK, &fl) == 0 ? Status::success(Operation::Unlock)
                                                                : lastError(Operation::Unlock);
    }

    Access access() const override { return m_access; }

private:
    int lockDescriptor() const { return m_lockFd >= 0 ? m_lockFd : m_fd; }

    int m_fd;
    // A read-write descriptor used only for locking, or -1 when fd itself is used.
    int m_lockFd;
    // The errno that explains why a read-only open has no lock descriptor, and 0 otherwise.
    int m_lockError;
    Access m_access;
};

class NativeFileSystem final : public FileSystem {
public:
    std::unique_ptr<OsFile> open(const std::string& path, Access access, bool create, Status& status) override {
        int flags = access == Access::ReadWrite ? O_RDWR : O_RDONLY;
        // O_TRUNC empties an existing regular file of this name as part of creating it.
        if (create)
            flags |= O_CREAT | O_TRUNC;
        const int fd = openRegular(path, flags, status);
        if (fd < 0)
            return nullptr;
        int lockFd = -1;
        int lockError = 0;
        // A read-write file locks through its own descriptor. For a read-only file, failing to get
        // a lock descriptor does not fail the open. The reason is kept (EACCES when errno is 0),
        // and only exclusive locks are affected later.
        if (access == Access::ReadOnly) {
            lockFd = reopenForLocks(fd, path);
            if (lockFd < 0)
                lockError = errno ? errno : EACCES;
        }
        return std::make_unique<PosixFile>(fd, access, lockFd, lockError);
    }

    std::unique_ptr<OsFile> openTemporary(const std::string& prefix, Status& status) override {
        std::error_code ec;
        std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
        // temp_directory_path reads TMPDIR and its kin, and /tmp is used when that call fails.
        if (ec)
            folder = "/tmp";
        std::string name = (folder / (prefix + "XXXXXX")).string();
        // mkostemp replaces the trailing XXXXXX in place and creates the file exclusively, so it
        // never reuses an existing file.
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            status = lastError(Operation::CreateTemporary);
            return nullptr;
        }
        ::unlink(name.c_str());
        status = Status::success(Operation::CreateTemporary);
        return std::make_unique<PosixFile>(fd, Access::ReadWrite, -1, 0);
    }

    bool exists(const std::string& path) override {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0;
    }

    bool isRegularFile(const std::string& path) override {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }

    bool isReadOnly(const std::string& path) override {
        struct stat st;
        // A failed stat counts as not read-only, and any one of the owner, group or other write
        // bits makes the file writable.
        return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
    }

    Status makeWritable(const std::string& path) override {
        struct stat st;
        // A path that cannot be looked at reports Inspect, not SetPermissions.
        if (::stat(path.c_str(), &st) != 0)
            return lastError(Operation::Inspect);
        if (!S_ISREG(st.st_mode))
            return notRegular(Operation::SetPermissions);
        // Only the owner's write bit is added, and the other permission bits are kept. An already
        // writable file is left untouched.
        if (st.st_mode & S_IWUSR)
            return Status::success(Operation::SetPermissions);
        return ::chmod(path.c_str(), st.st_mode | S_IWUSR) == 0 ? Status::success(Operation::SetPermissions)
                                                                : lastError(Operation::SetPermissions);
    }

    Status remove(const std::string& path) override {
        struct stat st;
        // lstat judges a symbolic link as the link itself, so the link is removed and its target
        // is not.
        if (::lstat(path.c_str(), &st) != 0)
            return lastError(Operation::Remove);
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
            return notRegular(Operation::Remove);
        return ::unlink(path.c_str()) == 0 ? Status::success(Operation::Remove) : lastError(Operation::Remove);
    }
};

}  // namespace

const char* operationName(Operation operation) {
    switch (operation) {
        case Operation::Open:
            return "open";
        case Operation::Read:
            return "read";
        case Operation::Write:
            return "write";
        case Operation::Size:
            return "size";
        case Operation::Truncate:
            return "truncate";
        case Operation::Sync:
            return "sync";
        case Operation::Lock:
            return "lock";
        case Operation::Unlock:
            return "unlock";
        case Operation::Inspect:
            return "inspect";
        case Operation::SetPermissions:
            return "set permissions";
        case Operation::Remove:
            return "remove";
        case Operation::CreateTemporary:
            return "create temporary file";
        case Operation::Rename:
            return "rename";
        case Operation::Link:
            return "link";
    }
    // Reached only for a value outside the enumeration.
    return "?";
}

Status OsFile::writeGather(int64_t position, const WriteSlice* slices, size_t sliceCount) {
    // Stops at the first failed write, and the slices before it stay written.
    for (size_t i = 0; i < sliceCount; ++i) {
        const Status status = write(position, slices[i].data, slices[i].size);
        if (!status.ok())
            return status;
        position += static_cast<int64_t>(slices[i].size);
    }
    return Status::success(Operation::Write);
}

std::string errorText(int error) {
    if (error == ENODEV)
        return "Not a regular file";
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in `buffer`.
    return ::strerror_r(error, buffer, sizeof buffer);
}

std::string Status::text() const {
    // For example, Status{ENOSPC, Operation::Write} reads "write: " followed by the system's text
    // for ENOSPC.
    return std::string(operationName(operation)) + ": " + (ok() ? std::string("ok") : errorText(error));
}

Status FileSystem::rename(const std::string& from, const std::string& to) {
    // The source is checked first, following links, so a missing name gives ENOENT and a folder or
    // device gives ENODEV without calling rename.
    if (!isRegularFile(from))
        return exists(from) ? notRegular(Operation::Rename) : Status{ENOENT, Operation::Rename};
    // rename() replaces an existing `to` in one step.
    return ::rename(from.c_str(), to.c_str()) == 0 ? Status::success(Operation::Rename) : lastError(Operation::Rename);
}

Status FileSystem::link(const std::string& from, const std::string& to) {
    if (!isRegularFile(from))
        return exists(from) ? notRegular(Operation::Link) : Status{ENOENT, Operation::Link};
    return ::link(from.c_str(), to.c_str()) == 0 ? Status::success(Operation::Link) : lastError(Operation::Link);
}

Status FileSystem::syncFolder(const std::string& path) {
    // For "data.db" the parent is empty and "." is synced, and for "/var/db/data.db" the parent is
    // "/var/db".
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty())
        folder = ".";
    // O_DIRECTORY makes the open fail if the parent is not a folder.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return lastError(Operation::Sync);
    Status status = Status::success(Operation::Sync);
    // fsync on the folder makes its entries, and so the names in it, durable. The descriptor is
    // closed either way and the fsync outcome is returned.
    if (::fsync(fd) != 0)
        status = lastError(Operation::Sync);
    ::close(fd);
    return status;
}

FileSystem& FileSystem::native() {
    // Built once on first use, which is thread-safe for a function-local static, and kept until
    // exit, so every caller shares one instance.
    static NativeFileSystem instance;
    return instance;
}

}  // namespace rk::os
