/*
 * Checks DateFormatter, which splits a format text into tokens, writes dates through them, reads
 * text back through them, and reports outputLength and resultType. at() builds a DateTime from
 * calendar parts, and kinds() renders the tokens for comparison. The fixture resets FormatSettings
 * before each test because one test switches through several locales' settings. One test also
 * checks that the text-to-time conversion of Variant reads the 12-hour clock the same way the
 * formatter does.
 */
#include "engine/types/date_format.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/base/exception.h"
#include "engine/types/conversion_error.h"
#include "engine/types/value_text.h"
#include "engine/types/variant.h"
#include "support/thrown.h"

namespace rk {
namespace {

class DateFormatTest : public ::testing::Test {
protected:
    // Undoes the locale settings that OutputLengthHoldsEveryFormattedText leaves in place.
    void SetUp() override { setFormatSettings(FormatSettings{}); }
};

DateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return timeStampToDateTime({encodeDayNumber(year, month, day), encodeTimeNumber(hour, minute, second)});
}

// Writes each token as its numeric kind followed by its text in brackets, so a whole token list
// compares as one string.
std::string kinds(const DateFormatter& formatter) {
    std::string out;
    for (const auto& token : formatter.tokens()) {
        out += std::to_string(static_cast<int>(token.kind)) + "[" + token.text + "]";
    }
    return out;
}

TEST_F(DateFormatTest, FormatTextsSplitIntoTokens) {
    EXPECT_EQ(kinds(DateFormatter("DD.MM.YYYY")), "10[DD]26[.]6[MM]26[.]0[YYYY]");
    EXPECT_EQ(kinds(DateFormatter("HH24:NN")), "16[HH24]26[:]21[NN]");
    EXPECT_EQ(kinds(DateFormatter("Month")), "4[Month]");
    // Quoted text loses its quotes, and the lone double quote is dropped while the x after it
    // stays as text.
    EXPECT_EQ(kinds(DateFormatter("'Day' dd\"x")), "26[Day]26[ ]10[dd]26[x]");
    // The multi-byte guillemets each stay one whole text token around DD.
    EXPECT_EQ(kinds(DateFormatter("«DD»")), "26[«]10[DD]26[»]");
    EXPECT_TRUE(DateFormatter("").tokens().empty());
}

TEST_F(DateFormatTest, Formatting) {
    struct Case {
        const char* format;
        DateTime value;
        const char* text;
    };
    for (const Case& c : {
             // 13:05 is written as 01 PM and 0:30 as 12 AM. HH followed by AMPM also gives the
             // 12-hour hour.
             Case{"HH12:NN AMPM", at(2024, 3, 7, 13, 5), "01:05 PM"},
             Case{"HH12:NN AMPM", at(2024, 3, 7, 12, 30), "12:30 PM"},
             Case{"HH:NN AMPM", at(2024, 3, 7, 0, 30), "12:30 AM"},
             Case{"H12 AMPM, H AMPM", at(2024, 3, 7, 0, 5), "12 AM, 12 AM"},
             Case{"H12 AMPM", at(2024, 3, 7, 11, 59), "11 AM"},
             Case{"H:N:S H24", at(2024, 3, 7, 9, 5, 7), "9:5:7 9"},
             Case{"DD.MM.YYYY", at(2024, 3, 7), "07.03.2024"},
             Case{"D/M/YY Q RM", at(2009, 11, 2), "2/11/09 4 XI"},
             Case{"DAY DDD MONTH MON", at(2024, 1, 15), "Monday Mon January Jan"},
             Case{"DY DW YEAR", at(2024, 12, 31), "366 2 2024"},
             Case{"YYYY", at(33, 1, 1), "0033"},
         }) {
        EXPECT_EQ(DateFormatter(c.format).format(c.value), c.text) << c.format;
    }
    EXPECT_EQ(DateFormatter("DD.MM.YYYY").outputLength(), 10);
    // Wednesday and September are the longest English names.
    EXPECT_EQ(DateFormatter("DAY, MONTH Q RM 'at' HH24").outputLength(), 9 + 2 + 9 + 1 + 1 + 1 + 4 + 1 + 2 + 1 + 2);
}

// The declared length holds every text the format writes, in the bytes of the locale's names.
TEST_F(DateFormatTest, OutputLengthHoldsEveryFormattedText) {
    // Puts every keyword of varying width into one format, separated by "|".
    const DateFormatter formatter("DAY|DDD|MONTH|MON|DY|DW|D|M|Q|RM|YEAR|H|H12|HH24|N|S|AMPM");
    const DateFormatter names("MONTH");
    for (const char* locale : {"en_US", "de_DE", "fr_FR", "ru_RU", "ja_JP"}) {
        setFormatSettings(FormatSettings::fromLocale(locale));
        size_t longest = 0;
        size_t longestMonth = 0;
        for (int32_t day = encodeDayNumber(2024, 1, 1); day <= encodeDayNumber(2024, 12, 31); ++day) {
            // Adds day % 24 whole hours, so the hours vary across the year along with the days.
            const DateTime value = dateNumberToDateTime(day) + (day % 24) / 24.0;
            longest = std::max(longest, formatter.format(value).size());
            longestMonth = std::max(longestMonth, names.format(value).size());
        }
        EXPECT_LE(longest, static_cast<size_t>(formatter.outputLength())) << locale;
        // The month name length must be exact: it equals the longest name in the locale's bytes,
        // not just an upper bound.
        EXPECT_EQ(longestMonth, static_cast<size_t>(names.outputLength())) << locale;
    }
    EXPECT_EQ(DateFormatter("DY").outputLength(), 3);
}

// The format reader and the CAST reader read the 12-hour clock alike: 12 AM is the hour after
// midnight, 12 PM the hour after noon.
TEST_F(DateFormatTest, TwelveHourClockReadsAsPeopleReadIt) {
    const DateFormatter formatter("HH:NN AMPM");
    struct Case {
        const char* text;
        int hour;
        int minute;
    };
    for (const Case& c :
         {Case{"12:00 AM", 0, 0}, Case{"12:30 AM", 0, 30}, Case{"01:05 AM", 1, 5}, Case{"11:59 AM", 11, 59},
          Case{"12:00 PM", 12, 0}, Case{"12:30 PM", 12, 30}, Case{"01:05 PM", 13, 5}, Case{"11:59 PM", 23, 59}}) {
        // Each text must give the same time through the formatter and through Variant, and
        // formatting that time must give the text back.
        const DateTime expected = encodeTime(c.hour, c.minute, 0);
        EXPECT_DOUBLE_EQ(formatter.parse(c.text), expected) << c.text;
        Variant text;
        text.setAsString(c.text);
        EXPECT_EQ(text.asTimeNumber(), dateTimeToTimeNumber(expected)) << c.text;
        // What the format writes, it reads back.
        EXPECT_EQ(formatter.format(expected), c.text);
    }
    EXPECT_DOUBLE_EQ(DateFormatter("AMPM H").parse("pm 12"), encodeTime(12, 0, 0));  // AM/PM first
    // 12 AM reads as midnight, 0.0.
    EXPECT_DOUBLE_EQ(DateFormatter("H AMPM").parse("12 AM"), 0.0);
    // 00 and 13 are no 12-hour clock hours, so both readers refuse them; Variant fails with code
    // 30051.
    for (const char* bad : {"00:30 AM", "13:05 PM", "00:00 PM"}) {
        EXPECT_THROW(formatter.parse(bad), ConversionError) << bad;
        Variant text;
        text.setAsString(bad);
        EXPECT_EQ(test::errorCodeOf([&] { text.asTimeNumber(); }), 30051) << bad;
    }
}

TEST_F(DateFormatTest, Reading) {
    struct Case {
        const char* format;
        const char* text;
        DateTime value;
    };
    for (const Case& c : {
             // Two-digit years are split by value: 24 reads as 2024 and 31 as 1931.
             Case{"DD/MM/YY", "07/03/24", at(2024, 3, 7)},
             Case{"DD/MM/YY", "07/03/31", at(1931, 3, 7)},
             Case{"H24:N", "5:7", at(1899, 12, 30, 5, 7)},
             Case{"D.M.YYYY", "17.11.2024", at(2024, 11, 17)},
             Case{"HH:NN AMPM", "01:05 pm", at(1899, 12, 30, 13, 5)},
             // Names are skipped by the length of their keyword, not read.
             Case{"DAY DD.MM.YYYY MON", "Xyz 15.01.2024 Abc", at(2024, 1, 15)},
             Case{"'on' YYYY-MM-DD", "on 2024-02-29", at(2024, 2, 29)},
         }) {
        EXPECT_DOUBLE_EQ(DateFormatter(c.format).parse(c.text), c.value) << c.format << " / " << c.text;
    }
    EXPECT_DOUBLE_EQ(DateFormatter("YYYY Q").parse("2024 3"), 0.0);  // no day: 30 December 1899
    // A quarter with no month sets the quarter's first month, so quarter 3 with day 09 gives 9
    // July.
    EXPECT_DOUBLE_EQ(DateFormatter("Q/DD/YYYY").parse("3/09/2024"), at(2024, 7, 9));
    // Dates before 1899 keep their time of day.
    EXPECT_DOUBLE_EQ(DateFormatter("YYYY-MM-DD HH24").parse("1850-06-01 06"), at(1850, 6, 1, 6));
    // Only time tokens give Time and only date tokens give Date; a mix of both, or no tokens at
    // all, gives DateTime.
    EXPECT_EQ(DateFormatter("HH24:NN").resultType(), ColumnType::Time);
    EXPECT_EQ(DateFormatter("DD 'at' MM").resultType(), ColumnType::Date);
    EXPECT_EQ(DateFormatter("DD HH").resultType(), ColumnType::DateTime);
    EXPECT_EQ(DateFormatter("'just text'").resultType(), ColumnType::DateTime);
}

TEST_F(DateFormatTest, ReadingFailures) {
    try {
        // An unknown AM/PM word fails with code 30129, and the message quotes the word it found.
        DateFormatter("HH AMPM").parse("10 XM");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), 30129);
        EXPECT_EQ(e.text(), "AM/PM word expected, but 'XM' found");
    }
    EXPECT_THROW(DateFormatter("HH24 AMPM").parse("14 PM"), ConversionError);  // not a 12-hour clock hour
    EXPECT_THROW(DateFormatter("DD.MM.YYYY").parse("31.02.2024"), ConversionError);
    EXPECT_THROW(DateFormatter("DD.MM.YYYY").parse("ab.02.2024"), ConversionError);
    EXPECT_THROW(DateFormatter("YYYY").parse(""), ConversionError);
    EXPECT_THROW(DateFormatter("YYYY").format(-700000.0), ConversionError);  // before year 1
}

}  // namespace
}  // namespace rk
