// SqlSubquery: a SELECT met inside an expression of a statement (a scalar value, IN, EXISTS, a
// quantified comparison or a row of values), as the expression layer holds it (expr_bindings.h).
//
// Statements parse it where the expression parser meets it (SqlCommand::parseSubquery()) into a
// query expression of its own, remembering where it started in the script so that a correlated
// subquery can be parsed again for each run. Running it needs the operator tree of its query
// expression; until the tree builder is present every run-time operation throws 30644 "SQL
// statement %s is not supported" naming "SELECT subquery".
#pragma once

#include <memory>

#include "engine/expr/expr_bindings.h"
#include "sql/sql_union.h"

namespace rk {

// Ownership: owns its parsed query expression; shared by the expression nodes that hold it.
class SqlSubquery : public Subquery {
public:
    // `query` is parsed; it started at token `tokenNo` of statement `commandNo` of the lexer.
    SqlSubquery(std::unique_ptr<SqlUnion> query, int commandNo, int tokenNo);

    const SqlUnion& query() const { return *m_query; }
    int commandNo() const { return m_commandNo; }
    int tokenNo() const { return m_tokenNo; }

    void bindOuter(OperatorBinding* outerOperator, CursorBinding* outerCursor) override;
    bool canApplyTo(OperatorBinding& op, OperatorBinding* outerOperator, CursorBinding* outerCursor) override;
    bool correlated() const override;
    void evaluate() override;
    int32_t columnCount() const override;
    int64_t rowCount() const override;
    void forEachRow(int32_t column, const std::function<bool(const Variant&)>& visit) const override;
    Variant rowValue(int32_t column) const override;
    ColumnType columnType(int32_t column) const override;
    int32_t columnSize(int32_t column) const override;

private:
    [[noreturn]] void notRunnable() const;

    std::unique_ptr<SqlUnion> m_query;
    int m_commandNo;
    int m_tokenNo;
};

}  // namespace rk
