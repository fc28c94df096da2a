// LocalBlobStream: one BLOB field of a cursor's record opened as a stream.
//
// The stream reads and writes the field's value through a compressed BLOB stream over a temporary
// stream holding the value's stored bytes (both owned here). Mode Write starts empty, Read and
// ReadWrite start with the field's value; a stream opened for reading refuses writes (10115) and
// resizing (10116). Whatever is written marks the stream modified; when the cursor closes the
// stream, the content of a writing stream becomes the field's new value in the record buffer.
//
// The cursor owns its open streams (LocalCursor::openBlob() hands out a borrowed pointer, valid
// until the field's stream is closed). A caller that wraps the stream attaches itself as its
// owner and is told when the cursor closes the stream, after which it must not use it again.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/stream.h"
#include "engine/table/blob_field.h"

namespace rk {

class LocalBlobStream;

// The caller's object wrapping a cursor's BLOB stream.
class BlobStreamOwner {
public:
    virtual ~BlobStreamOwner() = default;
    // The cursor has closed `stream`: the owner lets go of it.
    virtual void blobStreamClosed(LocalBlobStream& stream) = 0;
};

// Not thread-safe.
class LocalBlobStream final : public Stream {
public:
    // Throws 10119 when `opened` holds no stream.
    LocalBlobStream(int32_t fieldNo, BlobStreamMode mode, OpenedBlobStream opened);
    ~LocalBlobStream() override;
    LocalBlobStream(const LocalBlobStream&) = delete;
    LocalBlobStream& operator=(const LocalBlobStream&) = delete;

    int64_t read(void* buffer, int64_t count) override;
    // Throws 10115 for a stream opened for reading.
    int64_t write(const void* buffer, int64_t count) override;
    int64_t seek(int64_t offset, Origin origin) override;
    int64_t size() override;
    // Throws 10116 for a stream opened for reading.
    void setSize(int64_t size) override;

    // The table field the stream belongs to.
    int32_t fieldNo() const { return m_fieldNo; }
    BlobStreamMode mode() const { return m_mode; }
    bool writes() const { return m_mode != BlobStreamMode::Read; }
    // Whether anything was written or resized through the stream.
    bool modified() const { return m_modified; }
    CompressedBlobStream& stream() { return *m_opened.stream; }

    BlobStreamOwner* owner() const { return m_owner; }
    void setOwner(BlobStreamOwner* owner) { m_owner = owner; }

private:
    int32_t m_fieldNo;
    BlobStreamMode m_mode;
    OpenedBlobStream m_opened;
    bool m_modified = false;
    BlobStreamOwner* m_owner = nullptr;
};

}  // namespace rk
