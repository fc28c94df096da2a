// A query's parameters: the list made from its SQL text, and the engine values they are handed to
// the SQL layer as.
#include <gtest/gtest.h>

#include "query/query.h"
#include "query/query_params.h"

namespace rk::test {
namespace {

// Each case lists the marker names in the order they appear, with repeats kept. A colon inside
// quotes, brackets or comments starts no marker. "::" does not start one either, so ":d::e" yields
// only d. A quoted name may hold spaces, a comma or parenthesis ends a name, and a colon followed
// by a space names nothing.
TEST(QueryParamsTest, TheListHasOneParameterPerMarkerOfTheText) {
    const struct {
        const char* sql;
        std::vector<std::string> names;
    } cases[] = {
        {"select * from details WHERE Category=:theCat ORDER BY title", {"theCat"}},
        {"select * from details where Star1 LIKE :t or Star2 LIKE :t or Star3 = :u", {"t", "t", "u"}},
        {"select * from details where Title = \"a:b\" and ID = 'c:d' and [e:f] = :g", {"g"}},
        {"select \"a\":\"b\" from details", {}},
        {"select a::b from details where c = :d::e", {"d"}},
        {"select * from details -- where a = :no\nwhere b = :yes /* :no */", {"yes"}},
        {"select * from details where Title = :\"my title\"", {"my title"}},
        {"select * from details where x=:a,y=:b)", {"a", "b"}},
        {"select * from details where x = : a", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        Query query;
        query.setSql(c.sql);
        std::vector<std::string> names;
        for (const data::Param& param : query.params())
            names.push_back(param.name());
        EXPECT_EQ(names, c.names);
    }
}

TEST(QueryParamsTest, ParamCheckOffKeepsTheListAsItIs) {
    Query query;
    query.setSql("select * from details where a = :first");
    query.paramByName("first").setAsInteger(7);
    // With the check off, setSql leaves the parameter list untouched, so it still holds only
    // "first".
    query.setParamCheck(false);
    query.setSql("select * from details where a = :second and b = :third");
    ASSERT_EQ(query.paramCount(), 1);
    EXPECT_EQ(query.params().at(0).name(), "first");
    query.setParamCheck(true);
    // Turning the check back on re-reads the text into three parameters. Old values carry over by
    // name without regard to case: both "first" and "FIRST" get 7, while the new "third" stays
    // unbound.
    query.setSql("select * from details where b = :third or a = :first or a = :FIRST");
    ASSERT_EQ(query.paramCount(), 3);
    EXPECT_EQ(query.params().at(1).asInteger(), 7);
    EXPECT_EQ(query.params().at(2).asInteger(), 7);
    EXPECT_FALSE(query.params().at(0).bound());
}

// A parameter with a type and a value, or only a type (value null), or neither.
data::Param param(data::FieldType type, const data::Value& value = {}) {
    data::Param made("p");
    made.setDataType(type);
    // A null value is left unset, so the parameter keeps its type and stays null.
    if (!value.isNull())
        made.setValue(value);
    return made;
}

// An engine value of `type` set by `set`.
template <typename Set>
Variant engineValue(StorageType type, Set&& set) {
    // The variant is created with its storage type before `set` fills it, so an untouched one is a
    // typed null.
    Variant value(type);
    set(value);
    return value;
}

// Each field type maps to one storage type: Float goes as Double, Boolean as Logical, and DateTime
// as a timestamp made of the same day number and time. The text "17" on an Integer parameter
// becomes the integer 17. A null keeps its mapped type, except that Unknown gives an untyped
// variant and Time gives DateTime.
TEST(QueryParamsTest, ParametersGoToTheEngineByType) {
    const struct {
        const char* label;
        data::Param param;
        Variant expected;
    } cases[] = {
        {"text", param(data::FieldType::String, data::Value(std::string("Heat"))),
         engineValue(StorageType::String, [](Variant& v) { v.setAsString("Heat"); })},
        {"integer", param(data::FieldType::Integer, data::Value(std::int32_t{42})),
         engineValue(StorageType::Integer, [](Variant& v) { v.setAsInteger(42); })},
        {"integer from text", param(data::FieldType::Integer, data::Value(std::string("17"))),
         engineValue(StorageType::Integer, [](Variant& v) { v.setAsInteger(17); })},
        {"large integer", param(data::FieldType::LargeInt, data::Value(std::int64_t{1} << 40)),
         engineValue(StorageType::LargeInt, [](Variant& v) { v.setAsLargeInt(std::int64_t{1} << 40); })},
        {"float", param(data::FieldType::Float, data::Value(2.5)),
         engineValue(StorageType::Double, [](Variant& v) { v.setAsDouble(2.5); })},
        {"boolean", param(data::FieldType::Boolean, data::Value(true)),
         engineValue(StorageType::Logical, [](Variant& v) { v.setAsBoolean(true); })},
        {"date", param(data::FieldType::Date, data::Value(data::Date{730120})),
         engineValue(StorageType::Date, [](Variant& v) { v.setAsDateNumber(730120); })},
        {"date-time",
         param(data::FieldType::DateTime, data::Value(data::makeDateTime(data::Date{730120}, data::Time{1000}))),
         engineValue(StorageType::DateTime,
                     [](Variant& v) {
                         v.setAsTimeStamp(TimeStamp{730120, 1000});
                     })},
        {"typed null", param(data::FieldType::Date), Variant(StorageType::Date)},
        {"untyped null", param(data::FieldType::Unknown), Variant()},
        {"time null", param(data::FieldType::Time), Variant(StorageType::DateTime)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // dataType and isNull are checked on their own because compare alone would not show which
        // of the two differs.
        const Variant value = sqlParamValue(c.param);
        EXPECT_EQ(value.dataType(), c.expected.dataType());
        EXPECT_EQ(value.isNull(), c.expected.isNull());
        EXPECT_EQ(value.compare(c.expected), CompareResult::Equal);
    }
}

TEST(QueryParamsTest, TimesGoAsDateTimesAndBlobsAsTheBytesOfTheirText) {
    // 10:30 is (10*60+30)*60000 = 37,800,000 milliseconds. It goes as a timestamp whose date part
    // is kNoDate.
    const Variant time = sqlParamValue(param(data::FieldType::Time, data::Value(data::Time{(10 * 60 + 30) * 60000})));
    EXPECT_EQ(time.dataType(), StorageType::DateTime);
    EXPECT_EQ(time.asTimeStamp(), (TimeStamp{kNoDate, (10 * 60 + 30) * 60000}));

    const struct {
        data::FieldType type;
        StorageType storage;
    } blobs[] = {
        {data::FieldType::Blob, StorageType::Blob},
        {data::FieldType::Graphic, StorageType::Blob},
        {data::FieldType::Memo, StorageType::Clob},
    };
    for (const auto& blob : blobs) {
        // The explicit length 7 keeps the trailing 0x01 byte. Blob and Graphic both go as Blob,
        // Memo as Clob, and the bytes arrive unchanged.
        const Variant value = sqlParamValue(param(blob.type, data::Value(std::string("GIF89a\x01", 7))));
        EXPECT_EQ(value.dataType(), blob.storage);
        EXPECT_EQ(std::string(value.bytes().begin(), value.bytes().end()), std::string("GIF89a\x01", 7));
    }

    // Three entries are made, two named "a". appendSqlParams hands over all three in order, b
    // without a value arrives as null, and findParam("A") finds the first "a" whatever the case.
    data::Params params;
    params.add("a").setAsInteger(1);
    params.add("b");
    params.add("a").setAsString("x");
    SQLParams handed;
    appendSqlParams(params, handed);
    ASSERT_EQ(handed.count(), 3);
    EXPECT_EQ(handed.item(0).name, "a");
    EXPECT_EQ(handed.item(0).value.asInteger(), 1);
    EXPECT_TRUE(handed.item(1).value.isNull());
    EXPECT_EQ(handed.findParam("A"), &handed.item(0));
}

}  // namespace
}  // namespace rk::test
