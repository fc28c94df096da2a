/*
 * Builds a table-expression operator of kind TopRowCount that owns the single input operator it is
 * given.
 */
#include "sql/operators/top_row_count_operator.h"

namespace rk {

TopRowCountOperator::TopRowCountOperator(std::unique_ptr<RelationalOperator> input)
    : TableExprOperator(Kind::TopRowCount, std::move(input)) {}

TopRowCountOperator::~TopRowCountOperator() = default;

}  // namespace rk
