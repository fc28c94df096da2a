// Date and time encodings of the value layer.
//
// A DateTime is a date-time number: days since 30 December 1899 as a double, the fraction being
// the time of day. For values before that day the fraction still counts forward
// from midnight (-1.25 is 29 December 1899, 06:00). The storage encodings are a day number
// (1 = 1 January of year 1, proleptic Gregorian; kNoDate marks "no date") and a millisecond count
// since midnight. This unit converts between them, encodes and decodes calendar values and reads
// the digit-group forms YYYY-MM-DD, HH:MM:SS and YYYY-MM-DD HH:MM:SS.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace rk {

using DateTime = double;

inline constexpr int32_t kNoDate = INT32_MIN;
inline constexpr int32_t kMillisecondsPerDay = 86400000;
// Day number of 30 December 1899, the DateTime 0.
inline constexpr int32_t kDateDelta = 693594;
// Day numbers of 1 January 0001 and 31 December 9999.
inline constexpr int32_t kMinDayNumber = 1;
inline constexpr int32_t kMaxDayNumber = 3652059;

// A date-time as stored: day number and milliseconds since midnight.
struct TimeStamp {
    int32_t date = 0;
    int32_t time = 0;
    friend bool operator==(const TimeStamp&, const TimeStamp&) = default;
};

struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

struct ClockTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// Conversions between DateTime and the stored forms. Those from a DateTime throw ConversionError
// when the day number does not fit 32 bits (or the value is not finite).
int32_t dateTimeToDateNumber(DateTime value);
DateTime dateNumberToDateTime(int32_t dayNumber);
int32_t dateTimeToTimeNumber(DateTime value);
DateTime timeNumberToDateTime(int32_t milliseconds);
TimeStamp dateTimeToTimeStamp(DateTime value);
// A time stamp on no date (kNoDate) gives its time of day alone, as timeNumberToDateTime().
DateTime timeStampToDateTime(TimeStamp stamp);

bool isLeapYear(int year);
int daysInMonth(int year, int month);
// Day number of a calendar date; nothing when the date is impossible (year 1..9999).
std::optional<int32_t> tryEncodeDayNumber(int year, int month, int day);
// As tryEncodeDayNumber(); throws ConversionError for an impossible date.
int32_t encodeDayNumber(int year, int month, int day);
// Calendar date of a day number; throws ConversionError outside kMinDayNumber..kMaxDayNumber.
CalendarDate decodeDayNumber(int32_t dayNumber);
// Milliseconds of a clock time; throws ConversionError for an impossible time.
int32_t encodeTimeNumber(int hour, int minute, int second, int millisecond = 0);
// Clock time of a millisecond count; throws ConversionError outside 0..86399999.
ClockTime decodeTimeNumber(int32_t milliseconds);

DateTime encodeDate(int year, int month, int day);
DateTime encodeTime(int hour, int minute, int second, int millisecond = 0);
// Date part and time of day of a DateTime (by the rules above).
CalendarDate decodeDate(DateTime value);
ClockTime decodeTime(DateTime value);

// 1 for 1 January.
int dayOfTheYear(DateTime value);
// 1 Monday ... 7 Sunday.
int dayOfTheWeek(DateTime value);

// Digit-group readers: groups of exactly 4-2-2 (date), 2-2-2 (time) or 4-2-2-2-2-2 digits, each
// ended by any non-digit or the end of the text; at most one character may follow the last group.
// Nothing when the text does not have that shape; ConversionError when it has the shape but
// names an impossible date or time.
std::optional<DateTime> parseYMD(std::string_view text);
std::optional<DateTime> parseHMS(std::string_view text);
std::optional<DateTime> parseYMDHMS(std::string_view text);

}  // namespace rk
