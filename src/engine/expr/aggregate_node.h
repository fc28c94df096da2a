// AggregateNode: SUM, AVG, MIN, MAX, COUNT and COUNT(*) over the rows of a group.
//
// A grouping operator drives the protocol: resetAggregate() at the start of each group,
// accumulate() for each of its rows (reading the argument for the current row), getValue() for
// the group's result; setAggregateCount() gives a COUNT(*) its count without reading rows.
// NULL arguments are skipped. With DISTINCT each distinct value counts once.
#pragma once

#include <set>

#include "engine/expr/expr_node.h"

namespace rk {

// Ownership: owns its argument (none for COUNT(*)). State: the count, the running sum (SUM:
// in the result type; AVG: a double), the kept value (MIN, MAX) and the values seen (DISTINCT),
// valid between resetAggregate() and the next reset.
class AggregateNode : public ExprNode {
public:
    // Throws 30134 "Unknown operator: '%s'" for another operator, or an argument for COUNT(*)
    // (or none for the others).
    AggregateNode(ExprOperator op, Ptr argument, bool distinct);

    Ptr clone() const override { return Ptr(new AggregateNode(*this)); }
    bool distinct() const { return m_distinct; }

    // No value counted: SUM, AVG, MIN and MAX give NULL, COUNT and COUNT(*) give 0.
    const Variant& getValue() override;
    bool isAggregated() const override { return true; }
    bool isCountAll() const override { return m_operator == ExprOperator::CountAll; }
    void resetAggregate() override;
    // SUM (30132 "Not numeric argument in numeric operator '%s'") and AVG (30133) take numbers
    // only; a sum beyond its type throws 30641 "Result of function '%s' is out of range". MIN and
    // MAX compare ignoring case.
    void accumulate() override;
    void setAggregateCount(int64_t count) override;
    // SUM: the argument's type for Single, Double, Extended and Currency, else LargeInt; AVG:
    // Double; MIN, MAX: the argument's type; the counts: Integer.
    ColumnType getDataType() const override;
    int32_t getDataSize() const override;
    // Only a grouping operator evaluates aggregates.
    bool canApplyTo(OperatorBinding& op, OperatorBinding* outerOperator, CursorBinding* outerCursor) override;

private:
    AggregateNode(const AggregateNode& other);

    struct ValueOrder {
        bool operator()(const Variant& a, const Variant& b) const { return a.compare(b) == CompareResult::Less; }
    };

    bool m_distinct;
    int64_t m_count = 0;
    Variant m_kept;
    double m_average = 0;
    std::set<Variant, ValueOrder> m_seen;
};

}  // namespace rk
