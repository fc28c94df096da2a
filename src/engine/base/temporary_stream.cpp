/*
 * Forwards every stream call through current() to the memory stream until a write would take it
 * past kSpillThreshold; spill() then copies the bytes and the position into a temporary file,
 * which takes every later call.
 */
#include "engine/base/temporary_stream.h"

#include "engine/base/error_codes.h"

namespace rk {

TemporaryStream::TemporaryStream(bool disableTempFiles, os::FileSystem& fileSystem)
    : m_fileSystem(fileSystem), m_disableTempFiles(disableTempFiles) {}

int64_t TemporaryStream::read(void* buffer, int64_t count) {
    return current().read(buffer, count);
}

int64_t TemporaryStream::write(const void* buffer, int64_t count) {
    // The check runs only while still in memory. Example: 1,048,000 bytes held plus a write of
    // 1,000 makes 1,049,000 > 1,048,576, so the content moves before the write.
    if (!m_file && !m_disableTempFiles && count > 0 && m_memory.size() + count > kSpillThreshold)
        spill();
    return current().write(buffer, count);
}

void TemporaryStream::spill() {
    auto file = FileStream::temporary(kFilePrefix, m_fileSystem);
    const int64_t position = m_memory.position();
    const int64_t size = m_memory.size();
    if (size > 0)
        file->writeExact(m_memory.data(), size, error::kSaveStreamWrite);
    // writeExact left the file position at the end, so the memory position is put back.
    file->setPosition(position);
    // If the copy above throws, m_file is never set and the stream keeps its memory content.
    m_memory.setSize(0);
    m_file = std::move(file);
}

int64_t TemporaryStream::seek(int64_t offset, Origin origin) {
    return current().seek(offset, origin);
}

int64_t TemporaryStream::size() {
    return current().size();
}

void TemporaryStream::setSize(int64_t size) {
    current().setSize(size);
}

}  // namespace rk
