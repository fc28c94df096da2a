// What an expression reads its columns from, declared here and implemented by the layers above.
//
// An expression's column references are bound either to a cursor (dataset filters, key
// conditions of record location, UPDATE and DELETE of one table) or to relational operators
// (SELECT). Cursors, operators and the SELECT statements of subqueries live in layers above the
// expression engine, so the engine states here the little it needs of each of them:
//   CursorBinding    - a cursor's columns by name, its record buffers, and how to write a key;
//   OperatorBinding  - an operator's output columns by qualifier and name, the current row's
//                      values, its inputs and its filter;
//   Subquery         - a parsed SELECT used inside an expression, and SubqueryParser, which
//                      parses one where the expression meets it;
//   AutoIncValues    - the last values a session's autoincrement counters gave (LASTAUTOINC).
// The expression never owns a binding: the cursor or operator outlives every expression bound
// to it, or the expression is bound again (or destroyed) first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/meta/field_def.h"
#include "engine/types/data_types.h"
#include "engine/types/variant.h"

namespace rk {

class Expression;
class Lexer;

// A column of a cursor: its definition (type, size, slot offset in a memory record) and its
// field number in the cursor's record buffers.
struct CursorColumn {
    const FieldDef* field = nullptr;
    int32_t fieldNo = -1;
};

// A cursor as expressions see it. Record buffers are memory record images of the cursor's table
// (null flags, then each field's slot at its memory offset).
class CursorBinding {
public:
    virtual ~CursorBinding() = default;

    // The column named `name`, ignoring case; `qualifier` (possibly empty) is the table name or
    // alias it was written with, which the cursor may check. The cursor's visible fields are
    // searched first, then its other fields. Nothing when there is no such column.
    virtual std::optional<CursorColumn> findColumn(std::string_view qualifier, std::string_view name) const = 0;
    // The buffer holding the cursor's current record.
    virtual std::span<const uint8_t> recordBuffer() const = 0;
    // Whether field `fieldNo` is NULL in `record` (a record buffer of this cursor).
    virtual bool isFieldNull(std::span<const uint8_t> record, int32_t fieldNo) const = 0;
    // The whole value of a BLOB, memo or wide memo field of `record` into `value`, typed with the
    // field's storage type (NULL when the field is).
    virtual void readBlob(std::span<const uint8_t> record, int32_t fieldNo, Variant& value) const = 0;

    // For index conditions (ScanSearchCondition keys are record images of this cursor):
    // the cursor's session, the size of its record images, and writing `value` (NULL, or a value
    // of the field's storage type) into field `fieldNo` of `record`, null flag included.
    virtual int32_t sessionId() const = 0;
    virtual int32_t recordSize() const = 0;
    virtual void writeField(std::span<uint8_t> record, int32_t fieldNo, const Variant& value) const = 0;

    // ROWNUM: the number (from 1) of the cursor's current record in its order; 0 when it is on
    // none. Not const: a cursor may have to count its records to answer. A cursor whose filter
    // holds ROWNUM must answer without evaluating that filter again.
    virtual int64_t rowNumber() = 0;
};

// A relational operator of a SELECT as expressions see it: output columns numbered from 0.
class OperatorBinding {
public:
    virtual ~OperatorBinding() = default;

    // Appends to `columns` the output columns that the name (ignoring case) and qualifier (a
    // table name or alias; empty matches any) name, without repeats, and returns how many
    // matched. A column reference binds only when exactly one column matches.
    virtual int findColumns(std::string_view qualifier, std::string_view name, std::vector<int32_t>& columns) = 0;
    // The value of output column `column` in the operator's current row.
    virtual void columnValue(int32_t column, Variant& value) const = 0;
    virtual ColumnType columnType(int32_t column) const = 0;
    virtual int32_t columnSize(int32_t column) const = 0;
    virtual int32_t columnPrecision(int32_t column) const = 0;

    // Aggregates can be evaluated here (a grouping operator).
    virtual bool allowsAggregates() const = 0;
    // An outer join: conditions are not moved down into its inputs.
    virtual bool isOuterJoin() const = 0;
    virtual int inputCount() const = 0;
    virtual OperatorBinding& input(int index) = 0;
    // The conditions applied at this operator (ANDed together).
    virtual Expression& filter() = 0;

    // ROWNUM: the number (from 1) of the current row among those the operator has produced since
    // it was opened; 0 before the first.
    virtual int64_t rowNumber() = 0;
};

// A SELECT used inside an expression: a scalar value, an IN list, an EXISTS test, a quantified
// comparison or the row of an UPDATE ... SET (...) = (SELECT ...).
class Subquery {
public:
    virtual ~Subquery() = default;

    // Binds the subquery's references to the enclosing query: columns of `outerOperator` (the
    // operator the enclosing expression is bound to) or of `outerCursor`; either may be null.
    virtual void bindOuter(OperatorBinding* outerOperator, CursorBinding* outerCursor) = 0;
    // Whether every outer reference of the subquery can be read at `op` (or its outer operator
    // or cursor): a condition holding the subquery can then be applied there.
    virtual bool canApplyTo(OperatorBinding& op, OperatorBinding* outerOperator, CursorBinding* outerCursor) = 0;
    // A correlated subquery depends on the enclosing row and runs again for every evaluation;
    // an uncorrelated one runs once, on first use, and keeps its result.
    virtual bool correlated() const = 0;
    // The record the columns of the outer cursor read from now on: the candidate a cursor's
    // filter is checking when the enclosing condition is that filter. Empty: the cursor's current
    // record.
    virtual void setOuterRecord(std::span<const uint8_t> record) { static_cast<void>(record); }

    // Makes the result current for the enclosing query's current row (runs it when needed).
    virtual void evaluate() = 0;
    virtual int32_t columnCount() const = 0;
    virtual int64_t rowCount() const = 0;
    // Calls `visit` with the value of column `column` of each row, in order, until it returns false.
    virtual void forEachRow(int32_t column, const std::function<bool(const Variant&)>& visit) const = 0;
    // The value of column `column` in the first row; requires rowCount() > 0.
    virtual Variant rowValue(int32_t column) const = 0;

    // The type and size of a result column, known before running.
    virtual ColumnType columnType(int32_t column) const = 0;
    virtual int32_t columnSize(int32_t column) const = 0;
};

// Parses the SELECT statements of subqueries for the expression parser (the SQL layer provides
// it; without one, an expression holds no subquery).
class SubqueryParser {
public:
    virtual ~SubqueryParser() = default;
    // Parses the subquery whose SELECT is the lexer's current token and leaves the lexer on the
    // first token after it (the ")" that closes it). Throws the SQL layer's parse errors.
    virtual std::shared_ptr<Subquery> parseSubquery(Lexer& lexer) = 0;
};

// The last values a session's autoincrement counters gave, as LASTAUTOINC(table [MEMORY], field)
// reads them; the session layer implements it for the session a query runs in. A table is looked
// up in the process's in-memory database when `inMemory` is set, else in the query's database.
class AutoIncValues {
public:
    virtual ~AutoIncValues() = default;
    // The column type of column `field` of `table`; nothing when the table has no such column.
    // Throws the session's errors for a table that cannot be opened.
    virtual std::optional<ColumnType> columnType(std::string_view table, bool inMemory, std::string_view field) = 0;
    // The last value the session's counter of that column gave (generated or inserted), in the
    // column's storage type; NULL when it gave none yet.
    virtual Variant lastValue(std::string_view table, bool inMemory, std::string_view field) = 0;
};

// An entry of a SELECT list, for the names it lends to WHERE, ON, HAVING and ORDER BY.
struct SelectListEntry {
    std::string qualifier;
    std::string name;       // the column's name, for a plain column
    std::string pseudonym;  // the name given with AS, or empty
    bool isColumn = false;  // a plain column reference (not a computed value)
};

// A column reference by qualifier (may be empty) and name.
struct ColumnName {
    std::string qualifier;
    std::string name;
    bool operator==(const ColumnName&) const = default;
};

}  // namespace rk
