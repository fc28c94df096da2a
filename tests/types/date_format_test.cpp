#include "engine/types/date_format.h"

#include <gtest/gtest.h>

#include "engine/base/exception.h"
#include "engine/types/conversion_error.h"
#include "engine/types/value_text.h"

namespace rk {
namespace {

class DateFormatTest : public ::testing::Test {
protected:
    void SetUp() override { setFormatSettings(FormatSettings{}); }
};

DateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return timeStampToDateTime({encodeDayNumber(year, month, day), encodeTimeNumber(hour, minute, second)});
}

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
    EXPECT_EQ(kinds(DateFormatter("'Day' dd\"x")), "26[Day]26[ ]10[dd]26[x]");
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
             Case{"HH12:NN AMPM", at(2024, 3, 7, 13, 5), "01:05 PM"},
             Case{"HH12:NN AMPM", at(2024, 3, 7, 12, 30), "00:30 PM"},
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
    EXPECT_EQ(DateFormatter("DAY, MONTH Q RM 'at' HH24").outputLength(), 12 + 2 + 9 + 1 + 1 + 1 + 4 + 1 + 2 + 1 + 2);
}

TEST_F(DateFormatTest, Reading) {
    struct Case {
        const char* format;
        const char* text;
        DateTime value;
    };
    for (const Case& c : {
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
    EXPECT_DOUBLE_EQ(DateFormatter("Q/DD/YYYY").parse("3/09/2024"), at(2024, 7, 9));
    // Dates before 1899 keep their time of day.
    EXPECT_DOUBLE_EQ(DateFormatter("YYYY-MM-DD HH24").parse("1850-06-01 06"), at(1850, 6, 1, 6));
    EXPECT_EQ(DateFormatter("HH24:NN").resultType(), ColumnType::Time);
    EXPECT_EQ(DateFormatter("DD 'at' MM").resultType(), ColumnType::Date);
    EXPECT_EQ(DateFormatter("DD HH").resultType(), ColumnType::DateTime);
    EXPECT_EQ(DateFormatter("'just text'").resultType(), ColumnType::DateTime);
}

TEST_F(DateFormatTest, ReadingFailures) {
    try {
        DateFormatter("HH AMPM").parse("10 XM");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), 30129);
        EXPECT_EQ(e.text(), "AM/PM word expected, but 'XM' found");
    }
    EXPECT_THROW(DateFormatter("HH AMPM").parse("12 PM"), ConversionError);  // hour 24
    EXPECT_THROW(DateFormatter("DD.MM.YYYY").parse("31.02.2024"), ConversionError);
    EXPECT_THROW(DateFormatter("DD.MM.YYYY").parse("ab.02.2024"), ConversionError);
    EXPECT_THROW(DateFormatter("YYYY").parse(""), ConversionError);
    EXPECT_THROW(DateFormatter("YYYY").format(-700000.0), ConversionError);  // before year 1
}

}  // namespace
}  // namespace rk
