#include "engine/types/like.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cctype>
#include <vector>

#include "engine/types/collation.h"

namespace rk {
namespace {

// One element of a parsed pattern: a run of "%", one "_", or a literal character.
struct PatternItem {
    enum class Kind { AnyRun, One, Literal } kind;
    char32_t character = 0;
};

std::vector<char32_t> codePoints(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        out.push_back(c < 0 ? 0xFFFD : static_cast<char32_t>(c));
    }
    return out;
}

std::vector<char32_t> codePoints(std::u16string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    const int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U16_NEXT(text.data(), i, length, c);
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

// Nothing when the pattern ends with a lone escape character (which can match nothing).
bool parsePattern(const std::vector<char32_t>& pattern, bool useEscape, char32_t escape,
                  std::vector<PatternItem>& items) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char32_t c = pattern[i];
        if (c == U'%') {
            if (items.empty() || items.back().kind != PatternItem::Kind::AnyRun) {
                items.push_back({PatternItem::Kind::AnyRun});
            }
        } else if (c == U'_') {
            items.push_back({PatternItem::Kind::One});
        } else if (useEscape && c == escape) {
            if (++i == pattern.size()) {
                return false;
            }
            items.push_back({PatternItem::Kind::Literal, pattern[i]});
        } else {
            items.push_back({PatternItem::Kind::Literal, c});
        }
    }
    return true;
}

std::u16string toUtf16(char32_t c) {
    std::u16string out;
    if (c <= 0xFFFF) {
        out += static_cast<char16_t>(c);
    } else {
        out += static_cast<char16_t>(U16_LEAD(c));
        out += static_cast<char16_t>(U16_TRAIL(c));
    }
    return out;
}

bool sameCharacter(char32_t a, char32_t b, bool caseInsensitive) {
    if (a == b) {
        return true;
    }
    const bool printableAscii = a >= 0x20 && a < 0x7F && b >= 0x20 && b < 0x7F;
    if (printableAscii) {
        return caseInsensitive && std::tolower(static_cast<int>(a)) == std::tolower(static_cast<int>(b));
    }
    return collateWideText(toUtf16(a), toUtf16(b), caseInsensitive) == 0;
}

// Greedy matching that goes back to the last "%" on a mismatch.
bool match(const std::vector<char32_t>& text, const std::vector<PatternItem>& pattern, bool caseInsensitive) {
    size_t t = 0;
    size_t p = 0;
    size_t starItem = SIZE_MAX;
    size_t starText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p].kind == PatternItem::Kind::AnyRun) {
            starItem = p++;
            starText = t;
        } else if (p < pattern.size() && (pattern[p].kind == PatternItem::Kind::One ||
                                          sameCharacter(text[t], pattern[p].character, caseInsensitive))) {
            ++p;
            ++t;
        } else if (starItem != SIZE_MAX) {
            p = starItem + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p].kind == PatternItem::Kind::AnyRun) {
        ++p;
    }
    return p == pattern.size();
}

}  // namespace

bool matchLike(std::string_view text, std::string_view pattern, bool useEscape, bool caseInsensitive, char32_t escape) {
    std::vector<PatternItem> items;
    return parsePattern(codePoints(pattern), useEscape, escape, items) &&
           match(codePoints(text), items, caseInsensitive);
}

bool matchLikeWide(std::u16string_view text, std::u16string_view pattern, bool useEscape, bool caseInsensitive,
                   char32_t escape) {
    std::vector<PatternItem> items;
    return parsePattern(codePoints(pattern), useEscape, escape, items) &&
           match(codePoints(text), items, caseInsensitive);
}

}  // namespace rk
