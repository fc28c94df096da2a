// A session and a cursor for tests of the table layer and its storages, standing in for the
// session and cursor layers above them, and field values of memory records.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/base/byte_order.h"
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
// write (autoincrement and constraint checks).
class TestCursor final : public TableCursor {
public:
    explicit TestCursor(TestSession& session) : m_session(session) {}
    ~TestCursor() override { close(); }

    CursorState& state() override { return m_state; }
    int32_t sessionId() const override { return m_session.sessionId(); }
    bool inTransaction() const override { return m_session.inTransaction(); }
    SessionSequences& sequences() override { return m_session.sequences; }
    bool restricted() const override { return static_cast<bool>(filter); }
    bool passesRestrictions(std::span<const uint8_t> record) override { return !filter || filter(record); }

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
    std::function<bool(std::span<const uint8_t>)> filter;

private:
    TestSession& m_session;
    CursorState m_state;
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
