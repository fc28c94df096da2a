// MemoryDataSet: a small dataset for the framework's tests that implements the record protocol
// over a std::vector of rows. Each record buffer is: the record image (per column a not-null
// byte and the native data; BLOB columns only the byte, their content kept beside the buffer),
// a 4-byte bookmark (the row's id), the bookmark flag, then the calculated-fields area.
//
// The cursor is a row position: -1 before the first row, rows().size() after the last. A text
// filter "Column=Value" (a trailing "*" asks for a prefix unless the options forbid partial
// compares) and the OnFilterRecord handler decide which rows getRecord() returns while
// filtered(). Every protocol call the framework makes is appended to calls().
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/data_errors.h"
#include "data/dataset.h"

namespace rk::data::test {

// One column of the test dataset. size is only meaningful for sized types and is passed unchanged
// to the field definitions, together with required.
struct Column {
    std::string name;
    FieldType type;
    int size = 0;
    bool required = false;
};

class MemoryDataSet : public DataSet {
public:
    // Lays out the record image. Each column takes one not-null byte followed by its native data,
    // at the offset reached by summing the earlier slots. For example, if the first column's
    // native size is n, the second column's slot starts at 1+n. m_recordSize is the total.
    explicit MemoryDataSet(std::vector<Column> columns) : m_columns(std::move(columns)) {
        int offset = 0;
        for (const Column& column : m_columns) {
            m_offsets.push_back(offset);
            offset += 1 + nativeDataSize(column.type, column.size);
        }
        m_recordSize = offset;
    }
    // close() runs first so the framework frees its record buffers through freeRecordBuffer. The
    // key buffers are raw allocations outside that path and are deleted here.
    ~MemoryDataSet() override {
        close();
        delete[] m_keyBuffer;
        delete[] m_savedKey;
    }

    // Appends a row with one value per column (Null for none).
    void addRow(const std::vector<Value>& values) { m_rows.push_back(makeRow(m_nextId++, values)); }
    // Replaces a row's values behind the framework's back (as another program would).
    void replaceRow(std::size_t row, const std::vector<Value>& values) {
        // Keeps the row's id, so bookmarks that name the row still find it with its new values.
        m_rows[row] = makeRow(m_rows[row].id, values);
    }
    std::size_t rowCount() const { return m_rows.size(); }
    // The stored text of a column of a row (as posted, not as shown).
    std::string storedText(std::size_t row, int column) const {
        const std::uint8_t* slot = m_rows[row].image.data() + m_offsets[static_cast<std::size_t>(column)];
        if (slot[0] == 0) {
            return "<null>";
        }
        const Column& c = m_columns[static_cast<std::size_t>(column)];
        if (isBlobFieldType(c.type)) {
            return std::string(m_rows[row].blobs[static_cast<std::size_t>(column)].begin(),
                               m_rows[row].blobs[static_cast<std::size_t>(column)].end());
        }
        return std::string(reinterpret_cast<const char*>(slot + 1));
    }

    std::vector<std::string>& calls() { return m_calls; }
    // Counts buffers from allocRecordBuffer not yet freed, including the scratch buffers used for
    // counting and numbering records.
    int bufferCount() const { return m_liveBuffers; }
    bool readOnly = false;
    // Fails the next internalPost() with this message (once).
    std::string failNextPost;

    // A bookmark is valid only while a row with its id still exists.
    bool bookmarkValid(const Bookmark& bookmark) override { return rowOf(bookmark) >= 0; }
    // Empty bookmarks sort after non-empty ones, and two empty bookmarks are equal. Otherwise the
    // order is by current row position, not by id, so a bookmark whose row is gone (position -1)
    // sorts first.
    int compareBookmarks(const Bookmark& a, const Bookmark& b) override {
        if (a.empty() || b.empty()) {
            return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
        }
        const int x = rowOf(a);
        const int y = rowOf(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    std::unique_ptr<BlobStream> createBlobStream(Field& field, BlobStreamMode mode) override;

    // Called by a BLOB stream's destructor. It reports a field change, with the field's address as
    // the event data.
    void blobChanged(Field& field) { dataEvent(DataEvent::FieldChange, reinterpret_cast<std::intptr_t>(&field)); }

protected:
    // The buffer is zero-filled and sized by bufferSize(): record image, 4-byte bookmark, flag
    // byte, calculated-fields area.
    RecordBuffer allocRecordBuffer() override {
        ++m_liveBuffers;
        auto* buffer = new std::uint8_t[bufferSize()]();
        return buffer;
    }
    // The BLOB content kept for this buffer is dropped first, so a later buffer at the same
    // address does not inherit it. The caller's pointer is nulled.
    void freeRecordBuffer(RecordBuffer& buffer) override {
        m_blobs.erase(buffer);
        delete[] buffer;
        buffer = nullptr;
        --m_liveBuffers;
    }
    // Next and Prior move the cursor, clamped to -1 and size, and the loop keeps moving past rows
    // the filter rejects. Current does not move, so a rejected current row returns Eof instead of
    // looping forever. For example, with 3 rows at position 2, Next clamps to 3 and returns Eof.
    // Calculated fields are recomputed only for the row returned.
    GetResult getRecord(RecordBuffer buffer, GetMode mode, bool /*check*/) override {
        const int size = static_cast<int>(m_rows.size());
        for (;;) {
            if (mode == GetMode::Next) {
                m_position = std::min(m_position + 1, size);
            } else if (mode == GetMode::Prior) {
                m_position = std::max(m_position - 1, -1);
            }
            if (m_position < 0) {
                return GetResult::Bof;
            }
            if (m_position >= size) {
                return GetResult::Eof;
            }
            load(static_cast<std::size_t>(m_position), buffer);
            if (accepted(buffer)) {
                break;
            }
            if (mode == GetMode::Current) {
                return GetResult::Eof;
            }
        }
        clearCalcFields(buffer);
        getCalcFields(buffer);
        return GetResult::Ok;
    }
    int getRecordSize() const override { return m_recordSize; }
    // The bookmark is the 4-byte row id stored right after the record image.
    void getBookmarkData(RecordBuffer buffer, std::uint8_t* data) override {
        std::memcpy(data, buffer + m_recordSize, 4);
    }
    // A null source leaves the stored bookmark as it is.
    void setBookmarkData(RecordBuffer buffer, const std::uint8_t* data) override {
        if (data != nullptr) {
            std::memcpy(buffer + m_recordSize, data, 4);
        }
    }
    // The flag is the single byte after the bookmark.
    BookmarkFlag getBookmarkFlag(RecordBuffer buffer) override {
        return static_cast<BookmarkFlag>(buffer[m_recordSize + 4]);
    }
    void setBookmarkFlag(RecordBuffer buffer, BookmarkFlag flag) override {
        buffer[m_recordSize + 4] = static_cast<std::uint8_t>(flag);
    }

    // Field definitions are rebuilt before fields are made. Default fields are created only when
    // there are no persistent ones. m_open is set after bindFields, so a failure there leaves the
    // cursor reported closed.
    void internalOpen() override {
        m_calls.push_back("internalOpen");
        setBookmarkSize(4);
        refreshFieldDefs();
        if (defaultFields()) {
            createFields();
        }
        bindFields(true);
        m_open = true;
        m_position = -1;
    }
    // Unbinds before destroying default fields; persistent fields stay for the next open.
    void internalClose() override {
        m_calls.push_back("internalClose");
        bindFields(false);
        if (defaultFields()) {
            destroyFields();
        }
        m_open = false;
    }
    bool isCursorOpen() const override { return m_open; }
    // Definitions follow column order, so a field's fieldNo()-1 indexes both m_columns and
    // m_offsets.
    void internalInitFieldDefs() override {
        FieldDefs& defs = fieldDefs();
        defs.clear();
        for (const Column& column : m_columns) {
            defs.add(column.name, column.type, column.size, column.required);
        }
    }
    // -1 puts the cursor before row 0, so the next GetMode::Next lands on the first row. Likewise
    // internalLast's rows().size() makes Prior land on the last row.
    void internalFirst() override { m_position = -1; }
    void internalLast() override { m_position = static_cast<int>(m_rows.size()); }
    // The 4 bytes are a row id, and the cursor moves to that row's current position. An id with no
    // row throws.
    void internalGotoBookmark(const std::uint8_t* bookmark) override {
        const int row = rowOf(Bookmark(bookmark, bookmark + 4));
        if (row < 0) {
            throw std::runtime_error("no such row");
        }
        m_position = row;
    }
    void internalSetToRecord(RecordBuffer buffer) override { internalGotoBookmark(buffer + m_recordSize); }
    // Counts only rows the filter accepts, by loading each into a scratch buffer in turn.
    std::int64_t getRecordCount() override {
        std::int64_t count = 0;
        RecordBuffer scratch = allocRecordBuffer();
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            load(i, scratch);
            count += accepted(scratch) ? 1 : 0;
        }
        freeRecordBuffer(scratch);
        return count;
    }
    // Returns the 1-based number of the buffer's row among accepted rows, and -1 in Insert state
    // or without a buffer. For example, with a filter that rejects row 1 and the buffer on row 3,
    // rows 0, 2 and 3 are counted, which gives 3.
    std::int64_t getRecNo() override {
        RecordBuffer buffer = state() == DataSetState::CalcFields ? calcBuffer() : activeBuffer();
        if (state() == DataSetState::Insert || buffer == nullptr) {
            return -1;
        }
        const int row = rowOf(Bookmark(buffer + m_recordSize, buffer + m_recordSize + 4));
        std::int64_t number = 0;
        RecordBuffer scratch = allocRecordBuffer();
        for (int i = 0; i <= row; ++i) {
            load(static_cast<std::size_t>(i), scratch);
            number += accepted(scratch) ? 1 : 0;
        }
        freeRecordBuffer(scratch);
        return number;
    }
    // Unfiltered, record number n is simply row n-1 (1..size). Filtered, the method walks the
    // accepted rows until the n-th. It returns false when n is out of range.
    bool internalSetRecNo(std::int64_t recNo) override {
        if (!filtered()) {
            if (recNo < 1 || recNo > static_cast<std::int64_t>(m_rows.size())) {
                return false;
            }
            m_position = static_cast<int>(recNo - 1);
            return true;
        }
        std::int64_t number = 0;
        RecordBuffer scratch = allocRecordBuffer();
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            load(i, scratch);
            if (accepted(scratch) && ++number == recNo) {
                freeRecordBuffer(scratch);
                m_position = static_cast<int>(i);
                return true;
            }
        }
        freeRecordBuffer(scratch);
        return false;
    }
    // Clears only the record image, leaving the bookmark and flag, and gives the buffer an empty
    // BLOB slot per column.
    void internalInitRecord(RecordBuffer buffer) override {
        std::memset(buffer, 0, static_cast<std::size_t>(m_recordSize));
        m_blobs[buffer] = std::vector<Bytes>(m_columns.size());
    }
    // The calculated-fields area starts after the 4 bookmark bytes and the flag byte.
    void clearCalcFields(RecordBuffer buffer) override {
        std::memset(buffer + m_recordSize + 5, 0, static_cast<std::size_t>(calcFieldsSize()));
    }
    void internalInsert() override { m_calls.push_back("internalInsert"); }
    void internalEdit() override { m_calls.push_back("internalEdit"); }
    void internalCancel() override { m_calls.push_back("internalCancel"); }
    void internalRefresh() override { m_calls.push_back("internalRefresh"); }
    // failNextPost is cleared before throwing, so exactly one post fails. The stored row copies
    // the active buffer's image and its BLOB content. An insert gets a fresh id; if the buffer is
    // flagged Inserted, the row goes at the position of the row its bookmark names, or at the
    // front when that row is not found. Otherwise the row is appended. An edit finds its row by
    // bookmark and keeps that row's id.
    void internalPost() override {
        m_calls.push_back("internalPost");
        if (!failNextPost.empty()) {
            const std::string text = failNextPost;
            failNextPost.clear();
            throw DataError(text);
        }
        RecordBuffer buffer = activeBuffer();
        Row row{0, std::vector<std::uint8_t>(buffer, buffer + m_recordSize), m_blobs[buffer]};
        row.blobs.resize(m_columns.size());
        if (state() == DataSetState::Insert) {
            row.id = m_nextId++;
            int at = static_cast<int>(m_rows.size());
            if (getBookmarkFlag(buffer) == BookmarkFlag::Inserted) {
                at = std::max(rowOf(Bookmark(buffer + m_recordSize, buffer + m_recordSize + 4)), 0);
            }
            m_rows.insert(m_rows.begin() + at, std::move(row));
            m_position = at;
        } else {
            const int at = rowOf(Bookmark(buffer + m_recordSize, buffer + m_recordSize + 4));
            row.id = m_rows[static_cast<std::size_t>(at)].id;
            m_rows[static_cast<std::size_t>(at)] = std::move(row);
            m_position = at;
        }
    }
    // Removes the row at the cursor. The cursor is not moved, so it now names the following row.
    void internalDelete() override {
        m_calls.push_back("internalDelete");
        m_rows.erase(m_rows.begin() + m_position);
    }
    // Appends when asked to, or when the cursor is before the first row (-1). Otherwise it inserts
    // at the cursor, pushing the current row down.
    void internalAddRecord(RecordBuffer buffer, bool append) override {
        Row row{m_nextId++, std::vector<std::uint8_t>(buffer, buffer + m_recordSize), m_blobs[buffer]};
        const int at = append || m_position < 0 ? static_cast<int>(m_rows.size()) : m_position;
        m_rows.insert(m_rows.begin() + at, std::move(row));
        m_position = at;
    }
    bool getCanModify() const override { return !readOnly; }

    // Answers false for a null value. A null destination only asks whether a value exists. BLOB
    // data lives beside the buffer, so for BLOBs only the not-null byte is consulted.
    bool getFieldData(const Field& field, void* destination) override {
        RecordBuffer buffer = currentStateBuffer();
        if (buffer == nullptr) {
            return false;
        }
        if (field.isCalculated()) {
            return readCalcField(field, buffer + m_recordSize + 5, destination);
        }
        const std::uint8_t* slot = buffer + m_offsets[static_cast<std::size_t>(field.fieldNo() - 1)];
        if (slot[0] == 0) {
            return false;
        }
        if (destination != nullptr && !field.isBlob()) {
            std::memcpy(destination, slot + 1, static_cast<std::size_t>(field.dataSize()));
        }
        return true;
    }
    // Writes are refused while browsing or inactive. A null source only clears the not-null byte
    // and leaves the old bytes. The change event is not raised in the CalcFields, Filter or
    // NewValue states.
    void setFieldData(Field& field, const void* source) override {
        const DataSetState current = state();
        if (current == DataSetState::Browse || current == DataSetState::Inactive) {
            dataSetError(message::kNotEditing);
        }
        RecordBuffer buffer = currentStateBuffer();
        if (field.isCalculated()) {
            writeCalcField(field, buffer + m_recordSize + 5, source);
        } else {
            std::uint8_t* slot = buffer + m_offsets[static_cast<std::size_t>(field.fieldNo() - 1)];
            slot[0] = source != nullptr ? 1 : 0;
            if (source != nullptr) {
                std::memcpy(slot + 1, source, static_cast<std::size_t>(field.dataSize()));
            }
        }
        if (current != DataSetState::CalcFields && current != DataSetState::Filter &&
            current != DataSetState::NewValue) {
            dataEvent(DataEvent::FieldChange, reinterpret_cast<std::intptr_t>(&field));
        }
    }

    // The key buffers are allocated on first use and are not counted by bufferCount. The copy
    // saved here lets endKeyEdit(false) restore the key as it was before this edit.
    void beginKeyEdit(bool clear) override {
        m_calls.push_back(clear ? "beginKeyEdit(clear)" : "beginKeyEdit(keep)");
        if (m_keyBuffer == nullptr) {
            m_keyBuffer = new std::uint8_t[bufferSize()]();
            m_savedKey = new std::uint8_t[bufferSize()]();
        }
        std::memcpy(m_savedKey, m_keyBuffer, bufferSize());
        if (clear) {
            std::memset(m_keyBuffer, 0, bufferSize());
        }
    }
    void endKeyEdit(bool commit) override {
        m_calls.push_back(commit ? "endKeyEdit(commit)" : "endKeyEdit(restore)");
        if (!commit) {
            std::memcpy(m_keyBuffer, m_savedKey, bufferSize());
        }
    }
    RecordBuffer keyBuffer() const override { return m_keyBuffer; }

private:
    friend class MemoryBlobStream;

    // id is the bookmark and never changes for a row; blobs holds one content per column, empty
    // for non-BLOB columns.
    struct Row {
        std::uint32_t id;
        std::vector<std::uint8_t> image;
        std::vector<Bytes> blobs;
    };

    // Values past the end of the list and null values leave their columns null, because the image
    // starts zeroed.
    Row makeRow(std::uint32_t id, const std::vector<Value>& values) const {
        Row row{id, std::vector<std::uint8_t>(static_cast<std::size_t>(m_recordSize)),
                std::vector<Bytes>(m_columns.size())};
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i].isNull()) {
                continue;
            }
            std::uint8_t* slot = row.image.data() + m_offsets[i];
            slot[0] = 1;
            writeNative(m_columns[i], values[i], slot + 1, row.blobs[i]);
        }
        return row;
    }

    // Record image plus 4 bookmark bytes plus 1 flag byte plus the calculated-fields area.
    std::size_t bufferSize() const { return static_cast<std::size_t>(m_recordSize + 5 + calcFieldsSize()); }

    // A linear search by id, returning -1 for a bookmark that is not 4 bytes long or whose row is
    // gone.
    int rowOf(const Bookmark& bookmark) const {
        if (bookmark.size() != 4) {
            return -1;
        }
        std::uint32_t id = 0;
        std::memcpy(&id, bookmark.data(), 4);
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            if (m_rows[i].id == id) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // BLOB content is copied into the buffer's own entry, so stream edits do not touch the stored
    // row until the post.
    void load(std::size_t row, RecordBuffer buffer) {
        std::memcpy(buffer, m_rows[row].image.data(), static_cast<std::size_t>(m_recordSize));
        std::memcpy(buffer + m_recordSize, &m_rows[row].id, 4);
        buffer[m_recordSize + 4] = static_cast<std::uint8_t>(BookmarkFlag::Current);
        m_blobs[buffer] = m_rows[row].blobs;
    }

    // For a filter such as "S=Ab*" with partial compares allowed, the wanted text becomes "Ab"
    // with a prefix match. With noPartialCompare set, the "*" stays part of the wanted text. Text
    // without "=" leaves the decision to the OnFilterRecord handler alone.
    bool accepted(RecordBuffer buffer) {
        if (!filtered()) {
            return true;
        }
        const std::string& text = filter();
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            const Field& field = fieldByName(text.substr(0, equals));
            std::string wanted = text.substr(equals + 1);
            bool partial = false;
            if (!wanted.empty() && wanted.back() == '*' && !filterOptions().noPartialCompare) {
                wanted.pop_back();
                partial = true;
            }
            const Value value = readColumn(field, buffer);
            if (!keyMatches(value, Value(wanted), filterOptions().caseInsensitive, partial)) {
                return false;
            }
        }
        return filterRecord(buffer);
    }

    // Reads the slot as zero-terminated text, and as a null Value when its not-null byte is 0.
    Value readColumn(const Field& field, RecordBuffer buffer) const {
        const std::uint8_t* slot = buffer + m_offsets[static_cast<std::size_t>(field.fieldNo() - 1)];
        if (slot[0] == 0) {
            return Value();
        }
        return Value(std::string(reinterpret_cast<const char*>(slot + 1)));
    }

    // Only the listed column types can be filled through addRow; any other type throws. String
    // copies at most column.size bytes. Boolean true is 0xFFFF in 16 bits. Float and Currency are
    // both stored as a double, and Date as its day number.
    static void writeNative(const Column& column, const Value& value, std::uint8_t* data, Bytes& blob) {
        switch (column.type) {
            case FieldType::String: {
                const std::string text = value.toString();
                std::memcpy(data, text.data(), std::min<std::size_t>(text.size(), column.size));
                break;
            }
            case FieldType::Integer: {
                const std::int32_t number = value.toInt32();
                std::memcpy(data, &number, 4);
                break;
            }
            case FieldType::Boolean: {
                const std::uint16_t flag = value.toBoolean() ? 0xFFFF : 0;
                std::memcpy(data, &flag, 2);
                break;
            }
            case FieldType::Float:
            case FieldType::Currency: {
                const double number = value.toDouble();
                std::memcpy(data, &number, 8);
                break;
            }
            case FieldType::Date: {
                const std::int32_t day = value.toDate().dayNumber;
                std::memcpy(data, &day, 4);
                break;
            }
            case FieldType::Memo:
            case FieldType::Blob:
                blob = value.toBytes();
                break;
            default:
                throw std::logic_error("column type not supported by the test dataset");
        }
    }

    std::vector<Column> m_columns;
    // Start of each column's slot within the record image, indexed by column.
    std::vector<int> m_offsets;
    int m_recordSize = 0;
    std::vector<Row> m_rows;
    // Ids start at 1 and are never reused, so a deleted row's bookmark can't name a later row.
    std::uint32_t m_nextId = 1;
    // The cursor, from -1 (before the first row) to rows().size() (after the last).
    int m_position = -1;
    bool m_open = false;
    // BLOB content per record buffer, keyed by the buffer's address.
    std::map<RecordBuffer, std::vector<Bytes>> m_blobs;
    std::vector<std::string> m_calls;
    int m_liveBuffers = 0;
    std::uint8_t* m_keyBuffer = nullptr;
    std::uint8_t* m_savedKey = nullptr;
};

// A stream over the content kept beside a record buffer; a Write stream starts empty. When it
// changed the content it marks the column not null (null when emptied) and tells the dataset.
class MemoryBlobStream : public BlobStream {
public:
    // operator[] creates an entry for a buffer that has none, and the resize gives it one content
    // slot per column. Write mode counts as a change even with nothing written, so closing such a
    // stream empties the field.
    MemoryBlobStream(MemoryDataSet& dataSet, Field& field, RecordBuffer buffer, BlobStreamMode mode)
        : m_dataSet(dataSet), m_field(field), m_buffer(buffer), m_mode(mode) {
        std::vector<Bytes>& blobs = m_dataSet.m_blobs[buffer];
        blobs.resize(m_dataSet.m_columns.size());
        m_content = &blobs[static_cast<std::size_t>(field.fieldNo() - 1)];
        if (mode == BlobStreamMode::Write) {
            m_content->clear();
            m_modified = true;
        }
    }
    // The not-null byte and the change event are updated only here, so the dataset sees a stream's
    // changes only once the stream is destroyed.
    ~MemoryBlobStream() override {
        if (m_modified) {
            m_buffer[m_dataSet.m_offsets[static_cast<std::size_t>(m_field.fieldNo() - 1)]] = m_content->empty() ? 0 : 1;
            m_dataSet.blobChanged(m_field);
        }
    }
    // A position at or past the end gives 0 bytes.
    std::size_t read(void* buffer, std::size_t count) override {
        const std::size_t available = m_content->size() - std::min(m_position, m_content->size());
        const std::size_t taken = std::min(count, available);
        std::memcpy(buffer, m_content->data() + m_position, taken);
        m_position += taken;
        return taken;
    }
    // Writing past the end grows the content, and any gap is filled with zero bytes. Only a
    // non-empty write counts as a change.
    std::size_t write(const void* buffer, std::size_t count) override {
        if (m_mode == BlobStreamMode::Read) {
            throw std::runtime_error("read-only stream");
        }
        if (m_content->size() < m_position + count) {
            m_content->resize(m_position + count);
        }
        std::memcpy(m_content->data() + m_position, buffer, count);
        m_position += count;
        m_modified = m_modified || count > 0;
        return count;
    }
    // A negative result is clamped to 0, while a position past the end is allowed and is filled by
    // the next write.
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override {
        const std::int64_t base = origin == SeekOrigin::Begin     ? 0
                                  : origin == SeekOrigin::Current ? static_cast<std::int64_t>(m_position)
                                                                  : size();
        m_position = static_cast<std::size_t>(std::max<std::int64_t>(base + offset, 0));
        return static_cast<std::int64_t>(m_position);
    }
    std::int64_t size() const override { return static_cast<std::int64_t>(m_content->size()); }
    // Counts as a change even when the size is unchanged.
    void setSize(std::int64_t size) override {
        m_content->resize(static_cast<std::size_t>(size));
        m_modified = true;
    }

private:
    MemoryDataSet& m_dataSet;
    Field& m_field;
    RecordBuffer m_buffer;
    BlobStreamMode m_mode;
    // Points into the content vector kept for this buffer in the dataset's m_blobs.
    Bytes* m_content = nullptr;
    std::size_t m_position = 0;
    bool m_modified = false;
};

// The stream works on the buffer of the current state. Write and ReadWrite need Edit or Insert and
// fail with the same message that setFieldData uses.
inline std::unique_ptr<BlobStream> MemoryDataSet::createBlobStream(Field& field, BlobStreamMode mode) {
    RecordBuffer buffer = currentStateBuffer();
    if (buffer == nullptr) {
        throw std::runtime_error("no record");
    }
    if (mode != BlobStreamMode::Read && state() != DataSetState::Edit && state() != DataSetState::Insert) {
        dataSetError(message::kNotEditing);
    }
    return std::make_unique<MemoryBlobStream>(*this, field, buffer, mode);
}

}  // namespace rk::data::test
