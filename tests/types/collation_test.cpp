/*
 * Checks the text collation functions, which follow the locale chosen by setCollationLocale, a
 * shared setting that the fixture resets to en_US after each test. Most tests check functions
 * against each other instead of against fixed answers: sort keys against collateText,
 * oneStartsWithOther against two collateTextPrefix calls, and UTF-8 input against the same text in
 * UTF-16. Other tests cover locale-specific orders, canonical equivalence, use from several
 * threads at once, case mapping, and the handling of invalid UTF-8 and UTF-16.
 */
#include "engine/types/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace rk {
namespace {

class CollationTest : public ::testing::Test {
protected:
    // The locale set by one test would otherwise stay in effect for the tests after it.
    void TearDown() override { setCollationLocale("en_US"); }
};

TEST_F(CollationTest, PosixLocaleFallsBackToTheRootCollation) {
    // en_US_POSIX is reported as the empty locale name, which means the root collation is used
    // instead of the POSIX byte order.
    setCollationLocale("en_US_POSIX");
    EXPECT_EQ(collationLocale(), "");
    // The POSIX order would put every capital first.
    EXPECT_EQ(collateText("apple", "Banana", false), -1);
    EXPECT_EQ(collateText("apple", "APPLE", true), 0);
}

TEST_F(CollationTest, CaseInsensitiveOrderOfAccentedNames) {
    setCollationLocale("fr_FR");
    std::vector<std::string> names = {"Zoé", "zoe", "ÉLODIE", "eloïse", "Emile", "élodie", "Étienne"};
    // stable_sort keeps texts that compare equal in their input order, so "ÉLODIE" (input index 2)
    // stays before "élodie" (index 5).
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return collateText(a, b, true) < 0; });
    EXPECT_EQ(names, (std::vector<std::string>{"ÉLODIE", "élodie", "eloïse", "Emile", "Étienne", "zoe", "Zoé"}));
    EXPECT_EQ(collateText("ÉLODIE", "élodie", true), 0);
    // Only the case-insensitive comparison makes the two spellings equal.
    EXPECT_NE(collateText("ÉLODIE", "élodie", false), 0);
    EXPECT_EQ(collateWideText(u"ÉLODIE", u"élodie", true), 0);
}

TEST_F(CollationTest, SwedishPutsÅAfterZ) {
    setCollationLocale("sv_SE");
    // The same pair reverses between locales: sv_SE puts Å after Z (1), and de_DE sorts it among
    // the A's (-1).
    EXPECT_EQ(collateText("Åsa", "Zeta", false), 1);
    setCollationLocale("de_DE");
    EXPECT_EQ(collateText("Åsa", "Zeta", false), -1);
}

// Sort keys order texts exactly as the comparison does, in any locale and case setting.
TEST_F(CollationTest, SortKeysOrderAsTheCollation) {
    // The list includes the empty text, digits, CJK, an emoji and an invalid 0xFF byte. "a\xFF"
    // "b" is written as two literals because a hex escape swallows every following hex digit, so
    // "\xFFb" would be read as the one escape \xFFB.
    const std::vector<std::string> words = {"Zoé",
                                            "zoe",
                                            "ZOE",
                                            "Zoe",
                                            "Zoeb",
                                            "ÉLODIE",
                                            "élodie",
                                            "eloïse",
                                            "Emile",
                                            "",
                                            "a-b",
                                            "ab",
                                            "A b",
                                            "Åsa",
                                            "Zeta",
                                            "straße",
                                            "STRASSE",
                                            "æon",
                                            "aeon",
                                            "日本",
                                            "😀",
                                            "10",
                                            "9",
                                            "a\xFF"
                                            "b"};
    for (const char* locale : {"en_US", "sv_SE", "fr_FR"}) {
        setCollationLocale(locale);
        for (const bool caseInsensitive : {false, true}) {
            for (const std::string& a : words) {
                const std::string keyA = collationSortKey(a, caseInsensitive);
                // The key must not depend on whether the text arrives as UTF-8 or UTF-16.
                EXPECT_EQ(keyA, collationSortKey(utf8ToUtf16(a), caseInsensitive)) << a;
                std::string appended = "x";
                appendCollationSortKey(appended, a, caseInsensitive);
                // Appending keeps what the string already holds and adds the key followed by one
                // zero byte.
                EXPECT_EQ(appended, "x" + keyA + '\0');
                for (const std::string& b : words) {
                    const int byKeys = keyA.compare(collationSortKey(b, caseInsensitive));
                    // collateText answers -1, 0 or 1, so the byte comparison of the two keys is
                    // reduced to its sign before the results are compared.
                    EXPECT_EQ((byKeys > 0) - (byKeys < 0), collateText(a, b, caseInsensitive))
                        << locale << ": " << a << " / " << b << (caseInsensitive ? " ignoring case" : "");
                }
            }
        }
    }
}

// oneStartsWithOther() answers what the two partial comparisons answer, for short texts and for
// texts whose base letters run to several times the pieces it reads them in.
TEST_F(CollationTest, OneStartsWithOtherAgreesWithThePartialComparisons) {
    const std::string longTitle = "The Extraordinary Adventures of the Northern Lighthouse Keeper";
    // The long-title variants make texts longer than the pieces oneStartsWithOther reads them in:
    // a 40-character prefix, a longer version, an upper-case version with an extra S, and one with
    // an accent on its last letter.
    const std::vector<std::string> texts = {"",
                                            "Zoe",
                                            "Zoé",
                                            "zoe Za",
                                            "Zoë Z",
                                            "Zoeb",
                                            "ZOE",
                                            "a-b",
                                            "ab",
                                            "straße",
                                            "STRASSE",
                                            "Åsa",
                                            "Aa",
                                            "日本",
                                            "a\xFF",
                                            longTitle,
                                            longTitle + " 2",
                                            longTitle.substr(0, 40),
                                            "THE EXTRAORDINARY ADVENTURES OF THE NORTHERN LIGHTHOUSE KEEPERS",
                                            "The Extraordinary Adventures of the Northern Lighthouse Keepér"};
    for (const char* locale : {"en_US", "sv_SE", "da_DK"}) {
        setCollationLocale(locale);
        for (const std::string& a : texts) {
            for (const std::string& b : texts) {
                // The expected answer is true when either text, compared case-sensitively, matches
                // the start of the other.
                const bool expected = collateTextPrefix(a, b, false) == 0 || collateTextPrefix(b, a, false) == 0;
                EXPECT_EQ(oneStartsWithOther(a, b), expected) << locale << ": " << a << " / " << b;
                EXPECT_EQ(oneStartsWithOther(utf8ToUtf16(a), utf8ToUtf16(b)), expected)
                    << locale << ": " << a << " / " << b;
            }
        }
    }
    setCollationLocale("en_US");
    // Differences of case and accent do not prevent a match: "Zoë Z" counts as the start of "zoe
    // Za".
    EXPECT_TRUE(oneStartsWithOther("Zoë Z", "zoe Za"));
    EXPECT_TRUE(oneStartsWithOther(longTitle, longTitle.substr(0, 40)));
    // The texts share their first 40 characters and then differ: longTitle has 'h' at index 40
    // where the other has 'x'.
    EXPECT_FALSE(oneStartsWithOther(longTitle + " 2", longTitle.substr(0, 40) + "x"));
}

TEST_F(CollationTest, AppendedSortKeysOrderAsTheSequenceOfTexts) {
    // Concatenates two appended keys. The zero byte after the first key ends it, so a shorter
    // first text sorts before a longer one whatever follows.
    auto pair = [](std::string_view first, std::string_view second) {
        std::string key;
        appendCollationSortKey(key, first, false);
        appendCollationSortKey(key, second, false);
        return key;
    };
    EXPECT_LT(pair("a", "zz"), pair("ab", "a"));      // the first text decides, whatever its length
    EXPECT_LT(pair("ab", "a"), pair("ab", "b"));      // then the second
    EXPECT_LT(pair("Ab", "b"), pair("b", "a"));       // by the collation, not the bytes
    EXPECT_EQ(pair("é", "x"), pair("e\u0301", "x"));  // canonically equivalent texts
}

TEST_F(CollationTest, ThreadsCompareAtTheSameTime) {
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        // Each thread writes only its own element of failures, so the counters themselves are
        // never shared between threads.
        threads.emplace_back([&failures, t] {
            for (int i = 0; i < 2000; ++i) {
                failures[t] += collateText("crème", "CRÈME", true) != 0;
                failures[t] += collateWideText(u"a", u"b", false) != -1;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST_F(CollationTest, CaseMappingAndEncodings) {
    // ß upper-cases to two letters, so the result can be longer than the input.
    EXPECT_EQ(wideUpperCase(u"straße élan"), u"STRASSE ÉLAN");
    EXPECT_EQ(lowerCase("ÉCOLE"), "école");
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16("日本 😀")), "日本 😀");
    // The invalid byte 0xFF becomes U+FFFD, and so does a lone surrogate 0xD800 going the other
    // way.
    EXPECT_EQ(utf8ToUtf16("a\xFF"), u"a\uFFFD");
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\uFFFD");
    // é takes bytes 1 and 2, so a limit of 2 would split it and the prefix is cut to 1; a limit of
    // 3 fits all three bytes.
    EXPECT_EQ(utf8PrefixLength("aé", 2), 1u);
    EXPECT_EQ(utf8PrefixLength("aé", 3), 3u);
    // The emoji takes four UTF-8 bytes or two UTF-16 units, so limits of 4 and 2 both stop after
    // the "a".
    EXPECT_EQ(utf8PrefixLength("a😀", 4), 1u);
    EXPECT_EQ(utf16PrefixLength(u"a😀", 2), 1u);
}

}  // namespace
}  // namespace rk
