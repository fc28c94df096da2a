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

int lastError() {
    return errno ? errno : EIO;
}

class PosixFile final : public OsFile {
public:
    PosixFile(int fd, Access access) : m_fd(fd), m_access(access) {}
    ~PosixFile() override { ::close(m_fd); }

    int read(int64_t position, void* buffer, size_t count, size_t& done) override {
        done = 0;
        auto* out = static_cast<char*>(buffer);
        while (done < count) {
            const ssize_t n = ::pread(m_fd, out + done, count - done, position + static_cast<int64_t>(done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return lastError();
            }
            if (n == 0)
                break;
            done += static_cast<size_t>(n);
        }
        return 0;
    }

    int write(int64_t position, const void* buffer, size_t count) override {
        const auto* in = static_cast<const char*>(buffer);
        size_t written = 0;
        while (written < count) {
            const ssize_t n = ::pwrite(m_fd, in + written, count - written, position + static_cast<int64_t>(written));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return lastError();
            }
            written += static_cast<size_t>(n);
        }
        return 0;
    }

    int writeGather(int64_t position, const WriteSlice* slices, size_t sliceCount) override {
        // pwritev takes at most IOV_MAX buffers and may write less than asked: the rest goes on
        // from where it stopped.
        constexpr size_t kMaxSlices = 1024;
        iovec vectors[kMaxSlices];
        size_t first = 0;
        size_t skip = 0;  // bytes of slices[first] already written
        while (first < sliceCount) {
            const size_t n = std::min(kMaxSlices, sliceCount - first);
            size_t total = 0;
            for (size_t i = 0; i < n; ++i) {
                const size_t offset = i == 0 ? skip : 0;
                vectors[i].iov_base = const_cast<char*>(static_cast<const char*>(slices[first + i].data) + offset);
                vectors[i].iov_len = slices[first + i].size - offset;
                total += vectors[i].iov_len;
            }
            const ssize_t written = ::pwritev(m_fd, vectors, static_cast<int>(n), position);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return lastError();
            }
            position += written;
            size_t left = static_cast<size_t>(written);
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
        return 0;
    }

    int size(int64_t& size) override {
        struct stat st;
        if (::fstat(m_fd, &st) != 0)
            return lastError();
        size = st.st_size;
        return 0;
    }

    int truncate(int64_t size) override { return ::ftruncate(m_fd, size) == 0 ? 0 : lastError(); }

    int sync() override { return ::fdatasync(m_fd) == 0 ? 0 : lastError(); }

    LockResult lock(int64_t position, int64_t count, LockKind kind, int& error) override {
        struct flock fl {};
        fl.l_type = (kind == LockKind::Exclusive && m_access == Access::ReadWrite) ? F_WRLCK : F_RDLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = position;
        fl.l_len = count;
        fl.l_pid = 0;
        error = 0;
        if (::fcntl(m_fd, F_OFD_SETLK, &fl) == 0)
            return LockResult::Granted;
        error = lastError();
        if (error == EAGAIN || error == EACCES)
            return LockResult::Refused;
        if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL) {
            return LockResult::Unsupported;
        }
        return LockResult::Failed;
    }

    int unlock(int64_t position, int64_t count) override {
        struct flock fl {};
        fl.l_type = F_UNLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = position;
        fl.l_len = count;
        fl.l_pid = 0;
        return ::fcntl(m_fd, F_OFD_SETLK, &fl) == 0 ? 0 : lastError();
    }

    Access access() const override { return m_access; }

private:
    int m_fd;
    Access m_access;
};

class NativeFileSystem final : public FileSystem {
public:
    std::unique_ptr<OsFile> open(const std::string& path, Access access, bool create, int& error) override {
        int flags = (access == Access::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
        if (create)
            flags |= O_CREAT | O_TRUNC;
        const int fd = ::open(path.c_str(), flags, 0644);
        if (fd < 0) {
            error = lastError();
            return nullptr;
        }
        error = 0;
        return std::make_unique<PosixFile>(fd, access);
    }

    std::unique_ptr<OsFile> openTemporary(const std::string& prefix, int& error) override {
        std::error_code ec;
        std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
        if (ec)
            folder = "/tmp";
        std::string name = (folder / (prefix + "XXXXXX")).string();
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            error = lastError();
            return nullptr;
        }
        ::unlink(name.c_str());
        error = 0;
        return std::make_unique<PosixFile>(fd, Access::ReadWrite);
    }

    bool exists(const std::string& path) override {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0;
    }

    bool isReadOnly(const std::string& path) override {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
    }

    int makeWritable(const std::string& path) override {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0)
            return lastError();
        return ::chmod(path.c_str(), st.st_mode | S_IWUSR) == 0 ? 0 : lastError();
    }

    int remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : lastError(); }
};

}  // namespace

int OsFile::writeGather(int64_t position, const WriteSlice* slices, size_t sliceCount) {
    for (size_t i = 0; i < sliceCount; ++i) {
        if (int error = write(position, slices[i].data, slices[i].size))
            return error;
        position += static_cast<int64_t>(slices[i].size);
    }
    return 0;
}

std::string errorText(int error) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in `buffer`.
    return ::strerror_r(error, buffer, sizeof buffer);
}

FileSystem& FileSystem::native() {
    static NativeFileSystem instance;
    return instance;
}

}  // namespace rk::os
