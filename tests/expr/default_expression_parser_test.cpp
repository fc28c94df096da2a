/*
 * Checks that, with the default-expression parser installed, a string field's default text becomes
 * an evaluable expression only when it is a constant computation such as "2 + 3" or "(5)". Bare
 * literals, names, parameters, aggregates, NULL, malformed text and failing arithmetic such as "1
 * / 0" all leave defaultExpression() null.
 */
#include "engine/expr/default_expression_parser.h"

#include <gtest/gtest.h>

namespace rk {
namespace {

TEST(DefaultExpressionParserTest, OnlyComputedDefaultsAreExpressions) {
    installDefaultExpressionParser();
    struct Case {
        const char* text;
        const char* evaluated;  // null: the text is a literal
    };
    // "5" stays a literal while "(5)" is an expression evaluating to "5", so the parenthesis alone
    // is enough to make the text computed.
    const Case cases[] = {
        {"2 + 3", "5"},      {"'abc' || 'd'", "abcd"},
        {"-(4 * 2)", "-8"},  {"'x'", "x"},
        {"5", nullptr},      {"Unknown", nullptr},
        {"t.name", nullptr}, {"name || 'x'", nullptr},
        {"1 +", nullptr},    {"1; 2", nullptr},
        {"1 / 0", nullptr},  {"COUNT(*)", nullptr},
        {"NULL", nullptr},   {"(5)", "5"},
        {":p", nullptr},     {"'unterminated", nullptr},
    };
    for (const auto& c : cases) {
        FieldDef field;
        field.setDataType(ColumnType::String, 20);
        Variant text(StorageType::String);
        text.setAsString(c.text);
        field.setDefaultValue(text);
        if (c.evaluated) {
            ASSERT_NE(field.defaultExpression(), nullptr) << c.text;
            EXPECT_EQ(field.defaultExpression()->evaluate().asString(), c.evaluated) << c.text;
        } else {
            EXPECT_EQ(field.defaultExpression(), nullptr) << c.text;
        }
    }
    // Removes the parser again so it does not stay installed after this test.
    setDefaultExpressionParser(nullptr);
}

}  // namespace
}  // namespace rk
