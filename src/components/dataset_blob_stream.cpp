/*
 * Adapts one BLOB field of a DataSet's current-state record to the framework's stream interface by
 * opening an engine stream through the cursor and forwarding each call to it. The constructor
 * picks the record buffer, points the cursor at it and opens the field's BLOB. If the engine
 * stream is a LocalBlobStream, this object registers as its owner so that an early close can be
 * reported back. m_modified records whether the content was truncated, written or resized, and the
 * destructor uses it to decide whether to notify the dataset after closing the BLOB.
 */
#include "components/dataset_blob_stream.h"

#include <exception>

#include "components/dataset.h"
#include "engine/base/exception.h"

namespace rk {

namespace {

BlobStreamMode engineMode(data::BlobStreamMode mode) {
    switch (mode) {
        case data::BlobStreamMode::Write:
            return BlobStreamMode::Write;
        case data::BlobStreamMode::ReadWrite:
            return BlobStreamMode::ReadWrite;
        case data::BlobStreamMode::Read:
            break;
    }
    return BlobStreamMode::Read;
}

Stream::Origin engineOrigin(data::SeekOrigin origin) {
    switch (origin) {
        case data::SeekOrigin::Current:
            return Stream::Origin::Current;
        case data::SeekOrigin::End:
            return Stream::Origin::End;
        case data::SeekOrigin::Begin:
            break;
    }
    return Stream::Origin::Begin;
}

}  // namespace

DataSetBlobStream::DataSetBlobStream(DataSet& dataSet, data::Field& field, data::BlobStreamMode mode)
    : m_dataSet(dataSet), m_field(field) {
    // The read-only check runs before requireCursor, so a writing mode on a read-only dataset
    // throws without touching the cursor.
    if (mode != data::BlobStreamMode::Read && dataSet.readOnly())
        throw Exception(error::kBlobStreamDataSetReadOnly);
    Cursor& cursor = dataSet.requireCursor();
    const data::DataSetState state = dataSet.state();
    data::RecordBuffer buffer = dataSet.currentStateBuffer();
    bool inserting = state == data::DataSetState::Insert;
    if (buffer == nullptr) {
        // No record (an empty dataset): an empty record stands in, opened as for a new one.
        buffer = dataSet.m_scratch.data();
        cursor.initRecord(dataSet.bufferSpan(buffer), false);
        inserting = true;
    }
    cursor.setRecordBuffer(dataSet.bufferSpan(buffer));
    // fieldNo() counts from 1 and the cursor's columns from 0, so field 3 opens column 2. The
    // flags tell the cursor whether the record is being inserted, edited or only browsed.
    m_stream = cursor.openBlob(inserting, state == data::DataSetState::Edit, field.fieldNo() - 1, engineMode(mode),
                               state == data::DataSetState::Browse);
    // Only a LocalBlobStream can report its own closing, so only that kind gets this object as
    // owner.
    if (auto* local = dynamic_cast<LocalBlobStream*>(m_stream))
        local->setOwner(this);
    // Write mode truncates at once and counts as a change even if nothing is written afterwards,
    // so an emptied BLOB still notifies the framework.
    if (m_stream != nullptr && mode == data::BlobStreamMode::Write) {
        m_stream->setSize(0);
        m_modified = true;
    }
}

// The owner link and m_stream are dropped before closeBlob, so the engine stream's closing cannot
// call back into a half-destroyed object. Errors go to the application handler because an
// exception leaving a destructor would end the program.
DataSetBlobStream::~DataSetBlobStream() {
    const bool modified = m_modified;
    if (auto* local = dynamic_cast<LocalBlobStream*>(m_stream))
        local->setOwner(nullptr);
    m_stream = nullptr;
    try {
        m_dataSet.closeBlob(m_field);
        if (modified)
            m_dataSet.blobFieldChanged(m_field);
    } catch (...) {
        data::handleApplicationException(std::current_exception());
    }
}

std::size_t DataSetBlobStream::read(void* buffer, std::size_t count) {
    if (m_stream == nullptr)
        return 0;
    return static_cast<std::size_t>(m_stream->read(buffer, static_cast<std::int64_t>(count)));
}

std::size_t DataSetBlobStream::write(const void* buffer, std::size_t count) {
    if (m_stream == nullptr)
        return 0;
    const auto written = static_cast<std::size_t>(m_stream->write(buffer, static_cast<std::int64_t>(count)));
    // A zero-byte request is not a change; any non-zero request marks the content modified, even
    // if fewer bytes were written.
    if (count > 0)
        m_modified = true;
    return written;
}

std::int64_t DataSetBlobStream::seek(std::int64_t offset, data::SeekOrigin origin) {
    if (m_stream == nullptr)
        return 0;
    return m_stream->seek(offset, engineOrigin(origin));
}

std::int64_t DataSetBlobStream::size() const {
    return m_stream == nullptr ? 0 : m_stream->size();
}

void DataSetBlobStream::setSize(std::int64_t size) {
    if (m_stream == nullptr)
        return;
    m_stream->setSize(size);
    // Only a resize that actually took effect marks the content modified.
    if (m_stream->size() == size)
        m_modified = true;
}

// After the engine stream reports its close, every operation sees no stream and returns 0.
void DataSetBlobStream::blobStreamClosed(LocalBlobStream& stream) {
    if (m_stream == &stream)
        m_stream = nullptr;
}

}  // namespace rk
