/*
 * Tests value conversions, day-number dates, key matching and comparison, and name lookup in field
 * and index definitions. Each refusal is checked by its exact message through errorOf, which also
 * asserts that something was thrown. The date cases show that day numbers count from 0001-01-01 as
 * day 1 and that text survives a parse and back. The key cases cover matching across numeric
 * kinds, with case and prefix rules. The definition cases check that names match ignoring case and
 * that duplicates and missing names throw.
 */
#include "data/value.h"

#include <gtest/gtest.h>

#include "data/data_errors.h"
#include "data/field_defs.h"

namespace rk::data {
namespace {

std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const DataError& e) {
        return e.what();
    }
    return "no error";
}

TEST(ValueTest, ConvertsBetweenKindsAndRefusesWithTheFrameworkMessages) {
    // Spaces around the digits are ignored when parsing an integer.
    EXPECT_EQ(Value("  42 ").toInt32(), 42);
    EXPECT_EQ(Value(std::int64_t{-7}).toString(), "-7");
    EXPECT_EQ(Value(2.5).toInt64(), 2);  // halves round to even
    EXPECT_EQ(Value(3.5).toInt64(), 4);
    EXPECT_EQ(Value(0.1).toString(), "0.1");
    // "yes" and "F" are accepted as boolean words, while "maybe" is refused below.
    EXPECT_TRUE(Value("yes").toBoolean());
    EXPECT_FALSE(Value("F").toBoolean());
    EXPECT_EQ(Value(true).toString(), "True");
    EXPECT_EQ(Value().toString(), "");

    EXPECT_EQ(errorOf([] { Value("12abc").toInt32(); }), "'12abc' is not a valid integer value");
    EXPECT_EQ(errorOf([] { Value("x").toDouble(); }), "'x' is not a valid floating point value");
    EXPECT_EQ(errorOf([] { Value("maybe").toBoolean(); }), "'maybe' is not a valid boolean value");
    // 70000 does not fit a 16-bit integer, whose largest value is 32767.
    EXPECT_EQ(errorOf([] { Value(std::int64_t{70000}).toInt16(); }), "70000 is out of range for SmallInt");
    // A null value is refused rather than converted to 0.
    EXPECT_EQ(errorOf([] { Value().toInt32(); }), "Cannot convert a value of type Null to LargeInt");
    // 2023 is not a leap year, so it has no February 29. "24:00" is refused because the hour must
    // be below 24.
    EXPECT_EQ(errorOf([] { Value("2023-02-29").toDate(); }), "'2023-02-29' is not a valid date");
    EXPECT_EQ(errorOf([] { Value("24:00").toTime(); }), "'24:00' is not a valid time");
}

TEST(ValueTest, DatesCountDaysFromYearOneAndRoundTripThroughText) {
    EXPECT_EQ(makeDate(1, 1, 1).dayNumber, 1);
    // 1899-12-30 is day 693594 when 0001-01-01 is day 1.
    EXPECT_EQ(makeDate(1899, 12, 30).dayNumber, 693594);
    // 2000 is a leap year because it divides by 400, so February 29 lies between the two dates and
    // they are two days apart.
    EXPECT_EQ(makeDate(2000, 3, 1).dayNumber - makeDate(2000, 2, 28).dayNumber, 2);  // leap year

    struct Case {
        const char* text;
        ValueType type;
    };
    // The cases cover the smallest and largest dates, milliseconds and a leap day. Each parses to
    // the requested type and prints back as the same text.
    for (const Case& c : {Case{"0001-01-01", ValueType::Date}, Case{"9999-12-31", ValueType::Date},
                          Case{"23:59:59.999", ValueType::Time}, Case{"2024-02-29 07:05:03", ValueType::DateTime}}) {
        const Value parsed = Value(c.text).convertedTo(c.type);
        EXPECT_EQ(parsed.type(), c.type) << c.text;
        EXPECT_EQ(parsed.toString(), c.text);
    }
    // The seconds are optional. 07:05 gives (7 * 60 + 5) * 60 * 1000 = 25,500,000 ms.
    const DateTime moment = Value("2024-02-29 07:05").toDateTime();
    EXPECT_EQ(moment.date(), makeDate(2024, 2, 29));
    EXPECT_EQ(moment.time().milliseconds, (7 * 60 + 5) * 60 * 1000);
    // A date widened to a date-time falls at midnight, Time{}.
    EXPECT_EQ(Value(makeDate(2024, 2, 29)).toDateTime(), makeDateTime(makeDate(2024, 2, 29), Time{}));
}

TEST(ValueTest, KeysMatchByKindIgnoringCaseAndAsPrefixWhenAsked) {
    struct Case {
        Value record;
        Value key;
        bool caseInsensitive;
        bool partial;
        bool matches;
    };
    // With partial, the key may be a prefix of the record, but a key longer than the record ("Ali"
    // against "Al") never matches. Numbers match across integer widths and double, text "5"
    // matches 5, two nulls match, and a null key does not match text.
    const Case cases[] = {
        {Value("Alien"), Value("alien"), false, false, false},
        {Value("Alien"), Value("alien"), true, false, true},
        {Value("Aliens"), Value("ALI"), true, true, true},
        {Value("Aliens"), Value("ALI"), false, true, false},
        {Value("Aliens"), Value("Ali"), false, false, false},
        {Value("Al"), Value("Ali"), true, true, false},
        {Value(std::int32_t{5}), Value(5.0), false, false, true},
        {Value(std::int16_t{5}), Value(std::int64_t{5}), false, false, true},
        {Value("5"), Value(std::int32_t{5}), false, false, true},
        {Value(), Value(), false, false, true},
        {Value("x"), Value(), false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyMatches(c.record, c.key, c.caseInsensitive, c.partial), c.matches)
            << c.record.toString() << " / " << c.key.toString();
    }
    // Null sorts before any value, 0 included.
    EXPECT_TRUE(compareValues(Value(), Value(std::int32_t{0}), false) < 0);
    EXPECT_TRUE(compareValues(Value("b"), Value("A"), true) > 0);
    EXPECT_TRUE(compareValues(Value("b"), Value("A"), false) > 0) << "bytes: 'b' comes after 'A'";
}

TEST(FieldDefsTest, FindsDefinitionsAndIndexesByNameIgnoringCase) {
    FieldDefs defs;
    defs.add("Title", FieldType::String, 50, true);
    defs.add("Year", FieldType::String, 20);
    // fieldNo counts from 1, while at() counts from 0, so at(1) is the second field, fieldNo 2.
    EXPECT_EQ(defs.get("TITLE").fieldNo, 1);
    EXPECT_EQ(defs.at(1).fieldNo, 2);
    // The duplicate check ignores case, so "year" collides with "Year".
    EXPECT_EQ(errorOf([&] { defs.add("year", FieldType::Integer); }), "Duplicate field name 'year'");
    EXPECT_EQ(errorOf([&] { defs.get("Price"); }), "Field 'Price' not found");
    EXPECT_EQ(errorOf([&] { defs.at(2); }), "Field index out of range");

    // Names are trimmed, and the empty pieces from ";;" and the trailing ";" are dropped.
    EXPECT_EQ(splitFieldNames(" Title ;; Year;"), (std::vector<std::string>{"Title", "Year"}));
    IndexDefs indexes;
    indexes.add("idxPrimaryKey", "ID", {IndexOption::Primary, IndexOption::Unique});
    indexes.add("byTitleYear", "Title;Year");
    indexes.add("byTitle", "title");
    EXPECT_EQ(indexes.findForFields("TITLE")->name, "byTitle") << "an exact match comes before a prefix";
    EXPECT_EQ(indexes.findForFields("title ; year")->name, "byTitleYear");
    // No index lists Year first, so nothing is found.
    EXPECT_EQ(indexes.findForFields("Year"), nullptr);
    EXPECT_TRUE(indexes.at(0).options.has(IndexOption::Unique));
    EXPECT_EQ(indexes.at(0).options.bits(), 3);
    // getForFields throws in the case where findForFields returns nullptr.
    EXPECT_EQ(errorOf([&] { indexes.getForFields("Year"); }), "No index for fields 'Year'");
}

}  // namespace
}  // namespace rk::data
