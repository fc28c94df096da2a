/*
 * Evaluates aggregate functions as an expression node that keeps running state across rows. The
 * constructor checks the operator against its argument. accumulate() folds the single child's
 * current value into m_count, m_kept, m_average and m_seen, and getValue() turns that state into
 * the group's result. SUM keeps a LargeInt total with overflow checks for whole numbers, and a
 * total in the argument's own type for floating kinds. AVG keeps a double sum that is divided by
 * the count at the end, and MIN and MAX keep the best value so far. resetAggregate() clears all of
 * this between groups.
 */
#include "engine/expr/aggregate_node.h"

#include <algorithm>
#include <cmath>

#include "engine/base/exception.h"

namespace rk {

AggregateNode::AggregateNode(ExprOperator op, Ptr argument, bool distinct) : ExprNode(op), m_distinct(distinct) {
    // Relies on the aggregates being contiguous from AggregateSum to CountAll. COUNT(*) must come
    // without an argument and every other aggregate with one; either mismatch throws.
    const bool known = op >= ExprOperator::AggregateSum && op <= ExprOperator::CountAll;
    if (!known || (op == ExprOperator::CountAll) != (argument == nullptr)) {
        throw Exception(error::kUnknownAggregateOperator, operatorDisplayName(op));
    }
    if (argument) {
        m_children.push_back(std::move(argument));
    }
}

// Only the DISTINCT flag is copied among its own members; count, sums and seen values start at
// their defaults, so a clone begins with no accumulated rows.
AggregateNode::AggregateNode(const AggregateNode& other) : ExprNode(other), m_distinct(other.m_distinct) {}

ColumnType AggregateNode::getDataType() const {
    switch (m_operator) {
        case ExprOperator::AggregateSum: {
            const ColumnType type = child(0).getDataType();
            const bool floating = type == ColumnType::Single || type == ColumnType::Double ||
                                  type == ColumnType::Extended || type == ColumnType::Currency;
            // Whole-number arguments such as Integer give LargeInt, matching the 64-bit total that
            // accumulate() keeps.
            return floating ? type : ColumnType::LargeInt;
        }
        case ExprOperator::Avg:
            return ColumnType::Double;
        case ExprOperator::Min:
        case ExprOperator::Max:
            return child(0).getDataType();
        default:
            return ColumnType::Integer;
    }
}

int32_t AggregateNode::getDataSize() const {
    // MIN and MAX return an argument value, so they take its size; the other aggregates report 0.
    return m_operator == ExprOperator::Min || m_operator == ExprOperator::Max ? child(0).getDataSize() : 0;
}

void AggregateNode::resetAggregate() {
    m_count = 0;
    m_kept.clear();
    m_average = 0;
    m_seen.clear();
}

void AggregateNode::setAggregateCount(int64_t count) {
    // A negative count is clamped to 0, so COUNT(*) never returns less than zero.
    m_count = std::max<int64_t>(count, 0);
}

void AggregateNode::accumulate() {
    if (m_operator == ExprOperator::CountAll) {
        // COUNT(*) reads no child, so rows whose values are all NULL still count.
        ++m_count;
        return;
    }
    const Variant& value = child(0).getValue();
    if (value.isNull()) {
        return;
    }
    if ((m_operator == ExprOperator::AggregateSum || m_operator == ExprOperator::Avg) && !value.isNumeric()) {
        throw Exception(m_operator == ExprOperator::AggregateSum ? error::kSumNotNumeric : error::kAvgNotNumeric,
                        operatorDisplayName(m_operator));
    }
    // DISTINCT is checked after the NULL and numeric checks, so rejected values never enter
    // m_seen. A repeated value returns before m_count moves, which makes COUNT(DISTINCT) count
    // distinct values.
    if (m_distinct && !m_seen.insert(value).second) {
        return;
    }
    switch (m_operator) {
        case ExprOperator::AggregateSum:
            // The first value fixes the sum's type: an Integer 5 is kept as LargeInt 5, while a
            // Double 2.5 stays Double.
            if (m_count == 0) {
                // Whole numbers are summed in 64 bits, the others in their own type.
                const StorageType type = value.dataType();
                const bool floating = type == StorageType::Single || type == StorageType::Double ||
                                      type == StorageType::Extended || type == StorageType::Currency;
                m_kept.assign(value);
                m_kept.convertTo(floating ? type : StorageType::LargeInt);
            } else if (m_kept.dataType() == StorageType::LargeInt) {
                // Whole numbers must not wrap around.
                int64_t total = 0;
                // Adding 1 to INT64_MAX would wrap to a negative value; the builtin reports the
                // overflow and SUM throws instead.
                if (__builtin_add_overflow(m_kept.asLargeInt(), value.asLargeInt(), &total)) {
                    throw Exception(error::kFunctionRangeError, "SUM");
                }
                m_kept.setAsLargeInt(total);
            } else {
                m_kept.add(value);
                // The total is checked as Extended, and also as Double unless it is Extended, so a
                // Double sum past about 1.8e308 throws.
                if (!std::isfinite(m_kept.asExtended()) ||
                    (m_kept.dataType() != StorageType::Extended && !std::isfinite(m_kept.asDouble()))) {
                    throw Exception(error::kFunctionRangeError, "SUM");
                }
            }
            break;
        case ExprOperator::Avg:
            // AVG sums as a double whatever the argument's type.
            m_average += value.asDouble();
            if (!std::isfinite(m_average)) {
                throw Exception(error::kFunctionRangeError, "AVG");
            }
            break;
        case ExprOperator::Min:
        case ExprOperator::Max: {
            const CompareResult order = value.compare(m_kept, true, true);
            const CompareResult wanted = m_operator == ExprOperator::Min ? CompareResult::Less : CompareResult::Greater;
            // For MIN, kept 7 and value 3 give Less, so 3 is kept; value 9 gives Greater, so 7
            // stays. SecondNull covers a kept value that is still NULL.
            if (m_count == 0 || order == wanted || order == CompareResult::SecondNull) {
                m_kept.assign(value);
            }
            break;
        }
        default:
            break;
    }
    ++m_count;
}

const Variant& AggregateNode::getValue() {
    switch (m_operator) {
        case ExprOperator::AggregateSum:
        case ExprOperator::Min:
        case ExprOperator::Max:
            if (m_count == 0) {
                m_value.clear();
            } else {
                // m_value is a separate result buffer, and m_kept goes on accumulating.
                m_value.assign(m_kept);
            }
            break;
        case ExprOperator::Avg:
            // Typed Double even when NULL. Values 1, 2 and 4 give 7 / 3 = 2.333...
            m_value.clear(StorageType::Double);
            if (m_count > 0) {
                m_value.setAsDouble(m_average / static_cast<double>(m_count));
            }
            break;
        default:
            // Both COUNT forms end here: the 64-bit count is set into a value cleared as Integer.
            m_value.clear(StorageType::Integer);
            m_value.setAsLargeInt(m_count);
            break;
    }
    return m_value;
}

bool AggregateNode::canApplyTo(OperatorBinding& op, OperatorBinding* outerOperator, CursorBinding* outerCursor) {
    // Both must hold: the binding allows aggregates, and the base class accepts the binding as
    // well.
    return op.allowsAggregates() && ExprNode::canApplyTo(op, outerOperator, outerCursor);
}

}  // namespace rk
