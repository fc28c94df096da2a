/*
 * Converts between text and numbers, dates and times under one shared FormatSettings record, built
 * from ICU's default locale on first use and replaced wholesale by setFormatSettings(). Readers
 * trim blanks, must consume the whole text and throw ConversionError quoting the original text.
 * Writers look the settings up on each call, so a replacement applies at once. scanDate() reads a
 * date at the start of a text and reports how far it got, scanTime() reads a whole time, and
 * textToDateTime() combines the two.
 */
#include "engine/types/value_text.h"

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/types/conversion_error.h"

namespace rk {
namespace {

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// A function-local static, built on the first call; formatSettings() and setFormatSettings() both
// reach it here, so earlier references stay valid and see a replacement.
FormatSettings& settingsStore() {
    static FormatSettings settings = FormatSettings::fromLocale("");
    return settings;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

template <typename T>
T textToInteger(std::string_view text, const char* failure) {
    // std::from_chars takes no '+', so one is stripped here, leaving '-' to from_chars for signed
    // types; "+-5" is emptied so it cannot read as negative. The rest must parse whole and fit T:
    // "  +42 " gives 42, while "12a" or an out-of-range value throws.
    const std::string_view digits = trim(text);
    std::string_view body = digits;
    if (!body.empty() && body.front() == '+') {
        body.remove_prefix(1);
        if (!body.empty() && body.front() == '-') {
            body = {};
        }
    }
    T value{};
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (body.empty() || error != std::errc() || end != body.data() + body.size()) {
        throw ConversionError("'" + std::string(text) + failure);
    }
    return value;
}

// Reads a number with `separator` as the decimal separator, allowing an exponent.
long double textToNumber(std::string_view text, std::string_view separator) {
    // The text is rebuilt in `plain` the way std::from_chars wants it: '+' dropped, the separator
    // turned into '.', the exponent mark into 'e'. Digits on both sides of the separator count
    // together, so one side may be empty, and an exponent needs a digit. With separator ",", "1,5"
    // reads 1.5, while "1e" and "1,5,0" fail.
    const std::string_view body = trim(text);
    std::string plain;
    size_t i = 0;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
        if (body[i] == '-') {
            plain += '-';
        }
        ++i;
    }
    size_t digits = 0;
    while (i < body.size() && isDigit(body[i])) {
        plain += body[i++];
        ++digits;
    }
    if (!separator.empty() && body.substr(i, separator.size()) == separator) {
        plain += '.';
        i += separator.size();
        while (i < body.size() && isDigit(body[i])) {
            plain += body[i++];
            ++digits;
        }
    }
    bool valid = digits > 0;
    if (valid && i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
            plain += body[i++];
        }
        size_t exponentDigits = 0;
        while (i < body.size() && isDigit(body[i])) {
            plain += body[i++];
            ++exponentDigits;
        }
        valid = exponentDigits > 0;
    }
    long double value = 0;
    if (valid && i == body.size()) {
        const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
        // A value outside long double's range is reported as an overflow, not as malformed text.
        if (error == std::errc::result_out_of_range) {
            throw ConversionError("Floating point overflow");
        }
        valid = error == std::errc() && end == plain.data() + plain.size();
    } else {
        valid = false;
    }
    if (!valid) {
        throw ConversionError("'" + std::string(text) + "' is not a valid floating point value");
    }
    return value;
}

std::string twoDigits(int value) {
    std::string out = std::to_string(value);
    return out.size() < 2 ? "0" + out : out;
}

std::string number(int value, bool leadingZero) {
    return leadingZero ? twoDigits(value) : std::to_string(value);
}

int currentYear() {
    const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    return static_cast<int>(std::chrono::year_month_day(today).year());
}

// Two-digit years fall into the hundred years around the current one.
int widenYear(int year, size_t digits) {
    // One- or two-digit years land in the hundred years starting 50 before the current year: the
    // pivot's century is added, and a hundred more if that falls below the pivot. With a pivot of
    // 1950, 49 becomes 2049 and 50 becomes 1950.
    if (digits > 2) {
        return year;
    }
    const int pivot = currentYear() - 50;
    year += pivot / 100 * 100;
    return year < pivot ? year + 100 : year;
}

// Reads a date at the start of `text`; returns the characters used, or 0 when there is none.
size_t scanDate(std::string_view text, DateTime& result) {
    // Reads two or three numbers joined by the settings' date separator, with spaces allowed
    // around them, and stops at the first number not followed by the separator. The count returned
    // ends right after the last digit, so callers compare it with the trimmed length.
    const FormatSettings& settings = formatSettings();
    int values[3] = {0, 0, 0};
    size_t lengths[3] = {0, 0, 0};
    size_t count = 0;
    size_t i = 0;
    while (count < 3) {
        while (i < text.size() && text[i] == ' ') {
            ++i;
        }
        const size_t start = i;
        int value = 0;
        // Nine digits at most keep the int from overflowing; a tenth digit rejects the date.
        while (i < text.size() && isDigit(text[i]) && i - start < 9) {
            value = value * 10 + (text[i++] - '0');
        }
        if (i == start || (i < text.size() && isDigit(text[i]))) {
            return 0;
        }
        values[count] = value;
        lengths[count] = i - start;
        ++count;
        size_t next = i;
        while (next < text.size() && text[next] == ' ') {
            ++next;
        }
        if (count == 3 || settings.dateSeparator.empty() ||
            text.substr(next, settings.dateSeparator.size()) != settings.dateSeparator) {
            break;
        }
        i = next + settings.dateSeparator.size();
    }
    if (count < 2) {
        return 0;
    }
    int year = 0;
    int month = 0;
    int day = 0;
    size_t yearDigits = 4;
    // With two numbers the year is the current one, and only DayMonthYear reads the day first, so
    // "3-4" is month 3, day 4 in the other two orders.
    if (count == 2) {
        year = currentYear();
        if (settings.dateOrder == DateOrder::DayMonthYear) {
            day = values[0], month = values[1];
        } else {
            month = values[0], day = values[1];
        }
    } else {
        switch (settings.dateOrder) {
            case DateOrder::YearMonthDay:
                year = values[0], month = values[1], day = values[2], yearDigits = lengths[0];
                break;
            case DateOrder::MonthDayYear:
                month = values[0], day = values[1], year = values[2], yearDigits = lengths[2];
                break;
            case DateOrder::DayMonthYear:
                day = values[0], month = values[1], year = values[2], yearDigits = lengths[2];
                break;
        }
        // Only a year written in the text is widened.
        year = widenYear(year, yearDigits);
    }
    const auto dayNumber = tryEncodeDayNumber(year, month, day);
    if (!dayNumber) {
        return 0;
    }
    result = dateNumberToDateTime(*dayNumber);
    return i;
}

// Compares byte by byte with std::toupper. An empty word never matches, so an empty AM or PM name
// cannot accept every suffix.
bool startsWithNoCase(std::string_view text, std::string_view word) {
    if (word.empty() || text.size() < word.size()) {
        return false;
    }
    for (size_t i = 0; i < word.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(word[i]))) {
            return false;
        }
    }
    return true;
}

// Reads a whole time text: hours, minutes, optional seconds and milliseconds, optional AM/PM.
bool scanTime(std::string_view text, int32_t& milliseconds) {
    // Reads up to four numbers of at most four digits: hours, minutes and seconds joined by the
    // time separator, then milliseconds after '.' or a one-character decimal separator, taken as
    // written up to 999. Anything after the spaces must be exactly an AM or PM word, with the
    // settings' names tried before plain AM and PM.
    const FormatSettings& settings = formatSettings();
    text = trim(text);
    int parts[4] = {0, 0, 0, 0};
    int count = 0;
    size_t i = 0;
    while (count < 4) {
        const size_t start = i;
        int value = 0;
        while (i < text.size() && isDigit(text[i]) && i - start < 4) {
            value = value * 10 + (text[i++] - '0');
        }
        if (i == start || (i < text.size() && isDigit(text[i]))) {
            return false;
        }
        parts[count++] = value;
        if (count < 3 && text.substr(i, settings.timeSeparator.size()) == settings.timeSeparator &&
            !settings.timeSeparator.empty()) {
            i += settings.timeSeparator.size();
        } else if (count == 3 && i < text.size() &&
                   (text[i] == '.' || text.substr(i, 1) == settings.decimalSeparator)) {
            ++i;
        } else {
            break;
        }
    }
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    const std::string_view rest = text.substr(i);
    int shift = -1;  // -1 no AM/PM, 0 AM, 12 PM
    if (!rest.empty()) {
        if (startsWithNoCase(rest, settings.amText) && rest.size() == settings.amText.size()) {
            shift = 0;
        } else if (startsWithNoCase(rest, settings.pmText) && rest.size() == settings.pmText.size()) {
            shift = 12;
        } else if (startsWithNoCase(rest, "AM") && rest.size() == 2) {
            shift = 0;
        } else if (startsWithNoCase(rest, "PM") && rest.size() == 2) {
            shift = 12;
        } else {
            return false;
        }
    }
    // A lone number is a time only with AM or PM: "5 PM" passes, "5" does not.
    if (count < 2 && shift < 0) {
        return false;
    }
    int hour = parts[0];
    if (shift >= 0) {
        // With AM or PM the hour must be 1 to 12; hour % 12 + shift maps 12 AM to 0, 12 PM to 12
        // and 1 PM to 13.
        if (hour < 1 || hour > 12) {
            return false;
        }
        hour = hour % 12 + shift;
    }
    if (hour > 23 || parts[1] > 59 || parts[2] > 59 || parts[3] > 999) {
        return false;
    }
    milliseconds = encodeTimeNumber(hour, parts[1], parts[2], parts[3]);
    return true;
}

}  // namespace

// Each part is read only when its ICU lookup succeeds and otherwise keeps its default: the decimal
// separator comes from the number symbols, the date order, separator and padding from the short
// date pattern, the clock from the medium time pattern, and the names from the date symbols.
FormatSettings FormatSettings::fromLocale(const char* localeId) {
    FormatSettings settings;
    const icu::Locale locale = localeId && *localeId ? icu::Locale(localeId) : icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols numbers(locale, status);
    if (U_SUCCESS(status)) {
        settings.decimalSeparator = utf8(numbers.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
    }

    // Field order and separators from the locale's short date and medium time patterns.
    icu::UnicodeString pattern;
    std::unique_ptr<icu::DateFormat> dateFormat(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
    if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(dateFormat.get())) {
        simple->toPattern(pattern);
        std::string fields;
        std::string separator;
        bool quoted = false;
        // The pattern is walked in runs of one repeated character, and quoted text is skipped.
        // Runs of y, M, L and d give the field order, and a doubled letter means padding. Unquoted
        // non-space text after the first field and before the second becomes the separator:
        // "dd.MM.yy" gives dmy, "." and padding, while "M/d/yy" gives mdy, "/" and none. Any other
        // order keeps the default.
        for (int32_t i = 0; i < pattern.length();) {
            const char16_t c = pattern[i];
            int32_t run = 1;
            while (i + run < pattern.length() && pattern[i + run] == c) {
                ++run;
            }
            if (c == u'\'') {
                quoted = !quoted;
            } else if (!quoted && (c == u'y' || c == u'M' || c == u'L' || c == u'd')) {
                const char field = c == u'y' ? 'y' : (c == u'd' ? 'd' : 'm');
                if (field == 'd') {
                    settings.dayLeadingZero = run >= 2;
                } else if (field == 'm') {
                    settings.monthLeadingZero = run >= 2;
                }
                fields += field;
            } else if (!quoted && fields.size() == 1 && c != u' ') {
                separator += utf8(icu::UnicodeString(pattern, i, run));
            }
            i += run;
        }
        if (fields == "ymd") {
            settings.dateOrder = DateOrder::YearMonthDay;
        } else if (fields == "mdy") {
            settings.dateOrder = DateOrder::MonthDayYear;
        } else if (fields == "dmy") {
            settings.dateOrder = DateOrder::DayMonthYear;
        }
        if (!separator.empty()) {
            settings.dateSeparator = separator;
        }
    }
    std::unique_ptr<icu::DateFormat> timeFormat(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
    if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(timeFormat.get())) {
        pattern.remove();
        simple->toPattern(pattern);
        // An h or K hour means a 12-hour clock; otherwise H is used. A doubled hour letter sets
        // padding, and the text from the end of the hour run to the next m is the time separator:
        // "HH:mm:ss" gives ":", "H.mm" gives ".".
        const int32_t hourAt = pattern.indexOf(u'h') >= 0 ? pattern.indexOf(u'h') : pattern.indexOf(u'K');
        settings.hour12 = hourAt >= 0;
        const int32_t at = settings.hour12 ? hourAt : pattern.indexOf(u'H');
        if (at >= 0) {
            settings.hourLeadingZero = at + 1 < pattern.length() && pattern[at + 1] == pattern[at];
            const int32_t minuteAt = pattern.indexOf(u'm', at);
            int32_t end = at;
            while (end < pattern.length() && pattern[end] == pattern[at]) {
                ++end;
            }
            if (minuteAt > end) {
                settings.timeSeparator = utf8(icu::UnicodeString(pattern, end, minuteAt - end));
            }
        }
    }

    // The names replace the defaults only when `status`, still carrying the number symbols'
    // outcome, reports success.
    icu::DateFormatSymbols symbols(locale, status);
    if (U_SUCCESS(status)) {
        int32_t count = 0;
        const icu::UnicodeString* names = symbols.getMonths(count);
        for (int32_t i = 0; i < count && i < 12; ++i) {
            settings.longMonthNames[i] = utf8(names[i]);
        }
        names = symbols.getShortMonths(count);
        for (int32_t i = 0; i < count && i < 12; ++i) {
            settings.shortMonthNames[i] = utf8(names[i]);
        }
        // ICU numbers the weekdays 1 (Sunday) to 7 (Saturday).
        names = symbols.getWeekdays(count);
        for (int32_t i = 1; i < count && i <= 7; ++i) {
            // ICU's array starts with an unused 0 and has Sunday at 1; (i + 5) % 7 puts Monday (2)
            // at 0 and Sunday at 6.
            settings.longDayNames[(i + 5) % 7] = utf8(names[i]);
        }
        names = symbols.getShortWeekdays(count);
        for (int32_t i = 1; i < count && i <= 7; ++i) {
            settings.shortDayNames[(i + 5) % 7] = utf8(names[i]);
        }
        names = symbols.getAmPmStrings(count);
        if (count >= 2) {
            settings.amText = utf8(names[0]);
            settings.pmText = utf8(names[1]);
        }
    }
    return settings;
}

const FormatSettings& formatSettings() {
    return settingsStore();
}

void setFormatSettings(const FormatSettings& settings) {
    settingsStore() = settings;
}

int32_t textToInt32(std::string_view text) {
    return textToInteger<int32_t>(text, "' is not a valid integer value");
}

int64_t textToInt64(std::string_view text) {
    return textToInteger<int64_t>(text, "' is not a valid integer value");
}

// A 64-bit read lets the full Cardinal range through and wraps negative 32-bit values: "-1" gives
// 4294967295, while "4294967296" and "-2147483649" throw.
uint32_t textToCardinal(std::string_view text) {
    const int64_t value = textToInt64(text);
    if (value < INT32_MIN || value > UINT32_MAX) {
        throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
    }
    return static_cast<uint32_t>(value);
}

long double textToFloat(std::string_view text) {
    return textToNumber(text, ".");
}

// Unlike textToFloat(), this uses the settings' separator. The magnitude is checked before
// rounding to four decimals with std::nearbyint: with separator ",", "1,23456" gives 1.2346.
double textToCurrency(std::string_view text) {
    const long double value = textToNumber(text, formatSettings().decimalSeparator);
    if (std::fabs(value) > 922337203685477.5807L) {
        throw ConversionError("'" + std::string(text) + "' is not a valid floating point value");
    }
    return static_cast<double>(std::nearbyint(value * 10000) / 10000);
}

// NaN and infinities get fixed words. Otherwise std::to_chars writes 15 significant digits and '.'
// becomes the settings' separator. The exponent gets an upper-case E with no '+' and no leading
// zeros: 1.5e+20 becomes "1.5E20" and 1e-05 becomes "1E-5".
std::string floatToText(long double value) {
    if (std::isnan(value)) {
        return "NAN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-INF" : "INF";
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    std::string text(buffer, result.ptr);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            out += formatSettings().decimalSeparator;
        } else if (c == 'e') {
            out += 'E';
            ++i;
            if (text[i] == '-') {
                out += '-';
                ++i;
            } else if (text[i] == '+') {
                ++i;
            }
            while (i + 1 < text.size() && text[i] == '0') {
                ++i;
            }
            out += text.substr(i);
            break;
        } else {
            out += c;
        }
    }
    return out;
}

// Non-finite values take floatToText()'s words. Otherwise the amount is printed with four fixed
// decimals, then trailing zeros and a bare point are stripped; the stripping stops at the point,
// so the integer part is kept. 2.5 ends as "2.5", 3 as "3", and a tiny negative amount that rounds
// to -0 as "0".
std::string currencyToText(double value) {
    if (!std::isfinite(value)) {
        return floatToText(value);
    }
    const double rounded = std::nearbyint(value * 10000) / 10000;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, 4);
    std::string text(buffer, result.ptr);
    while (text.back() == '0') {
        text.pop_back();
    }
    if (text.back() == '.') {
        text.pop_back();
    } else {
        text.replace(text.find('.'), 1, formatSettings().decimalSeparator);
    }
    return text == "-0" ? "0" : text;
}

// Years are zero-padded to four digits (year 5 prints "0005"); day and month follow the settings'
// padding, order and separator.
std::string dateToText(DateTime value) {
    const FormatSettings& settings = formatSettings();
    const CalendarDate date = decodeDate(value);
    std::string year = std::to_string(date.year);
    year.insert(0, year.size() < 4 ? 4 - year.size() : 0, '0');
    const std::string month = number(date.month, settings.monthLeadingZero);
    const std::string day = number(date.day, settings.dayLeadingZero);
    const std::string& sep = settings.dateSeparator;
    switch (settings.dateOrder) {
        case DateOrder::MonthDayYear:
            return month + sep + day + sep + year;
        case DateOrder::DayMonthYear:
            return day + sep + month + sep + year;
        case DateOrder::YearMonthDay:
            break;
    }
    return year + sep + month + sep + day;
}

// On a 12-hour clock hour 0 shows as 12 and 13 as 1, followed by the AM or PM name; seconds always
// show, milliseconds never.
std::string timeToText(DateTime value) {
    const FormatSettings& settings = formatSettings();
    const ClockTime time = decodeTime(value);
    int hour = time.hour;
    if (settings.hour12) {
        hour = hour % 12 == 0 ? 12 : hour % 12;
    }
    std::string text = number(hour, settings.hourLeadingZero) + settings.timeSeparator + twoDigits(time.minute) +
                       settings.timeSeparator + twoDigits(time.second);
    if (settings.hour12) {
        text += ' ';
        text += time.hour < 12 ? settings.amText : settings.pmText;
    }
    return text;
}

// Dropping a zero time lets a midnight value read back through textToDateTime() as a plain date.
std::string dateTimeToText(DateTime value) {
    const TimeStamp stamp = dateTimeToTimeStamp(value);
    std::string text = dateToText(value);
    if (stamp.time != 0) {
        text += ' ';
        text += timeToText(value);
    }
    return text;
}

DateTime textToDate(std::string_view text) {
    DateTime result = 0;
    const std::string_view body = trim(text);
    if (scanDate(body, result) != body.size() || body.empty()) {
        throw ConversionError("'" + std::string(text) + "' is not a valid date");
    }
    return result;
}

DateTime textToTime(std::string_view text) {
    int32_t milliseconds = 0;
    if (!scanTime(text, milliseconds)) {
        throw ConversionError("'" + std::string(text) + "' is not a valid time");
    }
    return timeNumberToDateTime(milliseconds);
}

DateTime textToDateTime(std::string_view text) {
    const std::string_view body = trim(text);
    DateTime date = 0;
    // An empty text skips the date scan and then fails the time scan, so it throws.
    const size_t used = body.empty() ? 0 : scanDate(body, date);
    int32_t milliseconds = 0;
    if (used == body.size() && used > 0) {
        return date;
    }
    // `used` is below the length here, so body[used] exists. A date needs a space before its time,
    // and scanTime() trims any further spaces.
    if (used > 0 && body[used] == ' ' && scanTime(body.substr(used), milliseconds)) {
        return timeStampToDateTime({dateTimeToDateNumber(date), milliseconds});
    }
    // A time alone is tried only when no date starts the text.
    if (used == 0 && scanTime(body, milliseconds)) {
        return timeNumberToDateTime(milliseconds);
    }
    throw ConversionError("'" + std::string(text) + "' is not a valid date and time");
}

}  // namespace rk
