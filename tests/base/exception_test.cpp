/*
 * Tests the engine's Exception and its formatText helper. An exception's message is its text, then
 * " - Native error: ", then its code padded to five characters. Text with arguments goes through
 * formatText, which returns no value when the placeholders and arguments do not match. The
 * exception then keeps the format text unformatted and appends "Arguments are invalid!".
 */
#include "engine/base/exception.h"

#include <gtest/gtest.h>

namespace rk {
namespace {

TEST(ExceptionTest, PlainTextGetsZeroPaddedCode) {
    const Exception e(30001, "Invalid pointer");
    EXPECT_EQ(e.code(), 30001);
    EXPECT_EQ(e.text(), "Invalid pointer");
    EXPECT_STREQ(e.what(), "Invalid pointer - Native error: 30001");
    // With no arguments the code is padded with zeros, so 2011 prints as 02011.
    EXPECT_EQ(Exception(2011, "Short code").message(), "Short code - Native error: 02011");
}

TEST(ExceptionTest, FormattedTextGetsBlankPaddedCode) {
    EXPECT_EQ(Exception(10471, "Invalid PageNo = %d", -1).message(), "Invalid PageNo = -1 - Native error: 10471");
    // With arguments the code is padded with spaces instead, so 2156 prints as " 2156" and two
    // spaces follow the colon.
    EXPECT_EQ(Exception(2156, "Field '%s' not found", "Title").message(),
              "Field 'Title' not found - Native error:  2156");
}

TEST(ExceptionTest, ArgumentsThatDoNotFitKeepTheFormatText) {
    const char* kFormat = "Page: %d already used";
    // A string for %d does not fit, so the raw format is kept; too few arguments (%d of %d given
    // one) is handled the same way.
    EXPECT_EQ(Exception(30425, kFormat, "seven").message(),
              "Page: %d already used Arguments are invalid! - Native error: 30425");
    EXPECT_EQ(Exception(30425, "%d of %d", 1).text(), "%d of %d Arguments are invalid!");
}

// One formatText case; an empty expected value means formatText must reject the pairing.
struct FormatCase {
    const char* format;
    std::vector<FormatArg> args;
    std::optional<std::string> expected;
};

// Among the cases: %x gives upper-case hex, %f defaults to two decimals, %n adds thousands
// separators, "%1:s" picks an argument by index, %* takes its width from the argument before the
// value, and surplus arguments are ignored.
TEST(FormatTextTest, PlaceholdersAndMismatches) {
    const std::vector<FormatCase> cases = {
        {"%s=%d", {"a", 5}, "a=5"},
        {"100%% sure", {}, "100% sure"},
        {"[%5d][%-5d]", {42, 42}, "[   42][42   ]"},
        {"%.3d", {7}, "007"},
        {"%x", {255}, "FF"},
        {"%u", {4000000000u}, "4000000000"},
        {"%.2f", {3.14159}, "3.14"},
        {"%f", {2.5}, "2.50"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%.2s", {"abcdef"}, "ab"},
        {"%1:s %0:s", {"world", "hello"}, "hello world"},
        {"%*d", {4, 7}, "   7"},
        {"%d", {int64_t{-9223372036854775807LL - 1}}, "-9223372036854775808"},
        {"%d", {"text"}, std::nullopt},
        {"%s", {12}, std::nullopt},
        {"%f", {12}, std::nullopt},
        {"%d %d", {1}, std::nullopt},
        {"%q", {1}, std::nullopt},
        {"trailing %", {1}, std::nullopt},
        {"extra args are ignored", {1, "x"}, "extra args are ignored"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatText(c.format, c.args), c.expected) << c.format;
    }
}

}  // namespace
}  // namespace rk
