/*
 * Implements Value's conversions between its kinds, the text forms of dates, times and numbers,
 * and the ordering used to compare and match values. Dates are day numbers (day 1 is 0001-01-01)
 * turned to and from year, month and day by era-based civil-day arithmetic offset by
 * kUnixEpochDay; a DateTime is milliseconds counted from the start of day 0. Each toX() dispatches
 * on type(): it reads the held alternative, parses text or throws DataError. compareValues() puts
 * nulls first, then compares arrays, numbers, dates, text and bytes by kind, and otherwise
 * converts the right value to the left's type.
 */
#include "data/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "data/data_errors.h"

namespace rk::data {
namespace {

// Day number of 1970-01-01 (day 1 is 0001-01-01).
constexpr std::int64_t kUnixEpochDay = 719163;

// Days since 1970-01-01 of a proleptic Gregorian date, counting whole 400-year eras of 146097
// days from 0000-03-01 (so that the leap day ends each year).
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    // Years are counted from March, so January and February belong to the previous year and the
    // leap day ends each year.
    year -= month <= 2 ? 1 : 0;
    // Floor division for negative years: year -1 gives era -1, not 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const int shiftedMonth = month > 2 ? month - 3 : month + 9;
    // Days before the month in the March-based year: 0 for March, 31 for April, 306 for January.
    const std::int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
    // A day for every fourth year, less one per century; the 400-year rule is covered by counting
    // whole eras.
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Example 1970-01-01: year 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4 x
    // 146097 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

void civilFromDays(std::int64_t days, int& year, int& month, int& day) {
    days += 719468;
    // Floor division, as in daysFromCivil(), so negative day counts fall into earlier eras.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // Removes the leap days before dayOfEra so that dividing by 365 gives the year; the era's last
    // day, 146096, yields 399 and not 400.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    // Undoes the March shift: months 1 and 2 belong to the following calendar year. Day 0 traces
    // back to 369 + 1600 + 1 = 1970, month 1, day 1.
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // kDays is indexed directly, so month must already be 1..12; both callers check the month
    // before they call this.
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

[[noreturn]] void fail(std::string_view format, std::initializer_list<std::string_view> arguments) {
    throw DataError(formatMessage(format, arguments));
}

[[noreturn]] void cannotConvert(ValueType from, ValueType to) {
    fail(message::kCannotConvert, {valueTypeName(from), valueTypeName(to)});
}

// Only space, tab, CR and LF count as blanks; an all-blank text gives an empty view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// Strips one leading plus sign, which from_chars does not accept, then requires the whole trimmed
// text to parse: " +12 " gives 12, "12abc" fails, and a value beyond the int64 range fails as out
// of range.
std::int64_t parseInteger(std::string_view text) {
    std::string_view digits = trimmed(text);
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    std::int64_t result = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), result);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        fail(message::kNotAnInteger, {text});
    }
    return result;
}

double parseDouble(std::string_view text) {
    std::string_view digits = trimmed(text);
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    double result = 0;
    // from_chars reads fixed and exponent forms with a point as the separator, so "1.5e3" gives
    // 1500 and "1,5" fails; "inf" and "nan" parse but are rejected by the finiteness check.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), result);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(result)) {
        fail(message::kNotAFloat, {text});
    }
    return result;
}

// Reads exactly `count` digits at `position` (or, with count 0, one or more).
bool readNumber(std::string_view text, std::size_t& position, std::size_t count, int& number) {
    const std::size_t start = position;
    number = 0;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9' &&
           (count == 0 || position - start < count) && position - start < 9) {
        number = number * 10 + (text[position] - '0');
        ++position;
    }
    // With a count the run must have exactly that length, so a month written "3" instead of "03"
    // fails.
    return position > start && (count == 0 || position - start == count);
}

bool parseDateText(std::string_view text, std::size_t& position, Date& date) {
    int year = 0;
    int month = 0;
    int day = 0;
    if (!readNumber(text, position, 4, year) || position >= text.size() || text[position++] != '-' ||
        !readNumber(text, position, 2, month) || position >= text.size() || text[position++] != '-' ||
        !readNumber(text, position, 2, day)) {
        return false;
    }
    // Checked here so an impossible date returns false instead of throwing from makeDate(); four
    // digits keep the year at most 9999 and "0000" fails.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
        return false;
    }
    date = makeDate(year, month, day);
    return true;
}

bool parseTimeText(std::string_view text, std::size_t& position, Time& time) {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    // The hour takes one to nine digits and the minutes exactly two; seconds and a three-digit
    // fraction are optional, so "9:05" and "09:05:30.250" are read but "09:05:30.25" fails.
    if (!readNumber(text, position, 0, hour) || position >= text.size() || text[position++] != ':' ||
        !readNumber(text, position, 2, minute)) {
        return false;
    }
    if (position < text.size() && text[position] == ':') {
        ++position;
        if (!readNumber(text, position, 2, second)) {
            return false;
        }
        if (position < text.size() && text[position] == '.') {
            ++position;
            if (!readNumber(text, position, 3, millisecond)) {
                return false;
            }
        }
    }
    if (hour > 23 || minute > 59 || second > 59) {
        return false;
    }
    // Example 09:05:30.250: ((9 x 60 + 5) x 60 + 30) x 1000 + 250 = 32730250.
    time.milliseconds = ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
    return true;
}

Date parseDate(std::string_view text) {
    const std::string_view body = trimmed(text);
    std::size_t position = 0;
    Date date;
    // The parse must end exactly at the end of the trimmed text; anything after a valid date
    // fails.
    if (!parseDateText(body, position, date) || position != body.size()) {
        fail(message::kNotADate, {text});
    }
    return date;
}

Time parseTime(std::string_view text) {
    const std::string_view body = trimmed(text);
    std::size_t position = 0;
    Time time;
    if (!parseTimeText(body, position, time) || position != body.size()) {
        fail(message::kNotATime, {text});
    }
    return time;
}

DateTime parseDateTime(std::string_view text) {
    const std::string_view body = trimmed(text);
    std::size_t position = 0;
    Date date;
    Time time;
    bool valid = parseDateText(body, position, date);
    // A date alone is a DateTime at midnight; otherwise one space or "T" must be followed by a
    // time that runs to the end, as in "1970-01-01T10:00".
    if (valid && position < body.size()) {
        valid = (body[position] == ' ' || body[position] == 'T') && parseTimeText(body, ++position, time) &&
                position == body.size();
    }
    if (!valid) {
        fail(message::kNotADateTime, {text});
    }
    return makeDateTime(date, time);
}

std::string twoDigits(int number) {
    std::string text(2, '0');
    // Writes the last two decimal digits of a non-negative number: 5 gives "05", 123 gives "23".
    text[0] = static_cast<char>('0' + number / 10 % 10);
    text[1] = static_cast<char>('0' + number % 10);
    return text;
}

std::string formatDate(Date date) {
    int year = 0;
    int month = 0;
    int day = 0;
    splitDate(date, year, month, day);
    char text[32];
    // Four-digit zero-padded year, the form parseDate() reads back.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

std::string formatTime(Time time) {
    const int milliseconds = time.milliseconds;
    const int seconds = milliseconds / 1000;
    std::string text = twoDigits(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) + ":" + twoDigits(seconds % 60);
    // The fraction appears only when non-zero: 32730000 prints "09:05:30" and 32730250 prints
    // "09:05:30.250"; both parse back through parseTime().
    if (milliseconds % 1000 != 0) {
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, ".%03d", milliseconds % 1000);
        text += fraction;
    }
    return text;
}

std::string formatDouble(double value) {
    char text[32];
    // to_chars without a format gives the shortest text that reads back to the same double, so 0.1
    // prints "0.1"; a failure gives an empty string.
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string();
}

template <typename Integer>
Integer narrowed(std::int64_t value, ValueType to) {
    // Example: 40000 narrowed to Int16 throws kIntegerOutOfRange with the value and the name
    // "SmallInt".
    if (value < std::numeric_limits<Integer>::min() || value > std::numeric_limits<Integer>::max()) {
        fail(message::kIntegerOutOfRange, {std::to_string(value), valueTypeName(to)});
    }
    return static_cast<Integer>(value);
}

std::int64_t roundedToInteger(double value, ValueType to) {
    // nearbyint uses the current rounding mode, by default to nearest with ties to even: 2.5 gives
    // 2, 3.5 gives 4.
    const double rounded = std::nearbyint(value);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!std::isfinite(rounded) || rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0) {
        fail(message::kIntegerOutOfRange, {formatDouble(value), valueTypeName(to)});
    }
    return static_cast<std::int64_t>(rounded);
}

bool isIntegerKind(ValueType type) {
    return type == ValueType::Int16 || type == ValueType::Int32 || type == ValueType::Int64;
}

bool isDateKind(ValueType type) {
    return type == ValueType::Date || type == ValueType::DateTime;
}

}  // namespace

// Integer kinds carry the names of the field types they map to and Double is called Float; these
// names appear in conversion messages.
std::string_view valueTypeName(ValueType type) {
    switch (type) {
        case ValueType::Null:
            return "Null";
        case ValueType::Boolean:
            return "Boolean";
        case ValueType::Int16:
            return "SmallInt";
        case ValueType::Int32:
            return "Integer";
        case ValueType::Int64:
            return "LargeInt";
        case ValueType::Double:
            return "Float";
        case ValueType::Currency:
            return "Currency";
        case ValueType::Date:
            return "Date";
        case ValueType::Time:
            return "Time";
        case ValueType::DateTime:
            return "DateTime";
        case ValueType::Text:
            return "Text";
        case ValueType::Bytes:
            return "Bytes";
        case ValueType::Array:
            return "Array";
    }
    return "Unknown";
}

Date DateTime::date() const {
    // Floors toward negative infinity so a moment before day 0 belongs to day -1: -1 ms gives day
    // -1, and time() then gives 86399999.
    const std::int64_t day = milliseconds >= 0 ? milliseconds / kMillisecondsPerDay
                                               : -((-milliseconds + kMillisecondsPerDay - 1) / kMillisecondsPerDay);
    return Date{static_cast<std::int32_t>(day)};
}

Time DateTime::time() const {
    const std::int64_t rest = milliseconds - static_cast<std::int64_t>(date().dayNumber) * kMillisecondsPerDay;
    return Time{static_cast<std::int32_t>(rest)};
}

Date makeDate(int year, int month, int day) {
    // Year 1..9999 only; an invalid combination is formatted back into the message. 1970-01-01
    // gives daysFromCivil() 0, so day number 719163.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
        char text[48];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
        fail(message::kNotADate, {text});
    }
    return Date{static_cast<std::int32_t>(daysFromCivil(year, month, day) + kUnixEpochDay)};
}

void splitDate(Date date, int& year, int& month, int& day) {
    civilFromDays(static_cast<std::int64_t>(date.dayNumber) - kUnixEpochDay, year, month, day);
}

DateTime makeDateTime(Date date, Time time) {
    // The time is not range-checked; milliseconds past one day carry into the next day's value.
    return DateTime{static_cast<std::int64_t>(date.dayNumber) * kMillisecondsPerDay + time.milliseconds};
}

bool Value::isNumeric() const {
    const ValueType kind = type();
    return isIntegerKind(kind) || kind == ValueType::Double || kind == ValueType::Currency;
}

bool Value::toBoolean() const {
    switch (type()) {
        case ValueType::Boolean:
            return std::get<bool>(m_data);
        case ValueType::Int16:
        case ValueType::Int32:
        case ValueType::Int64:
            return toInt64() != 0;
        case ValueType::Double:
        case ValueType::Currency:
            return toDouble() != 0;
        // Only the listed words, in any ASCII case and after trimming, are read; any other text,
        // such as "2", throws kNotABoolean. Null, dates, times, bytes and arrays reach the default
        // case.
        case ValueType::Text: {
            const std::string_view text = trimmed(std::get<std::string>(m_data));
            for (std::string_view yes : {"true", "t", "yes", "y", "1"}) {
                if (equalsIgnoringCase(text, yes)) {
                    return true;
                }
            }
            for (std::string_view no : {"false", "f", "no", "n", "0"}) {
                if (equalsIgnoringCase(text, no)) {
                    return false;
                }
            }
            fail(message::kNotABoolean, {std::get<std::string>(m_data)});
        }
        default:
            cannotConvert(type(), ValueType::Boolean);
    }
}

std::int16_t Value::toInt16() const {
    // Goes through toInt64(), so text, booleans and rounded doubles are accepted before the range
    // check: "70000" throws for Int16.
    return narrowed<std::int16_t>(toInt64(), ValueType::Int16);
}

std::int32_t Value::toInt32() const {
    return narrowed<std::int32_t>(toInt64(), ValueType::Int32);
}

std::int64_t Value::toInt64() const {
    switch (type()) {
        case ValueType::Boolean:
            return std::get<bool>(m_data) ? 1 : 0;
        case ValueType::Int16:
            return std::get<std::int16_t>(m_data);
        case ValueType::Int32:
            return std::get<std::int32_t>(m_data);
        case ValueType::Int64:
            return std::get<std::int64_t>(m_data);
        case ValueType::Double:
            // Doubles and Currency are rounded, not truncated: 2.7 gives 3.
            return roundedToInteger(std::get<double>(m_data), ValueType::Int64);
        case ValueType::Currency:
            return roundedToInteger(std::get<Currency>(m_data).amount, ValueType::Int64);
        case ValueType::Text:
            return parseInteger(std::get<std::string>(m_data));
        default:
            cannotConvert(type(), ValueType::Int64);
    }
}

double Value::toDouble() const {
    switch (type()) {
        case ValueType::Boolean:
            return std::get<bool>(m_data) ? 1 : 0;
        case ValueType::Int16:
        case ValueType::Int32:
        case ValueType::Int64:
            // int64 values beyond 2^53 can lose precision in the double.
            return static_cast<double>(toInt64());
        case ValueType::Double:
            return std::get<double>(m_data);
        case ValueType::Currency:
            return std::get<Currency>(m_data).amount;
        case ValueType::Text:
            return parseDouble(std::get<std::string>(m_data));
        default:
            cannotConvert(type(), ValueType::Double);
    }
}

Currency Value::toCurrency() const {
    if (type() == ValueType::Null) {
        cannotConvert(type(), ValueType::Currency);
    }
    return Currency{toDouble()};
}

Date Value::toDate() const {
    switch (type()) {
        case ValueType::Date:
            return std::get<Date>(m_data);
        case ValueType::DateTime:
            // A DateTime loses its time of day.
            return std::get<DateTime>(m_data).date();
        case ValueType::Text:
            return parseDate(std::get<std::string>(m_data));
        default:
            cannotConvert(type(), ValueType::Date);
    }
}

Time Value::toTime() const {
    switch (type()) {
        case ValueType::Time:
            return std::get<Time>(m_data);
        case ValueType::DateTime:
            return std::get<DateTime>(m_data).time();
        case ValueType::Text:
            return parseTime(std::get<std::string>(m_data));
        default:
            cannotConvert(type(), ValueType::Time);
    }
}

DateTime Value::toDateTime() const {
    switch (type()) {
        case ValueType::Date:
            return makeDateTime(std::get<Date>(m_data), Time{});
        case ValueType::Time:
            // A Time alone becomes a moment on day 0, its milliseconds used as they are.
            return DateTime{std::get<Time>(m_data).milliseconds};
        case ValueType::DateTime:
            return std::get<DateTime>(m_data);
        case ValueType::Text:
            return parseDateTime(std::get<std::string>(m_data));
        default:
            cannotConvert(type(), ValueType::DateTime);
    }
}

std::string Value::toString() const {
    switch (type()) {
        case ValueType::Null:
            return {};
        case ValueType::Boolean:
            // "True"/"False" read back through toBoolean(); a DateTime is written with a space
            // between its parts, a form parseDateTime() accepts.
            return std::get<bool>(m_data) ? "True" : "False";
        case ValueType::Int16:
        case ValueType::Int32:
        case ValueType::Int64:
            return std::to_string(toInt64());
        case ValueType::Double:
            return formatDouble(std::get<double>(m_data));
        case ValueType::Currency:
            return formatDouble(std::get<Currency>(m_data).amount);
        case ValueType::Date:
            return formatDate(std::get<Date>(m_data));
        case ValueType::Time:
            return formatTime(std::get<Time>(m_data));
        case ValueType::DateTime: {
            const DateTime moment = std::get<DateTime>(m_data);
            return formatDate(moment.date()) + " " + formatTime(moment.time());
        }
        case ValueType::Text:
            return std::get<std::string>(m_data);
        case ValueType::Bytes: {
            const Bytes& bytes = std::get<Bytes>(m_data);
            // Each byte becomes one char, with no encoding check.
            return std::string(bytes.begin(), bytes.end());
        }
        case ValueType::Array:
            cannotConvert(type(), ValueType::Text);
    }
    // Reached only for a value outside the enumerators.
    return {};
}

Bytes Value::toBytes() const {
    switch (type()) {
        // Null gives empty bytes; Text becomes its bytes unchanged.
        case ValueType::Null:
            return {};
        case ValueType::Bytes:
            return std::get<Bytes>(m_data);
        case ValueType::Text: {
            const std::string& text = std::get<std::string>(m_data);
            return Bytes(text.begin(), text.end());
        }
        default:
            cannotConvert(type(), ValueType::Bytes);
    }
}

std::vector<Value> Value::elements() const {
    if (type() == ValueType::Array) {
        return std::get<std::vector<Value>>(m_data);
    }
    // A non-array value acts as a one-element array, so compareValues() can compare an array with
    // a single value.
    return {*this};
}

Value Value::convertedTo(ValueType target) const {
    // A Null value stays Null whatever the target; converting to Array wraps the value in a
    // one-element array.
    if (isNull() || target == type()) {
        return *this;
    }
    switch (target) {
        case ValueType::Null:
            return Value();
        case ValueType::Boolean:
            return Value(toBoolean());
        case ValueType::Int16:
            return Value(toInt16());
        case ValueType::Int32:
            return Value(toInt32());
        case ValueType::Int64:
            return Value(toInt64());
        case ValueType::Double:
            return Value(toDouble());
        case ValueType::Currency:
            return Value(toCurrency());
        case ValueType::Date:
            return Value(toDate());
        case ValueType::Time:
            return Value(toTime());
        case ValueType::DateTime:
            return Value(toDateTime());
        case ValueType::Text:
            return Value(toString());
        case ValueType::Bytes:
            return Value(toBytes());
        case ValueType::Array:
            return Value(elements());
    }
    return *this;
}

namespace {

std::strong_ordering compareText(std::string_view a, std::string_view b, bool caseInsensitive) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        // Bytes compare as unsigned, so UTF-8 lead bytes sort after ASCII; only ASCII letters are
        // folded.
        const auto x = static_cast<unsigned char>(caseInsensitive ? lowerAscii(a[i]) : a[i]);
        const auto y = static_cast<unsigned char>(caseInsensitive ? lowerAscii(b[i]) : b[i]);
        if (x != y) {
            return x <=> y;
        }
    }
    // Equal up to the shorter length: the shorter text sorts first, "ab" before "abc".
    return a.size() <=> b.size();
}

// When neither a < b nor a > b holds, as with a NaN operand, the result is equal.
std::strong_ordering compareDoubles(double a, double b) {
    if (a < b) {
        return std::strong_ordering::less;
    }
    return a > b ? std::strong_ordering::greater : std::strong_ordering::equal;
}

}  // namespace

std::strong_ordering compareValues(const Value& a, const Value& b, bool caseInsensitive) {
    if (a.isNull() || b.isNull()) {
        // Null sorts before any non-null value and equals another null: the flags compare as false
        // < true.
        return !a.isNull() <=> !b.isNull();
    }
    const ValueType left = a.type();
    const ValueType right = b.type();
    // Arrays compare element by element, then by length; a single value on one side acts as a
    // one-element array.
    if (left == ValueType::Array || right == ValueType::Array) {
        const std::vector<Value> x = a.elements();
        const std::vector<Value> y = b.elements();
        for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
            const auto order = compareValues(x[i], y[i], caseInsensitive);
            if (order != std::strong_ordering::equal) {
                return order;
            }
        }
        return x.size() <=> y.size();
    }
    // Integer pairs compare as int64 to keep full precision; mixed numeric pairs go through
    // double.
    if (isIntegerKind(left) && isIntegerKind(right)) {
        return a.toInt64() <=> b.toInt64();
    }
    if (a.isNumeric() && b.isNumeric()) {
        return compareDoubles(a.toDouble(), b.toDouble());
    }
    if (isDateKind(left) && isDateKind(right)) {
        // Date and DateTime compare as moments, a Date at its midnight.
        return a.toDateTime() <=> b.toDateTime();
    }
    if (left == ValueType::Text && right == ValueType::Text) {
        return compareText(a.toString(), b.toString(), caseInsensitive);
    }
    if (left == ValueType::Bytes && right == ValueType::Bytes) {
        const Bytes x = a.toBytes();
        const Bytes y = b.toBytes();
        return compareText(std::string_view(reinterpret_cast<const char*>(x.data()), x.size()),
                           std::string_view(reinterpret_cast<const char*>(y.data()), y.size()), false);
    }
    // Boolean and Time pairs have no branch above and are compared here.
    if (left == right) {
        switch (left) {
            case ValueType::Boolean:
                return a.toBoolean() <=> b.toBoolean();
            case ValueType::Time:
                return a.toTime() <=> b.toTime();
            default:
                break;
        }
    }
    // Any other pair converts the right value to the left's type, so the left decides: Int32 5
    // against Text "5" is equal, Text "10" against Int32 9 compares "10" with "9" as text, and
    // text that does not parse throws DataError.
    return compareValues(a, b.convertedTo(left), caseInsensitive);
}

bool keyMatches(const Value& recordValue, const Value& key, bool caseInsensitive, bool partialKey) {
    // A null key matches only a null field, and a null field only a null key.
    if (key.isNull() || recordValue.isNull()) {
        return key.isNull() && recordValue.isNull();
    }
    // With partialKey, a text field matches when it starts with the key's text form, so key "ab"
    // or Int32 12 matches "abc" or "123"; other fields still need equality.
    if (partialKey && recordValue.type() == ValueType::Text) {
        const std::string text = recordValue.toString();
        const std::string prefix = key.toString();
        return text.size() >= prefix.size() &&
               compareText(std::string_view(text).substr(0, prefix.size()), prefix, caseInsensitive) == 0;
    }
    return compareValues(recordValue, key, caseInsensitive) == 0;
}

}  // namespace rk::data
