// Small implementations of the binding interfaces for expression tests: a cursor over one record
// buffer laid out by meta's FieldDefs, a relational operator with fixed columns, and canned
// subqueries found by name ("(SELECT name)").
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/expr/expression.h"
#include "engine/expr/lexer.h"
#include "engine/meta/field_def.h"

namespace rk::test {

// One table row in a record buffer. Fields are added with their column type and size; values
// are set by name. NULL flags: bit i of the leading bytes set means field i is NULL.
class TestCursor : public CursorBinding {
public:
    // Each call appends a field, recomputes offsets and reallocates the record zero-filled at the
    // new size, then marks every field NULL. Any values set earlier are therefore wiped, so all
    // fields must be added before any set call.
    TestCursor& addField(std::string name, ColumnType type, int32_t size = 0) {
        FieldDef& field = m_fields.createAndAdd();
        field.setName(name);
        field.setDataType(type, size);
        m_fields.calculateOffsets();
        m_record.assign(static_cast<size_t>(m_fields.memoryRecordSize()), 0);
        for (int i = 0; i < m_fields.count(); ++i) {
            setNullFlag(m_record, i, true);
        }
        return *this;
    }
    // Sets a field of the current record (a NULL Variant makes it NULL).
    void set(std::string_view name, const Variant& value) {
        const int index = m_fields.indexOfName(name);
        // ASSERT in a void function returns from set on an unknown name, failing the test without
        // writing anything.
        ASSERT_GE(index, 0) << name;
        writeField(m_record, index, value);
    }
    void setText(std::string_view name, std::string_view text) {
        Variant value(StorageType::String);
        value.setAsString(text);
        set(name, value);
    }
    void setInteger(std::string_view name, int64_t number) {
        Variant value(StorageType::LargeInt);
        value.setAsLargeInt(number);
        set(name, value);
    }
    // Relies on a default-constructed Variant reporting isNull(), which writeField turns into a
    // set NULL flag and a zeroed slot.
    void setNull(std::string_view name) { set(name, Variant()); }

    std::vector<uint8_t>& record() { return m_record; }
    const FieldDefs& fields() const { return m_fields; }
    void setRowNumber(int64_t number) { m_rowNumber = number; }
    int64_t rowNumber() override { return m_rowNumber; }
    int blobReads() const { return m_blobReads; }

    // The qualifier is ignored and lookup is by name only, so the returned column number is the
    // field's index.
    std::optional<CursorColumn> findColumn(std::string_view, std::string_view name) const override {
        const int index = m_fields.indexOfName(name);
        if (index < 0) {
            return std::nullopt;
        }
        return CursorColumn{&m_fields[index], index};
    }
    std::span<const uint8_t> recordBuffer() const override { return m_record; }
    // Field n's flag is bit n%8 of byte n/8, the layout setNullFlag writes. For example, field 10
    // is byte 1, mask 0x04.
    bool isFieldNull(std::span<const uint8_t> record, int32_t fieldNo) const override {
        return (record[static_cast<size_t>(fieldNo / 8)] >> (fieldNo % 8)) & 1;
    }
    // Counts every call, so tests can see how often BLOB content was fetched. It returns what
    // writeField stored for that field, or an empty Variant of the field's type when nothing was
    // written.
    void readBlob(std::span<const uint8_t>, int32_t fieldNo, Variant& value) const override {
        ++m_blobReads;
        const auto found = m_blobs.find(fieldNo);
        value = found == m_blobs.end() ? Variant(m_fields[fieldNo].dataType()) : found->second;
    }
    int32_t sessionId() const override { return 7; }
    int32_t recordSize() const override { return m_fields.memoryRecordSize(); }
    // The NULL flag is updated first, then the slot is zeroed so a shorter value leaves no stale
    // bytes from a previous one. A NULL value stops there.
    void writeField(std::span<uint8_t> record, int32_t fieldNo, const Variant& value) const override {
        const FieldDef& field = m_fields[fieldNo];
        setNullFlag(record, fieldNo, value.isNull());
        auto slot =
            record.subspan(static_cast<size_t>(field.memoryOffset()), static_cast<size_t>(field.memoryDataSize()));
        std::fill(slot.begin(), slot.end(), uint8_t{0});
        if (value.isNull()) {
            return;
        }
        // The content is kept in m_blobs keyed by field number, and the record slot stays all
        // zero.
        if (isBlobStorageType(field.dataType())) {
            // BLOB content lives beside the record; the slot would hold its reference.
            const std::string content = value.asString();
            Variant blob;
            blob.setData(content.data(), static_cast<int32_t>(content.size()), true, field.dataType());
            m_blobs[fieldNo] = blob;
            return;
        }
        // The value is converted to the field's type, and the copy is cut to the slot size. For
        // example, 12 converted bytes into an 8-byte slot copy only the first 8.
        Variant converted = value;
        converted.convertTo(field.dataType());
        const auto bytes = converted.bytes();
        std::copy_n(bytes.begin(), std::min(bytes.size(), slot.size()), slot.begin());
    }

private:
    static void setNullFlag(std::span<uint8_t> record, int32_t fieldNo, bool null) {
        uint8_t& flags = record[static_cast<size_t>(fieldNo / 8)];
        const auto bit = static_cast<uint8_t>(1u << (fieldNo % 8));
        flags = static_cast<uint8_t>(null ? flags | bit : flags & ~bit);
    }

    FieldDefs m_fields;
    std::vector<uint8_t> m_record;
    int64_t m_rowNumber = 0;
    // These members are mutable because readBlob and writeField are const overrides that still
    // record blobs and count reads.
    mutable std::map<int32_t, Variant> m_blobs;
    mutable int m_blobReads = 0;
};

// An operator with fixed output columns (qualifier, name, value) and optional inputs.
class TestOperator : public OperatorBinding {
public:
    struct Column {
        std::string qualifier;
        std::string name;
        Variant value;
    };

    // A column's number is its insertion position, which setValue, columnValue and the findColumns
    // results all use.
    TestOperator& addColumn(std::string qualifier, std::string name, Variant value) {
        m_columns.push_back({std::move(qualifier), std::move(name), std::move(value)});
        return *this;
    }
    // Only a pointer is kept, so the input operator must outlive this one.
    TestOperator& addInput(TestOperator& input) {
        m_inputs.push_back(&input);
        return *this;
    }
    void setValue(int32_t column, Variant value) { m_columns[static_cast<size_t>(column)].value = std::move(value); }
    void setGrouping(bool grouping) { m_grouping = grouping; }
    void setRowNumber(int64_t number) { m_rowNumber = number; }
    int64_t rowNumber() override { return m_rowNumber; }
    void setOuterJoin(bool outer) { m_outerJoin = outer; }

    // Matches use sameName, and an empty qualifier accepts any qualifier. Matches are appended
    // without clearing `columns`. With a.x and b.x present, ("", "x") appends 0 and 1 and returns
    // 2.
    int findColumns(std::string_view qualifier, std::string_view name, std::vector<int32_t>& columns) override {
        int found = 0;
        for (size_t i = 0; i < m_columns.size(); ++i) {
            if (sameName(m_columns[i].name, name) &&
                (qualifier.empty() || sameName(m_columns[i].qualifier, qualifier))) {
                columns.push_back(static_cast<int32_t>(i));
                ++found;
            }
        }
        return found;
    }
    void columnValue(int32_t column, Variant& value) const override {
        value = m_columns[static_cast<size_t>(column)].value;
    }
    ColumnType columnType(int32_t column) const override {
        // The type comes from the stored value's storage type, so replacing a value through
        // setValue can change the reported type. Size and precision are always 0.
        return storageTypeToColumnType(m_columns[static_cast<size_t>(column)].value.dataType());
    }
    int32_t columnSize(int32_t) const override { return 0; }
    int32_t columnPrecision(int32_t) const override { return 0; }
    bool allowsAggregates() const override { return m_grouping; }
    bool isOuterJoin() const override { return m_outerJoin; }
    int inputCount() const override { return static_cast<int>(m_inputs.size()); }
    OperatorBinding& input(int index) override { return *m_inputs[static_cast<size_t>(index)]; }
    // Returns the operator's own Expression by reference, so callers can install a filter on it.
    Expression& filter() override { return m_filter; }

private:
    std::vector<Column> m_columns;
    std::vector<TestOperator*> m_inputs;
    Expression m_filter;
    bool m_grouping = false;
    bool m_outerJoin = false;
    int64_t m_rowNumber = 0;
};

// A subquery with fixed rows; counts its runs.
class TestSubquery : public Subquery {
public:
    // Each row is a vector of values indexed by column. `columns` is only reported back by
    // columnCount and is not checked against the rows.
    TestSubquery(int32_t columns, std::vector<std::vector<Variant>> rows, bool correlated = false)
        : m_columns(columns), m_rows(std::move(rows)), m_correlated(correlated) {}

    int runs() const { return m_runs; }
    OperatorBinding* outerOperator() const { return m_outerOperator; }

    // Only the operator is kept, so tests can inspect it through outerOperator(). The cursor is
    // dropped.
    void bindOuter(OperatorBinding* outerOperator, CursorBinding*) override { m_outerOperator = outerOperator; }
    bool canApplyTo(OperatorBinding&, OperatorBinding*, CursorBinding*) override { return !m_correlated; }
    bool correlated() const override { return m_correlated; }
    // Running only counts; the rows are fixed at construction and never change.
    void evaluate() override { ++m_runs; }
    int32_t columnCount() const override { return m_columns; }
    int64_t rowCount() const override { return static_cast<int64_t>(m_rows.size()); }
    // Visits the given column of each row in order and stops at the first visit that returns
    // false.
    void forEachRow(int32_t column, const std::function<bool(const Variant&)>& visit) const override {
        for (const auto& row : m_rows) {
            if (!visit(row[static_cast<size_t>(column)])) {
                return;
            }
        }
    }
    // Reads the first row, so at least one row must exist.
    Variant rowValue(int32_t column) const override { return m_rows.front()[static_cast<size_t>(column)]; }
    // Uses the first value of the first row whatever column is asked, and falls back to Integer
    // when there are no rows.
    ColumnType columnType(int32_t) const override {
        return m_rows.empty() ? ColumnType::Integer : storageTypeToColumnType(m_rows.front().front().dataType());
    }
    int32_t columnSize(int32_t) const override { return 0; }

private:
    int32_t m_columns;
    std::vector<std::vector<Variant>> m_rows;
    bool m_correlated;
    int m_runs = 0;
    OperatorBinding* m_outerOperator = nullptr;
};

// Parses "SELECT name ..." up to the ")" that closes it and hands out the subquery registered
// under `name`.
class TestSubqueryParser : public SubqueryParser {
public:
    // Replaces any subquery already registered under that name. The same pointer is returned so
    // the test can keep it and check runs().
    std::shared_ptr<TestSubquery> add(std::string name, std::shared_ptr<TestSubquery> subquery) {
        m_subqueries[std::move(name)] = subquery;
        return subquery;
    }
    // Looks up the token one past the current one by its text, failing the test without stopping
    // if unknown. It then advances until the ")" that closes the subquery, which is left current.
    // For "SELECT a (b) )", the "(" raises depth to 1, the first ")" drops it back to 0, and the
    // second ")" breaks.
    std::shared_ptr<Subquery> parseSubquery(Lexer& lexer) override {
        const Token* name = lexer.peekToken(1);
        const auto found = name ? m_subqueries.find(name->text) : m_subqueries.end();
        EXPECT_NE(found, m_subqueries.end());
        int depth = 0;
        for (const Token* token = lexer.peekToken(); token; token = lexer.peekToken()) {
            if (token->type == TokenType::RightParenthesis && depth-- == 0) {
                break;
            }
            depth += token->type == TokenType::LeftParenthesis;
            lexer.setCurrentTokenNo(lexer.getCurrentTokenNo() + 1);
        }
        return found == m_subqueries.end() ? nullptr : found->second;
    }

private:
    std::map<std::string, std::shared_ptr<TestSubquery>> m_subqueries;
};

// Storage type is Integer although the value is set through setAsLargeInt, unlike
// TestCursor::setInteger, which uses LargeInt storage.
inline Variant integer(int64_t value) {
    Variant result(StorageType::Integer);
    result.setAsLargeInt(value);
    return result;
}

// Builds a String Variant, the same way TestCursor::setText does.
inline Variant text(std::string_view value) {
    Variant result(StorageType::String);
    result.setAsString(value);
    return result;
}

}  // namespace rk::test
