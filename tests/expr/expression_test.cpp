// Conditions and values as text: their answers under the rules of SQL statements and of
// filters, the grammar's precedence and rewrites, and every parse error.
#include "engine/expr/expression.h"

#include <gtest/gtest.h>

#include "engine/expr/logic_nodes.h"
#include "engine/expr/value_nodes.h"
#include "expr/expr_test_support.h"
#include "support/thrown.h"

namespace rk {
namespace {

using test::TestCursor;

// Three answers, so that a NULL result can be expected separately from false.
enum Truth { F, T, U };  // false, true, UNKNOWN

// NULL is checked before asBoolean, so UNKNOWN never reads as false.
Truth truthOfValue(const Variant& value) {
    if (value.isNull()) {
        return U;
    }
    return value.asBoolean() ? T : F;
}

class ExpressionTest : public ::testing::Test {
protected:
    // a, b, title, d, x, flag and s get values; n, nt and memo stay NULL.
    ExpressionTest() {
        m_cursor.addField("a", ColumnType::Integer)
            .addField("b", ColumnType::Integer)
            .addField("n", ColumnType::Integer)
            .addField("title", ColumnType::String, 30)
            .addField("nt", ColumnType::String, 10)
            .addField("d", ColumnType::Date)
            .addField("x", ColumnType::Double)
            .addField("flag", ColumnType::Logical)
            .addField("memo", ColumnType::Memo)
            .addField("s", ColumnType::SmallInt);
        m_cursor.setInteger("a", 5);
        m_cursor.setInteger("b", 3);
        m_cursor.setText("title", "Star Wars");
        m_cursor.setText("d", "2024-01-15");
        Variant x(StorageType::Double);
        x.setAsDouble(2.5);
        m_cursor.set("x", x);
        Variant flag(StorageType::Logical);
        flag.setAsBoolean(true);
        m_cursor.set("flag", flag);
        m_cursor.setInteger("s", 7);
    }

    // A condition of an SQL statement over the cursor's record; the whole text must be read.
    Truth sql(std::string_view text, test::TestSubqueryParser* subqueries = nullptr) {
        // The lexer gets the fixture's parameters, so ":name" tokens take values from m_params;
        // the expression is bound to the cursor before the condition is parsed.
        Lexer lexer{std::string(text), &m_params};
        EXPECT_TRUE(lexer.nextCommand());
        Expression expression;
        expression.bindToCursor(&m_cursor);
        expression.parseCondition(lexer, subqueries);
        EXPECT_EQ(lexer.peekToken(), nullptr) << text << ": not read whole";
        return truthOfValue(expression.getValue(true));
    }
    // parseFilter takes partial before caseInsensitive, the reverse of this helper's parameter
    // order.
    Truth filter(std::string_view text, bool caseInsensitive = false, bool partial = false) {
        Expression expression;
        expression.parseFilter(&m_cursor, text, partial, caseInsensitive);
        return truthOfValue(expression.getValue(true));
    }
    // A value expression of an SQL statement.
    Variant value(std::string_view text) {
        // Same steps as sql, but the text is parsed as a value and the Variant itself is returned.
        Lexer lexer{std::string(text), &m_params};
        EXPECT_TRUE(lexer.nextCommand());
        Expression expression;
        expression.bindToCursor(&m_cursor);
        expression.parseValue(lexer);
        EXPECT_EQ(lexer.peekToken(), nullptr) << text << ": not read whole";
        return expression.getValue(true);
    }
    // The exception from a statement condition, for checking its code and message.
    Exception parseError(std::string_view text) {
        return test::thrown([&] { sql(text); });
    }

    TestCursor m_cursor;
    // Parameters are added by ParametersBecomeConstants, and only lexers built by sql and value
    // see them.
    SQLParams m_params;
};

// One text with its expected answer under statement rules and under filter rules.
struct NullCase {
    const char* text;
    Truth sql;
    Truth filter;
};

// a = 5, b = 3, n NULL, title 'Star Wars', nt NULL.
TEST_F(ExpressionTest, NullsFollowTheRulesOfStatementsAndOfFilters) {
    // In filters, "n > 5" is false, so its NOT is true; "nt < 'b'" is true because NULL sorts
    // lowest; "n = NULL" is true because both sides are NULL; "nt LIKE '%'" is true because NULL
    // reads as empty text, which '_%' cannot match.
    const NullCase cases[] = {
        // Statements: any comparison with a NULL is UNKNOWN. Filters: a column meeting a text or
        // date constant sorts NULLs lowest, a NULL constant too; other comparisons are false.
        {"n > 5", U, F},
        {"NOT (n > 5)", U, T},
        {"nt < 'b'", U, T},
        {"nt > 'b'", U, F},
        {"a > NULL", U, T},
        {"a = NULL", U, F},
        {"n = NULL", U, T},
        {"n <> 5", U, F},
        {"n IS NULL", T, T},
        {"n IS NOT NULL", F, F},
        {"a IS NOT NULL", T, T},
        {"NULL AND FALSE", F, F},
        {"NULL AND TRUE", U, U},
        {"NULL OR TRUE", T, T},
        {"NULL OR FALSE", U, U},
        {"NOT NULL", U, U},
        {"n > 1 AND a = 5", U, F},
        {"n > 1 OR a = 5", T, T},
        // IN: a NULL tested value is UNKNOWN; without a match a NULL item makes it UNKNOWN in
        // statements only.
        {"n IN (1, 2)", U, U},
        {"a IN (1, NULL)", U, F},
        {"a IN (5, NULL)", T, T},
        {"a NOT IN (1, NULL)", U, T},
        {"a NOT IN (1, 2)", T, T},
        // BETWEEN: any NULL makes it UNKNOWN.
        {"a BETWEEN n AND 9", U, U},
        {"n NOT BETWEEN 1 AND 9", U, U},
        // LIKE of a NULL: UNKNOWN in statements, empty text in filters.
        {"nt LIKE 'a%'", U, F},
        {"nt NOT LIKE 'a%'", U, T},
        {"nt LIKE '%'", U, T},
        {"nt LIKE '_%'", U, F},
        {"title LIKE nt", U, U},
        // IS TRUE / FALSE / UNKNOWN.
        {"(n > 1) IS UNKNOWN", T, F},
        {"(n > 1) IS NOT UNKNOWN", F, T},
        {"(a > 1) IS TRUE", T, T},
        {"(a > 1) IS NOT TRUE", F, F},
        {"(a > 1) IS FALSE", F, F},
        {"(a > 9) IS NOT FALSE", F, F},
    };
    // Each text is parsed and evaluated twice, once per rule set.
    for (const auto& c : cases) {
        EXPECT_EQ(sql(c.text), c.sql) << c.text;
        EXPECT_EQ(filter(c.text), c.filter) << c.text;
    }
}

struct Case {
    const char* text;
    Truth expected;
};

TEST_F(ExpressionTest, ConditionsWithoutNulls) {
    // 5 - 3 - 1 = 1 and 20 / 2 / 5 = 2 read left to right; NOT binds tighter than OR, so "NOT a =
    // 5 OR b = 3" is false OR true; since 10 < 9 is false, "'10' < 9" being true means text
    // against number is compared as text; BETWEEN 'star' AND 'sz' holds for "Star Wars" only
    // because BETWEEN ignores case; the doubled backslashes leave one backslash in the SQL.
    const Case cases[] = {
        // Precedence: a - b - c is a + (-b) + (-c); "*" before "+"; AND before OR.
        {"a - b - 1 = 1", T},
        {"2 * 3 + 4 = 10", T},
        {"2 + 3 * 4 = 14", T},
        {"(2 + 3) * 4 = 20", T},
        {"20 / 2 / 5 = 2", T},
        {"-a = -5", T},
        {"- (a - 10) = 5", T},
        {"a = 5 AND b = 4 OR a = 5", T},
        {"a = 5 AND (b = 4 OR a = 0)", F},
        {"NOT a = 5 OR b = 3", T},
        {"NOT (a = 5 OR b = 3)", F},
        // Type promotion and the comparison's common type.
        {"x * 2 = 5", T},
        {"a / 2 = 2", T},
        {"a / 2.0 = 2.5", T},
        {"a + x = 7.5", T},
        {"s * 1000 = 7000", T},
        {"title + '!' = 'Star Wars!'", T},
        {"title || 1 = 'Star Wars1'", T},
        {"'10' < 9", T},
        {"10 < 9", F},
        {"d > '2024-01-01'", T},
        {"d = DATE '2024-01-15'", T},
        {"d + 1 = DATE '2024-01-16'", T},
        {"TIMESTAMP '2024-01-15 10:30:00' > d", T},
        {"TIME '10:30:00' < TIME '10:30:01'", T},
        {"flag", T},
        {"flag = TRUE", T},
        {"flag IS TRUE", T},
        {"NOT flag", F},
        // Text: comparisons are case-sensitive, IN and BETWEEN ignore case.
        {"'abc' = 'ABC'", F},
        {"'abc' IN ('ABC')", T},
        {"title BETWEEN 'star' AND 'sz'", T},
        {"a BETWEEN 1 AND 5", T},
        {"a NOT BETWEEN 6 AND 9", T},
        {"a IN (1, 2, 3 + 2)", T},
        {"a IN (1, 2)", F},
        // LIKE.
        {"title LIKE 'Star%'", T},
        {"title LIKE 'star%'", F},
        {"title NOT LIKE 'Star%'", F},
        {"title LIKE '%War%'", T},
        {"title LIKE 'S_ar W%s'", T},
        {"title LIKE 'Star'", F},
        {"'10%' LIKE '10\\%' ESCAPE '\\'", T},
        {"'100' LIKE '10\\%' ESCAPE '\\'", F},
        // A parenthesised value may start a comparison; the longer reading wins.
        {"(a) + 1 = 6", T},
        {"((a = 5))", T},
        {"(a + b) * 2 = 16 AND (b = 3)", T},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sql(c.text), c.expected) << c.text;
    }
}

TEST_F(ExpressionTest, FiltersCanIgnoreCaseAndCompareAPrefix) {
    EXPECT_EQ(filter("title = 'star wars'"), F);
    // The second argument makes the filter ignore case.
    EXPECT_EQ(filter("title = 'star wars'", true), T);
    EXPECT_EQ(filter("title LIKE 'star%'", true), T);
    // With partial comparison a trailing "*" asks for a prefix, on either side.
    EXPECT_EQ(filter("title = 'Star*'", false, true), T);
    EXPECT_EQ(filter("'Star*' = title", false, true), T);
    EXPECT_EQ(filter("title = 'War*'", false, true), F);
    EXPECT_EQ(filter("title = 'Star*'", false, false), F);
    // With prefix matching, "Star Wars" is above "Stap".
    EXPECT_EQ(filter("title > 'Stap*'", false, true), T);
}

TEST_F(ExpressionTest, ValuesAndTheirTypes) {
    // 5 - 3 - 1 gives 1; a NULL operand makes negation and addition NULL.
    EXPECT_EQ(value("a - b - 1").asInteger(), 1);
    EXPECT_EQ(value("2 * 3 + 4").asInteger(), 10);
    EXPECT_TRUE(value("-n").isNull());
    EXPECT_TRUE(value("a + n").isNull());
    EXPECT_EQ(value("title || '!'").asString(), "Star Wars!");
    // 2147483646 stays Integer while 2147483647 is already LargeInt, and a number too long for 64
    // bits becomes Double.
    EXPECT_EQ(value("2147483646").dataType(), StorageType::Integer);
    EXPECT_EQ(value("2147483647").dataType(), StorageType::LargeInt);
    EXPECT_EQ(value("-2147483648").asLargeInt(), -2147483648LL);
    EXPECT_EQ(value("99999999999999999999").dataType(), StorageType::Double);
    EXPECT_EQ(value("1.5E+3").asDouble(), 1500.0);
    // An empty text literal evaluates as NULL.
    EXPECT_TRUE(value("''").isNull());
    // Integer division by zero throws when the value is computed.
    EXPECT_EQ(test::errorCodeOf([&] { value("a / 0"); }), 30128);

    struct TypeCase {
        const char* text;
        ColumnType type;
        int32_t size;
    };
    // Text sizes add: title || nt is 30 + 10 = 40, title + 'ab' is 30 + 2 = 32, a text literal's
    // size is its length, and non-text types report 0.
    const TypeCase types[] = {
        {"a + b", ColumnType::Integer, 0},       {"a + x", ColumnType::Double, 0},
        {"s * a", ColumnType::Integer, 0},       {"title", ColumnType::String, 30},
        {"title || nt", ColumnType::String, 40}, {"title + 'ab'", ColumnType::String, 32},
        {"flag", ColumnType::Logical, 0},        {"d + 1", ColumnType::Date, 0},
        {"'abc'", ColumnType::String, 3},        {"1.5", ColumnType::Double, 0},
    };
    for (const auto& c : types) {
        Lexer lexer{c.text, nullptr};
        lexer.nextCommand();
        Expression expression;
        expression.bindToCursor(&m_cursor);
        expression.parseValue(lexer);
        EXPECT_EQ(expression.getDataType(), c.type) << c.text;
        EXPECT_EQ(expression.getDataSize(), c.size) << c.text;
    }
    // A condition built from AND and IN reports the Logical type.
    Lexer condition{"a = 1 AND b IN (1, 2)", nullptr};
    condition.nextCommand();
    Expression logical;
    logical.bindToCursor(&m_cursor);
    logical.parseCondition(condition);
    EXPECT_EQ(logical.getDataType(), ColumnType::Logical);

    // Memo plus a number parses, but asking its type throws.
    Lexer lexer{"memo + 1", nullptr};
    lexer.nextCommand();
    Expression incompatible;
    incompatible.bindToCursor(&m_cursor);
    incompatible.parseValue(lexer);
    EXPECT_EQ(test::errorCodeOf([&] { incompatible.getDataType(); }), 30283);
}

TEST_F(ExpressionTest, ParametersBecomeConstants) {
    // addParam returns the new entry, whose name is set here; item takes indices in the order the
    // entries were added, and "none" holds a NULL text.
    m_params.addParam().name = "cat";
    m_params.item(0).value = test::text("Star Wars");
    m_params.addParam().name = "none";
    m_params.item(1).value = Variant(StorageType::String);
    m_params.addParam().name = "yes";
    m_params.item(2).value.setAsBoolean(true);
    EXPECT_EQ(sql("title = :cat"), T);
    // A column compared with a NULL text (an empty parameter) asks whether it is NULL.
    EXPECT_EQ(sql("nt = :none"), T);
    EXPECT_EQ(sql("title = :none"), F);
    EXPECT_EQ(sql("title <> :none"), T);
    // A boolean parameter alone, or as a conjunct, can serve as a condition.
    EXPECT_EQ(sql(":yes"), T);
    EXPECT_EQ(sql("flag = :yes AND :yes"), T);
}

TEST_F(ExpressionTest, ParseTimeRewrites) {
    // Statement texts are bound first and parsed as conditions; filter texts go through
    // parseFilter with prefix matching on.
    const auto parse = [&](std::string_view text, bool statement = true) {
        auto expression = std::make_unique<Expression>();
        if (statement) {
            Lexer lexer{std::string(text), nullptr};
            lexer.nextCommand();
            expression->bindToCursor(&m_cursor);
            expression->parseCondition(lexer);
        } else {
            expression->parseFilter(&m_cursor, text, true, false);
        }
        return expression;
    };
    // LIKE 'prefix%' becomes a prefix comparison; other patterns stay LIKE.
    auto like = parse("title LIKE 'Star%'");
    // The rewrite gives an Equal comparison that compares a prefix, with the constant stripped of
    // its "%".
    auto* prefix = dynamic_cast<ComparisonNode*>(like->root());
    ASSERT_NE(prefix, nullptr);
    EXPECT_EQ(prefix->op(), ExprOperator::Equal);
    EXPECT_TRUE(prefix->partialCompare());
    EXPECT_EQ(static_cast<ConstantNode&>(prefix->child(1)).value().asString(), "Star");
    EXPECT_EQ(parse("title NOT LIKE 'Star%'")->root()->op(), ExprOperator::NotEqual);
    // A leading "%", an "_", a lone "%", a second "%" or an ESCAPE clause each keep the node a
    // LIKE.
    for (const char* kept : {"title LIKE '%War%'", "title LIKE 'S_ar%'", "title LIKE '%'", "title LIKE 'a%b%'",
                             "title LIKE 'St%' ESCAPE '!'"}) {
        EXPECT_EQ(parse(kept)->root()->op(), ExprOperator::Like) << kept;
    }
    // NULL rules are decided when the comparison is made.
    const auto rule = [&](std::string_view text, bool statement) {
        // Statements always use Unknown; filters use Lowest when the column meets a text, date or
        // NULL constant, and False for a number or another column.
        return static_cast<ComparisonNode*>(parse(text, statement)->root())->nullComparison();
    };
    EXPECT_EQ(rule("a > 5", true), NullComparison::Unknown);
    EXPECT_EQ(rule("a > 5", false), NullComparison::False);
    EXPECT_EQ(rule("title > 'a'", false), NullComparison::Lowest);
    EXPECT_EQ(rule("d > '2024-01-01'", false), NullComparison::Lowest);
    EXPECT_EQ(rule("a > NULL", false), NullComparison::Lowest);
    EXPECT_EQ(rule("a > b", false), NullComparison::False);
    // Nested ANDs are flattened into the root AND; a long OR list is one node.
    auto nested = parse("(a = 1 AND (b = 2 AND n = 3)) AND s = 4");
    EXPECT_EQ(nested->root()->op(), ExprOperator::And);
    // The two inner ANDs are merged into the root, giving four conjuncts.
    EXPECT_EQ(nested->root()->childCount(), 4);
    EXPECT_EQ(parse("a = 1 OR a = 2 OR a = 3 OR a = 4")->root()->childCount(), 4);
    // "-5" is a constant, "a - b" a sum with a negated term.
    EXPECT_NE(dynamic_cast<ConstantNode*>(&parse("a > -5")->root()->child(1)), nullptr);
    auto sum = parse("a - b - 1 = 1");
    EXPECT_EQ(sum->root()->child(0).op(), ExprOperator::Sum);
    // a - b - 1 becomes one Sum node with three terms, the second being the negation of b.
    EXPECT_EQ(sum->root()->child(0).childCount(), 3);
    EXPECT_EQ(sum->root()->child(0).child(1).op(), ExprOperator::Negate);
}

// Expected code and, where given, exact message for a condition that fails to parse.
struct ErrorCase {
    const char* text;
    int code;
    const char* message;  // the text without the native error suffix; empty: not checked
};

TEST_F(ExpressionTest, ParseErrorsNameTheirPlace) {
    // Lines and columns count from 1; a nested aggregate fails with the same code as an empty
    // argument list; '2023-02-29' is refused because 2023 has no 29 February, and TIMESTAMP
    // refuses a date without a time.
    const ErrorCase cases[] = {
        {"AND", 30066, "Boolean expression expected, but 'AND' found at line 1, column 1"},
        {"a = 1 OR", 30070, "Boolean expression expected, but '' found at line 1, column 7"},
        {"a = 1 AND\n  OR", 30069, "Boolean expression expected, but 'OR' found at line 2, column 3"},
        {"a IS maybe", 30067, "Token 'TRUE, FALSE or UNKNOWN' expected, but 'maybe' found at line 1, column 6"},
        {"title LIKE 'x' ESCAPE 'ab'", 20294,
         "Invalid escape character length (should be a single character) at line 1, column 23"},
        {"title LIKE 'x' ESCAPE ''", 20294, ""},
        {"SUM a > 1", 30074, "Token '(' expected, but 'a' found at line 1, column 5"},
        {"COUNT(* a) > 1", 30073, "Token ')' expected, but 'a' found at line 1, column 9"},
        {"SUM() > 1", 30102, "Argument expected for function 'SUM' at line 1, column 5"},
        {"MAX(SUM(a)) > 1", 30102, ""},
        {"AVG(a b) > 1", 30075, "Token ')' expected, but 'b' found at line 1, column 7"},
        {"d = DATE 5", 20283, "Date string expected \"YYYY-MM-DD\", but found \"5\" at line 1, column 10"},
        {"d = DATE '2024-2-1'", 20284, "Token 'YYYY-MM-DD' expected, but '2024-2-1' found at line 1, column 10"},
        {"d = DATE '2023-02-29'", 20284, ""},
        {"d = TIME 5", 20285, ""},
        {"d = TIME '25:00:00'", 20286, "Token 'HH:MM:SS' expected, but '25:00:00' found at line 1, column 10"},
        {"d = TIMESTAMP 5", 20287, ""},
        {"d = TIMESTAMP '2024-01-01'", 20288, ""},
        {"x = 1e", 30062, "Invalid numeric symbol '1e' at line 1, column 5"},
    };
    for (const auto& c : cases) {
        const Exception e = parseError(c.text);
        EXPECT_EQ(e.code(), c.code) << c.text;
        if (*c.message) {
            EXPECT_EQ(e.text(), c.message) << c.text;
        }
    }
    // The end of the statement.
    Lexer lexer{"a", nullptr};
    lexer.nextCommand();
    // Token number 1 is past the only token, so each parse meets the end of the command; value and
    // subquery parses report their own codes.
    lexer.setCurrentTokenNo(1);
    Expression expression;
    const Exception end = test::thrown([&] { expression.parseCondition(lexer); });
    EXPECT_EQ(end.code(), 30118);
    EXPECT_EQ(end.text(), "Unexpected end of SQL command found at line 1, column 1");
    EXPECT_EQ(test::errorCodeOf([&] { expression.parseValue(lexer); }), 30136);
    test::TestSubqueryParser subqueries;
    EXPECT_EQ(test::errorCodeOf([&] { expression.parseSubqueryValue(lexer, subqueries); }), 30497);
}

TEST_F(ExpressionTest, ConditionsStopWhereTheyEnd) {
    // A statement's condition leaves the lexer on what follows it.
    Lexer lexer{"a = 5 ORDER BY title", nullptr};
    lexer.nextCommand();
    Expression expression;
    expression.bindToCursor(&m_cursor);
    expression.parseCondition(lexer);
    // The condition stops before ORDER and leaves it as the next token.
    ASSERT_NE(lexer.peekToken(), nullptr);
    EXPECT_EQ(lexer.peekToken()->text, "ORDER");
    EXPECT_EQ(truthOfValue(expression.getValue()), T);
    // A value that does not start here leaves the expression empty and the lexer unmoved.
    Lexer other{"ORDER BY", nullptr};
    other.nextCommand();
    // ORDER cannot start a value, so nothing is built and the token position stays at 0.
    expression.parseValue(other);
    EXPECT_TRUE(expression.isEmpty());
    EXPECT_EQ(other.getCurrentTokenNo(), 0);
}

TEST(ExpressionNestingTest, DeepParenthesesParseAndDeeperOnesAreRefused) {
    // Shapes that a back-tracking parser without memory would take exponential time over.
    const auto nested = [](int depth, const std::string& core, const std::string& after) {
        std::string text;
        for (int i = 0; i < depth; ++i) {
            text += "(";
        }
        text += core;
        for (int i = 0; i < depth; ++i) {
            text += ")" + after;
        }
        return text;
    };
    test::TestCursor cursor;
    cursor.addField("x", ColumnType::Integer).addField("t", ColumnType::String, 10);
    cursor.setInteger("x", 1);
    cursor.setText("t", "a");
    // Depth 200 is accepted for each shape (100 for the IN-with-OR shape), and each condition is
    // true for x = 1 and t = 'a'.
    for (const std::string& text :
         {nested(200, "x = 1", ""), nested(200, "x", "") + " = 1", nested(200, "t", " || t") + " <> ''",
          nested(200, "NOT x = 2", " AND x = 1"), nested(100, "x IN (1, 2)", " OR x > 1")}) {
        Expression expression;
        expression.parseFilter(&cursor, text, false, false);
        EXPECT_TRUE(expression.getBooleanValue()) << text.substr(0, 40);
    }
    for (const std::string& text : {nested(300, "x = 1", ""), nested(300, "x", "") + " = 1"}) {
        Expression expression;
        const Exception e = test::thrown([&] { expression.parseFilter(&cursor, text, false, false); });
        EXPECT_EQ(e.code(), 30626);
        // Only the start of the message is checked, since rfind at position 0 tests a prefix; the
        // column depends on the shape.
        EXPECT_EQ(e.text().rfind("Expression is nested too deeply at line 1, column ", 0), 0u) << e.text();
    }
    std::string product = "x";
    // Building a product of 301 factors.
    for (int i = 0; i < 300; ++i) {
        product += " * x";
    }
    Expression expression;
    // A long chain of "*" with no parentheses is refused with the same nesting code.
    EXPECT_EQ(test::errorCodeOf([&] { expression.parseFilter(&cursor, product + " = 1", false, false); }), 30626);
}

TEST(ExpressionValidityTest, IsValidValueExpression) {
    // A parameter, a condition, a second command, an empty text or a bad DATE literal is not a
    // valid value, while NULL and redundant parentheses are.
    const std::pair<const char*, bool> cases[] = {
        {"1 + 2", true}, {"'abc' || 'd'", true}, {"a.b * 2", true},   {"1 +", false},  {"1 2", false},
        {"", false},     {"1; 2", false},        {"a = 1", false},    {"(1", false},   {":p", false},
        {"SUM(", false}, {"SUM()", false},       {"DATE 'x'", false}, {"((3))", true}, {"NULL", true},
    };
    for (const auto& [text, valid] : cases) {
        // isValidValueExpression is static and needs neither a cursor nor a lexer.
        EXPECT_EQ(Expression::isValidValueExpression(text), valid) << text;
    }
}

}  // namespace
}  // namespace rk
