/*
 * Provides a byte stream over one file opened through os::FileSystem. It keeps its own position
 * and passes it to each OsFile call, so every read and write is positional. The constructor opens
 * or creates the file and throws when that fails. temporary() goes through a private constructor
 * that adopts a file that is already open.
 */
#include "engine/base/file_stream.h"

#include "engine/base/exception.h"

namespace rk {

FileStream::FileStream(const std::string& fileName, uint16_t mode, os::FileSystem& fileSystem)
    : m_fileName(fileName), m_mode(mode) {
    os::Status status;
    if (mode == kCreate) {
        m_file = fileSystem.open(fileName, os::Access::ReadWrite, true, status);
        if (!m_file)
            throw Exception(error::kCreateFileStream, fileName);
        return;
    }
    // Only the low two bits choose the access. The value 3 has no access kind, so no file is
    // opened and the check below throws.
    const uint16_t access = mode & 0x3;
    if (access != 3)
        m_file = fileSystem.open(fileName, access == kOpenRead ? os::Access::ReadOnly : os::Access::ReadWrite, false,
                                 status);
    if (!m_file)
        throw Exception(error::kOpenFileStream, fileName, mode);
}

FileStream::FileStream(std::unique_ptr<os::OsFile> file, std::string fileName)
    : m_file(std::move(file)), m_fileName(std::move(fileName)), m_mode(kCreate), m_isTemporary(true) {}

std::unique_ptr<FileStream> FileStream::temporary(const std::string& prefix, os::FileSystem& fileSystem) {
    os::Status status;
    auto file = fileSystem.openTemporary(prefix, status);
    if (!file)
        throw Exception(error::kCreateFileStream, prefix);
    return std::unique_ptr<FileStream>(new FileStream(std::move(file), prefix));
}

int64_t FileStream::read(void* buffer, int64_t count) {
    // A negative position makes reads and writes do nothing and return 0.
    if (count <= 0 || m_position < 0)
        return 0;
    size_t done = 0;
    if (!m_file->read(m_position, buffer, static_cast<size_t>(count), done).ok())
        return 0;
    // The position advances by the bytes actually read, which can be fewer than count.
    m_position += static_cast<int64_t>(done);
    return static_cast<int64_t>(done);
}

int64_t FileStream::write(const void* buffer, int64_t count) {
    if (count <= 0 || m_position < 0)
        return 0;
    if (!m_file->write(m_position, buffer, static_cast<size_t>(count)).ok())
        return 0;
    m_position += count;
    return count;
}

int64_t FileStream::seek(int64_t offset, Origin origin) {
    m_position = seekTarget(offset, origin, m_position, size());
    return m_position;
}

int64_t FileStream::size() {
    int64_t size = 0;
    if (!m_file->size(size).ok())
        return 0;
    return size;
}

os::Status FileStream::truncate(int64_t size) {
    // A negative size is clamped to 0. The position is pulled back only when the truncate
    // succeeded and the position lay past the new end.
    const os::Status status = m_file->truncate(size < 0 ? 0 : size);
    if (status.ok() && m_position > size)
        m_position = size < 0 ? 0 : size;
    return status;
}

void FileStream::setSize(int64_t size) {
    (void)truncate(size);
}

}  // namespace rk
