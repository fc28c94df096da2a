// A session and a cursor for tests of the table layer and its storages, standing in for the
// session and cursor layers above them, and field values of memory records.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/expr/expression.h"
#include "engine/table/table_data.h"
#include "table/table_fixture.h"

namespace rk::test {

class TestSession final : public DataSession {
public:
    explicit TestSession(bool shared = false) : sequences(shared), m_multiUser(shared) {}
    int32_t sessionId() const override { return m_id; }
    void setSessionId(int32_t id) override { m_id = id; }
    bool multiUser() const override { return m_multiUser; }
    void setMultiUser(bool multiUser) override { m_multiUser = multiUser; }
    bool exclusive() const override { return false; }
    bool readOnly() const override { return false; }
    bool inTransaction() const override { return transaction; }
    void setNeedsRepair(bool value) override { needsRepair = value; }

    bool transaction = false;
    bool needsRepair = false;
    MapSequences sequences;

private:
    int32_t m_id = -1;
    bool m_multiUser;
};

// A cursor with a record buffer of its own; post() does what the cursor layer does before a
// write (autoincrement and constraint checks). Expressions bind to it as to a cursor of the
// table's fields; setFilter(), setRange() and the other setters change its search state as the
// cursor layer does (the bitmap is cleared).
class TestCursor final : public TableCursor, public CursorBinding {
public:
    explicit TestCursor(TestSession& session) : m_session(session) {}
    ~TestCursor() override { close(); }

    CursorState& state() override { return m_state; }
    int32_t sessionId() const override { return m_session.sessionId(); }
    bool inTransaction() const override { return m_session.inTransaction(); }
    SessionSequences& sequences() override { return m_session.sequences; }

    // --- CursorBinding: the table's fields over this cursor's record buffers ---
    std::optional<CursorColumn> findColumn(std::string_view, std::string_view name) const override {
        const int index = table->fieldDefs().indexOfName(name);
        if (index < 0)
            return std::nullopt;
        return CursorColumn{&table->fieldDefs()[index], index};
    }
    std::span<const uint8_t> recordBuffer() const override { return buffer; }
    bool isFieldNull(std::span<const uint8_t> record, int32_t fieldNo) const override {
        return rk::isFieldNull(record, fieldNo);
    }
    void readBlob(std::span<const uint8_t>, int32_t fieldNo, Variant& value) const override {
        value = Variant(table->fieldDefs()[fieldNo].dataType());
    }
    int32_t recordSize() const override { return table->fieldDefs().memoryRecordSize(); }
    int64_t rowNumber() override {
        const int64_t number = table->getRecNo(*this);
        return number < 0 ? 0 : number;
    }
    void writeField(std::span<uint8_t> record, int32_t fieldNo, const Variant& value) const override {
        const FieldDef& field = table->fieldDefs()[fieldNo];
        auto slot =
            record.subspan(static_cast<size_t>(field.memoryOffset()), static_cast<size_t>(field.memoryDataSize()));
        std::fill(slot.begin(), slot.end(), uint8_t{0});
        setFieldNull(record, fieldNo, value.isNull());
        if (value.isNull())
            return;
        Variant converted = value;
        converted.convertTo(field.dataType());
        const auto bytes = converted.bytes();
        std::copy_n(bytes.begin(), std::min(bytes.size(), slot.size()), slot.begin());
    }

    // --- Search state ---
    void setFilter(const std::string& text, bool caseInsensitive = false, bool partialCompare = false) {
        m_filter = std::make_unique<Expression>();
        m_filter->parseFilter(this, text, partialCompare, caseInsensitive);
        m_state.filter = m_filter.get();
        m_state.bitmap.clear();
    }
    void clearFilter() {
        m_state.filter = nullptr;
        m_filter.reset();
        m_state.bitmap.clear();
    }
    // An expression the SQL layer hands over (bound to this cursor), or null.
    void setSqlFilter(Expression* expression) {
        m_state.sqlFilter = expression;
        m_state.bitmap.clear();
    }
    void setCallback(RecordFilterCallback callback) {
        m_state.filterCallback = std::move(callback);
        m_state.bitmap.clear();
    }
    // Key buffers of the range are kept by the cursor; a null start or end leaves that end open.
    void setRange(const std::vector<uint8_t>* start, const std::vector<uint8_t>* end, bool startExclusive = false,
                  bool endExclusive = false, int32_t startFields = 0, int32_t endFields = 0) {
        m_rangeStart = start ? *start : std::vector<uint8_t>{};
        m_rangeEnd = end ? *end : std::vector<uint8_t>{};
        m_state.rangeStart = {m_rangeStart, startExclusive, startFields};
        m_state.rangeEnd = {m_rangeEnd, endExclusive, endFields};
        m_state.keyBufferSize = recordSize();
        m_state.bitmap.clear();
    }
    void setDistinct(int32_t fieldCount) {
        m_state.distinctFieldCount = fieldCount;
        m_state.bitmap.clear();
    }
    void setIndex(int32_t indexId) {
        m_state.indexId = indexId;
        m_state.bitmap.clear();
    }

    void open(DatabaseData& database, const std::string& name) {
        table = &database.getTableData(name);
        table->addCursor(*this);
        m_state.bof = true;
        m_state.eof = false;
        buffer = nullRecord(table->fieldDefs());
        m_state.recordBuffer = buffer;
    }
    void close() {
        if (table != nullptr)
            table->removeCursor(*this);
        table = nullptr;
    }
    std::vector<uint8_t> newRecord() const { return nullRecord(table->fieldDefs()); }

    // Inserts `record` as the cursor layer would: autoincrement, constraint checks, the write.
    bool insert(std::vector<uint8_t> record) {
        table->fieldManager().applyAutoinc(sequences(), record);
        table->constraintManager().checkRecord(table->indexManager(), sessionId(), record, true, true);
        std::copy(record.begin(), record.end(), buffer.begin());
        return table->insertRecord(*this);
    }
    // Rewrites the current record with `record`.
    bool update(const std::vector<uint8_t>& record) {
        const std::vector<uint8_t> old = buffer;
        table->constraintManager().checkRecord(table->indexManager(), sessionId(), record, true, false, old);
        std::copy(record.begin(), record.end(), buffer.begin());
        return table->updateRecord(*this);
    }
    NavigationResult move(NavigationDirection direction) { return table->getRecord(*this, direction); }
    void first() {
        m_state.bof = true;
        m_state.eof = false;
    }
    // Every record in the cursor's order.
    std::vector<std::vector<uint8_t>> all() {
        first();
        std::vector<std::vector<uint8_t>> records;
        while (move(NavigationDirection::Next) == NavigationResult::Found)
            records.push_back(buffer);
        return records;
    }

    TableData* table = nullptr;
    std::vector<uint8_t> buffer;

private:
    TestSession& m_session;
    CursorState m_state;
    std::unique_ptr<Expression> m_filter;
    std::vector<uint8_t> m_rangeStart;
    std::vector<uint8_t> m_rangeEnd;
};

// An integer field's value in a memory record; -1 for NULL.
inline int64_t intField(const TableData& table, std::span<const uint8_t> record, int32_t field) {
    if (isFieldNull(record, field))
        return -1;
    return loadLE<int32_t>(record.data() + table.fieldDefs()[field].memoryOffset());
}
inline void setIntField(const FieldDefs& fields, std::vector<uint8_t>& record, int32_t field, int32_t value) {
    setFieldNull(record, field, false);
    storeLE<int32_t>(record.data() + fields[field].memoryOffset(), value);
}
inline std::string textField(const TableData& table, std::span<const uint8_t> record, int32_t field) {
    if (isFieldNull(record, field))
        return {};
    return reinterpret_cast<const char*>(record.data() + table.fieldDefs()[field].memoryOffset());
}
inline void setTextField(const FieldDefs& fields, std::vector<uint8_t>& record, int32_t field,
                         const std::string& value) {
    RecordFormat(fields).setFieldData(field, value.c_str(), record);
}

}  // namespace rk::test
