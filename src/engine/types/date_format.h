// The date format language of the SQL functions TOSTRING and TODATE.
//
// A format text such as "DD.MM.YYYY HH24:NN" is read once into tokens: keywords (matched
// ignoring case, the longest keyword first) and literal text (unmatched characters, or any text
// in single or double quotes). format() writes a date-time by the tokens, parse() reads one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/types/data_types.h"
#include "engine/types/date_time.h"

namespace rk {

// Kinds of format tokens; 0..14 are date tokens, 15..25 time tokens.
enum class DateFormatToken : uint8_t {
    Year4 = 0,       // YYYY
    Year2 = 1,       // YY
    Year = 2,        // YEAR
    Quarter = 3,     // Q
    MonthName = 4,   // MONTH
    MonthShort = 5,  // MON
    Month2 = 6,      // MM
    Month = 7,       // M
    MonthRoman = 8,  // RM
    DayShort = 9,    // DDD: short weekday name
    Day2 = 10,       // DD
    DayName = 11,    // DAY: long weekday name
    DayOfYear = 12,  // DY
    DayOfWeek = 13,  // DW
    Day = 14,        // D
    Hour12Pad = 15,  // HH12
    Hour24Pad = 16,  // HH24
    HourPad = 17,    // HH (12-hour)
    Hour12 = 18,     // H12
    Hour24 = 19,     // H24
    Hour = 20,       // H (12-hour)
    Minute2 = 21,    // NN
    Minute = 22,     // N
    Second2 = 23,    // SS
    Second = 24,     // S
    AmPm = 25,       // AMPM
    Literal = 26,
};

// Value type; safe to share between threads once made.
class DateFormatter {
public:
    struct Token {
        DateFormatToken kind;
        std::string text;  // the keyword as written, or the literal text
    };

    explicit DateFormatter(std::string_view format);

    const std::vector<Token>& tokens() const { return m_tokens; }

    // The date-time written by the tokens, with the user's month and weekday names; the 12-hour
    // tokens write 12 for the hours after midnight and noon. Throws ConversionError for a value
    // outside the calendar.
    std::string format(DateTime value) const;
    // The date-time read by the tokens. With an AMPM token the hour is read on the 12-hour clock
    // (1 to 12; 12 AM is 00:xx, 12 PM is 12:xx). Throws 30129 "AM/PM word expected, but '%s'
    // found" and ConversionError for a malformed number or an impossible date or time.
    DateTime parse(std::string_view text) const;
    // Declared length, in bytes, of the longest text format() can make: names count by the longest
    // name of the current format settings, numbers by their most digits.
    int32_t outputLength() const;
    // Date with date tokens only, Time with time tokens only, DateTime otherwise.
    ColumnType resultType() const;

private:
    std::vector<Token> m_tokens;
};

}  // namespace rk
