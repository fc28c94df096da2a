// Expressions bound to a cursor's record buffer, to relational operators and to subqueries; the
// aggregate protocol; the planner's operations (applying conjuncts, join keys, select-list names).
#include <gtest/gtest.h>

#include "engine/expr/aggregate_node.h"
#include "engine/expr/arithmetic_nodes.h"
#include "engine/expr/cast_node.h"
#include "engine/expr/date_function_node.h"
#include "engine/expr/expression.h"
#include "engine/expr/logic_nodes.h"
#include "engine/expr/system_nodes.h"
#include "engine/expr/value_nodes.h"
#include "expr/expr_test_support.h"
#include "support/thrown.h"

namespace rk {
namespace {

using test::errorCodeOf;
using test::integer;
using test::text;
using test::thrown;

// Starts the lexer on its first command, parses the whole text as one value expression and fails
// the test through EXPECT_EQ if any token is left unread, so a grammar that stops early is caught
// here; the subquery parser is only needed when the text contains a SELECT.
std::unique_ptr<Expression> statementValue(std::string_view source, SubqueryParser* subqueries = nullptr) {
    Lexer lexer{std::string(source), nullptr};
    lexer.nextCommand();
    auto expression = std::make_unique<Expression>();
    expression->parseValue(lexer, subqueries);
    EXPECT_EQ(lexer.peekToken(), nullptr) << source;
    return expression;
}

// Same as statementValue but parses a condition; the returned expression is not bound, so callers
// bind it to a cursor or operator before evaluating any column.
std::unique_ptr<Expression> statementCondition(std::string_view source, SubqueryParser* subqueries = nullptr) {
    Lexer lexer{std::string(source), nullptr};
    lexer.nextCommand();
    auto expression = std::make_unique<Expression>();
    expression->parseCondition(lexer, subqueries);
    EXPECT_EQ(lexer.peekToken(), nullptr) << source;
    return expression;
}

// The cursor's ten fields cover each column type a column node can read; "empty" is never given a
// value, so it stays NULL for the null checks.
class CursorBindingTest : public ::testing::Test {
protected:
    // The text slots are declared wider than the values written below (20 for title, 8 for wide),
    // which lets the tests show that reads stop at the terminator.
    CursorBindingTest() {
        m_cursor.addField("id", ColumnType::Integer)
            .addField("small", ColumnType::SmallInt)
            .addField("big", ColumnType::LargeInt)
            .addField("ratio", ColumnType::Double)
            .addField("title", ColumnType::String, 20)
            .addField("wide", ColumnType::WideString, 8)
            .addField("shown", ColumnType::Date)
            .addField("seen", ColumnType::Logical)
            .addField("notes", ColumnType::Memo)
            .addField("empty", ColumnType::Integer);
        m_cursor.setInteger("id", 42);
        m_cursor.setInteger("small", -7);
        m_cursor.setInteger("big", 5000000000LL);
        // Double, wide-string and logical values go through a typed Variant and set(), while
        // integers and text use the cursor's typed setters.
        Variant ratio(StorageType::Double);
        ratio.setAsDouble(0.25);
        m_cursor.set("ratio", ratio);
        m_cursor.setText("title", "Alien");
        Variant wide(StorageType::WideString);
        wide.setAsWideString(u"Zoë");
        m_cursor.set("wide", wide);
        // The date field is set from text; the first test compares it with a DATE literal of the
        // same day.
        m_cursor.setText("shown", "1979-05-25");
        Variant seen(StorageType::Logical);
        seen.setAsBoolean(true);
        m_cursor.set("seen", seen);
        m_cursor.setText("notes", "In space no one can hear you scream.");
    }

    // Parses the column name as a value, binds it to the fixture's cursor and evaluates with
    // getValue(true), which returns a NULL Variant for NULL results instead of reading them as
    // false.
    Variant read(std::string_view column) {
        auto expression = statementValue(column);
        expression->bindToCursor(&m_cursor);
        return expression->getValue(true);
    }
    // parseFilter binds to the cursor as it parses; both flags are false here, so comparisons are
    // whole and case-sensitive.
    bool filter(std::string_view condition) {
        Expression expression;
        expression.parseFilter(&m_cursor, condition, false, false);
        return expression.getBooleanValue();
    }

    // The test cursor holds both the field layout and the current record buffer that bound
    // expressions read.
    test::TestCursor m_cursor;
};

TEST_F(CursorBindingTest, ColumnsReadTheirSlotsOfTheRecordBuffer) {
    EXPECT_EQ(read("id").asInteger(), 42);
    // A SmallInt column keeps its own storage type rather than being widened to Integer.
    EXPECT_EQ(read("small").dataType(), StorageType::SmallInt);
    EXPECT_EQ(read("small").asInteger(), -7);
    // The value is beyond the 32-bit range, so it only survives intact through the LargeInt slot.
    EXPECT_EQ(read("big").asLargeInt(), 5000000000LL);
    EXPECT_EQ(read("ratio").asDouble(), 0.25);
    EXPECT_EQ(read("shown").asDateNumber(), read("DATE '1979-05-25'").asDateNumber());
    EXPECT_TRUE(read("seen").asBoolean());
    // An unset field reads as NULL but still reports its column's type.
    EXPECT_TRUE(read("empty").isNull());
    EXPECT_EQ(read("empty").dataType(), StorageType::Integer);
    // Text ends at its terminator, not at the end of its slot.
    const Variant title = read("TITLE");
    EXPECT_EQ(title.asString(), "Alien");
    // Length 5 is the stored text, not the slot width of 20.
    EXPECT_EQ(title.stringLength(), 5);
    EXPECT_EQ(read("wide").asWideString(), u"Zoë");
    // Wide text is measured in characters: three for this value, whatever its encoding needs.
    EXPECT_EQ(read("wide").stringLength(), 3);
    // Memo fields are read whole through the cursor.
    EXPECT_EQ(read("notes").asString(), "In space no one can hear you scream.");
    // Reading the memo once costs exactly one blob read on the cursor.
    EXPECT_EQ(m_cursor.blobReads(), 1);

    // Text, integer and wide-text comparisons can be mixed in one filter.
    EXPECT_TRUE(filter("title = 'Alien' AND id = 42 AND wide = 'Zoë'"));
    EXPECT_TRUE(filter("notes LIKE '%scream%'"));
    // 'Al' is a prefix of the title and so sorts below it; 'Alienz' extends it and sorts above.
    EXPECT_TRUE(filter("title > 'Al' AND title < 'Alienz'"));
}

TEST_F(CursorBindingTest, ARecordBufferGivenReplacesTheCurrentRecord) {
    Expression expression;
    expression.parseFilter(&m_cursor, "id = 43", false, false);
    EXPECT_FALSE(expression.getBooleanValue());
    // A copy of the current record with the first slot (id) set to 43; the cursor's own record
    // still holds 42.
    std::vector<uint8_t> other = m_cursor.record();
    m_cursor.writeField(other, 0, integer(43));
    // From here the expression reads the copy instead of the cursor's record, so "id = 43" becomes
    // true.
    expression.setRecordBuffer(other);
    EXPECT_TRUE(expression.getBooleanValue());
    // Outer columns only take an outer buffer.
    expression.setRecordBuffer(m_cursor.record(), true);
    // Because the buffer is passed as outer, it does not replace the inner buffer, and the
    // condition still sees 43.
    EXPECT_TRUE(expression.getBooleanValue());
    // A buffer too short for the field's slot is refused, not read past.
    const std::vector<uint8_t> shortRecord(3);
    expression.setRecordBuffer(shortRecord);
    const Exception e = thrown([&] { expression.getBooleanValue(); });
    EXPECT_EQ(e.code(), 10002);
}

TEST_F(CursorBindingTest, BindingAndFilterErrors) {
    Expression expression;
    // A filter naming an unknown field fails at parse time, and the message quotes the name.
    const Exception missing = thrown([&] { expression.parseFilter(&m_cursor, "nothing = 1", false, false); });
    EXPECT_EQ(missing.code(), 30115);
    EXPECT_EQ(missing.text(), "Field 'nothing' not found");
    // A null cursor is refused with the same code whether it reaches parseFilter or bindToCursor.
    EXPECT_EQ(errorCodeOf([&] { expression.parseFilter(nullptr, "id = 1", false, false); }), 30202);
    EXPECT_EQ(errorCodeOf([&] { expression.bindToCursor(nullptr); }), 30202);
    // Text holding only a comment gives no condition at all and is refused.
    EXPECT_EQ(errorCodeOf([&] { expression.parseFilter(&m_cursor, "  -- only a comment", false, false); }), 30119);
    // Positions count lines and columns from 1: the stray "title" starts at column 8.
    const Exception trailing = thrown([&] { expression.parseFilter(&m_cursor, "id = 1 title", false, false); });
    EXPECT_EQ(trailing.code(), 30627);
    EXPECT_EQ(trailing.text(), "Unexpected token 'title' found at line 1, column 8");
    EXPECT_EQ(thrown([&] { expression.parseFilter(&m_cursor, "id = 1;\nid = 2", false, false); }).text(),
              "Unexpected token 'id' found at line 2, column 1");
    // An unclosed parenthesis is a parse error.
    EXPECT_EQ(errorCodeOf([&] { expression.parseFilter(&m_cursor, "id = (1", false, false); }), 30059);
    // A LIKE on an integer column parses; errorCodeOf is expected to report 0 here.
    EXPECT_EQ(errorCodeOf([&] { expression.parseFilter(&m_cursor, "id LIKE '4%'", false, false); }), 0);
    // The last parse succeeded, yet reading that filter through getValue() with no argument throws
    // 30120.
    EXPECT_EQ(errorCodeOf([&] { expression.getValue(); }), 30120);

    // A FieldNode built directly is bound to neither a cursor nor an operator, so reading it
    // throws.
    FieldNode unbound("", "id");
    EXPECT_EQ(errorCodeOf([&] { unbound.getValue(); }), 30196);
    // An expression that was never parsed refuses getBooleanValue, gives false from getValue(),
    // and gives NULL when getValue is asked for NULLs.
    Expression empty;
    EXPECT_EQ(errorCodeOf([&] { empty.getBooleanValue(); }), 30110);
    EXPECT_FALSE(empty.getValue().asBoolean());
    EXPECT_TRUE(empty.getValue(true).isNull());
}

TEST_F(CursorBindingTest, KeyConditionsOfRecordLocation) {
    Expression key;
    // Field names are split on ";" (a following space is allowed) and paired with the values in
    // order; two pairs give an AND at the root.
    key.buildKeyCondition(&m_cursor, "id; title", std::vector<Variant>{integer(42), text("Alien")}, false, false);
    EXPECT_EQ(key.root()->op(), ExprOperator::And);
    EXPECT_TRUE(key.getBooleanValue());
    // Key comparisons are case-sensitive by default, so "alien" misses "Alien".
    key.buildKeyCondition(&m_cursor, "title", std::vector<Variant>{text("alien")}, false, false);
    EXPECT_FALSE(key.getBooleanValue());
    // The fifth argument set to true makes the key comparison ignore case.
    key.buildKeyCondition(&m_cursor, "title", std::vector<Variant>{text("alien")}, false, true);
    EXPECT_TRUE(key.getBooleanValue());
    // The fourth argument set to true compares a prefix, so "Ali" finds "Alien".
    key.buildKeyCondition(&m_cursor, "title", std::vector<Variant>{text("Ali")}, true, false);
    EXPECT_TRUE(key.getBooleanValue());
    // A NULL key finds a NULL field: NULLs compare as the lowest value, equal to each other.
    key.buildKeyCondition(&m_cursor, "empty;id", std::vector<Variant>{Variant(StorageType::Integer), integer(42)},
                          false, false);
    EXPECT_TRUE(key.getBooleanValue());
    // A number for a date field is a date-time number: days since 30 December 1899.
    Variant dateTime(StorageType::Double);
    // This double is expected to match the date stored in "shown".
    dateTime.setAsDouble(29000.0);
    key.buildKeyCondition(&m_cursor, "shown", std::vector<Variant>{dateTime}, false, false);
    EXPECT_TRUE(key.getBooleanValue());

    // The message gives the number of field names first and the number of key values second.
    const Exception count =
        thrown([&] { key.buildKeyCondition(&m_cursor, "id;title", std::vector<Variant>{integer(1)}, false, false); });
    EXPECT_EQ(count.code(), 30112);
    EXPECT_EQ(count.text(), "Count of FieldNames (2) not equal counts of KeyValues (1)");
    // An unknown key field fails with the same code as an unknown field in a filter.
    EXPECT_EQ(
        errorCodeOf([&] { key.buildKeyCondition(&m_cursor, "idx", std::vector<Variant>{integer(1)}, false, false); }),
        30115);

    // buildFieldCondition makes one comparison with the given operator: 42 > 40.
    key.buildFieldCondition(&m_cursor, "id", integer(40), ExprOperator::Greater);
    EXPECT_TRUE(key.getBooleanValue());
    // The NULL field compared with Less against 40 is true, in line with NULLs sorting lowest in
    // these conditions.
    key.buildFieldCondition(&m_cursor, "empty", integer(40), ExprOperator::Less);
    EXPECT_TRUE(key.getBooleanValue());
    // A non-comparison operator is refused with the same code the ComparisonNode constructor uses.
    EXPECT_EQ(errorCodeOf([&] { key.buildFieldCondition(&m_cursor, "id", integer(1), ExprOperator::And); }), 30117);
}

// Two inputs of a join: movies (m) and ratings (r).
class OperatorBindingTest : public ::testing::Test {
protected:
    // Both inputs have a "yr" column, so an unqualified "yr" is ambiguous in the join, whose six
    // columns list the movie columns first and then the rating columns.
    OperatorBindingTest() {
        m_movies.addColumn("m", "id", integer(1))
            .addColumn("m", "title", text("Alien"))
            .addColumn("m", "yr", integer(1979));
        m_ratings.addColumn("r", "movie", integer(1))
            .addColumn("r", "stars", integer(5))
            .addColumn("r", "yr", integer(2001));
        m_join.addColumn("m", "id", integer(1))
            .addColumn("m", "title", text("Alien"))
            .addColumn("m", "yr", integer(1979))
            .addColumn("r", "movie", integer(1))
            .addColumn("r", "stars", integer(5))
            .addColumn("r", "yr", integer(2001))
            .addInput(m_movies)
            .addInput(m_ratings);
    }

    // The inputs and the join are independent objects; the join only refers to the inputs through
    // addInput.
    test::TestOperator m_movies;
    test::TestOperator m_ratings;
    test::TestOperator m_join;
};

TEST_F(OperatorBindingTest, ColumnsReadTheOperatorsRowAndOuterColumns) {
    // With the rows as built, the title matches, 5 > 4, and 2001 > 1979, so the condition is true.
    auto expression = statementCondition("m.title = 'Alien' AND stars > 4 AND r.yr > m.yr");
    expression->bindToOperator(&m_join);
    EXPECT_TRUE(expression->getBooleanValue());
    // Index 4 is r.stars in the join's column order; setting it to 3 makes "stars > 4" false.
    m_join.setValue(4, integer(3));
    EXPECT_FALSE(expression->getBooleanValue());

    // An unqualified "yr" is ambiguous in the join: it binds in the outer operator instead.
    test::TestOperator outer;
    // The outer row's "yr" is 1979, the same as m.yr, so the correlated condition is true.
    outer.addColumn("o", "yr", integer(1979));
    auto correlated = statementCondition("yr = m.yr");
    correlated->bindToOperator(&m_join, &outer);
    EXPECT_TRUE(correlated->getBooleanValue());
    // The left child of the comparison is the FieldNode that was resolved against the outer
    // operator.
    EXPECT_TRUE(static_cast<FieldNode&>(correlated->root()->child(0)).isOuter());

    auto missing = statementValue("m.rating");
    const Exception e = thrown([&] { missing->bindToOperator(&m_join); });
    // A qualified name the operator lacks fails at bind time and is quoted in the message.
    EXPECT_EQ(e.code(), 30197);
    EXPECT_EQ(e.text(), "Field 'm.rating' not found");
    // With no outer operator, the ambiguous "yr" fails with the same code as a missing field.
    EXPECT_EQ(errorCodeOf([&] { statementValue("yr")->bindToOperator(&m_join); }), 30197);
}

TEST_F(OperatorBindingTest, ConjunctsMoveToTheDeepestOperatorThatSeesTheirColumns) {
    // Each conjunct goes to the operator whose columns cover it: the title test to movies, "stars
    // > 4" to ratings, the year comparison to the join, and "mystery", which no operator has,
    // stays in the expression.
    auto where = statementCondition("m.title = 'Alien' AND stars > 4 AND r.yr > m.yr AND mystery = 1");
    where->applyTo(m_join);
    // Asserted first because the lines below dereference the filter's root.
    ASSERT_FALSE(m_movies.filter().isEmpty());
    EXPECT_EQ(m_movies.filter().root()->op(), ExprOperator::Equal);
    EXPECT_EQ(m_ratings.filter().root()->op(), ExprOperator::Greater);
    EXPECT_EQ(m_join.filter().root()->op(), ExprOperator::Greater);
    // Only the unplaced conjunct remains; its left operand is the unknown field.
    ASSERT_EQ(where->conjuncts().size(), 1u);
    EXPECT_EQ(static_cast<FieldNode&>(where->conjuncts().front()->child(0)).name(), "mystery");

    // An outer join keeps its inputs' conditions above them; aggregates wait for a grouping
    // operator.
    test::TestOperator left;
    left.addColumn("m", "id", integer(1));
    test::TestOperator outerJoin;
    // A join with a single input; once flagged as an outer join, conditions are not pushed into
    // that input.
    outerJoin.addColumn("m", "id", integer(1)).addInput(left);
    outerJoin.setOuterJoin(true);
    auto kept = statementCondition("id = 1 AND COUNT(*) > 1");
    // With no grouping yet, the COUNT(*) conjunct cannot be placed and stays in the expression,
    // while "id = 1" lands on the join itself rather than on its input.
    kept->applyTo(outerJoin);
    EXPECT_TRUE(left.filter().isEmpty());
    EXPECT_EQ(outerJoin.filter().root()->op(), ExprOperator::Equal);
    EXPECT_EQ(kept->conjuncts().size(), 1u);
    // Once the operator groups, applying again places the aggregate conjunct too; the operator's
    // filter now holds it along with the earlier equality.
    outerJoin.setGrouping(true);
    kept->applyTo(outerJoin);
    EXPECT_TRUE(kept->isEmpty());
    EXPECT_EQ(outerJoin.filter().conjuncts().size(), 2u);
}

TEST_F(OperatorBindingTest, EqualitiesBetweenTheInputsBecomeJoinKeys) {
    // "r.movie = m.id" yields a key pair whatever side each column is written on, as does "m.title
    // = r.stars"; "stars > 3" is no equality and "m.id = 1" does not link the inputs, so those two
    // stay and the count is 2.
    auto on = statementCondition("r.movie = m.id AND stars > 3 AND m.title = r.stars AND m.id = 1");
    std::vector<ColumnName> leftKeys;
    std::vector<ColumnName> rightKeys;
    EXPECT_EQ(on->extractJoinKeys(m_movies, m_ratings, leftKeys, rightKeys), 2);
    EXPECT_EQ(leftKeys, (std::vector<ColumnName>{{"m", "id"}, {"m", "title"}}));
    EXPECT_EQ(rightKeys, (std::vector<ColumnName>{{"r", "movie"}, {"r", "stars"}}));
    EXPECT_EQ(on->conjuncts().size(), 2u);

    // Unqualified names are resolved against the inputs: "id" is in movies and "movie" in ratings;
    // the only conjunct is consumed, leaving the expression empty.
    auto single = statementCondition("id = movie");
    leftKeys.clear();
    rightKeys.clear();
    EXPECT_EQ(single->extractJoinKeys(m_movies, m_ratings, leftKeys, rightKeys), 1);
    EXPECT_TRUE(single->isEmpty());

    // "yr" exists in both inputs; the error code differs depending on whether the ambiguous name
    // is the left or right operand.
    const Exception first =
        thrown([&] { statementCondition("yr = movie")->extractJoinKeys(m_movies, m_ratings, leftKeys, rightKeys); });
    EXPECT_EQ(first.code(), 10404);
    EXPECT_EQ(first.text(), "Ambiguous field reference to 'yr'");
    EXPECT_EQ(
        errorCodeOf([&] { statementCondition("id = yr")->extractJoinKeys(m_movies, m_ratings, leftKeys, rightKeys); }),
        10405);
}

TEST_F(OperatorBindingTest, SelectListNamesAndTheColumnsAnExpressionUses) {
    // Only the first entry, with true as its last member, maps the alias "name" to m.title; the
    // second leaves "total" as written.
    const std::vector<SelectListEntry> selectList{{"m", "title", "name", true}, {"", "", "total", false}};
    auto order = statementCondition("name = 'Alien' AND total > 1");
    order->replacePseudonyms(selectList);
    // The root is the AND; its first child is the comparison, whose first child is the renamed
    // field.
    const auto& renamed = static_cast<const FieldNode&>(order->root()->child(0).child(0));
    EXPECT_EQ(renamed.qualifier(), "m");
    EXPECT_EQ(renamed.name(), "title");
    EXPECT_EQ(static_cast<const FieldNode&>(order->root()->child(1).child(0)).name(), "total");

    // Names are matched as written: "title" does not match the listed "m.title", while aggregates
    // are not counted as columns, so COUNT(*) + 1 passes.
    const std::vector<std::string> group{"m.title", "yr"};
    EXPECT_TRUE(statementValue("m.title || yr")->usesOnlyFields(group));
    EXPECT_FALSE(statementValue("title || yr")->usesOnlyFields(group));
    EXPECT_TRUE(statementValue("COUNT(*) + 1")->usesOnlyFields(group));

    Expression combined;
    auto first = statementCondition("a = 1");
    // Into an empty expression the single comparison becomes the root itself, with no AND above
    // it.
    combined.andWith(*first);
    EXPECT_EQ(combined.root()->op(), ExprOperator::Equal);
    auto second = statementCondition("b = 2 AND c = 3");
    // An AND's conjuncts are moved over one by one, leaving the source empty and giving three
    // conjuncts.
    combined.andWith(*second);
    EXPECT_TRUE(second->isEmpty());
    EXPECT_EQ(combined.conjuncts().size(), 3u);

    // isField holds only for a bare column, and fieldName then returns its qualifier and name;
    // hasField finds a column anywhere in the tree, and fieldName throws when the expression is
    // not a field.
    EXPECT_TRUE(statementValue("m.title")->isField());
    EXPECT_EQ(statementValue("m.title")->fieldName(), (ColumnName{"m", "title"}));
    EXPECT_TRUE(statementValue("title || 'x'")->hasField());
    EXPECT_FALSE(statementValue("1 + 2")->hasField());
    EXPECT_EQ(errorCodeOf([&] { statementValue("1 + 2")->fieldName(); }), 30198);
}

TEST(SubqueryTest, ScalarInExistsAndQuantifiedComparisons) {
    // Each name maps to a subquery with a column count and its rows: none, a single 3, a
    // two-column row, the rows 1 to 3, and a 1 next to a NULL.
    test::TestSubqueryParser parser;
    parser.add("empty", std::make_shared<test::TestSubquery>(1, std::vector<std::vector<Variant>>{}));
    parser.add("one", std::make_shared<test::TestSubquery>(1, std::vector<std::vector<Variant>>{{integer(3)}}));
    parser.add("pair",
               std::make_shared<test::TestSubquery>(2, std::vector<std::vector<Variant>>{{integer(1), text("x")}}));
    parser.add("many", std::make_shared<test::TestSubquery>(
                           1, std::vector<std::vector<Variant>>{{integer(1)}, {integer(2)}, {integer(3)}}));
    parser.add("nulls", std::make_shared<test::TestSubquery>(
                            1, std::vector<std::vector<Variant>>{{integer(1)}, {Variant(StorageType::Integer)}}));
    // NULL becomes nullopt, so UNKNOWN answers are told apart from false ones.
    const auto truth = [&](std::string_view source) {
        const auto expression = statementCondition(source, &parser);
        const Variant& value = expression->getValue(true);
        return value.isNull() ? std::optional<bool>() : std::optional<bool>(value.asBoolean());
    };
    // "0 > ALL (SELECT nulls)" is false because 0 > 1 already decides it, while "2 > ALL (SELECT
    // nulls)" passes 2 > 1 and then meets the NULL, so it is UNKNOWN; the empty set makes ALL true
    // and ANY or SOME false, and extra parentheses around a subquery are accepted.
    const std::pair<const char*, std::optional<bool>> cases[] = {
        {"(SELECT one) = 3", true},
        {"3 IN (SELECT many)", true},
        {"4 IN (SELECT many)", false},
        {"4 IN (SELECT nulls)", std::nullopt},
        {"1 IN ((SELECT nulls))", true},
        {"4 NOT IN (SELECT nulls)", std::nullopt},
        {"EXISTS (SELECT one)", true},
        {"NOT EXISTS (SELECT empty)", true},
        {"EXISTS ((SELECT empty))", false},
        {"3 >= ALL (SELECT many)", true},
        {"2 >= ALL (SELECT many)", false},
        {"0 > ALL (SELECT empty)", true},
        {"0 > ANY (SELECT empty)", false},
        {"0 > SOME (SELECT empty)", false},
        {"2 = ANY (SELECT many)", true},
        {"2 > ALL (SELECT nulls)", std::nullopt},
        {"0 > ALL (SELECT nulls)", false},
        {"1 = ANY (SELECT nulls)", true},
        {"2 = ANY (SELECT nulls)", std::nullopt},
    };
    for (const auto& [source, expected] : cases) {
        EXPECT_EQ(truth(source), expected) << source;
    }
    // Scalar subqueries with two columns, several rows or no row each fail with their own code,
    // and only when evaluated, not when parsed.
    const std::pair<const char*, int> errors[] = {
        {"(SELECT pair) = 1", 20246}, {"(SELECT many) = 1", 20247}, {"(SELECT empty) = 1", 20249}};
    for (const auto& [source, code] : errors) {
        auto expression = statementCondition(source, &parser);
        EXPECT_EQ(errorCodeOf([&] { expression->getValue(); }), code) << source;
    }
    // The second "one" inside the parentheses starts at column 22, where a ')' was required.
    const Exception close = thrown([&] { statementCondition("EXISTS ((SELECT one) one)", &parser); });
    EXPECT_EQ(close.code(), 30492);
    EXPECT_EQ(close.text(), "Missing symbol ')' at line 1, column 22");
    // Without a subquery parser a SELECT is no value.
    EXPECT_EQ(errorCodeOf([&] { statementCondition("EXISTS (SELECT one)"); }), 30066);
}

TEST(SubqueryTest, UncorrelatedInListsRememberTheLastAnswerAndRowsGiveValues) {
    test::TestSubqueryParser parser;
    // add returns the registered subquery, so the test can inspect it after binding.
    auto many = parser.add(
        "many", std::make_shared<test::TestSubquery>(1, std::vector<std::vector<Variant>>{{integer(1)}, {integer(2)}}));
    test::TestOperator row;
    row.addColumn("t", "x", integer(2));
    auto in = statementCondition("x IN (SELECT many)", &parser);
    // Binding the condition to the row also makes that row the subquery's outer operator.
    in->bindToOperator(&row);
    EXPECT_EQ(many->outerOperator(), &row);
    EXPECT_TRUE(in->getBooleanValue());
    // A second evaluation with the same row gives the same answer.
    EXPECT_TRUE(in->getBooleanValue());
    // With x now 5, which is not among the rows, the answer becomes false.
    row.setValue(0, integer(5));
    EXPECT_FALSE(in->getBooleanValue());

    auto values = std::make_unique<Expression>();
    // The lexer is made before "pair" is registered; the name only has to be known when
    // parseSubqueryValue runs.
    Lexer lexer{"(SELECT pair)", nullptr};
    lexer.nextCommand();
    parser.add("pair",
               std::make_shared<test::TestSubquery>(2, std::vector<std::vector<Variant>>{{integer(1), text("x")}}));
    values->parseSubqueryValue(lexer, parser);
    // evaluateRow produces the subquery's row, whose values are then read by column index.
    values->evaluateRow();
    EXPECT_EQ(values->getRowValue(0).asInteger(), 1);
    EXPECT_EQ(values->getRowValue(1).asString(), "x");
}

TEST(AggregateTest, GroupsAccumulateTheirRows) {
    test::TestOperator rows;
    // Both columns start as untyped Variants and are set before each accumulate call.
    rows.addColumn("t", "v", Variant()).addColumn("t", "name", Variant());
    rows.setGrouping(true);
    struct Case {
        const char* source;
        std::vector<std::optional<int>> values;
        const char* expected;  // as text; "" for NULL
    };
    // For 3, NULL, 1, 3, 5: SUM 12, distinct SUM 3 + 1 + 5 = 9, AVG 12 / 4 = 3 since the NULL is
    // not counted, COUNT 4, COUNT(*) 5, and 12 / 5 + 1 = 3 with integer division.
    const std::vector<std::optional<int>> numbers{3, std::nullopt, 1, 3, 5};
    const Case cases[] = {
        {"SUM(v)", numbers, "12"},
        {"SUM(DISTINCT v)", numbers, "9"},
        {"AVG(v)", numbers, "3"},
        {"MIN(v)", numbers, "1"},
        {"MAX(v)", numbers, "5"},
        {"COUNT(v)", numbers, "4"},
        {"COUNT(DISTINCT v)", numbers, "3"},
        {"COUNT(*)", numbers, "5"},
        {"SUM(v) / COUNT(*) + 1", numbers, "3"},
        {"SUM(v)", {}, ""},
        {"AVG(v)", {std::nullopt}, ""},
        {"COUNT(v)", {}, "0"},
        {"MAX(v)", {std::nullopt}, ""},
        {"COUNT(*)", {}, "0"},
    };
    // Each case binds, resets, then accumulates once per row after setting column 0; a missing
    // value is written as a typed NULL integer, and NULL results are read with getValue(true).
    for (const auto& c : cases) {
        auto expression = statementValue(c.source);
        expression->bindToOperator(&rows);
        expression->resetAggregate();
        for (const auto& v : c.values) {
            rows.setValue(0, v ? integer(*v) : Variant(StorageType::Integer));
            expression->accumulate();
        }
        const Variant& result = expression->getValue(true);
        EXPECT_EQ(result.isNull() ? std::string() : result.asString(), c.expected) << c.source;
    }
    // MIN and MAX of text ignore case; a reset starts a new group.
    auto first = statementValue("MIN(name)");
    first->bindToOperator(&rows);
    for (const char* name : {"beta", "Alpha", "gamma"}) {
        rows.setValue(1, text(name));
        first->accumulate();
    }
    // Ignoring case, "Alpha" sorts before "beta" and "gamma".
    EXPECT_EQ(first->getValue().asString(), "Alpha");
    first->resetAggregate();
    // After the reset no row has been seen, so MIN is NULL.
    EXPECT_TRUE(first->getValue(true).isNull());

    auto countAll = statementValue("COUNT(*)");
    EXPECT_TRUE(countAll->isCountAll());
    EXPECT_TRUE(countAll->isAggregated());
    // setAggregateCount gives COUNT(*) its result directly, without binding or accumulating rows.
    countAll->setAggregateCount(1234);
    EXPECT_EQ(countAll->getValue().asInteger(), 1234);
    EXPECT_EQ(countAll->getDataType(), ColumnType::Integer);
    // Only a bare COUNT(*) is count-all; arithmetic on it is still aggregated.
    EXPECT_FALSE(statementValue("COUNT(*) + 1")->isCountAll());
    EXPECT_TRUE(statementValue("COUNT(*) + 1")->isAggregated());

    rows.setValue(1, text("x"));
    // SUM and AVG of a text column fail when a row is accumulated, each with its own code.
    for (const auto& [source, code] : {std::pair{"SUM(name)", 30132}, std::pair{"AVG(name)", 30133}}) {
        auto expression = statementValue(source);
        expression->bindToOperator(&rows);
        EXPECT_EQ(errorCodeOf([&] { expression->accumulate(); }), code) << source;
    }
}

TEST(ExprNodeTest, NodesRefuseOperatorsOfOtherClasses) {
    // Each call makes a fresh integer constant, since every node takes ownership of its operands.
    const auto constant = [] { return std::make_unique<ConstantNode>(integer(1)); };
    const Exception comparison = thrown([&] { ComparisonNode(ExprOperator::And, constant(), constant()); });
    EXPECT_EQ(comparison.code(), 30117);
    EXPECT_EQ(comparison.text(), "Unknown operator: 'AND'");
    std::vector<ExprNode::Ptr> operands;
    operands.push_back(constant());
    // BooleanNode takes a vector of operands and refuses a comparison operator, naming it in the
    // message.
    const Exception logical = thrown([&] { BooleanNode(ExprOperator::Equal, std::move(operands)); });
    EXPECT_EQ(logical.code(), 30116);
    EXPECT_EQ(logical.text(), "Unknown operator: '='");
    // A string function node is refused for UPPER with no arguments and, below, for ABS with one.
    EXPECT_EQ(errorCodeOf([&] { StringFunctionNode(ExprOperator::Upper, {}); }), 30131);
    // AggregateNode refuses both SUM and COUNT(*) built this way with the same code.
    EXPECT_EQ(errorCodeOf([&] { AggregateNode(ExprOperator::Sum, constant(), false); }), 30134);
    EXPECT_EQ(errorCodeOf([&] { AggregateNode(ExprOperator::CountAll, constant(), false); }), 30134);
    EXPECT_EQ(operatorDisplayName(ExprOperator::CountAll), "COUNT(*)");
    // Between has no display name and shows as "unknown".
    EXPECT_EQ(operatorDisplayName(ExprOperator::Between), "unknown");
    // The function classes.
    std::vector<ExprNode::Ptr> one;
    one.push_back(constant());
    EXPECT_EQ(errorCodeOf([&] { StringFunctionNode(ExprOperator::Abs, std::move(one)); }), 30131);
    // clock accepts any operator when built; UPPER only fails when the value or type is asked for,
    // each with its own code.
    auto date = DateFunctionNode::clock(ExprOperator::Upper);
    const Exception dateValue = thrown([&] { date->getValue(); });
    EXPECT_EQ(dateValue.code(), 30130);
    EXPECT_EQ(dateValue.text(), "Unknown operator: 'UPPER'");
    EXPECT_EQ(errorCodeOf([&] { date->getDataType(); }), 30287);
    // rowNumber likewise accepts CAST and fails only on evaluation.
    auto system = SystemNode::rowNumber(ExprOperator::Cast);
    EXPECT_EQ(errorCodeOf([&] { system->getValue(); }), 30338);
    // A cast to Blob is refused as soon as the node is built.
    EXPECT_EQ(errorCodeOf([&] { CastNode(constant(), ColumnType::Blob, std::nullopt); }), 30077);
}

}  // namespace
}  // namespace rk
