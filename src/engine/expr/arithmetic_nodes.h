// Arithmetic and concatenation nodes.
//
// Values are combined by the value layer's arithmetic (Variant::add, negate, multiply, divide),
// which chooses the common type of the operands and reports type errors and division by zero.
// There is no subtraction: "a - b" is the sum of a and the negation of b.
#pragma once

#include "engine/expr/expr_node.h"

namespace rk {

// A sum of terms (code 21), a negation (22), a product (23) or a quotient (24). The numeric
// functions (codes 50-65) are nodes of this class too.
class ArithmeticNode : public ExprNode {
public:
    // The sum of `terms` (at least one).
    static Ptr sum(std::vector<Ptr> terms);
    static Ptr negate(Ptr operand);
    static Ptr multiply(Ptr left, Ptr right);
    static Ptr divide(Ptr left, Ptr right);

    Ptr clone() const override { return Ptr(new ArithmeticNode(*this)); }
    // NULL operands give NULL, except that a text sum keeps its text (see Variant::add).
    const Variant& getValue() override;

private:
    ArithmeticNode(ExprOperator op, std::vector<Ptr> operands);
    ArithmeticNode(const ArithmeticNode& other) = default;
};

// Concatenation (code 25) of its operands, with "||" or "+": each operand is converted to the
// common type of all of them and they are added in that type (for text: joined). The string
// functions (codes 26-33) are nodes of this class too.
class StringFunctionNode : public ExprNode {
public:
    // Throws 30131 "Unknown operator: '%s'" for another operator than a concatenation of at least
    // two operands.
    StringFunctionNode(ExprOperator op, std::vector<Ptr> operands);

    Ptr clone() const override { return Ptr(new StringFunctionNode(*this)); }
    const Variant& getValue() override;

private:
    StringFunctionNode(const StringFunctionNode& other) = default;
};

}  // namespace rk
