// Text collation and case mapping by the user's locale.
//
// All text ordering of the engine (comparisons, index keys, LIKE) goes through these functions.
// They use an ICU collator for ICU's default locale, which follows LANG / LC_ALL; the POSIX
// locale (en_US_POSIX, reported under LANG=C) orders all capitals first and cannot ignore case,
// so it falls back to the root collation. Case-sensitive order uses tertiary strength; ignoring
// case uses secondary strength, so accents still count. Punctuation and symbols are never
// ignored. Collators are created once per locale and cloned once per thread, so the functions
// are safe to call from any thread.
#pragma once

#include <string>
#include <string_view>

namespace rk {

// -1, 0 or 1 as `a` sorts before, equal to or after `b`. UTF-8 text; ill-formed bytes sort as
// U+FFFD. Throws 30045 "Unknown return code: %d" (the ICU status) when ICU fails.
int collateText(std::string_view a, std::string_view b, bool caseInsensitive);
// The same for UTF-16 text. Throws 30046 when ICU fails.
int collateWideText(std::u16string_view a, std::u16string_view b, bool caseInsensitive);

// The sort key of `text`: bytes whose order (unsigned bytes, a prefix first: memcmp, or
// std::string's own comparison) is the order collateText() / collateWideText() give for the same
// case setting; texts that compare equal have equal keys. Where many texts are sorted, making one
// key per text and sorting the keys is much faster than comparing the texts pairwise. A key holds
// only for the collation it was made under (see setCollationLocale()). Throws as collateText().
std::string collationSortKey(std::string_view text, bool caseInsensitive);
std::string collationSortKey(std::u16string_view text, bool caseInsensitive);
// Appends the sort key of `text` and a zero byte, which no key holds, to `out`: many keys can
// share one buffer, and keys appended one after another order as the sequence of their texts.
void appendCollationSortKey(std::string& out, std::string_view text, bool caseInsensitive);
void appendCollationSortKey(std::string& out, std::u16string_view text, bool caseInsensitive);

// Partial comparison of `text` against a `key` (the first characters of a value being
// searched for): 0 when the text starts with the key's base letters, ignoring accents and case;
// otherwise -1 or 1 as the text sorts before or after the key. The texts that give 0 form one
// contiguous run of the full order (collateText() of the same case setting), with every text
// that gives -1 before it and every text that gives 1 after it, so a search of an index can seek
// the run and stop at its end. Accents and case cannot count here: the full order ranks the
// letters of the whole text before any accent or case, so "Zoë" sorts between "Zoe" and "Zoeb",
// and any run holding "Zoe" and "Zoeb" must hold "Zoë". Throws as collateText().
int collateTextPrefix(std::string_view text, std::string_view key, bool caseInsensitive);
int collateWideTextPrefix(std::u16string_view text, std::u16string_view key, bool caseInsensitive);
// Whether the base letters of one text begin with those of the other: collateTextPrefix(a, b)
// or collateTextPrefix(b, a) is 0 (either case setting gives the same answer). Reads each text's
// base letters once, and only as far as they agree. Throws as collateText().
bool oneStartsWithOther(std::string_view a, std::string_view b);
bool oneStartsWithOther(std::u16string_view a, std::u16string_view b);

// Upper / lower case by the user locale's rules.
std::u16string wideUpperCase(std::u16string_view text);
std::u16string wideLowerCase(std::u16string_view text);
std::string upperCase(std::string_view text);
std::string lowerCase(std::string_view text);

// UTF-8 <-> UTF-16; ill-formed input becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

// Length of the longest prefix of `text` of at most `maxBytes` bytes that does not end inside a
// UTF-8 character.
size_t utf8PrefixLength(std::string_view text, size_t maxBytes);
// The same for UTF-16 surrogate pairs.
size_t utf16PrefixLength(std::u16string_view text, size_t maxUnits);
// Length in bytes (UTF-16 units) of the first `count` characters (code points) of `text`.
size_t utf8CharactersLength(std::string_view text, size_t count);
size_t utf16CharactersLength(std::u16string_view text, size_t count);

// The ICU locale id the collators were made for ("" for the root collation).
std::string collationLocale();
// Uses the collation of `localeId` from now on ("" = the user's default locale). For tests and
// start-up; threads pick the change up at their next comparison.
void setCollationLocale(const std::string& localeId);

}  // namespace rk
