// The built-in functions of expressions: their values, result types and sizes over a record with
// a column of most types, NULL handling, evaluation errors, and every parse error with its place.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/expr/expression.h"
#include "engine/expr/lexer.h"
#include "engine/os/system.h"
#include "engine/types/date_format.h"
#include "expr/expr_test_support.h"
#include "support/thrown.h"

namespace rk {
namespace {

using test::TestCursor;

// One expression, its expected value as an SQL literal (nullptr: NULL), its type and its size.
struct ValueCase {
    // Parsed by parse(), which also requires that nothing is left over after the expression, so a
    // case fails if the text is accepted only in part.
    const char* text;
    // The expected value is itself parsed and evaluated by value() over the same record. It can
    // therefore be any expression, such as "dt", "0 - 2147483647" or a TODATE call, and not only a
    // literal.
    const char* expected;
    ColumnType type;
    // This is compared with getDataSize(). Every non-text case in this file gives 0; text cases
    // give the width of the result.
    int32_t size;
};

// Gives each test one record to evaluate against. The fields n and ns are never assigned, and
// every case that reads them expects NULL, so they serve as the NULL integer and the NULL string.
class FunctionLibraryTest : public ::testing::Test {
protected:
    FunctionLibraryTest() {
        // The declared widths (s 20, w 10, ns 10) come back as result sizes. For example, UPPER(s)
        // is 20 wide and s || ns is 30 wide.
        m_cursor.addField("i", ColumnType::Integer)
            .addField("neg", ColumnType::Integer)
            .addField("n", ColumnType::Integer)
            .addField("s", ColumnType::String, 20)
            .addField("w", ColumnType::WideString, 10)
            .addField("memo", ColumnType::Memo)
            .addField("d", ColumnType::Date)
            .addField("dt", ColumnType::DateTime)
            .addField("x", ColumnType::Double)
            .addField("sm", ColumnType::SmallInt)
            .addField("big", ColumnType::LargeInt)
            .addField("ns", ColumnType::String, 10);
        // neg is -7, so ABS(neg) gives 7, SQR(neg) gives 49 and SIGN(neg) gives -1. In
        // EvaluationErrors it is also the negative argument to LOG and RAND.
        m_cursor.setInteger("i", 7);
        m_cursor.setInteger("neg", -7);
        m_cursor.setText("s", "Hello World");
        // The wide value has five characters. LENGTH(w) is 5, while UPPER(w) turns the sharp s
        // into two letters, giving 'GRÜSSE'.
        Variant wide(StorageType::WideString);
        wide.setAsWideString(u"Gr\u00fc\u00dfe");
        m_cursor.set("w", wide);
        m_cursor.setText("memo", "In space");
        m_cursor.setText("d", "2004-12-31");
        Variant stamp(StorageType::DateTime);
        // This falls on the same day as d, so DATE, TIMESTAMP and TODATE cases can all name "dt"
        // or "d" as their expected value.
        stamp.setAsTimeStamp(TimeStamp{encodeDayNumber(2004, 12, 31), encodeTimeNumber(23, 59, 58)});
        m_cursor.set("dt", stamp);
        Variant x(StorageType::Double);
        x.setAsDouble(2.5);
        m_cursor.set("x", x);
        // -32768 is the lowest SmallInt, so ABS(sm) has no positive result and fails. big is close
        // to the LargeInt maximum, so SQR(big) overflows.
        m_cursor.setInteger("sm", -32768);
        m_cursor.setInteger("big", 9000000000000000000);
    }

    // A value expression of an SQL statement over the cursor's record; the whole text is read.
    std::unique_ptr<Expression> parse(std::string_view text) {
        // There are no parameters here. nextCommand() must succeed before parseValue() reads any
        // tokens.
        Lexer lexer{std::string(text), nullptr};
        EXPECT_TRUE(lexer.nextCommand());
        auto expression = std::make_unique<Expression>();
        // The auto-increment source and the cursor are set before parseValue(). LASTAUTOINC
        // consults the source while parsing: with the default nullptr it fails at parse time with
        // 30337.
        expression->setAutoIncValues(m_autoIncs, false);
        expression->bindToCursor(&m_cursor);
        expression->parseValue(lexer);
        EXPECT_FALSE(expression->isEmpty()) << text;
        // A null peekToken() means every token was used. Without this check, a text like "ABS(1)
        // 2" could pass on its first part alone.
        EXPECT_EQ(lexer.peekToken(), nullptr) << text << ": not read whole";
        return expression;
    }
    // This evaluates a freshly parsed expression. check() uses it to compute the expected value of
    // each case.
    Variant value(std::string_view text) { return parse(text)->getValue(true); }

    // The order is: parse the text, evaluate it, check the declared type and size, check the
    // storage type of the value, and finally check the value itself (or that it is NULL).
    void check(const ValueCase& c) {
        SCOPED_TRACE(c.text);
        auto expression = parse(c.text);
        const Variant result = expression->getValue(true);
        EXPECT_EQ(expression->getDataType(), c.type);
        EXPECT_EQ(expression->getDataSize(), c.size);
        // The value is of the declared type (text: of its width).
        if (isTextColumnType(c.type)) {
            EXPECT_TRUE(result.isString()) << storageTypeName(result.dataType());
            EXPECT_EQ(result.isWideString(), isWideTextColumnType(c.type));
        } else {
            EXPECT_EQ(result.dataType(), columnTypeToStorageType(c.type)) << storageTypeName(result.dataType());
        }
        // The type checks above run before this return, so a NULL result must still carry its
        // declared type. For example, the literal NULL is an Integer.
        if (!c.expected) {
            EXPECT_TRUE(result.isNull()) << result.asString();
            return;
        }
        ASSERT_FALSE(result.isNull());
        const Variant expected = value(c.expected);
        // Text is compared as text. This lets a wide result such as UPPER(w) match a narrow
        // literal 'GRÜSSE'.
        if (expected.isString()) {
            EXPECT_EQ(result.asString(), expected.asString());
        } else {
            // Other values are compared by value, not by storage type. So CAST(i AS MONEY) matches
            // "7.0", and LASTAUTOINC results match integers.
            EXPECT_EQ(result.compare(expected), CompareResult::Equal) << result.asString() << " <> " << c.expected;
        }
    }

    TestCursor m_cursor;
    // This pointer is not owned. SystemFunctions points it at a local object for a few parses and
    // then sets it back to nullptr.
    AutoIncValues* m_autoIncs = nullptr;
};

// The literals straddle the Integer limit. 2147483646 stays an Integer, while 2147483647 and
// -2147483647 already become LargeInt. The text 'Grüße' has size 7, which matches its UTF-8 byte
// count, even though LENGTH gives 5 for it.
TEST_F(FunctionLibraryTest, Literals) {
    const ValueCase cases[] = {
        {"2147483646", "2147483646", ColumnType::Integer, 0},
        {"2147483647", "2147483647", ColumnType::LargeInt, 0},
        {"-2147483647", "0 - 2147483647", ColumnType::LargeInt, 0},
        {"9223372036854775807", "9223372036854775807", ColumnType::LargeInt, 0},
        {"1.5e1", "15.0", ColumnType::Double, 0},
        {"'Grüße'", "'Grüße'", ColumnType::String, 7},
        {"TRUE", "TRUE", ColumnType::Logical, 0},
        {"NULL", nullptr, ColumnType::Integer, 0},
        {"DATE '2004-02-29'", "TODATE('29.02.2004', 'DD.MM.YYYY')", ColumnType::Date, 0},
        {"TIME '23:59:59'", "TODATE('23:59:59', 'HH24:NN:SS')", ColumnType::Time, 0},
        {"TIMESTAMP '2004-12-31 23:59:58'", "dt", ColumnType::DateTime, 0},
    };
    for (const auto& c : cases) {
        check(c);
    }
    // A parameter is a copy of its value and type.
    SQLParams params;
    // The parameter's type comes from its value. A wide string value makes UPPER(:p) a WideString.
    SQLParam& param = params.addParam();
    param.name = "p";
    param.value.setAsWideString(u"wide");
    // No cursor is bound here: an expression made only of parameters and functions needs no
    // record.
    Lexer lexer{"UPPER(:p)", &params};
    lexer.nextCommand();
    Expression expression;
    expression.parseValue(lexer);
    EXPECT_EQ(expression.getDataType(), ColumnType::WideString);
    EXPECT_EQ(expression.getValue().asWideString(), u"WIDE");
    // A parameter without a value has no type, so a text cast of it has no size.
    params.addParam().name = "untyped";
    Lexer untyped{"CAST(:untyped AS VARCHAR)", &params};
    untyped.nextCommand();
    // The same Expression object is parsed a second time, replacing the UPPER(:p) expression.
    expression.parseValue(untyped);
    EXPECT_TRUE(expression.getValue(true).isNull());
    const Exception size = test::thrown([&] { expression.getDataSize(); });
    EXPECT_EQ(size.code(), 30466);
    EXPECT_EQ(size.text(), "Unsupported data type 'Unknown'");
}

// ABS of the string field ns is typed Double. SIGN is always Integer, even for LargeInt and Double
// arguments. CEIL, FLOOR and one-argument ROUND give Integer, while ROUND with a digit count gives
// Double. Every tie below fits rounding half to even: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2, x*3
// = 7.5 gives 8, and 1250 to -2 places (12.5 hundreds) gives 1200. RAND(1) can only give 0.
TEST_F(FunctionLibraryTest, NumericFunctions) {
    const ValueCase cases[] = {
        {"ABS(neg)", "7", ColumnType::Integer, 0},
        {"ABS(-2.5)", "2.5", ColumnType::Double, 0},
        {"ABS(n)", nullptr, ColumnType::Integer, 0},
        {"ABS(ns)", nullptr, ColumnType::Double, 0},
        {"SQR(neg)", "49", ColumnType::Integer, 0},
        {"SQR(x)", "6.25", ColumnType::Double, 0},
        {"CEIL(2.1)", "3", ColumnType::Integer, 0},
        {"CEIL(-2.9)", "-2", ColumnType::Integer, 0},
        {"FLOOR(-2.1)", "-3", ColumnType::Integer, 0},
        {"FLOOR(n)", nullptr, ColumnType::Integer, 0},
        {"SIGN(neg)", "-1", ColumnType::Integer, 0},
        {"SIGN(0.0)", "0", ColumnType::Integer, 0},
        {"SIGN(big)", "1", ColumnType::Integer, 0},
        {"SQRT(16)", "4.0", ColumnType::Double, 0},
        {"EXP(0)", "1.0", ColumnType::Double, 0},
        {"LOG(1)", "0.0", ColumnType::Double, 0},
        {"POWER(2, 10)", "1024.0", ColumnType::Double, 0},
        {"POWER(-2, 3)", "-8.0", ColumnType::Double, 0},
        {"POWER(n, 2)", nullptr, ColumnType::Double, 0},
        {"COS(0) + SIN(0) + ATAN(0) + ACOS(1)", "1.0", ColumnType::Double, 0},
        {"ASIN(1)", "ACOS(0)", ColumnType::Double, 0},
        {"RAND(1)", "0", ColumnType::Integer, 0},
        {"ROUND(2.5)", "2", ColumnType::Integer, 0},
        {"ROUND(3.5)", "4", ColumnType::Integer, 0},
        {"ROUND(-2.5)", "-2", ColumnType::Integer, 0},
        {"ROUND(x * 3)", "8", ColumnType::Integer, 0},
        {"ROUND(2.345, 2, HALFUP)", "2.35", ColumnType::Double, 0},
        {"ROUND(2.345, 2)", "2.34", ColumnType::Double, 0},
        {"ROUND(-2.5, 0, HALFDOWN)", "-2.0", ColumnType::Double, 0},
        {"ROUND(1250, -2)", "1200.0", ColumnType::Double, 0},
        {"ROUND(1250, -2, RNDUP)", "1300.0", ColumnType::Double, 0},
        {"ROUND(x, n)", nullptr, ColumnType::Double, 0},
        {"ROUND(n, 1, RNDNEG)", nullptr, ColumnType::Double, 0},
    };
    for (const auto& c : cases) {
        check(c);
    }
    // RAND stays below its bound.
    auto rand = parse("RAND(3)");
    // With a bound of 3, every one of the 50 draws must fall in the range 0 to 2.
    for (int i = 0; i < 50; ++i) {
        const int32_t drawn = rand->getValue().asInteger();
        EXPECT_TRUE(drawn >= 0 && drawn < 3) << drawn;
    }
}

// Sizes follow the source: a field keeps its width, a memo gives 4096, and an Integer read as text
// gives 11. Text that is all blanks trims to NULL, but LENGTH(NULL) is 0. POS counts characters
// from 1 and returns 0 when the text is absent or the needle is NULL. For SUBSTRING, the size is
// the length argument when one is given and the source size otherwise. A start before 1 uses up
// part of the length: start 0 with length 2 gives 'a'. A start past the end, or a negative length,
// gives NULL. In || the widths add (s || '!' is 21 wide), a NULL operand adds nothing, and '+'
// also concatenates when one side is text.
TEST_F(FunctionLibraryTest, StringFunctions) {
    const ValueCase cases[] = {
        {"UPPER(s)", "'HELLO WORLD'", ColumnType::String, 20},
        {"LOWER(s)", "'hello world'", ColumnType::String, 20},
        {"UPPER(ns)", nullptr, ColumnType::String, 10},
        {"UPPER(w)", "'GRÜSSE'", ColumnType::WideString, 10},
        {"LOWER(memo)", "'in space'", ColumnType::String, 4096},
        {"UPPER(i)", "'7'", ColumnType::String, 11},
        {"UPPER('straße')", "'STRASSE'", ColumnType::String, 7},
        {"LOWER('ÀB-c')", "'àb-c'", ColumnType::String, 5},
        {"TRIM('  a b  ')", "'a b'", ColumnType::String, 7},
        {"LTRIM('  a ')", "'a '", ColumnType::String, 4},
        {"RTRIM('  a ')", "'  a'", ColumnType::String, 4},
        {"TRIM('   ')", nullptr, ColumnType::String, 3},
        {"LENGTH(s)", "11", ColumnType::Integer, 0},
        {"LENGTH(NULL)", "0", ColumnType::Integer, 0},
        {"LENGTH(w)", "5", ColumnType::Integer, 0},
        {"LENGTH('Grüße')", "5", ColumnType::Integer, 0},
        {"POS('b', 'abc')", "2", ColumnType::Integer, 0},
        {"POSITION('World' IN s)", "7", ColumnType::Integer, 0},
        {"POS('x', s)", "0", ColumnType::Integer, 0},
        {"POS('e', 'Grüße')", "5", ColumnType::Integer, 0},
        {"POS(ns, s)", "0", ColumnType::Integer, 0},
        {"SUBSTRING('abcdef' FROM 2 FOR 3)", "'bcd'", ColumnType::String, 3},
        {"SUBSTRING('abcdef', 4)", "'def'", ColumnType::String, 6},
        {"SUBSTRING(s, 1, 5)", "'Hello'", ColumnType::String, 5},
        {"SUBSTRING(s FROM 7)", "'World'", ColumnType::String, 20},
        {"SUBSTRING(memo, 4)", "'space'", ColumnType::String, 4096},
        {"SUBSTRING(w, 3, 2)", "'üß'", ColumnType::WideString, 2},
        {"SUBSTRING('Grüße', 3, 2)", "'üß'", ColumnType::String, 2},
        {"SUBSTRING('abcdef', 0, 2)", "'a'", ColumnType::String, 2},
        {"SUBSTRING('abcdef', -5)", "'abcdef'", ColumnType::String, 6},
        {"SUBSTRING('abcdef', 3, -1)", nullptr, ColumnType::String, 1},
        {"SUBSTRING('abcdef', 5, 100)", "'ef'", ColumnType::String, 100},
        {"SUBSTRING('abcdef', 9)", nullptr, ColumnType::String, 6},
        {"SUBSTRING(ns, 1, 2)", nullptr, ColumnType::String, 2},
        {"SUBSTRING(s, n)", nullptr, ColumnType::String, 20},
        {"s || '!'", "'Hello World!'", ColumnType::String, 21},
        {"'n' + 5", "'n5'", ColumnType::String, 12},
        {"s || ns", "'Hello World'", ColumnType::String, 30},
        {"w || '!'", "'Grüße!'", ColumnType::WideString, 11},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// EXTRACT gives a Word. DAY can be read from a DateTime and MINUTE from a TIME literal. TODATE
// takes its type from the format: date parts only give Date, time parts only give Time, and both
// give DateTime. TOSTRING is as wide as its format ('DD.MM.YYYY' gives 10). Since 2004 is a leap
// year, d - 365 goes from 2004-12-31 to 2004-01-01.
TEST_F(FunctionLibraryTest, DateFunctions) {
    const ValueCase cases[] = {
        {"EXTRACT(YEAR FROM d)", "2004", ColumnType::Word, 0},
        {"EXTRACT(MONTH FROM d)", "12", ColumnType::Word, 0},
        {"EXTRACT(DAY FROM d)", "31", ColumnType::Word, 0},
        {"EXTRACT(HOUR FROM dt)", "23", ColumnType::Word, 0},
        {"EXTRACT(MINUTE FROM dt)", "59", ColumnType::Word, 0},
        {"EXTRACT(SECOND FROM dt)", "58", ColumnType::Word, 0},
        {"EXTRACT(YEAR FROM DATE '2004-12-31')", "2004", ColumnType::Word, 0},
        {"EXTRACT(DAY FROM dt)", "31", ColumnType::Word, 0},
        {"EXTRACT(MINUTE FROM TIME '13:14:15')", "14", ColumnType::Word, 0},
        {"EXTRACT(DAY FROM n)", nullptr, ColumnType::Word, 0},
        {"TODATE('31.12.2004', 'DD.MM.YYYY')", "d", ColumnType::Date, 0},
        {"TODATE('13:14', 'HH24:NN')", "TIME '13:14:00'", ColumnType::Time, 0},
        {"TODATE('2004-12-31 23:59:58', 'YYYY-MM-DD HH24:NN:SS')", "dt", ColumnType::DateTime, 0},
        {"TODATE(ns, 'YYYY')", nullptr, ColumnType::Date, 0},
        {"TOSTRING(d, 'DD.MM.YYYY')", "'31.12.2004'", ColumnType::String, 10},
        {"TOSTRING(d FROM 'YYYY')", "'2004'", ColumnType::String, 4},
        {"TOSTRING(n, 'YYYY')", nullptr, ColumnType::String, 4},
        {"TODATE('2005-01-01', 'YYYY-MM-DD') - 1", "d", ColumnType::Date, 0},
        {"d - 365", "DATE '2004-01-01'", ColumnType::Date, 0},
    };
    for (const auto& c : cases) {
        check(c);
    }
    // The clock functions read the clock at evaluation.
    const auto today = [] {
        const os::LocalTime now = os::localTime();
        return encodeDayNumber(now.year, now.month, now.day);
    };
    // Each of these four texts, including NOW() and CURRENT_TIMESTAMP, must give today's day
    // through asDateNumber().
    for (const char* text : {"CURRENT_DATE", "SYSDATE", "NOW()", "CURRENT_TIMESTAMP"}) {
        const int32_t before = today();
        auto expression = parse(text);
        const int32_t day = expression->getValue().asDateNumber();
        EXPECT_TRUE(day == before || day == today()) << text;
    }
    EXPECT_EQ(parse("CURRENT_DATE")->getDataType(), ColumnType::Date);
    // NOW is accepted without parentheses, and it is a DateTime rather than a Date.
    EXPECT_EQ(parse("NOW")->getDataType(), ColumnType::DateTime);
    auto time = parse("CURRENT_TIME");
    EXPECT_EQ(time->getDataType(), ColumnType::Time);
    EXPECT_EQ(time->getValue().dataType(), StorageType::Time);
}

// Formats such as 'MM/DD/YY HH12:NN AMPM' drop the seconds, so 12:30:05 reads back as 12:30. For
// that reason the result is checked by formatting it again and comparing the text, not by
// comparing the instants. The type read back must match formatter.resultType().
TEST_F(FunctionLibraryTest, ToDateAndToStringRoundTrip) {
    // Formats whose every part is read back (names are written but only skipped when read).
    const char* formats[] = {"YYYY-MM-DD", "DD.MM.YYYY HH24:NN:SS", "D.M.YYYY H24:N:S", "MM/DD/YY HH12:NN AMPM",
                             "HH24:NN:SS", "YYYYMMDDHH24NNSS",      "YEAR, DD-MM"};
    // The stamps cover a leap day, midnight, the last second of a century year, and an afternoon
    // time (which exercises HH12 with AMPM).
    const char* stamps[] = {"2004-02-29 00:00:00", "1999-12-31 23:59:59", "2024-07-04 12:30:05"};
    for (const char* format : formats) {
        const DateFormatter formatter(format);
        for (const char* stamp : stamps) {
            SCOPED_TRACE(std::string(format) + " / " + stamp);
            const std::string text = std::string("TOSTRING(TIMESTAMP '") + stamp + "', '" + format + "')";
            const std::string written = value(text).asString();
            const Variant back = value("TODATE('" + written + "', '" + format + "')");
            EXPECT_EQ(back.dataType(), columnTypeToStorageType(formatter.resultType()));
            // Written again, the value read back gives the same text.
            EXPECT_EQ(formatter.format(back.asDateTime()), written);
        }
    }
}

// A VARCHAR without a length gets its size from the source type: Integer 11, SmallInt 6, LargeInt
// 20, Double 26, DateTime 26, Logical 5 and Memo 4096. An explicit width cuts the value: CHAR(3)
// gives 'abc' and WIDECHAR(3) gives 'Grü'. For 'Grüße' as VARCHAR(3), the cut falls before 'ü' and
// leaves 'Gr'. CAST(x, type) with a comma is also accepted.
TEST_F(FunctionLibraryTest, Casts) {
    const ValueCase cases[] = {
        {"CAST(12345 AS VARCHAR)", "'12345'", ColumnType::String, 11},
        {"CAST('abcdef' AS CHAR(3))", "'abc'", ColumnType::Char, 3},
        {"CAST('42', INTEGER)", "42", ColumnType::Integer, 0},
        {"CAST(x AS VARCHAR)", "'2.5'", ColumnType::String, 26},
        {"CAST(d AS VARCHAR(20))", "CAST(d AS STRING)", ColumnType::String, 20},
        {"CAST('2004-12-31' AS DATE)", "d", ColumnType::Date, 0},
        {"CAST(n AS VARCHAR)", nullptr, ColumnType::String, 11},
        {"CAST(s AS WIDESTRING)", "'Hello World'", ColumnType::WideString, 20},
        {"CAST(w AS WIDECHAR(3))", "'Grü'", ColumnType::WideChar, 3},
        {"CAST(memo AS VARCHAR)", "'In space'", ColumnType::String, 4096},
        {"CAST('Grüße' AS VARCHAR(3))", "'Gr'", ColumnType::String, 3},
        {"CAST(1 AS BOOLEAN)", "TRUE", ColumnType::Logical, 0},
        {"CAST(TRUE AS VARCHAR)", "CAST(TRUE AS VARCHAR(5))", ColumnType::String, 5},
        {"CAST(sm AS VARCHAR)", "'-32768'", ColumnType::String, 6},
        {"CAST(big AS STRING)", "'9000000000000000000'", ColumnType::String, 20},
        {"CAST(i AS SMALLINT)", "7", ColumnType::SmallInt, 0},
        {"CAST(i AS LARGEINT)", "7", ColumnType::LargeInt, 0},
        {"CAST(i AS MONEY)", "7.0", ColumnType::Currency, 0},
        {"CAST(dt AS TIMESTAMP)", "dt", ColumnType::TimeStamp, 0},
        {"CAST(dt AS VARCHAR)", "CAST(dt AS VARCHAR(26))", ColumnType::String, 26},
        {"CAST(s AS MEMO)", "'Hello World'", ColumnType::Memo, 0},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// A CASE result takes the widest branch type: Integer with Double gives Double, Integer with text
// gives String 11, and narrow with wide text gives WideString 20. Its size is the largest branch,
// so 'one'/'seven' gives 5. A simple CASE on NULL input matches WHEN NULL, and 'hello world'
// matches s despite the different case. COALESCE returns its first non-NULL argument, and a lone
// NULL argument gives NULL.
TEST_F(FunctionLibraryTest, CaseAndCoalesce) {
    const ValueCase cases[] = {
        {"CASE i WHEN 1 THEN 'one' WHEN 7 THEN 'seven' END", "'seven'", ColumnType::String, 5},
        {"CASE i WHEN 1 THEN 'one' END", nullptr, ColumnType::String, 3},
        {"CASE s WHEN 'hello world' THEN 1 ELSE 0 END", "1", ColumnType::Integer, 0},
        {"CASE n WHEN NULL THEN 'null' ELSE 'other' END", "'null'", ColumnType::String, 5},
        {"CASE WHEN i > 5 THEN 'big' ELSE 'small' END", "'big'", ColumnType::String, 5},
        {"CASE WHEN n > 5 THEN 'big' WHEN n IS NULL THEN 'none' END", "'none'", ColumnType::String, 4},
        {"CASE WHEN i < 5 THEN 'small' END", nullptr, ColumnType::String, 5},
        {"CASE WHEN i > 5 THEN i ELSE 'none' END", "'7'", ColumnType::String, 11},
        {"CASE WHEN i > 5 THEN 1 ELSE 2.5 END", "1.0", ColumnType::Double, 0},
        {"CASE WHEN i > 5 THEN s ELSE w END", "'Hello World'", ColumnType::WideString, 20},
        {"COALESCE(NULL, NULL, 'x')", "'x'", ColumnType::String, 11},
        {"COALESCE(n, i)", "7", ColumnType::Integer, 0},
        {"COALESCE(n, x)", "2.5", ColumnType::Double, 0},
        {"COALESCE(n)", nullptr, ColumnType::Integer, 0},
        {"COALESCE(ns, s, 'x')", "'Hello World'", ColumnType::String, 20},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// Session values for LASTAUTOINC: table "Movies" has the autoincrement column "ID".
class TestAutoIncValues : public AutoIncValues {
public:
    // Only the field Movies.ID is known, typed AutoIncLargeInt. Any other pair gives nullopt,
    // which parsing reports as a missing field.
    std::optional<ColumnType> columnType(std::string_view table, bool inMemory, std::string_view field) override {
        lastInMemory = inMemory;
        if (table == "Movies" && field == "ID") {
            return ColumnType::AutoIncLargeInt;
        }
        return std::nullopt;
    }
    // The table and field are ignored. Until last is set, the value returned is a NULL LargeInt.
    Variant lastValue(std::string_view, bool inMemory, std::string_view) override {
        lastInMemory = inMemory;
        Variant value(StorageType::LargeInt);
        if (last) {
            value.setAsLargeInt(*last);
        }
        return value;
    }
    std::optional<int64_t> last;
    bool lastInMemory = false;
};

// The value is fetched at each evaluation, not when parsing. So the same parsed expression gives
// NULL first and 41 once last is set. The MEMORY keyword after the table name is what sets
// inMemory.
TEST_F(FunctionLibraryTest, SystemFunctions) {
    TestAutoIncValues autoIncs;
    m_autoIncs = &autoIncs;
    auto last = parse("LASTAUTOINC(Movies, ID)");
    EXPECT_EQ(last->getDataType(), ColumnType::AutoIncLargeInt);
    EXPECT_TRUE(last->getValue(true).isNull());
    autoIncs.last = 41;
    EXPECT_EQ(last->getValue().asLargeInt(), 41);
    EXPECT_FALSE(autoIncs.lastInMemory);
    autoIncs.last = 42;
    EXPECT_EQ(parse("LASTAUTOINC(Movies MEMORY, ID) + 1")->getValue().asLargeInt(), 43);
    EXPECT_TRUE(autoIncs.lastInMemory);
    const Exception unknown = test::thrown([&] { parse("LASTAUTOINC(Movies, Title)"); });
    EXPECT_EQ(unknown.code(), 30337);
    EXPECT_EQ(unknown.text(), "Field 'Title' not found");
    m_autoIncs = nullptr;
    // With no auto-increment source at all, parsing fails with the same 30337 that an unknown
    // field gives.
    EXPECT_EQ(test::errorCodeOf([&] { parse("LASTAUTOINC(Movies, ID)"); }), 30337);

    // ROWNUM reads the row number of what the expression is bound to.
    auto rowNumber = parse("ROWNUM");
    EXPECT_EQ(rowNumber->getDataType(), ColumnType::Integer);
    m_cursor.setRowNumber(5);
    EXPECT_EQ(rowNumber->getValue().asInteger(), 5);
    test::TestOperator rows;
    rows.setRowNumber(12);
    rowNumber->bindToOperator(&rows);
    EXPECT_EQ(rowNumber->getValue().asInteger(), 12);
    // Unbound, it counts its evaluations.
    Lexer lexer{"ROWNUM", nullptr};
    lexer.nextCommand();
    Expression unbound;
    unbound.parseValue(lexer);
    EXPECT_EQ(unbound.getValue().asInteger(), 1);
    EXPECT_EQ(unbound.getValue().asInteger(), 2);

    // MIMETOBIN gives bytes, zero bytes included.
    const struct {
        const char* base64;
        std::vector<uint8_t> bytes;
    } blobs[] = {
        {"aGVsbG8=", {'h', 'e', 'l', 'l', 'o'}},
        {"aGVsbG8", {'h', 'e', 'l', 'l', 'o'}},
        {"AAEC\r\n/w==", {0, 1, 2, 0xFF}},
        {"", {}},
    };
    for (const auto& blob : blobs) {
        auto expression = parse(std::string("MIMETOBIN('") + blob.base64 + "')");
        EXPECT_EQ(expression->getDataType(), ColumnType::Blob);
        const Variant result = expression->getValue(true);
        const auto bytes = result.bytes();
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), blob.bytes) << blob.base64;
    }
}

// The operator has one column v, and grouping is on. For {2, 2, 5}, AVG is 9/3 = 3, while DISTINCT
// keeps only 2 and 5, so AVG gives 3.5 and SUM gives 7. With no rows, AVG is NULL and COUNT is 0.
// Adding 1 to INT64_MAX, or adding 1e308 to itself, fails with 30641.
TEST(FunctionAggregateTest, DistinctAndOverflow) {
    test::TestOperator rows;
    rows.addColumn("t", "v", Variant());
    rows.setGrouping(true);
    const auto run = [&](const char* text, std::vector<Variant> values) {
        Lexer lexer{text, nullptr};
        lexer.nextCommand();
        auto expression = std::make_unique<Expression>();
        expression->parseValue(lexer);
        expression->bindToOperator(&rows);
        // The aggregate is reset after binding and before the first accumulate(). Each
        // accumulate() then reads whatever value is in column 0 at that moment.
        expression->resetAggregate();
        for (auto& v : values) {
            rows.setValue(0, v);
            expression->accumulate();
        }
        // The result is copied into a Variant so it survives after the expression goes out of
        // scope.
        return Variant(expression->getValue(true));
    };
    const auto numbers = [](std::initializer_list<int64_t> list) {
        std::vector<Variant> values;
        for (int64_t n : list) {
            values.push_back(test::integer(n));
        }
        return values;
    };
    EXPECT_EQ(run("AVG(v)", numbers({2, 2, 5})).asDouble(), 3.0);
    EXPECT_EQ(run("AVG(DISTINCT v)", numbers({2, 2, 5})).asDouble(), 3.5);
    EXPECT_EQ(run("SUM(DISTINCT v)", numbers({2, 2, 5})).asLargeInt(), 7);
    EXPECT_TRUE(run("AVG(v)", {}).isNull());
    EXPECT_EQ(run("COUNT(v)", {}).asInteger(), 0);
    Variant large(StorageType::LargeInt);
    large.setAsLargeInt(INT64_MAX);
    EXPECT_EQ(test::errorCodeOf([&] { run("SUM(v)", {large, test::integer(1)}); }), 30641);
    Variant huge(StorageType::Double);
    huge.setAsDouble(1e308);
    EXPECT_EQ(test::errorCodeOf([&] { run("SUM(v)", {huge, huge}); }), 30641);
}

// Every text here parses without error; the error is raised only by getValue(). CEIL, FLOOR and
// one-argument ROUND give Integer, so 1e10 or 3e9 is out of their range. A RAND bound of
// 2147483649 is beyond Integer, so it is rejected as an invalid argument.
TEST_F(FunctionLibraryTest, EvaluationErrors) {
    const struct {
        const char* text;
        int code;
        const char* message;  // empty: not checked
    } cases[] = {
        {"LOG(0)", 30640, "Invalid argument for function 'LOG': 0"},
        {"LOG(neg)", 30640, ""},
        {"SQRT(-1)", 30640, "Invalid argument for function 'SQRT': -1"},
        {"ACOS(2)", 30640, ""},
        {"ASIN(-1.5)", 30640, ""},
        {"POWER(-8, 0.5)", 30640, ""},
        {"POWER(0, -1)", 30640, ""},
        {"RAND(0)", 30640, ""},
        {"RAND(neg)", 30640, ""},
        {"RAND(2147483649)", 30640, ""},
        {"EXP(1000)", 30641, "Result of function 'EXP' is out of range"},
        {"POWER(10, 400)", 30641, ""},
        {"ABS(sm)", 30641, ""},
        {"ABS(0 - 9223372036854775807 - 1)", 30641, ""},
        {"SQR(big)", 30641, ""},
        {"SQR(1e200)", 30641, ""},
        {"CEIL(1e10)", 30641, ""},
        {"FLOOR(0 - 3e9)", 30641, ""},
        {"ROUND(3e9)", 30641, ""},
        {"ROUND(1.7e308, -308, RNDUP)", 30641, ""},
        {"1e308 * 10", 30641, "Result of function '*' is out of range"},
        {"x - 1.7e308 - 1.7e308", 30641, ""},
        {"ABS(s)", 30051, ""},
        {"CAST('x' AS INTEGER)", 30051, ""},
        {"TODATE('31.13.2004', 'DD.MM.YYYY')", 30643, ""},
        {"CASE d WHEN TRUE THEN 1 END", 30044, ""},
    };
    for (const auto& c : cases) {
        auto expression = parse(c.text);
        const Exception e = test::thrown([&] { expression->getValue(); });
        EXPECT_EQ(e.code(), c.code) << c.text << ": " << e.text();
        if (*c.message) {
            EXPECT_EQ(e.text(), c.message) << c.text;
        }
    }
    // A constant MIMETOBIN argument is decoded while parsing. Bad Base64 therefore fails inside
    // parse() with 30642, not at evaluation.
    const Exception base64 = test::thrown([&] { parse("MIMETOBIN('a$==')"); });
    EXPECT_EQ(base64.code(), 30642);
    EXPECT_EQ(base64.text(), "Invalid Base64 text: a$==");
    for (const char* bad : {"MIMETOBIN('a')", "MIMETOBIN('ab=c')", "MIMETOBIN('abc==')"}) {
        EXPECT_EQ(test::errorCodeOf([&] { parse(bad); }), 30642) << bad;
    }
}

TEST_F(FunctionLibraryTest, ParseErrorsNameTheirPlace) {
    // Where no message is given, the column of the place named (0: the message names none).
    const struct {
        const char* text;
        int code;
        int column;
        const char* message;
    } cases[] = {
        {"ABS 1", 20261, 0, "Token '(' expected, but '1' found at line 1, column 5"},
        {"SQRT()", 20262, 0, "Argument expected for function 'SQRT' at line 1, column 6"},
        {"ABS('a')", 20262, 5, ""},
        {"FLOOR(x y)", 20263, 0, "Token ')' expected, but 'y' found at line 1, column 9"},
        {"POWER 2", 20264, 7, ""},
        {"POWER(, 2)", 20265, 0, "Argument expected for function 'POWER' at line 1, column 7"},
        {"POWER(2 2)", 20267, 0, "comma (\",\") expected but not found at line 1, column 9"},
        {"POWER(2, )", 20268, 10, ""},
        {"POWER(2, 3 4)", 20266, 12, ""},
        {"COALESCE 1", 20275, 10, ""},
        {"COALESCE()", 20276, 0, "COALESCE arguments are missed at line 1, column 10"},
        {"COALESCE(1, )", 20276, 13, ""},
        {"COALESCE(1 2)", 20275, 12, ""},
        {"EXTRACT YEAR", 20277, 9, ""},
        {"EXTRACT(year2 FROM d)", 20278, 0,
         "Token 'YEAR or MONTH or DAY or HOUR or MINUTE or SECOND' expected, but 'year2' found at line 1, column 9"},
        {"EXTRACT(WEEK FROM d)", 20278, 9, ""},
        {"EXTRACT(ZONE FROM d)", 20279, 9, ""},
        {"EXTRACT(YEAR d)", 20280, 0, "Token 'FROM' expected, but 'd' found at line 1, column 14"},
        {"EXTRACT(YEAR FROM)", 20281, 0,
         "Argument expected for function 'EXTRACT (... FROM ...)' at line 1, column 18"},
        {"EXTRACT(YEAR FROM d d)", 20282, 21, ""},
        {"DATE 5", 20283, 6, ""},
        {"DATE '2004-2-1'", 20284, 0, "Token 'YYYY-MM-DD' expected, but '2004-2-1' found at line 1, column 6"},
        {"DATE '2003-02-29'", 20284, 6, ""},
        {"TIME x", 20285, 6, ""},
        {"TIME '24:00:00'", 20286, 6, ""},
        {"TIMESTAMP 1", 20287, 11, ""},
        {"TIMESTAMP '2004-12-31 10:00'", 20288, 11, ""},
        {"CAST(1 AS INTEGER 5)", 30076, 0, "Token ')' expected, but '5' found at line 1, column 19"},
        {"CAST(1 INTEGER)", 30076, 8, ""},
        {"CAST(1 AS BLOB)", 30077, 0, "Cannot convert an expression to specified type: 'BLOB'"},
        {"CAST(1 AS GUID)", 30077, 0, ""},
        {"CAST(1 AS VARBYTES)", 30077, 0, ""},
        {"CAST(1 AS NUMBER)", 30077, 0, ""},
        {"CAST(1 AS CHAR(0))", 30077, 0, ""},
        {"CAST(1 AS CHAR(5) 5)", 30076, 19, ""},
        {"CAST(1 AS CHAR(5 x))", 30465, 18, ""},
        {"CAST(1 AS CHAR(x))", 30465, 16, ""},
        {"POS 'a'", 30078, 5, ""},
        {"POS(, s)", 30079, 0, "Argument expected for function 'POS' at line 1, column 5"},
        {"POS('a' s)", 30080, 0, "Token ',' or 'IN' expected, but 's' found at line 1, column 9"},
        {"POSITION('a' IN )", 30081, 17, ""},
        {"POS('a', s s)", 30082, 12, ""},
        {"LENGTH s", 30083, 8, ""},
        {"LENGTH(s s)", 30084, 10, ""},
        {"LENGTH()", 30085, 0, "Argument expected for function 'LENGTH' at line 1, column 8"},
        {"LASTAUTOINC Movies", 30086, 13, ""},
        {"LASTAUTOINC(, ID)", 30086, 13, ""},
        {"LASTAUTOINC(Movies ID)", 30334, 0, "Token ',' expected, but 'ID' found at line 1, column 20"},
        {"LASTAUTOINC(Movies, ID ID)", 30089, 24, ""},
        {"UPPER s", 30090, 0, "Token '(' expected, but 's' found at line 1, column 7"},
        {"LOWER(s s)", 30091, 9, ""},
        {"TRIM()", 30092, 0, "String argument expected for function 'TRIM', but ')' found at line 1, column 6"},
        {"TOSTRING d", 30093, 10, ""},
        {"TOSTRING(, 'YYYY')", 30094, 0, "Argument expected for function 'ToString' at line 1, column 10"},
        {"TOSTRING(d 'YYYY')", 30095, 12, ""},
        {"TOSTRING(d, s)", 30096, 0, "Const DateFormat string expected, but 's' found at line 1, column 13"},
        {"TOSTRING(d, 'YYYY' 'x')", 30097, 20, ""},
        {"SUBSTRING s", 30098, 11, ""},
        {"SUBSTRING(FROM 2)", 30099, 0, "Argument expected for function 'SUBSTRING' at line 1, column 11"},
        {"SUBSTRING(s 2)", 30100, 0, "Token ',' or 'from' expected, but '2' found at line 1, column 13"},
        {"SUBSTRING(s, )", 30101, 14, ""},
        {"SUBSTRING(s, 1, )", 30101, 17, ""},
        {"SUBSTRING(s, 1 2)", 30103, 0, "Token ')' or ',' or 'FOR' expected, but '2' found at line 1, column 16"},
        {"SUBSTRING(s, 1 FOR 2 3)", 30104, 22, ""},
        {"TODATE '2004'", 30105, 8, ""},
        {"TODATE(s, 'YYYY' 'x')", 30106, 18, ""},
        {"TODATE(, 'YYYY')", 30107, 0, "Argument expected for function 'ToDate' at line 1, column 8"},
        {"TODATE(s 'YYYY')", 30108, 10, ""},
        {"TODATE(s, 2004)", 30109, 11, ""},
        {"CASE WHEN END", 30474, 11, ""},
        {"CASE END", 30467, 0, "Input expression for CASE function expected, but 'END' found at line 1, column 6"},
        {"CASE i THEN 1 END", 30468, 0, "Token 'WHEN' expected, but 'THEN' found at line 1, column 8"},
        {"CASE i WHEN THEN 1 END", 30469, 13, ""},
        {"CASE i WHEN 1 THEN END", 30469, 0,
         "When Expression for CASE function expected, but 'END' found at line 1, column 20"},
        {"CASE i WHEN 1 2 END", 30470, 15, ""},
        {"CASE i WHEN 1 THEN 2 ELSE END", 30471, 27, ""},
        {"CASE i WHEN 1 THEN 2", 30472, 20, ""},
        {"CASE WHEN i > 1 2 END", 30475, 17, ""},
        {"CASE WHEN i > 1 THEN END", 30476, 22, ""},
        {"CASE WHEN i > 1 THEN 2 ELSE END", 30477, 29, ""},
        {"CASE WHEN i > 1 THEN 2 ELSE 3", 30478, 0, "Token 'END' expected, but '' found at line 1, column 29"},
        {"MIMETOBIN 'YQ=='", 30479, 11, ""},
        {"MIMETOBIN(s)", 30480, 0,
         "String argument expected for function 'MimeToBin()', but 's' found at line 1, column 11"},
        {"MIMETOBIN('YQ==' 'x')", 30481, 18, ""},
        {"ROUND 2", 30502, 7, ""},
        {"ROUND()", 30503, 0, "Argument expected for function 'ROUND' at line 1, column 7"},
        {"ROUND(2, )", 30504, 10, ""},
        {"ROUND(2, 1, NEAREST)", 30505, 13, ""},
        {"ROUND(2, 1, FLOOR)", 30505, 13, ""},
        {"ROUND(2, 1, HALFUP HALFUP)", 30506, 20, ""},
        {"ROUND(2\n  1)", 30506, 0, "Token ')' expected, but '1' found at line 2, column 3"},
    };
    // Each case gets a fresh Lexer and an unbound Expression, so no error carries over from one
    // case to the next.
    for (const auto& c : cases) {
        Lexer lexer{c.text, nullptr};
        ASSERT_TRUE(lexer.nextCommand());
        Expression expression;
        const Exception e = test::thrown([&] { expression.parseValue(lexer); });
        EXPECT_EQ(e.code(), c.code) << c.text << ": " << e.text();
        if (*c.message) {
            EXPECT_EQ(e.text(), c.message) << c.text;
        } else if (c.column > 0) {
            EXPECT_TRUE(e.text().ends_with("at line 1, column " + std::to_string(c.column)))
                << c.text << ": " << e.text();
        } else {
            EXPECT_EQ(e.text().find(" at line "), std::string::npos) << c.text << ": " << e.text();
        }
    }
    // Functions nested in functions count towards the nesting limit.
    std::string deep;
    for (int i = 0; i < 300; ++i) {
        deep += "ABS(";
    }
    deep += "1" + std::string(300, ')');
    Lexer lexer{deep, nullptr};
    lexer.nextCommand();
    Expression expression;
    EXPECT_EQ(test::errorCodeOf([&] { expression.parseValue(lexer); }), 30626);
}

}  // namespace
}  // namespace rk
