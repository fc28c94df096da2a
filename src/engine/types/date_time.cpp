/*
 * Converts between the double DateTime, the stored TimeStamp (day number plus milliseconds) and
 * calendar fields, and reads fixed digit-group date and time texts. Conversions from a DateTime
 * pass through checkedDayNumber() and dayMilliseconds(), which split off the truncated day and the
 * rounded, sign-free fraction. dateTimeToTimeStamp() then carries a round-up to a full day into
 * the next date. Encoding counts days over whole years by the Gregorian leap rule plus
 * kDaysBeforeMonth, and decoding peels off 400-, 100-, 4- and 1-year cycles. The parsers check
 * only shape and leave range checks to the encoders, which throw ConversionError.
 */
#include "engine/types/date_time.h"

#include <cmath>

#include "engine/types/conversion_error.h"

namespace rk {
namespace {

// Indexed by [leap][month], with index 0 unused so months index directly: [0][3] is 59, the days
// before March in a common year.
constexpr int kDaysBeforeMonth[2][13] = {
    {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
};

int32_t checkedDayNumber(double days) {
    if (!std::isfinite(days)) {
        throw ConversionError("Invalid floating point operation");
    }
    // Truncates toward zero, so -1.25 gives day -1, that is kDateDelta - 1, 29 December 1899. The
    // range is checked on the double, before the cast.
    const double number = std::trunc(days) + kDateDelta;
    if (number < INT32_MIN || number > INT32_MAX) {
        throw ConversionError("Integer overflow");
    }
    return static_cast<int32_t>(number);
}

// Milliseconds of the time of day of a DateTime, rounded half to even; may be a whole day.
int64_t dayMilliseconds(DateTime value) {
    double whole = 0;
    // fabs makes the fraction of a negative value count forward from midnight: -1.25 gives 0.25,
    // which is 21600000 ms (06:00). A fraction just under 1 rounds to 86400000, a whole day, which
    // callers must handle.
    const double fraction = std::fabs(std::modf(value, &whole));
    return static_cast<int64_t>(std::nearbyint(fraction * kMillisecondsPerDay));
}

// Reads one group of decimal digits at `pos`, moving pos past the character that ended it.
bool readGroup(std::string_view text, size_t& pos, size_t digits, int& value) {
    size_t count = 0;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Only the first nine digits are accumulated, so value cannot overflow an int; count keeps
        // going, so a longer group still fails the length test.
        if (count < 9) {
            value = value * 10 + (text[pos] - '0');
        }
        ++count;
        ++pos;
    }
    // Any one character ends a group, so "2024/05/07" and "2024-05-07" both parse, while
    // "2024--05" fails with an empty group.
    ++pos;  // past the stopping character (or past the end)
    return count == digits;
}

bool readGroups(std::string_view text, std::initializer_list<size_t> digits, int* values) {
    // For "2024-05-07Z" the last group stops at 'Z' and pos lands on 11, the size, so the text
    // passes; one more character would fail.
    size_t pos = 0;
    for (size_t length : digits) {
        if (!readGroup(text, pos, length, *values++)) {
            return false;
        }
    }
    // At most one character may follow the last group.
    return pos >= text.size();
}

}  // namespace

int32_t dateTimeToDateNumber(DateTime value) {
    return dateTimeToTimeStamp(value).date;
}

DateTime dateNumberToDateTime(int32_t dayNumber) {
    return static_cast<double>(dayNumber) - kDateDelta;
}

int32_t dateTimeToTimeNumber(DateTime value) {
    if (!std::isfinite(value)) {
        throw ConversionError("Invalid floating point operation");
    }
    // The modulo turns a round-up to a whole day into 0, midnight, without moving the date.
    return static_cast<int32_t>(dayMilliseconds(value) % kMillisecondsPerDay);
}

DateTime timeNumberToDateTime(int32_t milliseconds) {
    // 43200000 gives 0.5.
    return static_cast<double>(milliseconds) / kMillisecondsPerDay;
}

TimeStamp dateTimeToTimeStamp(DateTime value) {
    TimeStamp stamp{checkedDayNumber(value), 0};
    const int64_t milliseconds = dayMilliseconds(value);
    // 0.99999999999 rounds to 86400000 ms, so the result is the next day at 00:00.
    if (milliseconds >= kMillisecondsPerDay) {
        // Rounded up to the next midnight.
        if (stamp.date == INT32_MAX) {
            throw ConversionError("Integer overflow");
        }
        ++stamp.date;
    } else {
        stamp.time = static_cast<int32_t>(milliseconds);
    }
    return stamp;
}

DateTime timeStampToDateTime(TimeStamp stamp) {
    if (stamp.date == kNoDate) {
        return timeNumberToDateTime(stamp.time);
    }
    const double days = static_cast<double>(stamp.date) - kDateDelta;
    // For a negative day part, the fraction is subtracted so it still reads forward from midnight:
    // day kDateDelta - 1 at 06:00 gives -1 - 0.25 = -1.25, the inverse of dateTimeToTimeStamp().
    const double fraction = static_cast<double>(stamp.time) / kMillisecondsPerDay;
    // Before 30 December 1899 the time of day still counts forward from midnight.
    return days < 0 ? days - fraction : days + fraction;
}

bool isLeapYear(int year) {
    // 1900 is not a leap year; 2000 is.
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        // Returning 0 for a bad month makes every day fail the day > daysInMonth() test in
        // tryEncodeDayNumber().
        return 0;
    }
    return month == 2 && isLeapYear(year) ? 29 : kDays[month];
}

std::optional<int32_t> tryEncodeDayNumber(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
        return std::nullopt;
    }
    const int32_t before = year - 1;
    // Days of the whole prior years with their leap days, then days before the month, then the
    // day: 30 December 1899 gives 693230 + 334 + 30 = 693594, kDateDelta, and 1 January 0001 gives
    // 1.
    return before * 365 + before / 4 - before / 100 + before / 400 + kDaysBeforeMonth[isLeapYear(year)][month] + day;
}

int32_t encodeDayNumber(int year, int month, int day) {
    if (auto number = tryEncodeDayNumber(year, month, day)) {
        return *number;
    }
    throw ConversionError("Invalid argument to date encode");
}

CalendarDate decodeDayNumber(int32_t dayNumber) {
    if (dayNumber < kMinDayNumber || dayNumber > kMaxDayNumber) {
        throw ConversionError("Invalid argument to date decode");
    }
    int32_t days = dayNumber - 1;
    // A 400-year cycle has 146097 days, a century 36524, a 4-year cycle 1461. Day number 146097
    // leaves 146096, clamps cycles100 and years from 4 to 3, and ends at year 400, day 365, 31
    // December.
    const int32_t cycles400 = days / 146097;
    days %= 146097;
    int32_t cycles100 = days / 36524;
    if (cycles100 == 4) {  // the last day of a 400-year cycle
        cycles100 = 3;
    }
    days -= cycles100 * 36524;
    const int32_t cycles4 = days / 1461;
    days %= 1461;
    int32_t years = days / 365;
    if (years == 4) {  // the last day of a leap year
        years = 3;
    }
    days -= years * 365;
    CalendarDate date;
    date.year = cycles400 * 400 + cycles100 * 100 + cycles4 * 4 + years + 1;
    const int* before = kDaysBeforeMonth[isLeapYear(date.year)];
    date.month = 12;
    // Stops at month 1 at the latest, since before[1] is 0; day number 1 gives 1 January of year
    // 1.
    while (before[date.month] > days) {
        --date.month;
    }
    date.day = days - before[date.month] + 1;
    return date;
}

int32_t encodeTimeNumber(int hour, int minute, int second, int millisecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999) {
        throw ConversionError("Invalid argument to time encode");
    }
    // 13:05:07 gives 47107000.
    return ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
}

ClockTime decodeTimeNumber(int32_t milliseconds) {
    if (milliseconds < 0 || milliseconds >= kMillisecondsPerDay) {
        throw ConversionError("Invalid argument to time decode");
    }
    ClockTime time;
    time.millisecond = milliseconds % 1000;
    milliseconds /= 1000;
    time.second = milliseconds % 60;
    milliseconds /= 60;
    time.minute = milliseconds % 60;
    time.hour = milliseconds / 60;
    return time;
}

DateTime encodeDate(int year, int month, int day) {
    return dateNumberToDateTime(encodeDayNumber(year, month, day));
}

DateTime encodeTime(int hour, int minute, int second, int millisecond) {
    return timeNumberToDateTime(encodeTimeNumber(hour, minute, second, millisecond));
}

CalendarDate decodeDate(DateTime value) {
    return decodeDayNumber(dateTimeToTimeStamp(value).date);
}

ClockTime decodeTime(DateTime value) {
    return decodeTimeNumber(dateTimeToTimeStamp(value).time);
}

int dayOfTheYear(DateTime value) {
    const int32_t number = dateTimeToTimeStamp(value).date;
    const CalendarDate date = decodeDayNumber(number);
    // 1 February gives 32.
    return number - encodeDayNumber(date.year, 1, 1) + 1;
}

int dayOfTheWeek(DateTime value) {
    // After the range check the number is at least 1, so the modulo is never negative; kDateDelta
    // gives 693593 % 7 + 1 = 6, a Saturday.
    const int32_t number = dateTimeToTimeStamp(value).date;
    decodeDayNumber(number);  // range check
    // Day 1 (1 January 0001) was a Monday.
    return (number - 1) % 7 + 1;
}

std::optional<DateTime> parseYMD(std::string_view text) {
    int v[3];
    // A wrong shape gives nothing, but a right-shaped impossible date such as 2023-02-30 throws
    // from encodeDate().
    if (!readGroups(text, {4, 2, 2}, v)) {
        return std::nullopt;
    }
    return encodeDate(v[0], v[1], v[2]);
}

std::optional<DateTime> parseHMS(std::string_view text) {
    int v[3];
    if (!readGroups(text, {2, 2, 2}, v)) {
        return std::nullopt;
    }
    return encodeTime(v[0], v[1], v[2]);
}

std::optional<DateTime> parseYMDHMS(std::string_view text) {
    int v[6];
    if (!readGroups(text, {4, 2, 2, 2, 2, 2}, v)) {
        return std::nullopt;
    }
    // Date and time are encoded separately, so an impossible value in either half throws.
    return timeStampToDateTime({encodeDayNumber(v[0], v[1], v[2]), encodeTimeNumber(v[3], v[4], v[5])});
}

}  // namespace rk
