// Fuzz target for the expression parser and evaluator: parses arbitrary text as an SQL condition,
// an SQL value or a dataset filter over a small table (its function names are listed in
// expression.dict, for -dict=fuzz/expression.dict), evaluates what parsed, asks it for its type
// and for index conditions, and checks what must hold for any input: failures are engine
// exceptions with a number (never a crash, a hang or another exception), a statement's parse
// leaves the lexer inside the statement, and index conditions have keys of the cursor's records
// and extend no further than their index's columns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/base/exception.h"
#include "engine/expr/expression.h"
#include "engine/expr/lexer.h"
#include "engine/meta/field_def.h"
#include "engine/meta/index_def.h"

namespace {

// Aborting, rather than throwing, makes a broken invariant a crash that the fuzzer records.
// Nothing in the target catches it.
void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// One record of a table with a field of most types.
class FuzzCursor : public rk::CursorBinding {
public:
    // Adds ten fields, computes their offsets, zero-fills the record and marks every field null.
    // It then writes string values that writeField converts to each type. Field 6 (the memo) stays
    // null in the record and is served by readBlob. Field 9 ("empty") stays null, so NULL handling
    // is reachable.
    FuzzCursor() {
        add("id", rk::ColumnType::Integer);
        add("title", rk::ColumnType::String, 12);
        add("wide", rk::ColumnType::WideString, 6);
        add("shown", rk::ColumnType::Date);
        add("ratio", rk::ColumnType::Double);
        add("seen", rk::ColumnType::Logical);
        add("notes", rk::ColumnType::Memo);
        add("big", rk::ColumnType::LargeInt);
        add("small", rk::ColumnType::SmallInt);
        add("empty", rk::ColumnType::Integer);
        m_fields.calculateOffsets();
        // The record size is known only after calculateOffsets, so the buffer is sized after it.
        m_record.assign(static_cast<size_t>(m_fields.memoryRecordSize()), 0);
        for (int i = 0; i < m_fields.count(); ++i) {
            setNull(m_record, i, true);
        }
        rk::Variant value(rk::StorageType::String);
        value.setAsString("42");
        writeField(m_record, 0, value);
        value.setAsString("Alien");
        writeField(m_record, 1, value);
        // "Alien" goes into the six-character wide field too. writeField copies no more than the
        // slot holds.
        writeField(m_record, 2, value);
        value.setAsString("1979-05-25");
        writeField(m_record, 3, value);
        value.setAsString("0.5");
        writeField(m_record, 4, value);
        value.setAsString("TRUE");
        writeField(m_record, 5, value);
        value.setAsString("-5000000000");
        writeField(m_record, 7, value);
        value.setAsString("-7");
        writeField(m_record, 8, value);
        m_memo.setData("In space", 8, true, rk::StorageType::Clob);
    }

    // The table qualifier is ignored, so any table name finds these columns. An unknown column
    // gives nullopt.
    std::optional<rk::CursorColumn> findColumn(std::string_view, std::string_view name) const override {
        const int index = m_fields.indexOfName(name);
        if (index < 0) {
            return std::nullopt;
        }
        return rk::CursorColumn{&m_fields[index], index};
    }
    std::span<const uint8_t> recordBuffer() const override { return m_record; }
    // Reads the same bit setNull writes: bit fieldNo % 8 of byte fieldNo / 8. For example, field 9
    // is bit 1 of byte 1.
    bool isFieldNull(std::span<const uint8_t> record, int32_t fieldNo) const override {
        return (record[static_cast<size_t>(fieldNo / 8)] >> (fieldNo % 8)) & 1;
    }
    void readBlob(std::span<const uint8_t>, int32_t, rk::Variant& value) const override { value = m_memo; }
    int32_t sessionId() const override { return 1; }
    int64_t rowNumber() override { return 1; }
    int32_t recordSize() const override { return m_fields.memoryRecordSize(); }
    // The slot is zeroed and the null flag set first. A null value or a BLOB field then leaves the
    // zeros. Anything else is converted to the field's type and copied, truncated to the slot's
    // size.
    void writeField(std::span<uint8_t> record, int32_t fieldNo, const rk::Variant& value) const override {
        check(record.size() >= static_cast<size_t>(recordSize()));
        const rk::FieldDef& field = m_fields[fieldNo];
        setNull(record, fieldNo, value.isNull());
        auto slot =
            record.subspan(static_cast<size_t>(field.memoryOffset()), static_cast<size_t>(field.memoryDataSize()));
        std::fill(slot.begin(), slot.end(), uint8_t{0});
        if (value.isNull() || rk::isBlobStorageType(field.dataType())) {
            return;
        }
        rk::Variant converted = value;
        converted.convertTo(field.dataType());
        const auto bytes = converted.bytes();
        std::copy_n(bytes.begin(), std::min(bytes.size(), slot.size()), slot.begin());
    }

private:
    void add(const char* name, rk::ColumnType type, int32_t size = 0) {
        rk::FieldDef& field = m_fields.createAndAdd();
        field.setName(name);
        field.setDataType(type, size);
    }
    // Sets or clears one flag bit, leaving the other fields' bits untouched.
    static void setNull(std::span<uint8_t> record, int32_t fieldNo, bool null) {
        uint8_t& flags = record[static_cast<size_t>(fieldNo / 8)];
        const auto bit = static_cast<uint8_t>(1u << (fieldNo % 8));
        flags = static_cast<uint8_t>(null ? flags | bit : flags & ~bit);
    }

    rk::FieldDefs m_fields;
    std::vector<uint8_t> m_record;
    rk::Variant m_memo;
};

// Every subquery has the rows 1, NULL, 3 in one column.
class FuzzSubquery : public rk::Subquery {
public:
    // The middle row is constructed with Integer storage but never set, which gives the NULL row.
    FuzzSubquery() {
        for (int value : {1, 0, 3}) {
            rk::Variant row(rk::StorageType::Integer);
            if (value != 0) {
                row.setAsInteger(value);
            }
            m_rows.push_back(row);
        }
    }
    void bindOuter(rk::OperatorBinding*, rk::CursorBinding*) override {}
    bool canApplyTo(rk::OperatorBinding&, rk::OperatorBinding*, rk::CursorBinding*) override { return true; }
    bool correlated() const override { return false; }
    void evaluate() override {}
    int32_t columnCount() const override { return 1; }
    int64_t rowCount() const override { return static_cast<int64_t>(m_rows.size()); }
    // The column argument is ignored, and the walk stops early as soon as visit returns false.
    void forEachRow(int32_t, const std::function<bool(const rk::Variant&)>& visit) const override {
        for (const auto& row : m_rows) {
            if (!visit(row)) {
                return;
            }
        }
    }
    // A scalar subquery always yields the first row, 1.
    rk::Variant rowValue(int32_t) const override { return m_rows.front(); }
    rk::ColumnType columnType(int32_t) const override { return rk::ColumnType::Integer; }
    int32_t columnSize(int32_t) const override { return 0; }

private:
    std::vector<rk::Variant> m_rows;
};

// Reads a subquery as every token up to the ")" that closes it.
class FuzzSubqueryParser : public rk::SubqueryParser {
public:
    // Skips tokens, counting nested parentheses. It stops on the ")" at depth 0 without consuming
    // it, so the caller's parser sees that closing parenthesis. Trace "x (y) )": the "(" raises
    // depth to 1, the first ")" only lowers it to 0, and the second ")" ends the loop. Without a
    // closing ")", the loop runs to the end of the tokens.
    std::shared_ptr<rk::Subquery> parseSubquery(rk::Lexer& lexer) override {
        int depth = 0;
        for (const rk::Token* token = lexer.peekToken(); token; token = lexer.peekToken()) {
            if (token->type == rk::TokenType::RightParenthesis && depth-- == 0) {
                break;
            }
            depth += token->type == rk::TokenType::LeftParenthesis;
            lexer.setCurrentTokenNo(lexer.getCurrentTokenNo() + 1);
        }
        return std::make_shared<FuzzSubquery>();
    }
};

// LASTAUTOINC finds the column "id" of any table, whose counter last gave 42 (in memory: nothing).
class FuzzAutoIncValues : public rk::AutoIncValues {
public:
    // Only a field named "id" (compared with sameName) is autoincrement, whatever the table.
    std::optional<rk::ColumnType> columnType(std::string_view, bool, std::string_view field) override {
        return rk::sameName(field, "id") ? std::optional(rk::ColumnType::AutoInc) : std::nullopt;
    }
    // The in-memory counter gives an unset value; otherwise the counter gives 42.
    rk::Variant lastValue(std::string_view, bool inMemory, std::string_view) override {
        rk::Variant value(rk::StorageType::Integer);
        if (!inMemory) {
            value.setAsInteger(42);
        }
        return value;
    }
};

// Builds five indexes with object ids 0..4. Indexes 1 and 3 are descending, and index 1 ignores
// case. The last has no columns, and exercise skips it.
void makeIndexes(rk::IndexDefs& indexes) {
    const std::vector<std::vector<std::string>> columns{{"id"}, {"title", "id"}, {"shown"}, {"small", "big"}, {}};
    for (size_t i = 0; i < columns.size(); ++i) {
        rk::IndexDef& index = indexes.createAndAdd();
        index.setObjectId(static_cast<int32_t>(i));
        index.setColumns(columns[i], std::vector<std::string>(columns[i].size(), i % 2 ? "DESC" : "ASC"),
                         std::vector<std::string>(columns[i].size(), i == 1 ? "NO_CASE" : "CASE"));
    }
}

// Evaluates the parse as a condition or a value, then asks for its type and size. Every failure
// must carry a positive code. For conditions, each index with columns is offered to the
// expression, and the scan conditions it builds are checked.
void exercise(rk::Expression& expression, const rk::IndexDefs& indexes, bool condition) {
    try {
        if (condition) {
            expression.getBooleanValue();
        } else {
            expression.getValue(true);
        }
        expression.getDataType();
        expression.getDataSize();
    } catch (const rk::Exception& error) {
        check(error.code() > 0);
    }
    if (!condition) {
        return;
    }
    rk::ScanSearchConditionArray array;
    for (int i = 0; i < indexes.count(); ++i) {
        const rk::IndexDef& index = indexes[i];
        if (index.columnCount() == 0) {
            continue;
        }
        try {
            expression.canUseIndex(index, 0);
            expression.addScanConditions(array, index);
        } catch (const rk::Exception& error) {
            check(error.code() > 0);
        }
    }
    for (int i = 0; i < array.count(); ++i) {
        rk::ScanSearchCondition& scan = array.item(i);
        // Every scan condition must start with at least one key field and a nonzero key size.
        check(scan.keyFieldCount() >= 1 && scan.keySize() > 0);
        for (int k = 0; k < indexes.count(); ++k) {
            if (indexes[k].objectId() == scan.indexId()) {
                try {
                    // Each extra value may lengthen the key, but never past the index's own column
                    // count.
                    while (expression.addScanConditionValue(scan, indexes[k])) {
                        check(scan.keyFieldCount() <= indexes[k].columnCount());
                    }
                } catch (const rk::Exception& error) {
                    check(error.code() > 0);
                }
            }
        }
        // Marks what the scan covers, then evaluates once more so that evaluation with covered
        // nodes also runs.
        for (rk::ExprNode* conjunct : scan.coveredConjuncts()) {
            conjunct->setCovered(true);
        }
    }
    try {
        expression.getValue();
    } catch (const rk::Exception& error) {
        check(error.code() > 0);
    }
}

}  // namespace

// Byte 0 drives everything. Bits 0-1 choose the mode (0 condition, 1 value, 2 subquery value, 3
// filter); 4 sets case-insensitivity, 8 partial compare and 16 the flag passed with the
// autoincrement values. For example, 0x0D parses a value with both case-insensitivity and partial
// compare on.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // These statics are built once and reused by every input. The index list is filled through a
    // lambda so that makeIndexes runs only once.
    static FuzzCursor cursor;
    static const rk::IndexDefs& indexes = []() -> const rk::IndexDefs& {
        static rk::IndexDefs defs;
        makeIndexes(defs);
        return defs;
    }();
    static FuzzSubqueryParser subqueries;
    static FuzzAutoIncValues autoIncs;
    // Parameters are rebuilt per input: "text" is "Alien", "none" is a NULL string and "yes" is
    // true.
    rk::SQLParams params;
    params.addParam().name = "text";
    params.item(0).value.setAsString("Alien");
    params.addParam().name = "none";
    params.item(1).value.clear(rk::StorageType::String);
    params.addParam().name = "yes";
    params.item(2).value.setAsBoolean(true);

    const uint8_t mode = data[0] % 4;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    rk::Expression expression;
    expression.setCaseInsensitive(data[0] & 4);
    expression.setPartialCompare(data[0] & 8);
    expression.setAutoIncValues(&autoIncs, data[0] & 16);
    try {
        // Filter mode parses the whole text against the cursor with the same flag bits, then also
        // runs the value-expression check on it.
        if (mode == 3) {
            expression.parseFilter(&cursor, text, data[0] & 8, data[0] & 4);
            exercise(expression, indexes, true);
            rk::Expression::isValidValueExpression(text);
            return 0;
        }
        rk::Lexer lexer(text, &params);
        // Each command of the text is parsed into the same expression, which is rebound to the
        // cursor each time.
        while (lexer.nextCommand()) {
            expression.bindToCursor(&cursor);
            // The token count is taken before parsing, so the check below proves that the parse
            // stayed within this command.
            const int count = lexer.tokenCount();
            if (mode == 0) {
                expression.parseCondition(lexer, &subqueries);
            } else if (mode == 1) {
                expression.parseValue(lexer, &subqueries);
            } else {
                expression.parseSubqueryValue(lexer, subqueries);
            }
            check(lexer.getCurrentTokenNo() >= 0 && lexer.getCurrentTokenNo() <= count);
            exercise(expression, indexes, mode == 0);
        }
    } catch (const rk::Exception& error) {
        // Any exception that escapes must carry a positive code and a message.
        check(error.code() > 0 && !error.text().empty());
    }
    return 0;
}
