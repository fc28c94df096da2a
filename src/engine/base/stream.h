// Stream: the engine's byte streams (memory, file, temporary and compressed BLOB streams).
//
// A stream is a sequence of bytes with a position: read() and write() move the position by what
// they did and report how much that was (a short count is not an error at this level: the callers
// that need every byte say so with readExact() / writeExact(), which throw the engine error the
// caller names). seek() never fails on its own; a position past the end reads nothing, and a write
// there extends the stream. Bulk copies between streams go in blockSize() pieces and report their
// progress (0 to 100 percent) to onProgress.
//
// Not thread-safe: each stream is used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/base/error_codes.h"

namespace rk {

class Stream {
public:
    enum class Origin { Begin, Current, End };

    static constexpr int32_t kDefaultBlockSize = 102400;

    virtual ~Stream() = default;

    // Reads up to `count` bytes at the position; returns how many were read (0 at or past the end).
    virtual int64_t read(void* buffer, int64_t count) = 0;
    // Writes `count` bytes at the position; returns how many were written.
    virtual int64_t write(const void* buffer, int64_t count) = 0;
    // Moves the position and returns it.
    virtual int64_t seek(int64_t offset, Origin origin) = 0;
    virtual int64_t size() = 0;
    // Makes the stream `size` bytes long; the position stays unless it was past the new end.
    virtual void setSize(int64_t size) = 0;

    int64_t position() { return seek(0, Origin::Current); }
    void setPosition(int64_t position) { seek(position, Origin::Begin); }

    // Reads exactly `count` bytes or throws `error` (a "Cannot read from stream" entry of the
    // error table) with the position, the stream size, the count and the bytes read.
    void readExact(void* buffer, int64_t count, const ErrorDef& error);
    // Writes exactly `count` bytes or throws `error` likewise ("Cannot write to stream").
    void writeExact(const void* buffer, int64_t count, const ErrorDef& error);

    // Copies the whole stream into `destination` from position 0, in blockSize() pieces,
    // reporting progress; both positions are as they were afterwards. Throws 10418 for a block
    // size of 0, 10146 / 10147 when a piece cannot be read or written.
    void saveToStream(Stream& destination);
    // Empties this stream and copies `source` into it the same way (10419, 10148, 10149).
    void loadFromStream(Stream& source);
    // Empties this stream and copies `count` bytes of `source` from `sourcePosition` (as above).
    void copyFrom(Stream& source, int64_t count, int64_t sourcePosition);

    int32_t blockSize() const { return m_blockSize; }
    void setBlockSize(int32_t size) { m_blockSize = size; }
    // Called with this stream and a percentage during bulk copies; may be empty.
    std::function<void(Stream&, double)> onProgress;

protected:
    // The position a seek of `offset` from `origin` names, for a stream at `current` of `size` bytes.
    static int64_t seekTarget(int64_t offset, Origin origin, int64_t current, int64_t size) {
        switch (origin) {
            case Origin::Begin:
                return offset;
            case Origin::Current:
                return current + offset;
            case Origin::End:
                return size + offset;
        }
        return current;
    }

private:
    // Copies `count` bytes from `from` at its position to `to` at its position, in pieces of this
    // stream's block size, reporting this stream's progress.
    void pump(Stream& from, Stream& to, int64_t count, const ErrorDef& readError, const ErrorDef& writeError);

    int32_t m_blockSize = kDefaultBlockSize;
};

}  // namespace rk
