/*
 * Wraps the compressed stream of an opened BLOB field. Reads, seeks and size queries pass straight
 * through; write() and setSize() first refuse a Read-mode stream, then set the modified flag
 * before forwarding.
 */
#include "engine/session/local_blob_stream.h"

#include "engine/base/exception.h"

namespace rk {

LocalBlobStream::LocalBlobStream(int32_t fieldNo, BlobStreamMode mode, OpenedBlobStream opened)
    : m_fieldNo(fieldNo), m_mode(mode), m_opened(std::move(opened)) {
    // Checked once here so that every member below can dereference the stream without testing it.
    if (!m_opened.stream)
        throw Exception(error::kBlobStreamNoStream);
}

LocalBlobStream::~LocalBlobStream() = default;

int64_t LocalBlobStream::read(void* buffer, int64_t count) {
    return m_opened.stream->read(buffer, count);
}

int64_t LocalBlobStream::write(const void* buffer, int64_t count) {
    if (m_mode == BlobStreamMode::Read)
        throw Exception(error::kBlobStreamWriteReadOnly);
    m_modified = true;
    return m_opened.stream->write(buffer, count);
}

int64_t LocalBlobStream::seek(int64_t offset, Origin origin) {
    return m_opened.stream->seek(offset, origin);
}

int64_t LocalBlobStream::size() {
    return m_opened.stream->size();
}

void LocalBlobStream::setSize(int64_t size) {
    if (m_mode == BlobStreamMode::Read)
        throw Exception(error::kBlobStreamSetSizeReadOnly);
    m_modified = true;
    m_opened.stream->setSize(size);
}

}  // namespace rk
