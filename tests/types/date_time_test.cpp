/*
 * Checks the calendar arithmetic and text forms of the date-time layer. Day numbers count from 1
 * on 1 January of year 1, and DateTime doubles count whole days from 30 December 1899 with the
 * time of day as the fraction. Millisecond time numbers pair with day numbers as TimeStamp, the
 * digit-group parsers read fixed shapes, and the text readers and writers follow the process-wide
 * FormatSettings. The last test installs its own settings and restores the defaults at its end,
 * because later code reads that shared state.
 */
#include "engine/types/date_time.h"

#include <gtest/gtest.h>

#include "engine/types/conversion_error.h"
#include "engine/types/value_text.h"

namespace rk {
namespace {

TEST(DateTimeTest, DayNumbersOfKnownDates) {
    struct Case {
        int year, month, day;
        int32_t number;
    };
    // 1900 has no 29 February, so 1 March 1900 lies 61 days after 30 December 1899: 2 days to
    // reach 1 January, 31 in January and 28 in February.
    for (const Case& c : {Case{1, 1, 1, 1}, Case{1899, 12, 30, kDateDelta}, Case{1900, 3, 1, kDateDelta + 61},
                          Case{2000, 2, 29, 730179}, Case{2024, 1, 15, 738900}, Case{9999, 12, 31, kMaxDayNumber}}) {
        EXPECT_EQ(encodeDayNumber(c.year, c.month, c.day), c.number) << c.year << "-" << c.month << "-" << c.day;
        const CalendarDate back = decodeDayNumber(c.number);
        EXPECT_EQ(back.year, c.year);
        EXPECT_EQ(back.month, c.month);
        EXPECT_EQ(back.day, c.day);
    }
    // Every day of a 400-year cycle decodes back to itself.
    for (int32_t number = 730000; number < 730000 + 146097; number += 1) {
        const CalendarDate date = decodeDayNumber(number);
        ASSERT_EQ(encodeDayNumber(date.year, date.month, date.day), number);
    }
    // Impossible dates make tryEncodeDayNumber return false rather than throw: 2023 and 1900 are
    // not leap years, years run 1 to 9999, and April has 30 days.
    for (auto bad : {CalendarDate{2023, 2, 29}, CalendarDate{1900, 2, 29}, CalendarDate{0, 1, 1},
                     CalendarDate{10000, 1, 1}, CalendarDate{2024, 13, 1}, CalendarDate{2024, 4, 31}}) {
        EXPECT_FALSE(tryEncodeDayNumber(bad.year, bad.month, bad.day)) << bad.year << "-" << bad.month;
    }
    EXPECT_THROW(decodeDayNumber(kNoDate), ConversionError);
}

TEST(DateTimeTest, RunTimeDateValues) {
    struct Case {
        DateTime value;
        TimeStamp stamp;
    };
    // Each case converts both ways. For -1.25 the whole part -1 gives the day and the 0.25
    // fraction still counts from midnight, giving 21600000 ms. -693593.0 lands on day 1, which
    // puts kDateDelta at 693594.
    for (const Case& c : {
             Case{0.0, {kDateDelta, 0}},
             Case{45306.5, {kDateDelta + 45306, 43200000}},
             Case{1.75, {kDateDelta + 1, 64800000}},
             // Before 30 December 1899 the fraction still counts forward from midnight.
             Case{-1.25, {kDateDelta - 1, 21600000}},
             Case{-693593.0, {1, 0}},
         }) {
        EXPECT_EQ(dateTimeToTimeStamp(c.value), c.stamp) << c.value;
        EXPECT_DOUBLE_EQ(timeStampToDateTime(c.stamp), c.value);
    }
    // Milliseconds round half to even; rounding up to midnight moves to the next day.
    EXPECT_EQ(dateTimeToTimeNumber(0.5 / kMillisecondsPerDay), 0);
    EXPECT_EQ(dateTimeToTimeNumber(1.5 / kMillisecondsPerDay), 2);
    // 0.9999999999 days is about 86399999.99 ms, which rounds to a full 86400000, so the day rolls
    // over to 11 and the time becomes 0.
    EXPECT_EQ(dateTimeToTimeStamp(10.9999999999), (TimeStamp{kDateDelta + 11, 0}));
    EXPECT_EQ(dateTimeToDateNumber(3.9), kDateDelta + 3);
    // 3e9 days is past kMaxDayNumber, so the conversion throws instead of wrapping.
    EXPECT_THROW(dateTimeToDateNumber(3e9), ConversionError);
    EXPECT_EQ(dayOfTheWeek(0), 6);  // 30 December 1899 was a Saturday
    EXPECT_EQ(dayOfTheWeek(encodeDate(2024, 1, 15)), 1);
    EXPECT_EQ(dayOfTheYear(encodeDate(2024, 12, 31)), 366);
    EXPECT_EQ(dayOfTheYear(encodeDate(2023, 1, 1)), 1);
}

TEST(DateTimeTest, DigitGroupReaders) {
    EXPECT_EQ(parseYMD("2024-01-15"), encodeDate(2024, 1, 15));
    EXPECT_EQ(parseYMD("2024/01/15"), encodeDate(2024, 1, 15));
    EXPECT_EQ(parseYMD("2024-01-15."), encodeDate(2024, 1, 15));  // one character may follow
    // Two trailing characters, a run without separators or a one-digit month make parseYMD return
    // an empty result rather than throw. Only well-shaped but impossible values, such as 24:00:00
    // or 29 February 2023, throw.
    EXPECT_FALSE(parseYMD("2024-01-15xy"));
    EXPECT_FALSE(parseYMD("20240115"));
    EXPECT_FALSE(parseYMD("2024-1-15"));
    EXPECT_FALSE(parseYMD(""));
    EXPECT_EQ(parseHMS("13:45:09"), encodeTime(13, 45, 9));
    EXPECT_THROW(parseHMS("24:00:00"), ConversionError);
    EXPECT_EQ(parseYMDHMS("2024 01 15 13:45:00"),
              timeStampToDateTime({encodeDayNumber(2024, 1, 15), encodeTimeNumber(13, 45, 0)}));
    EXPECT_FALSE(parseYMDHMS("2024-01-15"));
    EXPECT_THROW(parseYMD("2023-02-29"), ConversionError);
}

TEST(DateTimeTest, TextFormsFollowTheSettings) {
    FormatSettings us;
    us.dateOrder = DateOrder::MonthDayYear;
    us.dateSeparator = "/";
    us.dayLeadingZero = false;
    us.monthLeadingZero = false;
    us.hour12 = true;
    us.hourLeadingZero = false;
    setFormatSettings(us);
    const DateTime value = timeStampToDateTime({encodeDayNumber(2024, 3, 7), encodeTimeNumber(15, 4, 5)});
    EXPECT_EQ(dateTimeToText(value), "3/7/2024 3:04:05 PM");
    EXPECT_EQ(dateTimeToText(encodeDate(2024, 3, 7)), "3/7/2024");
    EXPECT_EQ(textToDate("3/7/2024"), encodeDate(2024, 3, 7));
    EXPECT_EQ(textToDateTime("3/7/2024 3:04:05 PM"), value);
    // In 12-hour form, 12 AM is hour 0, and an hour above 12 followed by PM is rejected.
    EXPECT_EQ(textToTime("12:30 AM"), encodeTime(0, 30, 0));
    EXPECT_THROW(textToDate("2024-03-07"), ConversionError);
    EXPECT_THROW(textToTime("13:00 PM"), ConversionError);

    FormatSettings german = us;
    german.dateOrder = DateOrder::DayMonthYear;
    german.dateSeparator = ".";
    german.hour12 = false;
    german.hourLeadingZero = true;
    setFormatSettings(german);
    EXPECT_EQ(dateTimeToText(value), "7.3.2024 15:04:05");
    EXPECT_EQ(textToDate("07.03.2024"), encodeDate(2024, 3, 7));
    // Restoring the defaults keeps the German settings from leaking into later tests; the default
    // form is year-month-day with dashes and a 24-hour clock.
    setFormatSettings(FormatSettings{});
    EXPECT_EQ(dateTimeToText(value), "2024-03-07 15:04:05");
}

}  // namespace
}  // namespace rk
