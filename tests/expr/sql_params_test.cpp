/*
 * Checks that SQL parameters are found by name without regard to case, including accented UTF-8
 * letters, that the first of two names differing only in case wins, that only whole names match,
 * and that clear removes them all.
 */
#include "engine/expr/sql_params.h"

#include <gtest/gtest.h>

namespace rk {
namespace {

TEST(SQLParamsTest, FindsTheFirstParameterOfANameIgnoringCase) {
    SQLParams params;
    EXPECT_EQ(params.findParam("a"), nullptr);
    SQLParam& first = params.addParam();
    first.name = "Title";
    SQLParam& second = params.addParam();
    second.name = "TITLE";
    SQLParam& accented = params.addParam();
    accented.name = "\xC3\xA9t\xC3\xA9";  // "été"
    // A new parameter starts with a null value.
    EXPECT_TRUE(params.item(0).value.isNull());

    EXPECT_EQ(params.count(), 3);
    EXPECT_EQ(params.findParam("title"), &first);
    // "Title" and "TITLE" are both stored; lookup returns the first one added for either spelling.
    EXPECT_EQ(params.findParam("TITLE"), &first);
    EXPECT_EQ(params.findParam("\xC3\x89T\xC3\x89"), &accented);  // "ÉTÉ"
    // A prefix or an extension of a stored name does not match.
    EXPECT_EQ(params.findParam("titl"), nullptr);
    EXPECT_EQ(params.findParam("titles"), nullptr);
    EXPECT_EQ(params.findParam(""), nullptr);

    params.clear();
    EXPECT_EQ(params.count(), 0);
    EXPECT_EQ(params.findParam("title"), nullptr);
}

}  // namespace
}  // namespace rk
