// Arithmetic, the numeric functions, concatenation and the string functions.
//
// Values are combined by the value layer's arithmetic (Variant::add, negate, multiply, divide),
// which chooses the common type of the operands and reports type errors and division by zero.
// There is no subtraction: "a - b" is the sum of a and the negation of b. The numeric functions
// are evaluated in numeric_functions.cpp, the string functions in string_functions.cpp.
#pragma once

#include "engine/expr/decimal_rounding.h"
#include "engine/expr/expr_node.h"

namespace rk {

// A sum of terms (code 21), a negation (22), a product (23) or a quotient (24), or a numeric
// function (codes 50-65): ABS, SQR (in the argument's type), CEIL, FLOOR, RAND, SIGN and ROUND of
// one argument (Integer), the others and ROUND with digits (Double).
// Functions: a NULL argument gives NULL; a text argument is read as a number (a conversion error
// when it holds none). No NaN or infinity is ever a result: an argument outside the function's
// domain (LOG of 0, SQRT of -1, ACOS of 2, RAND of 0, POWER(0, -1)) throws 30640 "Invalid
// argument for function '%s': %s", a result outside the result type (ABS of the least Integer,
// EXP(1000), CEIL(1e10)) 30641 "Result of function '%s' is out of range".
class ArithmeticNode : public ExprNode {
public:
    // The sum of `terms` (at least one).
    static Ptr sum(std::vector<Ptr> terms);
    static Ptr negate(Ptr operand);
    static Ptr multiply(Ptr left, Ptr right);
    static Ptr divide(Ptr left, Ptr right);
    // Numeric function `op` of `arguments`: one, two for POWER, one to three for ROUND (value,
    // digits and, with three, `mode` in place of the third). Throws 30131 "Unknown operator: '%s'"
    // for another code or count.
    static Ptr function(ExprOperator op, std::vector<Ptr> arguments, RoundingMode mode = RoundingMode::HalfEven);

    Ptr clone() const override { return Ptr(new ArithmeticNode(*this)); }
    // NULL operands give NULL, except that a text sum keeps its text (see Variant::add). A
    // floating result beyond its type's range throws 30641 "Result of function '%s' is out of
    // range" with the operator ("*").
    const Variant& getValue() override;
    ColumnType getDataType() const override;
    RoundingMode roundingMode() const { return m_roundingMode; }

private:
    ArithmeticNode(ExprOperator op, std::vector<Ptr> operands);
    ArithmeticNode(const ArithmeticNode& other) = default;

    void evaluateFunction();

    RoundingMode m_roundingMode = RoundingMode::HalfEven;
};

// Concatenation (code 25) of its operands, with "||" or "+": each operand is converted to the
// common type of all of them and they are added in that type (for text: joined). The string
// functions (codes 26-33) are nodes of this class too:
//   UPPER, LOWER (locale case), TRIM, LTRIM, RTRIM (blanks and control characters off the ends)
//     of one operand;
//   LENGTH(s): characters (code points), 0 for NULL;
//   POS(sub, s): the 1-based character position of sub in s, 0 when absent or either is NULL;
//   SUBSTRING(s, start [, length]): the characters at positions start .. start + length - 1 that
//     s has (positions from 1; a start of 0 or less just shortens the run, a negative length
//     gives none, a run past the end stops there); NULL for NULL operands.
// An operand that is not text is converted to String first; wide text stays wide. Characters are
// never split. Empty text is NULL, as everywhere in the engine.
class StringFunctionNode : public ExprNode {
public:
    // Throws 30131 "Unknown operator: '%s'" for another operator or a wrong operand count.
    StringFunctionNode(ExprOperator op, std::vector<Ptr> operands);

    Ptr clone() const override { return Ptr(new StringFunctionNode(*this)); }
    const Variant& getValue() override;
    // Concatenation: the common type of the operands. LENGTH, POS: Integer. The others: the
    // operand's type when it is text, String for memos and other types, WideString for wide memos.
    ColumnType getDataType() const override;
    // Concatenation: the sum of the operands' sizes. The others: the operand's size (for an
    // operand of another type the size a CAST to text gives it); SUBSTRING with a constant length:
    // that length; 4096 when nothing gives a size.
    int32_t getDataSize() const override;

private:
    StringFunctionNode(const StringFunctionNode& other) = default;

    void concatenate();
    void evaluateFunction();
};

}  // namespace rk
