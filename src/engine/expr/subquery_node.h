// SubqueryNode: a SELECT inside an expression.
//
// As a value the node is a scalar subquery: exactly one column and exactly one row, whose value it
// gives. The same node is the operand of EXISTS, of IN and of the quantified comparisons (which
// walk its rows themselves), and the root of a row-valued expression (UPDATE ... SET (a, b) =
// (SELECT ...)), read with evaluateRow() and getRowValue(). The Subquery behind it is parsed and
// run by the SQL layer (expr_bindings.h).
#pragma once

#include <memory>

#include "engine/expr/expr_node.h"

namespace rk {

// Ownership: shares its Subquery with its clones (a parse keeps only one of them).
class SubqueryNode : public ExprNode {
public:
    explicit SubqueryNode(std::shared_ptr<Subquery> subquery);

    Ptr clone() const override { return Ptr(new SubqueryNode(*this)); }
    Subquery& subquery() const { return *m_subquery; }

    // The scalar value. Throws 20246 "Subquery must have only one result field, but subquery's
    // FieldCount=%d", 20249 "Subquery must have one row, but it contains 0 rows" and 20247
    // "Subquery must have only one row".
    const Variant& getValue() override;
    void evaluateRow() override;
    Variant getRowValue(int32_t index) override;

    void bindToOperator(OperatorBinding* op, OperatorBinding* outerOperator, CursorBinding* outerCursor) override;
    void bindToCursor(CursorBinding* cursor, OperatorBinding* outerOperator, CursorBinding* outerCursor) override;
    // The records of the cursor the subquery's outer columns read (the enclosing expression's own
    // cursor, or its outer one when the expression is bound to operators) go to the subquery.
    void setRecordBuffer(std::span<const uint8_t> buffer, bool isOuter) override;
    ColumnType getDataType() const override { return m_subquery->columnType(0); }
    int32_t getDataSize() const override { return m_subquery->columnSize(0); }
    bool canApplyTo(OperatorBinding& op, OperatorBinding* outerOperator, CursorBinding* outerCursor) override;

private:
    SubqueryNode(const SubqueryNode& other) = default;

    std::shared_ptr<Subquery> m_subquery;
    // Bound to a cursor: the subquery's outer cursor is the enclosing expression's own.
    bool m_boundToCursor = false;
};

}  // namespace rk
