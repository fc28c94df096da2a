// TopRowCountOperator: its input's rows limited by TOP n [, m].
//
// Takes the input's projected columns (or all of them) as its own, passes rows through and
// materialises at most the row count, from the first row on. When the input has an ORDER BY the
// input is ordered first, so TOP limits the ordered rows.
#pragma once

#include <memory>

#include "sql/operators/table_expr_operator.h"

namespace rk {

// Ownership: owns its input.
class TopRowCountOperator final : public TableExprOperator {
public:
    explicit TopRowCountOperator(std::unique_ptr<RelationalOperator> input);
    ~TopRowCountOperator() override;
};

}  // namespace rk
