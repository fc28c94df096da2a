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

// One compiled pattern, from either encoding, applied to the UTF-8 and the UTF-16 form of a text,
// and the one-call matchers, all with backslash as the escape.
void checkCompiled(const Case& c) {
    const std::u16string wideText = utf8ToUtf16(c.text);
    const LikePattern fromUtf8(std::string_view(c.pattern), true, U'\\', c.caseInsensitive);
    const LikePattern fromUtf16(std::u16string_view(utf8ToUtf16(c.pattern)), true, U'\\', c.caseInsensitive);
    EXPECT_EQ(fromUtf8.matches(std::string_view(c.text)), c.expected)
        << "'" << c.text << "' LIKE '" << c.pattern << "'";
    EXPECT_EQ(fromUtf8.matches(std::u16string_view(wideText)), c.expected)
        << "wide '" << c.text << "' LIKE '" << c.pattern << "'";
    EXPECT_EQ(fromUtf16.matches(std::string_view(c.text)), c.expected)
        << "'" << c.text << "' LIKE wide '" << c.pattern << "'";
    check(c);
}

TEST_F(LikeTest, CompiledPatternShapes) {
    for (const Case& c : {
             // A literal alone, at the start, at the end and anywhere.
             Case{"the", "the", false, true},
             Case{"The", "the", false, false},
             Case{"THE", "the", true, true},
             Case{"thee", "the", true, false},
             Case{"", "", false, true},
             Case{"x", "", false, false},
             Case{"Theodora", "The%", false, true},
             Case{"Theodora", "THE%", true, true},
             Case{"th", "the%", true, false},
             Case{"ath", "the%", false, false},
             Case{"The End", "%end", true, true},
             Case{"nd", "%end", false, false},
             Case{"ending", "%end", false, false},
             Case{"Into the Woods", "%THE%", true, true},
             Case{"Into the Woods", "%THE%", false, false},
             Case{"Breathe", "%the%", false, true},
             Case{"tth", "%the%", true, false},
             Case{"aaab", "%aab%", false, true},
             Case{"AaAB", "%aab%", true, true},
             // Escaped wildcards inside the literal.
             Case{"a 10% rise", "%10\\%%", false, true},
             Case{"a 100 rise", "%10\\%%", false, false},
             Case{"a_b", "a\\_%", false, true},
             Case{"axb", "a\\_%", false, false},
             Case{"anything", "%%", false, true},
             Case{"abc\\", "%abc\\", false, false},
             // Other shapes.
             Case{"the", "%t_e%", false, true},
             Case{"tie-in", "t%e_i%", false, true},
             Case{"tie", "t%e_i%", false, false},
         }) {
        checkCompiled(c);
    }
}

TEST_F(LikeTest, CompiledPatternOnNonAsciiText) {
    for (const Case& c : {
             // An ASCII literal can still match characters that collate equal to its own:
             // full-width letters ignoring case, the Kelvin sign as a canonical K.
             Case{"ｔｈｅ end", "%the%", true, true},
             Case{"ｔｈｅ end", "%the%", false, false},
             Case{"The ＥＮＤ", "%end", true, true},
             Case{"\u212Aing", "K%", false, true},
             Case{"\u212Aing", "k%", true, true},
             Case{"\u212A", "k", true, true},
             Case{"Amélie the", "%the%", true, true},
             Case{"Amélie", "%the%", true, false},
             Case{"école", "ecole", true, false},
             // Non-ASCII case folding.
             Case{"café", "%É%", true, true},
             Case{"café", "%É%", false, false},
             Case{"ωmega", "Ω%", true, true},
             Case{"ΟΔΟΣ", "οδοσ", true, true},
             // "_" takes whole characters, also ill-formed bytes (one U+FFFD per maximal part).
             Case{"😀x", "_x", false, true},
             Case{"😀", "__", false, false},
             Case{"café😀", "%é_", false, true},
             Case{"\xC3", "_", false, true},
             Case{"\xE2\x82", "_", false, true},
             Case{"\xE2\x82", "__", false, false},
             Case{"\xFFthe", "%the", false, true},
             Case{"\xFFthe", "the%", false, false},
         }) {
        checkCompiled(c);
    }
    // Unpaired UTF-16 surrogates are one character each; a pair is one character.
    const LikePattern twoThenX(std::string_view("__x"), false, 0, false);
    EXPECT_TRUE(twoThenX.matches(std::u16string_view(u"\xDC00\xD800x")));
    EXPECT_FALSE(twoThenX.matches(std::u16string_view(u"\xD800\xDC00x")));
}

}  // namespace
}  // namespace rk
