/*
 * Copies stream content piece by piece through one buffer, reporting progress in percent through
 * onProgress. readExact and writeExact throw the given error, with position, size, count and bytes
 * done, whenever a transfer comes up short. saveToStream copies this whole stream into the
 * destination and puts both positions back; copyFrom empties this stream, fills it from a source
 * position and puts the source's position back.
 */
#include "engine/base/stream.h"

#include <algorithm>

#include "engine/base/exception.h"
#include "engine/base/memory_manager.h"

namespace rk {

void Stream::readExact(void* buffer, int64_t count, const ErrorDef& error) {
    const int64_t at = position();
    // A zero or negative count skips the call with done 0, so zero succeeds and a negative count
    // throws.
    const int64_t done = count > 0 ? read(buffer, count) : 0;
    if (done != count)
        throw Exception(error, at, size(), count, done);
}

void Stream::writeExact(const void* buffer, int64_t count, const ErrorDef& error) {
    const int64_t at = position();
    const int64_t done = count > 0 ? write(buffer, count) : 0;
    if (done != count)
        throw Exception(error, at, size(), count, done);
}

void Stream::pump(Stream& from, Stream& to, int64_t count, const ErrorDef& readError, const ErrorDef& writeError) {
    // The buffer is at most m_blockSize and at least 1 byte: blockSize 65536 and count 1000 give
    // 1000 bytes.
    MemoryBlock piece(std::min<int64_t>(m_blockSize, std::max<int64_t>(count, 1)), false);
    auto report = [&](double percent) {
        if (onProgress)
            onProgress(*this, percent);
    };
    report(0.0);
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min<int64_t>(piece.size(), count - done);
        from.readExact(piece.data(), n, readError);
        to.writeExact(piece.data(), n, writeError);
        done += n;
        report(static_cast<double>(done) / static_cast<double>(count) * 100.0);
    }
    report(100.0);
}

void Stream::saveToStream(Stream& destination) {
    if (m_blockSize <= 0)
        throw Exception(error::kSaveStreamBlockSize);
    const int64_t ownPosition = position();
    const int64_t destinationPosition = destination.position();
    seek(0, Origin::Begin);
    pump(*this, destination, size(), error::kSaveStreamRead, error::kSaveStreamWrite);
    // The positions are put back only when pump returns; an exception leaves both streams where
    // the copy stopped.
    seek(ownPosition, Origin::Begin);
    destination.seek(destinationPosition, Origin::Begin);
}

void Stream::loadFromStream(Stream& source) {
    copyFrom(source, source.size(), 0);
}

void Stream::copyFrom(Stream& source, int64_t count, int64_t sourcePosition) {
    if (m_blockSize <= 0)
        throw Exception(error::kLoadStreamBlockSize);
    const int64_t sourceWasAt = source.position();
    // Old content is discarded first, so the result holds only the copied bytes.
    setSize(0);
    seek(0, Origin::Begin);
    source.seek(sourcePosition, Origin::Begin);
    pump(source, *this, count, error::kLoadStreamRead, error::kLoadStreamWrite);
    source.seek(sourceWasAt, Origin::Begin);
    seek(0, Origin::Begin);
}

}  // namespace rk
