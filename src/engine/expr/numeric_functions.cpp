// The numeric functions of ArithmeticNode (codes 50-65).
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/base/exception.h"
#include "engine/expr/arithmetic_nodes.h"
#include "engine/os/system.h"

namespace rk {
namespace {

// The range of a signed integer storage type.
struct IntegerRange {
    int64_t low;
    int64_t high;
};

// Inclusive bounds for each integer storage type, the unsigned ones included with a low of 0. Any
// type not listed gets the full int64_t range, so setInteger never rejects a value for such a
// type.
IntegerRange signedRange(StorageType type) {
    switch (type) {
        case StorageType::ShortInt:
            return {INT8_MIN, INT8_MAX};
        case StorageType::SmallInt:
            return {INT16_MIN, INT16_MAX};
        case StorageType::Integer:
            return {INT32_MIN, INT32_MAX};
        case StorageType::Byte:
            return {0, UINT8_MAX};
        case StorageType::Word:
            return {0, UINT16_MAX};
        case StorageType::Cardinal:
            return {0, UINT32_MAX};
        default:
            return {INT64_MIN, INT64_MAX};
    }
}

// Both helpers are [[noreturn]], so a caller can use one as the failing branch of a check with no
// return after it. The domain error also carries the argument's text.
[[noreturn]] void outOfRange(ExprOperator op) {
    throw Exception(error::kFunctionRangeError, functionName(op));
}

[[noreturn]] void outOfDomain(ExprOperator op, const Variant& argument) {
    throw Exception(error::kFunctionDomainError, functionName(op), argument.asString());
}

// The argument as a number: itself when numeric, else read as a Double.
const Variant& numeric(const Variant& argument, Variant& scratch) {
    // A numeric argument is returned unchanged and keeps its storage type, which later decides the
    // result type of ABS and SQR.
    if (argument.isNumeric()) {
        return argument;
    }
    // Anything else is converted into `scratch`, so the returned reference may point into the
    // caller's Variant and is valid only while that Variant lives. This is why a text argument
    // gives ABS and SQR a Double result.
    scratch.clear(StorageType::Double);
    scratch.setAsDouble(argument.asDouble());
    return scratch;
}

// A finite double result, else the range error.
double finite(ExprOperator op, double value) {
    // Rejects both infinities and NaN, for example EXP(1000) overflowing to infinity.
    if (!std::isfinite(value)) {
        outOfRange(op);
    }
    return value;
}

int32_t toInteger(ExprOperator op, double value) {
    // The range test is negated so that NaN, which fails every comparison, is rejected as well.
    // For example, CEIL(3e9) lies above INT32_MAX and gives the range error.
    if (!(value >= static_cast<double>(INT32_MIN) && value <= static_cast<double>(INT32_MAX))) {
        outOfRange(op);
    }
    return static_cast<int32_t>(value);
}

// Stores `value` into `result` in the floating or currency type `type`, checking that it fits.
void setFloat(ExprOperator op, Variant& result, StorageType type, long double value) {
    // The result is retyped only when it holds a different type, so repeated evaluations reuse the
    // same storage.
    if (result.dataType() != type) {
        result.clear(type);
    }
    switch (type) {
        case StorageType::Single:
            // A Single is checked after narrowing, because a value that fits a long double may
            // overflow a float: 1e39 becomes infinity and fails.
            if (!std::isfinite(static_cast<float>(value))) {
                outOfRange(op);
            }
            result.setAsSingle(static_cast<float>(value));
            break;
        case StorageType::Extended:
            if (!std::isfinite(value)) {
                outOfRange(op);
            }
            result.setAsExtended(value);
            break;
        case StorageType::Currency:
            result.setAsCurrency(finite(op, static_cast<double>(value)));
            break;
        default:
            result.setAsDouble(finite(op, static_cast<double>(value)));
            break;
    }
}

// A value of an integer storage type that must fit it.
void setInteger(ExprOperator op, Variant& result, StorageType type, int64_t value) {
    // The fit check runs before the retype, so a failing value leaves `result` as it was. For
    // example, ABS of ShortInt -128 is 128, which is above INT8_MAX and fails.
    const IntegerRange range = signedRange(type);
    if (value < range.low || value > range.high) {
        outOfRange(op);
    }
    if (result.dataType() != type) {
        result.clear(type);
    }
    result.setAsLargeInt(value);
}

int64_t randomBelow(int64_t bound) {
    // A bound up to UINT32_MAX takes one draw. A larger bound combines two draws into a 64-bit
    // value and reduces it modulo the bound.
    if (bound <= static_cast<int64_t>(UINT32_MAX)) {
        return os::fastRandomBelow(static_cast<uint32_t>(bound));
    }
    // Two draws make 64 bits; the remainder's bias is below 2^-31 for bounds under 2^33.
    const uint64_t high = os::fastRandomBelow(UINT32_MAX);
    const uint64_t low = os::fastRandomBelow(UINT32_MAX);
    return static_cast<int64_t>(((high << 32) | low) % static_cast<uint64_t>(bound));
}

}  // namespace

ExprNode::Ptr ArithmeticNode::function(ExprOperator op, std::vector<Ptr> arguments, RoundingMode mode) {
    // Only operators from Abs through Sqrt in enumeration order are accepted. POWER takes exactly
    // two arguments, ROUND one or two, and every other function one; any other shape throws before
    // a node is made.
    const size_t count = arguments.size();
    const bool known = op >= ExprOperator::Abs && op <= ExprOperator::Sqrt;
    const bool counted = op == ExprOperator::Power   ? count == 2
                         : op == ExprOperator::Round ? count >= 1 && count <= 2
                                                     : count == 1;
    if (!known || !counted) {
        throw Exception(error::kUnknownStringOperator, functionName(op));
    }
    auto node = Ptr(new ArithmeticNode(op, std::move(arguments)));
    // The rounding mode is set on the new node after construction, and only ROUND with a digits
    // argument reads it.
    static_cast<ArithmeticNode&>(*node).m_roundingMode = mode;
    return node;
}

ColumnType ArithmeticNode::getDataType() const {
    switch (m_operator) {
        case ExprOperator::Sum:
        case ExprOperator::Negate:
        case ExprOperator::Multiply:
        case ExprOperator::Divide:
            return childrenCommonType();
        case ExprOperator::Abs:
        case ExprOperator::Sqr: {
            // ABS and SQR keep a numeric argument's column type. A non-numeric argument gives
            // Double, which matches the scratch conversion in evaluateFunction.
            const ColumnType type = child(0).getDataType();
            return isNumericType(columnTypeToStorageType(type)) ? type : ColumnType::Double;
        }
        case ExprOperator::Ceil:
        case ExprOperator::Floor:
        case ExprOperator::Rand:
        case ExprOperator::Sign:
            return ColumnType::Integer;
        case ExprOperator::Round:
            // This must agree with evaluateFunction's resultType: Integer without digits, Double
            // with digits.
            return childCount() == 1 ? ColumnType::Integer : ColumnType::Double;
        default:
            return ColumnType::Double;
    }
}

void ArithmeticNode::evaluateFunction() {
    const ExprOperator op = m_operator;
    for (auto& argument : m_children) {
        // Any NULL argument makes the result NULL, typed as getDataType reports, before any
        // argument is converted.
        if (argument->getValue().isNull()) {
            resetValue(columnTypeToStorageType(getDataType()));
            return;
        }
    }
    // The functions below ABS and SQR give Integer values, ROUND with digits a Double.
    const StorageType resultType =
        op == ExprOperator::Round && childCount() > 1 ? StorageType::Double : StorageType::Integer;
    Variant scratch;
    const Variant& x = numeric(child(0).getValue(), scratch);
    const StorageType type = x.dataType();
    switch (op) {
        case ExprOperator::Abs:
        case ExprOperator::Sqr:
            // Integer arguments are computed in int64_t. ABS rejects INT64_MIN, whose negation
            // overflows, and SQR uses the checked multiply. setInteger then checks the result
            // against the argument's own type: SQR of SmallInt 200 is 40000, above INT16_MAX, and
            // fails.
            if (isIntegerStorageType(type)) {
                const int64_t value = x.asLargeInt();
                int64_t result = 0;
                if (op == ExprOperator::Abs) {
                    if (value == INT64_MIN) {
                        outOfRange(op);
                    }
                    result = value < 0 ? -value : value;
                } else if (__builtin_mul_overflow(value, value, &result)) {
                    outOfRange(op);
                }
                setInteger(op, m_value, type, result);
            } else {
                const long double value = x.asExtended();
                // Floating and currency arguments are computed in long double and stored back in
                // their own type by setFloat.
                setFloat(op, m_value, type, op == ExprOperator::Abs ? std::fabs(value) : value * value);
            }
            return;
        case ExprOperator::Ceil:
        case ExprOperator::Floor:
        case ExprOperator::Sign:
        case ExprOperator::Rand:
            break;
        case ExprOperator::Round:
            break;
        default: {
            const double value = x.asDouble();
            double result = 0;
            switch (op) {
                case ExprOperator::Acos:
                case ExprOperator::Asin:
                    // A negated range test, so a NaN argument is also a domain error.
                    if (!(value >= -1 && value <= 1)) {
                        outOfDomain(op, x);
                    }
                    result = op == ExprOperator::Acos ? std::acos(value) : std::asin(value);
                    break;
                case ExprOperator::Atan:
                    result = std::atan(value);
                    break;
                case ExprOperator::Cos:
                    result = std::cos(value);
                    break;
                case ExprOperator::Sin:
                    result = std::sin(value);
                    break;
                case ExprOperator::Exp:
                    result = std::exp(value);
                    break;
                case ExprOperator::Log:
                    if (!(value > 0)) {
                        outOfDomain(op, x);
                    }
                    result = std::log(value);
                    break;
                case ExprOperator::Sqrt:
                    if (!(value >= 0)) {
                        outOfDomain(op, x);
                    }
                    result = std::sqrt(value);
                    break;
                default: {  // Power
                    Variant exponentScratch;
                    const double exponent = numeric(child(1).getValue(), exponentScratch).asDouble();
                    // A negative base has real powers only for whole exponents; zero none for
                    // negative ones.
                    if ((value < 0 && exponent != std::trunc(exponent)) || (value == 0 && exponent < 0)) {
                        outOfDomain(op, x);
                    }
                    // For example, POWER(-2, 3) passes because its exponent is whole and gives -8,
                    // while POWER(-8, 0.5) fails the test above.
                    result = std::pow(value, exponent);
                    break;
                }
            }
            // Every function in this branch gives a Double, checked for finiteness, so an overflow
            // such as POWER(10, 400) is a range error.
            resetValue(StorageType::Double);
            m_value.setAsDouble(finite(op, result));
            return;
        }
    }
    // The remaining functions store into a fresh value of resultType: Double for ROUND with
    // digits, Integer otherwise.
    resetValue(resultType);
    switch (op) {
        case ExprOperator::Ceil:
            m_value.setAsInteger(toInteger(op, std::ceil(x.asDouble())));
            break;
        case ExprOperator::Floor:
            m_value.setAsInteger(toInteger(op, std::floor(x.asDouble())));
            break;
        case ExprOperator::Sign: {
            const long double value = x.asExtended();
            m_value.setAsInteger(value > 0 ? 1 : value < 0 ? -1 : 0);
            break;
        }
        case ExprOperator::Rand: {
            // The bound must leave every result an Integer.
            const double approximate = x.asDouble();
            // An integer argument is used whole. A finite float is clamped to [-1, 2^32] and
            // truncated toward zero, and a non-finite one becomes 0. So RAND(10) draws from 0 to
            // 9, RAND(2.9) uses bound 2, and RAND(0.5) truncates to 0 and fails below.
            const int64_t bound = isIntegerStorageType(type) ? x.asLargeInt()
                                  : std::isfinite(approximate)
                                      ? static_cast<int64_t>(std::clamp(approximate, -1.0, 4294967296.0))
                                      : 0;
            // The bound must lie in 1 to 2^31, so every draw, which is at most bound - 1, fits an
            // int32_t.
            if (bound <= 0 || bound > static_cast<int64_t>(INT32_MAX) + 1) {
                outOfDomain(op, x);
            }
            m_value.setAsInteger(static_cast<int32_t>(randomBelow(bound)));
            break;
        }
        default: {  // Round
            if (childCount() == 1) {
                // ROUND(x) always uses HalfEven with 0 digits, whatever mode the node holds. An
                // empty result becomes NaN, which toInteger rejects as a range error.
                const auto rounded = roundDecimal(x.asDouble(), 0, RoundingMode::HalfEven);
                m_value.setAsInteger(toInteger(op, rounded ? *rounded : NAN));
                break;
            }
            Variant digitsScratch;
            const Variant& digitsValue = numeric(child(1).getValue(), digitsScratch);
            const double digitsNumber = digitsValue.asDouble();
            if (!std::isfinite(digitsNumber)) {
                outOfDomain(op, digitsValue);
            }
            // Digits are truncated toward zero and clamped to ±100000 before the int64_t cast. So
            // ROUND(x, 2.7) uses 2 digits, and a huge digit count cannot overflow the cast.
            const int64_t digits = static_cast<int64_t>(std::clamp(std::trunc(digitsNumber), -100000.0, 100000.0));
            const auto rounded = roundDecimal(x.asDouble(), digits, m_roundingMode);
            // An empty result from roundDecimal is reported as a range error.
            if (!rounded) {
                outOfRange(op);
            }
            m_value.setAsDouble(*rounded);
            break;
        }
    }
}

}  // namespace rk
