/*
 * Turns query values and results into the text `rkdb sql` prints. valueText renders one Variant by
 * its storage type; formatResult lays a whole ResultText out as tab-separated lines or as an
 * aligned table. Both layouts pass every row value through escapeField, so no value spans lines or
 * holds a raw tab. The table measures widths in UTF-8 characters, not bytes.
 */
#include "tools/sql_output.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "engine/types/date_time.h"

namespace rk::tools {
namespace {

std::string twoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

std::string dateText(int32_t dayNumber) {
    const CalendarDate date = decodeDayNumber(dayNumber);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

// Milliseconds are added only when nonzero: 13:05:00.000 gives "13:05:00", and 250 ms past it
// gives "13:05:00.250".
std::string timeText(int32_t milliseconds) {
    const ClockTime time = decodeTimeNumber(milliseconds);
    std::string text = twoDigits(time.hour) + ":" + twoDigits(time.minute) + ":" + twoDigits(time.second);
    if (time.millisecond != 0) {
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, ".%03d", time.millisecond);
        text += fraction;
    }
    return text;
}

// Characters of UTF-8 text: the bytes that do not continue a character.
std::size_t characterCount(const std::string& text) {
    // Counts every byte not of the form 10xxxxxx, so the two bytes of "é" count as one.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void appendPadded(std::string& line, const std::string& text, std::size_t width, bool right) {
    // `width` must be at least the text's character count, or the unsigned subtraction wraps;
    // tableText's widths are maxima over the very cells it pads.
    const std::string padding(width - characterCount(text), ' ');
    line += right ? padding + text : text + padding;
}

std::string tableText(const ResultText& result, bool header) {
    const std::size_t columns = result.columns.size();
    std::vector<std::vector<std::string>> cells;
    // Column names join the cells unescaped and so also set the widths; row values are escaped
    // before measuring, because the escapes lengthen them.
    if (header)
        cells.push_back(result.columns);
    for (const auto& row : result.rows) {
        std::vector<std::string>& escaped = cells.emplace_back();
        for (const std::string& value : row)
            escaped.push_back(escapeField(value));
    }
    std::vector<std::size_t> widths(columns, 0);
    for (const auto& row : cells) {
        for (std::size_t i = 0; i < columns && i < row.size(); ++i)
            widths[i] = std::max(widths[i], characterCount(row[i]));
    }
    std::string out;
    const auto appendLine = [&](const std::vector<std::string>& row, bool names) {
        std::string line;
        for (std::size_t i = 0; i < columns; ++i) {
            if (i > 0)
                line += "  ";
            // Names and dashes stay left-aligned; only the value cells of numeric columns go
            // right.
            const bool right = !names && i < result.numeric.size() && result.numeric[i];
            appendPadded(line, i < row.size() ? row[i] : std::string(), widths[i], right);
        }
        // An all-blank line becomes empty: find_last_not_of gives npos, and npos + 1 wraps to 0.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + '\n';
    };
    for (std::size_t r = 0; r < cells.size(); ++r) {
        const bool names = header && r == 0;
        appendLine(cells[r], names);
        if (names) {
            std::vector<std::string> dashes;
            for (std::size_t width : widths)
                dashes.emplace_back(width, '-');
            appendLine(dashes, true);
        }
    }
    return out;
}

// No padding here; escaping alone keeps a tab inside a value from reading as a separator.
std::string tsvText(const ResultText& result, bool header) {
    std::string out;
    const auto appendLine = [&](const std::vector<std::string>& values) {
        for (std::size_t i = 0; i < values.size(); ++i)
            out += (i > 0 ? "\t" : "") + escapeField(values[i]);
        out += '\n';
    };
    if (header)
        appendLine(result.columns);
    for (const auto& row : result.rows)
        appendLine(row);
    return out;
}

}  // namespace

std::string valueText(const Variant& value, const std::string& nullText) {
    if (value.isNull())
        return nullText;
    switch (value.dataType()) {
        case StorageType::Single:
        case StorageType::Double:
        case StorageType::Extended:
        case StorageType::Currency: {
            // Currency and the other float kinds print through asDouble in the shortest round-trip
            // form, e.g. 0.1 as "0.1" and 1e21 as "1e+21".
            const double number = value.asDouble();
            char text[64];
            const auto result = std::to_chars(text, text + sizeof text, number);
            return std::string(text, result.ptr);
        }
        case StorageType::Logical:
            return value.asBoolean() ? "True" : "False";
        case StorageType::Date:
            return dateText(value.asDateNumber());
        case StorageType::Time:
            return timeText(value.asTimeNumber());
        case StorageType::DateTime: {
            const TimeStamp stamp = value.asTimeStamp();
            return dateText(stamp.date) + " " + timeText(stamp.time);
        }
        case StorageType::Blob:
        case StorageType::Bytes:
        case StorageType::VarBytes: {
            // Two lowercase digits per byte, high half first: a byte 0x3A gives "3a".
            static const char kDigits[] = "0123456789abcdef";
            std::string text;
            for (uint8_t byte : value.bytes()) {
                text += kDigits[byte >> 4];
                text += kDigits[byte & 15];
            }
            return text;
        }
        default:
            // Every other storage type takes the variant's own string form.
            return value.asString();
    }
}

// Backslash is doubled as well, so a value holding a backslash followed by t comes out as three
// characters and cannot be mistaken for an escaped tab.
std::string escapeField(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\t':
                escaped += "\\t";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case '\\':
                escaped += "\\\\";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string formatResult(const ResultText& result, OutputFormat format, bool header) {
    return format == OutputFormat::Tsv ? tsvText(result, header) : tableText(result, header);
}

}  // namespace rk::tools
