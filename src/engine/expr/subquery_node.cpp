/*
 * Runs a shared Subquery as an expression operand. getValue evaluates it on every call and accepts
 * only one column and one row, while evaluateRow and getRowValue evaluate and read without those
 * checks. The binding calls decide which record buffers reach it as its outer row.
 */
#include "engine/expr/subquery_node.h"

#include "engine/base/exception.h"

namespace rk {

SubqueryNode::SubqueryNode(std::shared_ptr<Subquery> subquery)
    : ExprNode(ExprOperator::None), m_subquery(std::move(subquery)) {}

const Variant& SubqueryNode::getValue() {
    m_subquery->evaluate();
    if (const int32_t columns = m_subquery->columnCount(); columns != 1) {
        throw Exception(error::kSubqueryFieldCount, columns);
    }
    const int64_t rows = m_subquery->rowCount();
    if (rows == 0) {
        throw Exception(error::kSubqueryNoRows);
    }
    if (rows > 1) {
        throw Exception(error::kSubqueryManyRows);
    }
    // The checks leave a single value, read at index 0.
    m_value = m_subquery->rowValue(0);
    return m_value;
}

void SubqueryNode::evaluateRow() {
    m_subquery->evaluate();
}

Variant SubqueryNode::getRowValue(int32_t index) {
    return m_subquery->rowValue(index);
}

void SubqueryNode::bindToOperator(OperatorBinding* op, OperatorBinding*, CursorBinding* outerCursor) {
    // The enclosing query's operator is what the subquery's outer references read.
    m_boundToCursor = false;
    m_subquery->bindOuter(op, outerCursor);
}

void SubqueryNode::bindToCursor(CursorBinding* cursor, OperatorBinding* outerOperator, CursorBinding*) {
    m_boundToCursor = true;
    m_subquery->bindOuter(outerOperator, cursor);
}

void SubqueryNode::setRecordBuffer(std::span<const uint8_t> buffer, bool isOuter) {
    // Bound to a cursor, only the expression's own records (isOuter false) are passed on; bound to
    // operators, only the outer ones are.
    if (isOuter != m_boundToCursor) {
        m_subquery->setOuterRecord(buffer);
    }
}

bool SubqueryNode::canApplyTo(OperatorBinding& op, OperatorBinding* outerOperator, CursorBinding* outerCursor) {
    return m_subquery->canApplyTo(op, outerOperator, outerCursor);
}

}  // namespace rk
