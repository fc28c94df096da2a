/*
 * Builds and evaluates arithmetic and string expression nodes. The factory functions wrap their
 * operands as the children of an ArithmeticNode. Its getValue() starts from the first child's
 * value and folds the others in with Variant arithmetic, while operators from Abs onward go to
 * evaluateFunction(). StringFunctionNode checks each operator's operand count at construction; it
 * evaluates CONCAT itself and every other operator through evaluateFunction().
 */
#include "engine/expr/arithmetic_nodes.h"

#include <cmath>

#include "engine/base/exception.h"

namespace rk {

// No count is checked here: the factories below pass one operand for Negate, two for Multiply and
// Divide, and any list for Sum.
ArithmeticNode::ArithmeticNode(ExprOperator op, std::vector<Ptr> operands) : ExprNode(op) {
    m_children = std::move(operands);
}

ExprNode::Ptr ArithmeticNode::sum(std::vector<Ptr> terms) {
    return Ptr(new ArithmeticNode(ExprOperator::Sum, std::move(terms)));
}

ExprNode::Ptr ArithmeticNode::negate(Ptr operand) {
    std::vector<Ptr> operands;
    operands.push_back(std::move(operand));
    return Ptr(new ArithmeticNode(ExprOperator::Negate, std::move(operands)));
}

ExprNode::Ptr ArithmeticNode::multiply(Ptr left, Ptr right) {
    std::vector<Ptr> operands;
    operands.push_back(std::move(left));
    operands.push_back(std::move(right));
    return Ptr(new ArithmeticNode(ExprOperator::Multiply, std::move(operands)));
}

ExprNode::Ptr ArithmeticNode::divide(Ptr left, Ptr right) {
    std::vector<Ptr> operands;
    operands.push_back(std::move(left));
    operands.push_back(std::move(right));
    return Ptr(new ArithmeticNode(ExprOperator::Divide, std::move(operands)));
}

const Variant& ArithmeticNode::getValue() {
    // Operators ordered from Abs upward are functions, not the four operations below.
    if (m_operator >= ExprOperator::Abs) {
        evaluateFunction();
        return m_value;
    }
    // The operations write their result into a buffer of their own, so the first operand is only
    // borrowed.
    m_value.assign(child(0).getValue(), false);
    switch (m_operator) {
        case ExprOperator::Sum:
            for (int i = 1; i < childCount(); ++i) {
                m_value.add(child(i).getValue());
            }
            break;
        case ExprOperator::Negate:
            m_value.negate();
            break;
        case ExprOperator::Multiply:
            m_value.multiply(child(1).getValue());
            break;
        // Every operator below Abs other than Sum, Negate and Multiply is treated as a division.
        default:
            m_value.divide(child(1).getValue());
            break;
    }
    // A floating result past the type's range (1e308 * 10) is refused rather than kept as an
    // infinity.
    const StorageType type = m_value.dataType();
    // Only the four floating kinds are checked, and a NULL result passes without a check.
    if ((type == StorageType::Single || type == StorageType::Double || type == StorageType::Extended ||
         type == StorageType::Currency) &&
        !m_value.isNull() && !std::isfinite(loadFloat(type, m_value.data()))) {
        throw Exception(error::kFunctionRangeError, operatorDisplayName(m_operator));
    }
    return m_value;
}

StringFunctionNode::StringFunctionNode(ExprOperator op, std::vector<Ptr> operands) : ExprNode(op) {
    // CONCAT needs two or more operands, POS exactly two, and SUBSTRING two or three; Upper
    // through Length take exactly one. Any other count or operator throws kUnknownStringOperator.
    const size_t count = operands.size();
    bool valid = false;
    switch (op) {
        case ExprOperator::Concat:
            valid = count >= 2;
            break;
        case ExprOperator::Pos:
            valid = count == 2;
            break;
        case ExprOperator::Substring:
            valid = count == 2 || count == 3;
            break;
        default:
            valid = op >= ExprOperator::Upper && op <= ExprOperator::Length && count == 1;
            break;
    }
    if (!valid) {
        throw Exception(error::kUnknownStringOperator, operatorDisplayName(op));
    }
    m_children = std::move(operands);
}

const Variant& StringFunctionNode::getValue() {
    if (m_operator == ExprOperator::Concat) {
        concatenate();
    } else {
        evaluateFunction();
    }
    return m_value;
}

// All operand values are collected before any is combined, so the common type is settled first.
// Operands without a type are left out of that choice, and if every operand is untyped, common
// stays None.
void StringFunctionNode::concatenate() {
    std::vector<const Variant*> values;
    values.reserve(m_children.size());
    StorageType common = StorageType::None;
    bool typed = false;
    for (auto& operand : m_children) {
        const Variant& value = operand->getValue();
        values.push_back(&value);
        // A NULL without a type (a parameter that had no value) takes the others' type.
        if (value.dataType() != StorageType::None) {
            common = typed ? commonType(common, value.dataType(), false) : value.dataType();
            typed = true;
        }
    }
    // The first operand is copied and converted to the common type; each later one is appended
    // with add() in operand order.
    m_value.assign(*values.front());
    // An incompatible pair is reported by the conversion ("Cannot cast from '%s' to '%s'").
    m_value.convertTo(common);
    for (size_t i = 1; i < values.size(); ++i) {
        m_value.add(*values[i]);
    }
}

}  // namespace rk
