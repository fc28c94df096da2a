// The SQL parameter parser and the parameter list of a query.
#include "data/sql_params.h"

#include <gtest/gtest.h>

#include "data/data_errors.h"
#include "data/params.h"

namespace rk::data {
namespace {

// Each case lists the parameter names in order of appearance and the text with each marker
// replaced by "?". An empty expected text means the SQL comes back unchanged.
TEST(SqlParamsTest, FindsTheParametersTheLexerWouldRead) {
    struct Case {
        std::string sql;
        std::vector<std::string> names;
        std::string text;  // with the markers replaced; empty: same as sql
    };
    // Colons inside string literals, quoted identifiers, brackets, backticks and comments are not
    // markers, and a comment left unclosed hides the rest of the text. "::" is kept as a cast, and
    // a colon followed by a space or by the end of the text is not a marker. A quoted name loses
    // its quotes and a doubled quote inside it becomes one, so :'it''s' gives it's. "12:30" yields
    // the parameter "30".
    const Case cases[] = {
        {"select * from t where a = :a", {"a"}, "select * from t where a = ?"},
        {"select * from details WHERE Star1 LIKE :theTxt OR Star2 LIKE :theTxt",
         {"theTxt", "theTxt"},
         "select * from details WHERE Star1 LIKE ? OR Star2 LIKE ?"},
        {"where x=:last", {"last"}, "where x=?"},
        {"where x=:a+:b-:c*:d/:e", {"a", "b", "c", "d", "e"}, "where x=?+?-?*?/?"},
        {"values(:a,:b);select :c", {"a", "b", "c"}, "values(?,?);select ?"},
        {"where t.a=:p.b", {"p"}, "where t.a=?.b"},
        {"where a=:p<>:q", {"p", "q"}, "where a=?<>?"},
        {"where a=:p||:q", {"p", "q"}, "where a=?||?"},
        {"select ':x' from t", {}, ""},
        {"select 'it''s :x', :y", {"y"}, "select 'it''s :x', ?"},
        {"select \"a:b\" from t", {}, ""},
        {"select \"a\":\"b\":\"c\" from t where x=:p", {"p"}, "select \"a\":\"b\":\"c\" from t where x=?"},
        {"select \"q\"\":x\", :y", {"y"}, "select \"q\"\":x\", ?"},
        {"select [a:b] from t", {}, ""},
        {"select `a\\`:b` from t", {}, ""},
        {"select 1 -- :c\n, :d", {"d"}, "select 1 -- :c\n, ?"},
        {"select 1 --:c", {}, ""},
        {"select /* :c */ :d", {"d"}, "select /* :c */ ?"},
        {"select /* unclosed :c", {}, ""},
        {"select a::int, :b", {"b"}, "select a::int, ?"},
        {"where x = : y", {}, ""},
        {"where x = :", {}, ""},
        {"where x = :\"my name\"", {"my name"}, "where x = ?"},
        {"where x = :'it''s'", {"it's"}, "where x = ?"},
        {"where x = :[p q]", {"p q"}, "where x = ?"},
        {"where x=12:30", {"30"}, "where x=12?"},
    };
    for (const Case& c : cases) {
        const SqlParameters parsed = parseSqlParameters(c.sql);
        EXPECT_EQ(parsed.names, c.names) << c.sql;
        // An empty expected text stands for the SQL itself, so cases without markers need not
        // repeat the string.
        EXPECT_EQ(parsed.text, c.text.empty() ? c.sql : c.text) << c.sql;
    }
}

// theTxt appears twice and gives two parameters, so count() is 3. byName ignores case and returns
// the first parameter of that name.
TEST(SqlParamsTest, ParamsHoldOneParameterPerOccurrenceAndMatchNamesIgnoringCase) {
    Params params;
    params.createFromSql("select * from details WHERE Star1 LIKE :theTxt OR Star2 LIKE :theTxt and Year > :year");
    ASSERT_EQ(params.count(), 3);
    EXPECT_EQ(params.at(1).name(), "theTxt");
    EXPECT_EQ(params.at(0).paramType(), ParamType::Input);
    EXPECT_EQ(&params.byName("THETXT"), &params.at(0)) << "the first parameter of the name";
    EXPECT_FALSE(params.at(0).bound());
    EXPECT_EQ(params.at(0).dataType(), FieldType::Unknown);

    // Setting a value binds the parameter and takes its type from the value: a string gives
    // String, and Value(1980) gives Integer.
    params.at(0).setAsString("%Ford%");
    params.byName("year").setValue(Value(1980));
    EXPECT_TRUE(params.at(0).bound());
    EXPECT_EQ(params.at(0).dataType(), FieldType::String);
    EXPECT_EQ(params.at(2).dataType(), FieldType::Integer);
    EXPECT_EQ(params.at(2).asString(), "1980");
    // Setting at(0) does not fill the second theTxt, which stays null.
    EXPECT_TRUE(params.at(1).isNull());

    // A new text keeps the values of the names it shares with the old one.
    Params replaced;
    replaced.createFromSql("select * from details where Year > :Year or Title = :title");
    // assignValues matches names ignoring case, so :Year takes 1980 from :year and is bound, while
    // :title has no match and stays unbound.
    replaced.assignValues(params);
    EXPECT_EQ(replaced.at(0).value(), Value(1980));
    EXPECT_TRUE(replaced.at(0).bound());
    EXPECT_FALSE(replaced.at(1).bound());

    // clear() makes the value null and the parameter unbound, but keeps the Integer type set
    // earlier.
    params.at(2).clear();
    EXPECT_TRUE(params.at(2).isNull());
    EXPECT_FALSE(params.at(2).bound());
    EXPECT_EQ(params.at(2).dataType(), FieldType::Integer) << "clearing keeps the type";

    // Only a DataError is caught and turned into its message; any other exception escapes and
    // fails the test. "no error" means the action finished.
    auto errorOf = [](const std::function<void()>& action) -> std::string {
        try {
            action();
        } catch (const DataError& e) {
            return e.what();
        }
        return "no error";
    };
    EXPECT_EQ(errorOf([&] { params.byName("Title"); }), "Parameter 'Title' not found");
    // Index 3 is one past the last of the three parameters.
    EXPECT_EQ(errorOf([&] { params.at(3); }), "Parameter index out of range");
}

}  // namespace
}  // namespace rk::data
