/*
 * Expands a format string with typed arguments. Literal characters are copied as they stand, and
 * each % placeholder is replaced with its argument's text. A placeholder is an optional index:, an
 * optional '-', a width, an optional .precision and a type letter. Arguments are taken from a
 * running index that an explicit index resets. Any malformed placeholder, missing argument or
 * argument of the wrong kind makes formatText return nullopt.
 */
#include "engine/base/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace rk {
namespace {

struct Placeholder {
    bool leftAlign = false;
    // A width or precision of -1 means none was given.
    int width = -1;
    int precision = -1;
    char type = 0;
};

std::string pad(std::string text, const Placeholder& placeholder) {
    // Padding only widens the text: width 5 turns "42" into "   42", or "42   " when left-aligned.
    // Longer text is never cut.
    if (placeholder.width > 0 && static_cast<int>(text.size()) < placeholder.width) {
        const std::string fill(placeholder.width - text.size(), ' ');
        text = placeholder.leftAlign ? text + fill : fill + text;
    }
    return text;
}

std::string formatInteger(int64_t value, char type, int precision) {
    // Only 'd' shows a sign. 'u' and 'x' print the value's 64 bits as unsigned, so -1 with 'x'
    // gives FFFFFFFFFFFFFFFF. Negating in unsigned arithmetic also handles the lowest int64 value.
    const bool negative = value < 0 && type == 'd';
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char digits[32];
    const int base = type == 'x' ? 16 : 10;
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, magnitude, base);
    std::string text(digits, end);
    if (type == 'x') {
        for (char& c : text) {
            if (c >= 'a' && c <= 'f')
                c = static_cast<char>(c - 'a' + 'A');
        }
    }
    // Precision is a minimum digit count, with the zeros placed after the sign: -5 with precision
    // 3 gives -005.
    if (precision > static_cast<int>(text.size()))
        text.insert(0, precision - text.size(), '0');
    if (negative)
        text.insert(0, 1, '-');
    return text;
}

std::string withThousands(std::string fixed) {
    const size_t start = (!fixed.empty() && fixed[0] == '-') ? 1 : 0;
    size_t intEnd = fixed.find('.');
    if (intEnd == std::string::npos)
        intEnd = fixed.size();
    // Commas go every three digits leftward from the decimal point, never next to a leading minus.
    // For -1234567.50, commas are inserted at 5 and then at 2, giving -1,234,567.50.
    for (size_t i = intEnd; i > start + 3; i -= 3)
        fixed.insert(i - 3, 1, ',');
    return fixed;
}

std::string formatFloat(double value, char type, int precision) {
    char buffer[512];
    switch (type) {
        case 'e':
            // Here precision counts significant digits, so one fewer digit goes after the point.
            // Without a precision, 15 significant digits are shown.
            std::snprintf(buffer, sizeof buffer, "%.*E", precision < 0 ? 14 : std::max(precision - 1, 0), value);
            return buffer;
        case 'g':
            std::snprintf(buffer, sizeof buffer, "%.*G", precision < 0 ? 15 : precision, value);
            return buffer;
        case 'n':
        case 'm':
            // 'n' and 'm' format alike: fixed-point with two decimals by default, plus thousands
            // separators.
            std::snprintf(buffer, sizeof buffer, "%.*f", precision < 0 ? 2 : precision, value);
            return withThousands(buffer);
        default:
            std::snprintf(buffer, sizeof buffer, "%.*f", precision < 0 ? 2 : precision, value);
            return buffer;
    }
}

}  // namespace

std::optional<std::string> formatText(std::string_view format, std::span<const FormatArg> args) {
    std::string out;
    out.reserve(format.size() + 32);
    size_t next = 0;  // next argument taken by a placeholder without index
    size_t i = 0;
    // Reads a width or precision. A '*' takes the next argument, which must be an integer. Digits
    // are read up to 100000. With neither, `into` keeps its value.
    auto takeNumber = [&](int& into) -> bool {
        if (i < format.size() && format[i] == '*') {
            ++i;
            if (next >= args.size() || args[next].kind() != FormatArg::Kind::Integer)
                return false;
            into = static_cast<int>(args[next++].integer());
            return true;
        }
        int value = 0;
        bool any = false;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
            value = value * 10 + (format[i++] - '0');
            if (value > 100000)
                return false;
            any = true;
        }
        if (any)
            into = value;
        return true;
    };

    while (i < format.size()) {
        const char c = format[i++];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        Placeholder placeholder;
        // Optional "index:" selects the argument explicitly.
        {
            size_t j = i;
            int index = 0;
            bool digits = false;
            while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
                index = index * 10 + (format[j++] - '0');
                if (index > 100000)
                    return std::nullopt;
                digits = true;
            }
            // Digits become an index only when a ':' follows them. Otherwise i stays put and the
            // same digits are read again as the width, as in %5d.
            if (j < format.size() && format[j] == '*' && !digits) {
                // "*:" is not an index; leave it for the width.
            } else if (digits && j < format.size() && format[j] == ':') {
                // Later placeholders without an index continue from here, so "%1:s %s" takes
                // argument 1 and then argument 2.
                next = static_cast<size_t>(index);
                i = j + 1;
            }
        }
        if (i < format.size() && format[i] == '-') {
            placeholder.leftAlign = true;
            ++i;
        }
        if (!takeNumber(placeholder.width))
            return std::nullopt;
        if (i < format.size() && format[i] == '.') {
            ++i;
            // A lone '.' means precision 0, which cuts an %s argument to empty.
            placeholder.precision = 0;
            if (!takeNumber(placeholder.precision))
                return std::nullopt;
        }
        // A % at the end of the format has no type letter, so it fails.
        if (i >= format.size())
            return std::nullopt;
        // Type letters are case-insensitive, but x and p always print uppercase hex digits.
        placeholder.type = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i++])));
        // The value argument comes after any taken by '*', so %*d takes its width first.
        if (next >= args.size())
            return std::nullopt;
        const FormatArg& arg = args[next++];

        std::string piece;
        switch (placeholder.type) {
            case 'd':
            case 'u':
            case 'x':
                if (arg.kind() != FormatArg::Kind::Integer)
                    return std::nullopt;
                piece = formatInteger(arg.integer(), placeholder.type, placeholder.precision);
                break;
            case 'e':
            case 'f':
            case 'g':
            case 'n':
            case 'm':
                if (arg.kind() != FormatArg::Kind::Float)
                    return std::nullopt;
                piece = formatFloat(arg.floating(), placeholder.type, placeholder.precision);
                break;
            case 's':
                if (arg.kind() != FormatArg::Kind::Text)
                    return std::nullopt;
                piece = std::string(arg.text());
                if (placeholder.precision >= 0 && static_cast<size_t>(placeholder.precision) < piece.size()) {
                    piece.resize(placeholder.precision);
                }
                break;
            case 'p': {
                if (arg.kind() != FormatArg::Kind::Pointer)
                    return std::nullopt;
                char buffer[32];
                std::snprintf(buffer, sizeof buffer, "%016llX",
                              static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(arg.pointer())));
                piece = buffer;
                break;
            }
            default:
                return std::nullopt;
        }
        out += pad(std::move(piece), placeholder);
    }
    // Arguments the format leaves unused are not checked.
    return out;
}

}  // namespace rk
