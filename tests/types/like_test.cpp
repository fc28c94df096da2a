#include "engine/types/like.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/types/collation.h"

namespace rk {
namespace {

class LikeTest : public ::testing::Test {
protected:
    void SetUp() override { setCollationLocale("en_US"); }
};

struct Case {
    const char* text;
    const char* pattern;
    bool caseInsensitive;
    bool expected;
};

// Checked through both the UTF-8 and the UTF-16 matcher, with backslash as the escape.
void check(const Case& c) {
    EXPECT_EQ(matchLike(c.text, c.pattern, true, c.caseInsensitive, U'\\'), c.expected)
        << "'" << c.text << "' LIKE '" << c.pattern << "'";
    EXPECT_EQ(matchLikeWide(utf8ToUtf16(c.text), utf8ToUtf16(c.pattern), true, c.caseInsensitive, U'\\'), c.expected)
        << "wide '" << c.text << "' LIKE '" << c.pattern << "'";
}

TEST_F(LikeTest, WildcardsAndEscapes) {
    for (const Case& c : {
             Case{"abc", "a%", false, true},      Case{"abc", "%c", false, true},
             Case{"abc", "_b_", false, true},     Case{"abc", "%", false, true},
             Case{"abc", "abc", false, true},     Case{"abc", "ab", false, false},
             Case{"", "%", false, true},          Case{"", "_", false, false},
             Case{"", "a%", false, false},        Case{"", "", false, true},
             Case{"abc", "abc%%", false, true},   Case{"abc", "%%%", false, true},
             Case{"abcabd", "%ab_", false, true}, Case{"abcab", "%abd", false, false},
             Case{"10%", "10\\%", false, true},   Case{"100", "10\\%", false, false},
             Case{"a_b", "a\\_b", false, true},   Case{"axb", "a\\_b", false, false},
             Case{"a\\b", "a\\\\b", false, true}, Case{"ab", "ab\\", false, false},
             Case{"ABC", "a%", false, false},     Case{"ABC", "a%", true, true},
         }) {
        check(c);
    }
    // Without the escape in use the backslash is an ordinary character.
    EXPECT_TRUE(matchLike("10\\x", "10\\%", false, false, U'\\'));
    EXPECT_FALSE(matchLike("10%", "10\\%", false, false, U'\\'));
}

TEST_F(LikeTest, NonAsciiTextMatchesWholeCharacters) {
    for (const Case& c : {
             Case{"Zoë", "Zo_", false, true},
             Case{"Zoë", "Zo__", false, false},
             Case{"ÉCOLE", "éc%", true, true},
             Case{"ÉCOLE", "éc%", false, false},
             Case{"école", "ecole", true, false},  // accents count even ignoring case
             Case{"Straße", "%SSE", true, false},
             Case{"Straße", "%ASSE", false, false},
             Case{"naïve café", "%ï%é", false, true},
             Case{"😀x", "_x", false, true},
             Case{"日本語", "日_語", false, true},
         }) {
        check(c);
    }
    EXPECT_TRUE(matchLike("x%y", "x!%y", true, false, U'!'));
    EXPECT_TRUE(matchLike("a€b", "a€€b", true, false, U'€'));  // a non-ASCII escape character
}

TEST_F(LikeTest, ManyWildcardsStayFast) {
    // Backtracking over every "%" would take exponential time here.
    const std::string text(5000, 'a');
    EXPECT_FALSE(matchLike(text, "%a%a%a%a%a%a%a%a%a%a%a%a%b", false, false, U'\\'));
    EXPECT_TRUE(matchLike(text + "b", "%a%a%a%a%a%a%a%a%a%a%a%a%b", false, false, U'\\'));
}

}  // namespace
}  // namespace rk
