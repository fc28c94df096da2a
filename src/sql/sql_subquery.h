// SqlSubquery: a SELECT met inside an expression of a statement (a scalar value, IN, EXISTS, a
// quantified comparison or a row of values), as the expression layer holds it (expr_bindings.h).
//
// Statements parse it where the expression parser meets it (SqlCommand::parseSubquery()) into a
// query expression of its own, remembering where it started in the script. When it is first
// needed it is classified: a subquery whose operator tree can be built on its own is
// uncorrelated, runs once, on first use, and keeps its rows; any other is correlated: it reads
// the enclosing query's current row (through the operator or cursor the enclosing expression is
// bound to), and for every evaluation it is parsed again from its position, built, run and freed.
// The rows of a run are kept in memory, so that the expression layer walks them as often as it
// needs (IN, ANY, ALL) without touching a table.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <tuple>
#include <vector>

#include "engine/expr/expr_bindings.h"
#include "sql/sql_union.h"

namespace rk {

// Ownership: owns its parsed query expression, the statement of an uncorrelated run and the rows
// of the last run; borrows the lexer, which must outlive it (the processor keeps the lexer as long
// as the statement holding the subquery). Shared by the expression nodes that hold it. Not
// thread-safe. Invariant: after evaluate() the rows hold exactly the result of the last run.
class SqlSubquery : public Subquery {
public:
    // `query` is parsed from token `tokenNo` of statement `commandNo` of `lexer` with `context`.
    SqlSubquery(std::unique_ptr<SqlUnion> query, Lexer& lexer, const SqlParseContext& context, int commandNo,
                int tokenNo);
    ~SqlSubquery() override;

    // The query as parsed when the enclosing statement was (trees are built from parses of their
    // own).
    const SqlUnion& query() const { return *m_query; }
    int commandNo() const { return m_commandNo; }
    int tokenNo() const { return m_tokenNo; }

    void bindOuter(OperatorBinding* outerOperator, CursorBinding* outerCursor) override;
    // True for an uncorrelated subquery; a correlated one is built with `op` as the operator its
    // outer references read (the answer is kept for each operator).
    bool canApplyTo(OperatorBinding& op, OperatorBinding* outerOperator, CursorBinding* outerCursor) override;
    bool correlated() const override;
    void setOuterRecord(std::span<const uint8_t> record) override;
    // Runs the subquery when needed (the errors of building and running it).
    void evaluate() override;
    int32_t columnCount() const override;
    int64_t rowCount() const override;
    void forEachRow(int32_t column, const std::function<bool(const Variant&)>& visit) const override;
    Variant rowValue(int32_t column) const override;
    // Known once the subquery is classified (a correlated one is built with the current outer
    // row's operator for the question).
    ColumnType columnType(int32_t column) const override;
    int32_t columnSize(int32_t column) const override;

private:
    class OuterCursor;

    // A new parse of the text from the subquery's position, live (its rows are read at once).
    // Throws 30644 "SQL statement %s is not supported" for a subquery parsed without a query.
    std::unique_ptr<SqlUnion> freshStatement();
    // Decides whether the subquery is correlated (building it on its own once).
    void classify();
    // The column types and sizes of a built statement's result.
    void takeColumns(const SqlUnion& statement);
    // Runs a built statement and keeps its rows.
    void run(SqlUnion& statement);
    // A statement built with the current outer bindings (correlated subqueries).
    std::unique_ptr<SqlUnion> buildWithOuter();

    std::unique_ptr<SqlUnion> m_query;
    Lexer& m_lexer;
    SqlParseContext m_context;
    int m_commandNo;
    int m_tokenNo;

    OperatorBinding* m_outerOperator = nullptr;
    std::unique_ptr<OuterCursor> m_outerCursor;

    enum class Correlation : uint8_t { Unknown, Uncorrelated, Correlated };
    Correlation m_correlation = Correlation::Unknown;
    // The uncorrelated subquery's statement, built and waiting for its one run.
    std::unique_ptr<SqlUnion> m_standalone;
    bool m_ran = false;
    bool m_columnsKnown = false;
    std::vector<ColumnType> m_types;
    std::vector<int32_t> m_sizes;
    std::vector<std::vector<Variant>> m_rows;
    // canApplyTo() answers of a correlated subquery, by operator and outer cursor.
    std::map<std::tuple<OperatorBinding*, CursorBinding*>, bool> m_applicable;
};

}  // namespace rk
