// TableExprOperator: its input's rows with computed columns or a new projection.
//
// The input's projected columns (or all of its columns) become this operator's own, in order; the
// select list may add expression columns over them. Rows pass through from the input and are
// materialised into the operator's result table. Over a leaf with an ORDER BY that no existing
// index gives, the table expression takes the ORDER BY over and orders its own result.
#pragma once

#include <memory>

#include "sql/operators/relational_operator.h"

namespace rk {

// Ownership: owns its input.
class TableExprOperator : public RelationalOperator {
public:
    explicit TableExprOperator(std::unique_ptr<RelationalOperator> input);
    ~TableExprOperator() override;

    void first() override;
    void next() override;
    bool eof() override;
    int64_t recordCount() override;
    // Sets the limits here. At execution the input is limited to the rows that cover them (first
    // row - 1 + row count, from row 1) when this operator has no filter, so that it stops early
    // without skipping rows twice.
    void setTop(int64_t firstRow, int64_t rowCount) override;

protected:
    TableExprOperator(Kind kind, std::unique_ptr<RelationalOperator> input);
    void executeInputs(bool needCursor) override;
};

}  // namespace rk
