/*
 * Compiles a date format text once, in the constructor, into a list of keyword and literal tokens,
 * then walks that list to write a date-time (format), read one (parse), size the longest output
 * (outputLength) or pick the column type (resultType). The four methods share only m_tokens, which
 * only the constructor fills. Date-times are split through dateTimeToTimeStamp() into a calendar
 * date and a clock time. Names come from formatSettings() at call time, so format() and
 * outputLength() follow the settings current when they run. Each token kind is its keyword's index
 * in kKeywords, and Literal comes after the last keyword.
 */
#include "engine/types/date_format.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "engine/base/exception.h"
#include "engine/types/conversion_error.h"
#include "engine/types/value_text.h"

namespace rk {
namespace {

// Keywords in the order of their token kinds; earlier ones win among equal lengths.
constexpr std::array<std::string_view, 26> kKeywords = {
    "YYYY", "YY", "YEAR", "Q",    "MONTH", "MON", "MM",  "M", "RM", "DDD", "DD", "DAY", "DY",
    "DW",   "D",  "HH12", "HH24", "HH",    "H12", "H24", "H", "NN", "N",   "SS", "S",   "AMPM",
};

// Evaluated at compile time: 5 here, from "MONTH", so the constructor never tries a candidate
// longer than five characters.
constexpr size_t longestKeyword() {
    size_t longest = 0;
    for (auto keyword : kKeywords) {
        longest = std::max(longest, keyword.size());
    }
    return longest;
}

// Indexed by month - 1; the longest, "VIII", is why outputLength() counts four bytes for RM.
constexpr std::array<const char*, 12> kRomanMonths = {"I",   "II",   "III", "IV", "V",  "VI",
                                                      "VII", "VIII", "IX",  "X",  "XI", "XII"};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Left-pads with zeros to at least `width` and never shortens, so padded(7, 2) is "07" and
// padded(2024, 2) is "2024".
std::string padded(int value, size_t width) {
    std::string text = std::to_string(value);
    if (text.size() < width) {
        text.insert(0, width - text.size(), '0');
    }
    return text;
}

// Byte length of the first `count` UTF-8 characters of `text`.
size_t characterBytes(std::string_view text, size_t count) {
    size_t i = 0;
    while (count > 0 && i < text.size()) {
        ++i;
        // Skips UTF-8 continuation bytes (10xxxxxx), so each pass consumes one lead byte and its
        // tail; for "é1" a count of 1 gives 2 bytes. When the text runs out first, the result is
        // its whole length.
        while (i < text.size() && (static_cast<uint8_t>(text[i]) & 0xC0) == 0x80) {
            ++i;
        }
        --count;
    }
    return i;
}

// One per non-continuation byte, that is one per character of well-formed UTF-8.
size_t characterCount(std::string_view text) {
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; }));
}

// Relies on the enumeration order: kinds 0 to 14 (Year4 to Day) are the date kinds.
bool isDateToken(DateFormatToken kind) {
    return static_cast<int>(kind) <= 14;
}

// Kinds 15 to 25 (Hour12Pad to AmPm); Literal, 26, is neither, so it never sways resultType().
bool isTimeToken(DateFormatToken kind) {
    return static_cast<int>(kind) >= 15 && static_cast<int>(kind) <= 25;
}

// The hour on the 12-hour clock: 12 for the hours after midnight and noon, 1 to 11 otherwise.
int clockHour12(int hour) {
    // Hour 0 gives 12, 13 gives 1, 23 gives 11.
    return hour % 12 == 0 ? 12 : hour % 12;
}

// Bytes of the longest of `names`.
template <size_t N>
int32_t longestName(const std::array<std::string, N>& names) {
    size_t longest = 0;
    for (const std::string& name : names) {
        longest = std::max(longest, name.size());
    }
    return static_cast<int32_t>(longest);
}

[[noreturn]] void unknownToken() {
    // Reached only for a kind value outside the enumeration, since format() names every kind and
    // outputLength() checks for values above Literal.
    throw ConversionError("Unknown DateFormatType");
}

}  // namespace

DateFormatter::DateFormatter(std::string_view format) {
    std::string pending;
    // Unmatched characters collect in `pending` and become one Literal token only when a keyword,
    // a quote or the end of the format interrupts them.
    auto closeLiteral = [&] {
        if (!pending.empty()) {
            m_tokens.push_back({DateFormatToken::Literal, std::move(pending)});
            // The clear is needed because a moved-from string has unspecified content, and pending
            // is reused for the next run.
            pending.clear();
        }
    };
    size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        // Either quote opens literal text that runs to the next quote of the same kind. The quotes
        // themselves are dropped, '' gives an empty Literal, and an unclosed quote takes the rest
        // of the format.
        if (c == '\'' || c == '"') {
            closeLiteral();
            const size_t end = format.find(c, i + 1);
            const size_t stop = end == std::string_view::npos ? format.size() : end;
            m_tokens.push_back({DateFormatToken::Literal, std::string(format.substr(i + 1, stop - i - 1))});
            // Steps past the closing quote, or stops at the end when there was none.
            i = stop == format.size() ? stop : stop + 1;
            continue;
        }
        bool matched = false;
        // Tries the longest candidate first, five characters down to one, so "DDD" is one DayShort
        // rather than DD then D, and "HH24" is one token. Because "M" and "D" are keywords,
        // unquoted words turn into tokens too: "AM" alone becomes the literal "A" and a Month
        // token.
        for (size_t length = std::min(longestKeyword(), format.size() - i); length > 0 && !matched; --length) {
            // The uppercased copy makes matching ignore case, while the pushed token keeps the
            // text as written (e.g. "Mon"), whose length parse() later uses to skip characters.
            std::string candidate(format.substr(i, length));
            for (char& ch : candidate) {
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            }
            for (size_t kind = 0; kind < kKeywords.size(); ++kind) {
                if (kKeywords[kind] == candidate) {
                    closeLiteral();
                    m_tokens.push_back({static_cast<DateFormatToken>(kind), std::string(format.substr(i, length))});
                    i += length;
                    matched = true;
                    break;
                }
            }
        }
        if (!matched) {
            // Appends byte by byte; a multibyte UTF-8 character simply lands in the same literal.
            pending += c;
            ++i;
        }
    }
    closeLiteral();
}

std::string DateFormatter::format(DateTime value) const {
    const FormatSettings& settings = formatSettings();
    // decodeDayNumber() throws ConversionError for a day outside 1 January 0001 to 31 December
    // 9999; milliseconds are decoded but no token writes them.
    const TimeStamp stamp = dateTimeToTimeStamp(value);
    const CalendarDate date = decodeDayNumber(stamp.date);
    const ClockTime time = decodeTimeNumber(stamp.time);
    std::string out;
    for (const Token& token : m_tokens) {
        switch (token.kind) {
            case DateFormatToken::Year4:
            case DateFormatToken::Year:
                out += padded(date.year, 4);
                break;
            case DateFormatToken::Year2:
                // The last two digits: 2024 gives "24", 2005 gives "05".
                out += padded(date.year % 100, 2);
                break;
            case DateFormatToken::Quarter:
                // Months 1 to 3 give 1, so August (8) gives 7 / 3 + 1 = 3.
                out += std::to_string((date.month - 1) / 3 + 1);
                break;
            case DateFormatToken::MonthName:
                out += settings.longMonthNames[date.month - 1];
                break;
            case DateFormatToken::MonthShort:
                out += settings.shortMonthNames[date.month - 1];
                break;
            case DateFormatToken::Month2:
                out += padded(date.month, 2);
                break;
            case DateFormatToken::Month:
                out += std::to_string(date.month);
                break;
            case DateFormatToken::MonthRoman:
                out += kRomanMonths[date.month - 1];
                break;
            case DateFormatToken::DayShort:
                // dayOfTheWeek() returns 1 for Monday to 7 for Sunday, so Monday's name is read at
                // index 0.
                out += settings.shortDayNames[dayOfTheWeek(value) - 1];
                break;
            case DateFormatToken::DayName:
                out += settings.longDayNames[dayOfTheWeek(value) - 1];
                break;
            case DateFormatToken::Day2:
                out += padded(date.day, 2);
                break;
            case DateFormatToken::Day:
                out += std::to_string(date.day);
                break;
            case DateFormatToken::DayOfYear:
                out += std::to_string(dayOfTheYear(value));
                break;
            case DateFormatToken::DayOfWeek:
                out += std::to_string(dayOfTheWeek(value));
                break;
            case DateFormatToken::Hour12Pad:
            // HH writes the 12-hour clock, like HH12; only HH24 and H24 write 0 to 23.
            case DateFormatToken::HourPad:
                out += padded(clockHour12(time.hour), 2);
                break;
            case DateFormatToken::Hour12:
            case DateFormatToken::Hour:
                out += std::to_string(clockHour12(time.hour));
                break;
            case DateFormatToken::Hour24Pad:
                out += padded(time.hour, 2);
                break;
            case DateFormatToken::Hour24:
                out += std::to_string(time.hour);
                break;
            case DateFormatToken::Minute2:
                out += padded(time.minute, 2);
                break;
            case DateFormatToken::Minute:
                out += std::to_string(time.minute);
                break;
            case DateFormatToken::Second2:
                out += padded(time.second, 2);
                break;
            case DateFormatToken::Second:
                out += std::to_string(time.second);
                break;
            case DateFormatToken::AmPm:
                // Hour 12 already counts as PM, matching clockHour12() writing 12 there.
                out += time.hour > 11 ? "PM" : "AM";
                break;
            case DateFormatToken::Literal:
                out += token.text;
                break;
            default:
                unknownToken();
        }
    }
    return out;
}

DateTime DateFormatter::parse(std::string_view text) const {
    // Fields no token sets stay 0; a zero year, month or day later means "no date".
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    enum class Half { None, Am, Pm } half = Half::None;
    size_t pos = 0;
    // Takes `count` characters (fewer at the end) and reads them as an integer.
    auto take = [&](size_t count) {
        // pos never passes text.size(), because characterBytes() returns at most the rest's
        // length; at the end, take() hands an empty string to textToInt32().
        const std::string_view rest = text.substr(pos);
        const size_t bytes = characterBytes(rest, count);
        pos += bytes;
        return textToInt32(rest.substr(0, bytes));
    };
    // One digit when the character after it is not a digit, else two.
    auto oneOrTwo = [&] { return pos + 1 < text.size() && isDigit(text[pos + 1]) ? 2 : 1; };
    for (const Token& token : m_tokens) {
        switch (token.kind) {
            case DateFormatToken::Year4:
            case DateFormatToken::Year:
                year = take(4);
                break;
            case DateFormatToken::Year2: {
                const int value = take(2);
                // Two-digit years pivot at 30: "29" gives 2029, "30" gives 1930.
                year = value < 30 ? value + 2000 : value + 1900;
                break;
            }
            case DateFormatToken::Quarter: {
                const int quarter = take(1);
                // A quarter sets the month only when no month was read before; a later month token
                // still overrides it. Quarter 3 gives month 7.
                if (month == 0 && quarter > 0) {
                    month = 3 * quarter - 2;  // the first month of the quarter
                }
                break;
            }
            case DateFormatToken::Month2:
                month = take(2);
                break;
            case DateFormatToken::Month:
                // For "7/3" the byte after the 7 is '/', so one digit is read; for "12/3" two are
                // read. Only that next byte is examined.
                month = take(oneOrTwo());
                break;
            case DateFormatToken::Day2:
                day = take(2);
                break;
            case DateFormatToken::Day:
                day = take(oneOrTwo());
                break;
            case DateFormatToken::Hour24Pad:
                hour = take(2);
                break;
            case DateFormatToken::Hour12Pad:
            case DateFormatToken::HourPad:
            case DateFormatToken::Hour12:
            case DateFormatToken::Hour24:
            case DateFormatToken::Hour:
                // Every hour token except HH24 reads one or two digits. Without AMPM, the value is
                // kept as a 24-hour clock hour.
                hour = take(oneOrTwo());
                break;
            case DateFormatToken::Minute2:
                minute = take(2);
                break;
            case DateFormatToken::Minute:
                minute = take(oneOrTwo());
                break;
            case DateFormatToken::Second2:
                second = take(2);
                break;
            case DateFormatToken::Second:
                second = take(oneOrTwo());
                break;
            case DateFormatToken::AmPm: {
                const std::string_view rest = text.substr(pos);
                // Reads exactly two characters, uppercased so "pm" and "Pm" pass; the error
                // reports the uppercased word.
                std::string word(rest.substr(0, characterBytes(rest, 2)));
                pos += word.size();
                for (char& c : word) {
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                }
                if (word == "PM") {
                    half = Half::Pm;
                } else if (word == "AM") {
                    half = Half::Am;
                } else {
                    throw Exception(error::kAmPmExpected, word);
                }
                break;
            }
            default: {
                // Names, day numbers and literals are skipped by the length of their own text.
                const std::string_view rest = text.substr(pos);
                // The skip follows the length of the token as written in the format: MON skips
                // three characters of the text and MONTH five, whatever name stands there. A
                // literal skips its own length without being compared.
                pos += characterBytes(rest, characterCount(token.text));
                break;
            }
        }
    }
    if (half != Half::None) {
        // The 12-hour clock: 12 AM is the hour after midnight, 12 PM the hour after noon.
        if (hour < 1 || hour > 12) {
            throw ConversionError("'" + std::string(text) + "' is not a valid time");
        }
        // 12 AM gives 0, 3 PM gives 15, 12 PM stays 12.
        hour = hour % 12 + (half == Half::Pm ? 12 : 0);
    }
    // Unless year, month and day are all read, the day number is kDateDelta, the DateTime 0, so a
    // time-only format yields just the fraction. encodeDayNumber() throws for an impossible date,
    // and encodeTimeNumber() for an impossible time. Text after the last token is not examined.
    const int32_t dayNumber = year == 0 || month == 0 || day == 0 ? kDateDelta : encodeDayNumber(year, month, day);
    return timeStampToDateTime({dayNumber, encodeTimeNumber(hour, minute, second)});
}

int32_t DateFormatter::outputLength() const {
    const FormatSettings& settings = formatSettings();
    int32_t length = 0;
    for (const Token& token : m_tokens) {
        switch (token.kind) {
            case DateFormatToken::Year4:
            case DateFormatToken::Year:
            case DateFormatToken::MonthRoman:
                // Years in 1..9999 have at most four digits, and "VIII" is the longest Roman
                // month.
                length += 4;
                break;
            case DateFormatToken::Quarter:
                length += 1;
                break;
            case DateFormatToken::DayOfYear:
                // A day of the year runs up to 366.
                length += 3;
                break;
            case DateFormatToken::MonthName:
                length += longestName(settings.longMonthNames);
                break;
            case DateFormatToken::MonthShort:
                length += longestName(settings.shortMonthNames);
                break;
            case DateFormatToken::DayName:
                length += longestName(settings.longDayNames);
                break;
            case DateFormatToken::DayShort:
                length += longestName(settings.shortDayNames);
                break;
            case DateFormatToken::Literal:
                // Bytes of the literal, matching the byte lengths used for names.
                length += static_cast<int32_t>(token.text.size());
                break;
            default:
                // Every other named kind writes at most two characters: two-digit fields, the one-
                // or two-digit D, M, H and N forms, DW's single digit, and "AM"/"PM".
                if (static_cast<int>(token.kind) > 26) {
                    unknownToken();
                }
                length += 2;
                break;
        }
    }
    return length;
}

ColumnType DateFormatter::resultType() const {
    bool hasDate = false;
    bool hasTime = false;
    for (const Token& token : m_tokens) {
        // Literal tokens count as neither, so a format of literals only, or an empty one, gives
        // DateTime.
        hasDate = hasDate || isDateToken(token.kind);
        hasTime = hasTime || isTimeToken(token.kind);
    }
    if (hasDate && !hasTime) {
        return ColumnType::Date;
    }
    if (hasTime && !hasDate) {
        return ColumnType::Time;
    }
    return ColumnType::DateTime;
}

}  // namespace rk
