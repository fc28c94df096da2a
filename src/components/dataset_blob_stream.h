// DataSetBlobStream: the framework's BLOB stream (data/blob_stream.h) over one BLOB field of an
// rk::DataSet's record of its current state, through the stream the cursor opens on that field
// (Cursor::openBlob). The framework's modes map to the cursor's: Write 0, Read 1, ReadWrite 2;
// a Write stream truncates the content to nothing at once. Reads, writes, seeks and resizes pass
// through (0 without an engine stream, when the cursor could not open the BLOB).
//
// Protocol: the dataset makes the stream (DataSet::createBlobStream()); the stream registers as
// the owner of the cursor's stream and lets go of it when the cursor closes it first. When the
// stream is destroyed it closes the field's BLOB in the cursor (the written content becomes the
// field's value) and, when it changed the content, tells the framework that the field changed
// (an error there goes to the application's error handler). The dataset and the field must
// outlive the stream. Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/blob_stream.h"
#include "data/field.h"
#include "engine/session/local_blob_stream.h"

namespace rk {

class DataSet;

class DataSetBlobStream final : public data::BlobStream, public BlobStreamOwner {
public:
    // Throws 10106 for a writing mode on a read-only dataset.
    DataSetBlobStream(DataSet& dataSet, data::Field& field, data::BlobStreamMode mode);
    ~DataSetBlobStream() override;
    DataSetBlobStream(const DataSetBlobStream&) = delete;
    DataSetBlobStream& operator=(const DataSetBlobStream&) = delete;

    // Whether the cursor opened the field's BLOB.
    bool opened() const { return m_stream != nullptr; }
    bool modified() const { return m_modified; }

    std::size_t read(void* buffer, std::size_t count) override;
    std::size_t write(const void* buffer, std::size_t count) override;
    std::int64_t seek(std::int64_t offset, data::SeekOrigin origin) override;
    std::int64_t size() const override;
    void setSize(std::int64_t size) override;

    void blobStreamClosed(LocalBlobStream& stream) override;

private:
    DataSet& m_dataSet;
    data::Field& m_field;
    Stream* m_stream = nullptr;
    bool m_modified = false;
};

}  // namespace rk
