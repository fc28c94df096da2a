/*
 * Holds a SELECT nested in an expression and produces its rows on demand. classify() builds a
 * fresh parse once with no outer bindings: success marks it uncorrelated and keeps that statement
 * for a single run in evaluate(), while a build failure marks it correlated, so each evaluate()
 * reparses and builds it against the operator and OuterCursor set by bindOuter(). canApplyTo()
 * probes a build for each operator and cursor pair and caches the answer. run() copies the result
 * table into m_rows, which forEachRow() and rowValue() read. Column types and sizes come from
 * whichever build succeeds first.
 */
#include "sql/sql_subquery.h"

#include <optional>

#include "components/table.h"
#include "engine/base/exception.h"
#include "engine/session/cursor.h"
#include "sql/operators/relational_operator.h"

namespace rk {

// The outer cursor as the subquery's columns see it: every question goes to the cursor, but the
// record read is the one the enclosing filter is checking when it handed one over.
class SqlSubquery::OuterCursor final : public CursorBinding {
public:
    explicit OuterCursor(CursorBinding& cursor) : m_cursor(cursor) {}

    CursorBinding& cursor() const { return m_cursor; }
    // An empty span makes recordBuffer() fall back to the cursor's own buffer, so passing an empty
    // record undoes an earlier setRecord().
    void setRecord(std::span<const uint8_t> record) { m_record = record; }

    std::optional<CursorColumn> findColumn(std::string_view qualifier, std::string_view name) const override {
        return m_cursor.findColumn(qualifier, name);
    }
    std::span<const uint8_t> recordBuffer() const override {
        // Only the record buffer is redirected; lookups, null tests, blob reads and writes go
        // straight to the wrapped cursor with the record they are given.
        return m_record.empty() ? m_cursor.recordBuffer() : m_record;
    }
    bool isFieldNull(std::span<const uint8_t> record, int32_t fieldNo) const override {
        return m_cursor.isFieldNull(record, fieldNo);
    }
    void readBlob(std::span<const uint8_t> record, int32_t fieldNo, Variant& value) const override {
        m_cursor.readBlob(record, fieldNo, value);
    }
    int32_t sessionId() const override { return m_cursor.sessionId(); }
    int32_t recordSize() const override { return m_cursor.recordSize(); }
    void writeField(std::span<uint8_t> record, int32_t fieldNo, const Variant& value) const override {
        m_cursor.writeField(record, fieldNo, value);
    }
    int64_t rowNumber() override { return m_cursor.rowNumber(); }

private:
    // Borrowed: the wrapped cursor must outlive this wrapper, and bindOuter() replaces the wrapper
    // when the cursor changes.
    CursorBinding& m_cursor;
    std::span<const uint8_t> m_record;
};

SqlSubquery::SqlSubquery(std::unique_ptr<SqlUnion> query, Lexer& lexer, const SqlParseContext& context, int commandNo,
                         int tokenNo)
    : m_query(std::move(query)), m_lexer(lexer), m_context(context), m_commandNo(commandNo), m_tokenNo(tokenNo) {}

SqlSubquery::~SqlSubquery() = default;

std::unique_ptr<SqlUnion> SqlSubquery::freshStatement() {
    if (m_context.query == nullptr) {
        // Parsed without a query: there is nothing to run it on.
        throw Exception(error::kStatementNotSupported, "SELECT subquery");
    }
    // Every tree is built from a parse of its own (a tree uses its parse up): the statement's
    // text is parsed again from where the subquery started. The lexer's position is the parsers'
    // alone, and nothing reads it once the enclosing statement is parsed, but it is put back all
    // the same.
    const int command = m_lexer.getCurrentCommandNo();
    const int token = m_lexer.getCurrentTokenNo();
    m_lexer.setCurrentCommandNo(m_commandNo);
    m_lexer.setCurrentTokenNo(m_tokenNo);
    auto statement = std::make_unique<SqlUnion>(m_lexer, m_context);
    // The saved position is restored on both paths: here before a parse error is rethrown, and
    // below after success.
    try {
        statement->parse();
    } catch (...) {
        m_lexer.setCurrentCommandNo(command);
        m_lexer.setCurrentTokenNo(token);
        throw;
    }
    m_lexer.setCurrentCommandNo(command);
    m_lexer.setCurrentTokenNo(token);
    // A subquery's rows are read at once: its result may be the table itself.
    statement->setRequestLive(true);
    return statement;
}

void SqlSubquery::classify() {
    // The verdict is reached once; later calls reuse it, so a correlated subquery is not rebuilt
    // just to be classified again.
    if (m_correlation != Correlation::Unknown) {
        return;
    }
    std::unique_ptr<SqlUnion> statement = freshStatement();
    // With no outer operator or cursor, a reference to an enclosing column has nothing to resolve
    // against, which is what makes prepareTree() throw for a correlated query.
    statement->setOuter(nullptr, nullptr);
    try {
        statement->prepareTree();
    } catch (const std::exception&) {
        // It cannot be built without the enclosing row; a real fault shows when it runs with it.
        m_correlation = Correlation::Correlated;
        return;
    }
    takeColumns(*statement);
    // The built tree is kept for evaluate(), so an uncorrelated subquery is parsed and built only
    // once.
    m_standalone = std::move(statement);
    m_correlation = Correlation::Uncorrelated;
}

void SqlSubquery::takeColumns(const SqlUnion& statement) {
    const RelationalOperator& tree = *statement.tree();
    m_types.clear();
    m_sizes.clear();
    // m_types and m_sizes stay parallel: entry i describes the i-th result column, so a tree with
    // result columns {3, 5} yields two entries, for columns 3 and 5 in that order.
    for (int32_t column : tree.resultColumns()) {
        m_types.push_back(tree.columnType(column));
        m_sizes.push_back(tree.columnSize(column));
    }
    m_columnsKnown = true;
}

std::unique_ptr<SqlUnion> SqlSubquery::buildWithOuter() {
    std::unique_ptr<SqlUnion> statement = freshStatement();
    // A null cursor is passed when bindOuter() received none.
    statement->setOuter(m_outerOperator, m_outerCursor.get());
    statement->prepareTree();
    return statement;
}

void SqlSubquery::bindOuter(OperatorBinding* outerOperator, CursorBinding* outerCursor) {
    m_outerOperator = outerOperator;
    // A null cursor drops the wrapper. A new wrapper is made only for a different cursor, so
    // rebinding to the same cursor keeps the record set by setOuterRecord().
    if (outerCursor == nullptr) {
        m_outerCursor.reset();
    } else if (!m_outerCursor || &m_outerCursor->cursor() != outerCursor) {
        m_outerCursor = std::make_unique<OuterCursor>(*outerCursor);
    }
}

void SqlSubquery::setOuterRecord(std::span<const uint8_t> record) {
    // Without a bound cursor the record is dropped; it only reaches evaluations that read the
    // outer row through the wrapper.
    if (m_outerCursor) {
        m_outerCursor->setRecord(record);
    }
}

bool SqlSubquery::canApplyTo(OperatorBinding& op, OperatorBinding*, CursorBinding* outerCursor) {
    classify();
    if (m_correlation == Correlation::Uncorrelated) {
        return true;
    }
    // Cached per (operator, cursor) pair, so each pair costs one parse and build; any
    // std::exception from either marks the pair inapplicable.
    const auto key = std::make_tuple(&op, outerCursor);
    if (const auto known = m_applicable.find(key); known != m_applicable.end()) {
        return known->second;
    }
    bool applicable = true;
    try {
        // Declared before the probe, whose tree refers to it.
        std::optional<OuterCursor> cursor;
        if (outerCursor != nullptr) {
            // A local wrapper rather than m_outerCursor, so the probe leaves the record set for
            // evaluation untouched.
            cursor.emplace(*outerCursor);
        }
        std::unique_ptr<SqlUnion> probe = freshStatement();
        probe->setOuter(&op, cursor ? &*cursor : nullptr);
        probe->prepareTree();
        // The first successful probe also supplies the column types, which classify() does not
        // record for a correlated subquery.
        if (!m_columnsKnown) {
            takeColumns(*probe);
        }
    } catch (const std::exception&) {
        applicable = false;
    }
    m_applicable.emplace(key, applicable);
    return applicable;
}

bool SqlSubquery::correlated() const {
    // const_cast because classify() fills the cached verdict and columns.
    const_cast<SqlSubquery*>(this)->classify();
    return m_correlation == Correlation::Correlated;
}

void SqlSubquery::evaluate() {
    classify();
    if (m_correlation == Correlation::Uncorrelated) {
        // The standalone statement runs at most once and is then freed; later calls keep the rows
        // of that run, which are not refreshed.
        if (!m_ran) {
            run(*m_standalone);
            m_standalone.reset();
            m_ran = true;
        }
        return;
    }
    // A correlated subquery is parsed, built and run again on every call, reading the outer row
    // current at that moment.
    std::unique_ptr<SqlUnion> statement = buildWithOuter();
    if (!m_columnsKnown) {
        takeColumns(*statement);
    }
    run(*statement);
}

void SqlSubquery::run(SqlUnion& statement) {
    // m_rows is cleared only after runTree() returns, so a run that throws leaves the previous
    // rows in place.
    statement.runTree(true);
    m_rows.clear();
    Table* result = statement.resultTable();
    // No result table leaves zero rows.
    if (result == nullptr) {
        return;
    }
    // Each row holds every visible field in field order; with 2 visible fields a row is {field 0,
    // field 1}.
    const int columns = result->cursor()->visibleFields().count();
    for (result->first(); !result->eof(); result->next()) {
        std::vector<Variant>& row = m_rows.emplace_back(static_cast<size_t>(columns));
        for (int column = 0; column < columns; ++column) {
            result->getFieldValue(column, row[static_cast<size_t>(column)]);
        }
    }
}

int32_t SqlSubquery::columnCount() const {
    const_cast<SqlSubquery*>(this)->classify();
    // For a correlated subquery this is 0 until a probe, an evaluation or columnType() has
    // recorded its columns.
    return static_cast<int32_t>(m_types.size());
}

int64_t SqlSubquery::rowCount() const {
    return static_cast<int64_t>(m_rows.size());
}

void SqlSubquery::forEachRow(int32_t column, const std::function<bool(const Variant&)>& visit) const {
    for (const std::vector<Variant>& row : m_rows) {
        // An out-of-range column or a false return from visit stops the walk; with no rows, visit
        // is never called.
        if (column < 0 || static_cast<size_t>(column) >= row.size() || !visit(row[static_cast<size_t>(column)])) {
            return;
        }
    }
}

Variant SqlSubquery::rowValue(int32_t column) const {
    // An empty result or an out-of-range column gives a default Variant; otherwise the first row's
    // value is returned and later rows are ignored.
    if (m_rows.empty() || column < 0 || static_cast<size_t>(column) >= m_rows.front().size()) {
        return Variant();
    }
    return m_rows.front()[static_cast<size_t>(column)];
}

ColumnType SqlSubquery::columnType(int32_t column) const {
    auto& self = const_cast<SqlSubquery&>(*this);
    self.classify();
    if (!m_columnsKnown) {
        // A correlated subquery with unknown columns is built with the current outer bindings only
        // to learn them; that statement is then discarded.
        self.takeColumns(*self.buildWithOuter());
    }
    if (column < 0 || static_cast<size_t>(column) >= m_types.size()) {
        throw Exception(error::kSubqueryFieldCount, static_cast<int32_t>(m_types.size()));
    }
    return m_types[static_cast<size_t>(column)];
}

int32_t SqlSubquery::columnSize(int32_t column) const {
    // Called for its range check and to make sure m_sizes is filled; it throws before the index
    // below could fall out of range.
    columnType(column);
    return m_sizes[static_cast<size_t>(column)];
}

}  // namespace rk
