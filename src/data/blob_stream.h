// BlobStream: the byte stream through which BLOB and memo fields read and write their content.
// A dataset makes one in its createBlobStream() override for one field of the record of its
// current state; the stream reads or changes that field of that record buffer only.
//
// Protocol: a stream opened in Write mode starts empty (the field's content is replaced); one in
// ReadWrite mode starts with the content and may change it; a Read stream refuses to write. When
// a stream that changed the content is destroyed, it tells its dataset that the field changed
// (DataSet::dataEvent(DataEvent::FieldChange, field)), as setFieldData() does for other fields.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rk::data {

enum class BlobStreamMode : std::uint8_t { Read, Write, ReadWrite };
enum class SeekOrigin : std::uint8_t { Begin, Current, End };

class BlobStream {
public:
    virtual ~BlobStream() = default;

    // Reads up to `count` bytes at the position; returns how many were read (0 at the end).
    virtual std::size_t read(void* buffer, std::size_t count) = 0;
    // Writes `count` bytes at the position, growing the content as needed; returns `count`.
    virtual std::size_t write(const void* buffer, std::size_t count) = 0;
    // Moves the position; returns the new position from the start.
    virtual std::int64_t seek(std::int64_t offset, SeekOrigin origin) = 0;
    virtual std::int64_t size() const = 0;
    // Cuts or extends (with zero bytes) the content to `size` bytes.
    virtual void setSize(std::int64_t size) = 0;
};

}  // namespace rk::data
