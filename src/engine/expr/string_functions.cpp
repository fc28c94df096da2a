// The string functions of StringFunctionNode (codes 26-33).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/exception.h"
#include "engine/expr/arithmetic_nodes.h"
#include "engine/expr/cast_node.h"
#include "engine/expr/value_nodes.h"
#include "engine/types/collation.h"

namespace rk {
namespace {

// The size of a text result when nothing else gives one.
constexpr int32_t kDefaultTextSize = 4096;
// Positions and lengths beyond any text are cut to this before any arithmetic on them.
constexpr int64_t kPositionLimit = int64_t{1} << 40;

// A UTF-8 byte starts a character unless its top two bits are 10; in the two-byte sequence 0xC3
// 0xA9, 0xC3 counts and 0xA9 does not.
bool isCharacterStart(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}
// Only low surrogates (0xDC00 to 0xDFFF) continue a character, so a surrogate pair counts once.
bool isCharacterStart(char16_t unit) {
    return unit < 0xDC00 || unit > 0xDFFF;
}

// Characters (code points) of UTF-8 or UTF-16 text.
template <typename Char>
int64_t characterCount(std::basic_string_view<Char> text) {
    return std::count_if(text.begin(), text.end(), [](Char c) { return isCharacterStart(c); });
}

// These overloads let the templates below pick the helper for their unit type; substring uses the
// result as a unit offset into the view.
size_t charactersLength(std::string_view text, size_t count) {
    return utf8CharactersLength(text, count);
}
size_t charactersLength(std::u16string_view text, size_t count) {
    return utf16CharactersLength(text, count);
}

template <typename Char>
std::basic_string_view<Char> trimmed(std::basic_string_view<Char> text, bool left, bool right) {
    // Blanks and control characters; in both encodings they are single units below 0x21.
    const auto blank = [](Char c) { return static_cast<uint32_t>(c) <= 0x20; };
    size_t begin = 0;
    size_t end = text.size();
    while (left && begin < end && blank(text[begin])) {
        ++begin;
    }
    // When the left scan has consumed everything, this loop stops at begin, so all-blank text
    // gives an empty view rather than a reversed range.
    while (right && end > begin && blank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// The characters at positions [start, start + length) of `text` that it has (positions from 1);
// without a length to the end.
template <typename Char>
std::basic_string_view<Char> substring(std::basic_string_view<Char> text, int64_t start,
                                       std::optional<int64_t> length) {
    // Clamping to 2^40 first keeps start + length and last - first + 1 far from int64 overflow.
    start = std::clamp(start, -kPositionLimit, kPositionLimit);
    // Without a length, last is the limit, so the range runs to the end; a length below -1 counts
    // as -1; start 2 with length 3 gives last 4.
    int64_t last = length ? start + std::clamp(*length, int64_t{-1}, kPositionLimit) - 1 : kPositionLimit;
    // Positions below 1 are cut off, not shifted: start -1 with length 3 gives last 1 and first 1,
    // only the first character, and length 0 gives last = start - 1, so the result is empty.
    const int64_t first = std::max<int64_t>(start, 1);
    if (last < first) {
        return {};
    }
    // Both `from` and the final length are unit counts that the helper gives for first - 1 and
    // last - first + 1 characters; start 2 with length 3 asks for 1 and 3.
    const size_t from = charactersLength(text, static_cast<size_t>(first - 1));
    const auto rest = text.substr(from);
    return rest.substr(0, charactersLength(rest, static_cast<size_t>(last - first + 1)));
}

template <typename Char>
int64_t position(std::basic_string_view<Char> sub, std::basic_string_view<Char> text) {
    // An empty search text gives 0, not 1.
    if (sub.empty()) {
        return 0;
    }
    const size_t found = text.find(sub);
    if (found == std::basic_string_view<Char>::npos) {
        return 0;
    }
    // find() gives a unit offset, and counting the characters before it gives a position from 1:
    // in UTF-8 text whose first character takes one byte and second two, a match at byte offset 3
    // gives 3.
    return characterCount(text.substr(0, found)) + 1;
}

bool isWideValue(const Variant& value) {
    return value.isWideString() || value.dataType() == StorageType::WideClob;
}

// The UTF-8 text of a value: a view of its own buffer for text and memos, else its conversion to
// text kept in `scratch`.
std::string_view textOf(const Variant& value, std::string& scratch) {
    const StorageType type = value.dataType();
    if (!value.isNull() && (type == StorageType::String || type == StorageType::Clob)) {
        const auto bytes = value.bytes();
        const char* data = reinterpret_cast<const char*>(bytes.data());
        size_t length = bytes.size();
        // A String buffer may carry a zero terminator, so the view stops at the first zero byte;
        // Clob bytes are taken whole.
        if (type == StorageType::String) {
            if (const void* zero = std::memchr(data, 0, length)) {
                length = static_cast<size_t>(static_cast<const char*>(zero) - data);
            }
        }
        return {data, length};
    }
    scratch = value.asString();
    return scratch;
}

// Sets `value` to the text (empty text: NULL) without another copy of it on the way.
void setText(Variant& value, std::string_view text) {
    if (text.empty()) {
        value.clear(StorageType::String);
        return;
    }
    // One buffer per thread, reused across calls, adds the terminator; the size passed includes
    // it, and textOf cuts at that zero when reading.
    thread_local std::string terminated;
    terminated.assign(text);
    terminated.push_back('\0');
    value.setData(terminated.data(), static_cast<int32_t>(terminated.size()), true, StorageType::String);
}

}  // namespace

ColumnType StringFunctionNode::getDataType() const {
    // Concatenation takes the common type of all operands; the other text functions keep the first
    // operand's text type.
    switch (m_operator) {
        case ExprOperator::Concat:
            return childrenCommonType();
        case ExprOperator::Length:
        case ExprOperator::Pos:
            return ColumnType::Integer;
        default: {
            const ColumnType type = child(0).getDataType();
            switch (type) {
                case ColumnType::Char:
                case ColumnType::String:
                case ColumnType::WideChar:
                case ColumnType::WideString:
                    return type;
                // Memos become strings of the same width: WideMemo gives WideString, while Memo
                // and any non-text type give String.
                case ColumnType::WideMemo:
                    return ColumnType::WideString;
                default:
                    return ColumnType::String;
            }
        }
    }
}

int32_t StringFunctionNode::getDataSize() const {
    switch (m_operator) {
        case ExprOperator::Concat: {
            // Each operand of another type counts as cast to the common type.
            const ColumnType type = getDataType();
            // A non-text common type reports size 0.
            if (!isTextColumnType(type)) {
                return 0;
            }
            // The sum is kept in 64 bits and clamped, so two operands of INT32_MAX give INT32_MAX
            // instead of overflowing.
            int64_t size = 0;
            for (const auto& operand : m_children) {
                const ColumnType operandType = operand->getDataType();
                size += operandType == type || isTextColumnType(operandType)
                            ? operand->getDataSize()
                            : castTextSize(operandType, operand->getDataSize());
            }
            return static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
        }
        case ExprOperator::Length:
        case ExprOperator::Pos:
            return 0;
        default:
            break;
    }
    // A constant numeric length fixes the size of a SUBSTRING result: 3.7 floors to 3, and 0 or a
    // negative count gives 1.
    if (m_operator == ExprOperator::Substring && childCount() == 3) {
        if (const auto* length = dynamic_cast<const ConstantNode*>(&child(2));
            length && !length->value().isNull() && length->value().isNumeric()) {
            const long double count = length->value().asExtended();
            return static_cast<int32_t>(std::clamp<long double>(std::floor(count), 1, INT32_MAX));
        }
    }
    // Otherwise the size follows the first operand: its declared size for text, 4096 for memos,
    // and the cast size for other types, with 4096 whenever the result is not positive.
    const ColumnType type = child(0).getDataType();
    int32_t size = 0;
    switch (type) {
        case ColumnType::Char:
        case ColumnType::String:
        case ColumnType::WideChar:
        case ColumnType::WideString:
            size = child(0).getDataSize();
            break;
        case ColumnType::Memo:
        case ColumnType::FormattedMemo:
        case ColumnType::WideMemo:
            size = kDefaultTextSize;
            break;
        default:
            size = castTextSize(type, child(0).getDataSize());
            break;
    }
    return size > 0 ? size : kDefaultTextSize;
}

void StringFunctionNode::evaluateFunction() {
    const Variant& argument = child(0).getValue();
    const ExprOperator op = m_operator;
    // LENGTH and POSITION give an Integer, and a NULL operand gives 0 rather than NULL.
    if (op == ExprOperator::Length || op == ExprOperator::Pos) {
        int64_t result = 0;
        if (op == ExprOperator::Length) {
            if (!argument.isNull()) {
                std::string scratch;
                result = isWideValue(argument) ? characterCount<char16_t>(argument.asWideString())
                                               : characterCount<char>(textOf(argument, scratch));
            }
        } else {
            const Variant& text = child(1).getValue();
            // For POSITION, child 0 is the text searched for and child 1 the text searched; if
            // either is wide, both are compared as UTF-16.
            if (!argument.isNull() && !text.isNull()) {
                result = isWideValue(argument) || isWideValue(text)
                             ? position<char16_t>(argument.asWideString(), text.asWideString())
                             : position<char>(argument.asString(), text.asString());
            }
        }
        m_value.clear(StorageType::Integer);
        // Counts above INT32_MAX are cut to it to fit the Integer result.
        m_value.setAsInteger(static_cast<int32_t>(std::min<int64_t>(result, INT32_MAX)));
        return;
    }
    // The result type follows the width of the first operand, so a NULL operand still yields a
    // typed NULL.
    const bool wide = isWideValue(argument);
    const StorageType resultType = wide ? StorageType::WideString : StorageType::String;
    if (argument.isNull()) {
        m_value.clear(resultType);
        return;
    }
    int64_t start = 0;
    std::optional<int64_t> length;
    if (op == ExprOperator::Substring) {
        const Variant& startValue = child(1).getValue();
        const Variant* lengthValue = childCount() == 3 ? &child(2).getValue() : nullptr;
        // A NULL start or a NULL length makes the whole SUBSTRING NULL.
        if (startValue.isNull() || (lengthValue && lengthValue->isNull())) {
            m_value.clear(resultType);
            return;
        }
        // Integer storage is read as stored; other values go through double, where NaN and
        // infinities give 0 and the rest is clamped to ±1e15 and truncated toward zero: 2.9 gives
        // 2 and -0.5 gives 0.
        const auto whole = [](const Variant& value) {
            if (isIntegerStorageType(value.dataType())) {
                return loadInteger(value.dataType(), value.data());
            }
            const double number = value.asDouble();
            return std::isfinite(number) ? static_cast<int64_t>(std::clamp<double>(number, -1e15, 1e15)) : 0;
        };
        start = whole(startValue);
        if (lengthValue) {
            length = whole(*lengthValue);
        }
    }
    m_value.clear(resultType);
    if (wide) {
        // The wide path works on a converted UTF-16 copy, while the narrow one below views String
        // and Clob bytes in place.
        const std::u16string text = argument.asWideString();
        switch (op) {
            case ExprOperator::Upper:
                m_value.setAsWideString(wideUpperCase(text));
                break;
            case ExprOperator::Lower:
                m_value.setAsWideString(wideLowerCase(text));
                break;
            case ExprOperator::Trim:
            case ExprOperator::LTrim:
            case ExprOperator::RTrim:
                m_value.setAsWideString(trimmed<char16_t>(text, op != ExprOperator::RTrim, op != ExprOperator::LTrim));
                break;
            case ExprOperator::Substring:
                m_value.setAsWideString(substring<char16_t>(text, start, length));
                break;
            default:
                throw Exception(error::kUnknownStringOperator, operatorDisplayName(op));
        }
        return;
    }
    std::string scratch;
    const std::string_view text = textOf(argument, scratch);
    switch (op) {
        case ExprOperator::Upper:
            // On this path an empty result, such as trimming all-blank text, is stored as NULL.
            setText(m_value, upperCase(text));
            break;
        case ExprOperator::Lower:
            setText(m_value, lowerCase(text));
            break;
        case ExprOperator::Trim:
        case ExprOperator::LTrim:
        case ExprOperator::RTrim:
            setText(m_value, trimmed<char>(text, op != ExprOperator::RTrim, op != ExprOperator::LTrim));
            break;
        case ExprOperator::Substring:
            setText(m_value, substring<char>(text, start, length));
            break;
        default:
            throw Exception(error::kUnknownStringOperator, operatorDisplayName(op));
    }
}

}  // namespace rk
