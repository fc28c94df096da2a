#include "engine/types/like.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "engine/types/collation.h"

namespace rk {
namespace {

bool isPrintableAscii(char32_t c) {
    return c >= 0x20 && c < 0x7F;
}

// ASCII case folding: only A-Z change.
template <typename Unit>
Unit foldAscii(Unit c) {
    return c >= 'A' && c <= 'Z' ? static_cast<Unit>(c + ('a' - 'A')) : c;
}

// The code point at `i`, moving `i` past it. `i` must be inside the text.
char32_t nextCharacter(std::string_view text, size_t& i) {
    const auto lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const size_t length = text.size();
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    return c < 0 ? 0xFFFD : static_cast<char32_t>(c);
}

char32_t nextCharacter(std::u16string_view text, size_t& i) {
    const char16_t unit = text[i];
    if (!U16_IS_SURROGATE(unit)) {
        ++i;
        return unit;
    }
    const size_t length = text.size();
    UChar32 c;
    U16_NEXT(text.data(), i, length, c);
    return static_cast<char32_t>(c);
}

size_t toUtf16(char32_t c, char16_t* out) {
    if (c <= 0xFFFF) {
        out[0] = static_cast<char16_t>(c);
        return 1;
    }
    out[0] = static_cast<char16_t>(U16_LEAD(c));
    out[1] = static_cast<char16_t>(U16_TRAIL(c));
    return 2;
}

// Whether two characters collate equal by the user's locale (this also relates characters such as
// full-width or compatibility forms to their ASCII counterparts).
bool collatesEqual(char32_t a, char32_t b, bool caseInsensitive) {
    char16_t left[2];
    char16_t right[2];
    return collateWideText({left, toUtf16(a, left)}, {right, toUtf16(b, right)}, caseInsensitive) == 0;
}

// Whether text character `c` matches pattern character `p`, which is folded already when case is
// ignored. Two printable ASCII characters compare directly; anything else goes to the collation.
bool sameCharacter(char32_t c, char32_t p, bool caseInsensitive) {
    if (c == p) {
        return true;
    }
    if (isPrintableAscii(c) && isPrintableAscii(p)) {
        return caseInsensitive && foldAscii(c) == p;
    }
    return collatesEqual(c, p, caseInsensitive);
}

template <typename Char>
bool isPrintableAsciiUnit(Char c) {
    const auto unit = static_cast<std::make_unsigned_t<Char>>(c);
    return unit >= 0x20 && unit < 0x7F;
}

template <typename Char>
bool allPrintableAscii(std::basic_string_view<Char> text) {
    return std::all_of(text.begin(), text.end(), isPrintableAsciiUnit<Char>);
}

// Whether `n` code units of the text equal those of the literal (which is folded when case is
// ignored).
template <typename Char>
bool equalUnits(const Char* text, const Char* literal, size_t n, bool caseInsensitive) {
    if (!caseInsensitive) {
        return std::char_traits<Char>::compare(text, literal, n) == 0;
    }
    for (size_t i = 0; i < n; ++i) {
        if (foldAscii(text[i]) != literal[i]) {
            return false;
        }
    }
    return true;
}

// Whether the text contains the non-empty literal as code units.
template <typename Char>
bool containsUnits(std::basic_string_view<Char> text, std::basic_string_view<Char> literal, bool caseInsensitive) {
    if (!caseInsensitive) {
        return text.find(literal) != std::basic_string_view<Char>::npos;
    }
    if (literal.size() > text.size()) {
        return false;
    }
    const Char first = literal[0];
    const size_t last = text.size() - literal.size();
    for (size_t i = 0; i <= last; ++i) {
        if (foldAscii(text[i]) == first &&
            equalUnits(text.data() + i + 1, literal.data() + 1, literal.size() - 1, true)) {
            return true;
        }
    }
    return false;
}

}  // namespace

LikePattern::LikePattern(std::string_view pattern, bool useEscape, char32_t escape, bool caseInsensitive)
    : m_caseInsensitive(caseInsensitive) {
    compile(pattern, useEscape, escape);
}

LikePattern::LikePattern(std::u16string_view pattern, bool useEscape, char32_t escape, bool caseInsensitive)
    : m_caseInsensitive(caseInsensitive) {
    compile(pattern, useEscape, escape);
}

template <typename Char>
void LikePattern::compile(std::basic_string_view<Char> pattern, bool useEscape, char32_t escape) {
    m_items.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size();) {
        char32_t c = nextCharacter(pattern, i);
        if (c == U'%') {
            if (m_items.empty() || m_items.back().kind != Item::Kind::AnyRun) {
                m_items.push_back({Item::Kind::AnyRun});
            }
            continue;
        }
        if (c == U'_') {
            m_items.push_back({Item::Kind::One});
            continue;
        }
        if (useEscape && c == escape) {
            if (i == pattern.size()) {
                m_items.clear();
                m_shape = Shape::Never;
                return;
            }
            c = nextCharacter(pattern, i);
        }
        m_items.push_back({Item::Kind::Literal, m_caseInsensitive && isPrintableAscii(c) ? foldAscii(c) : c});
    }

    // Look for one literal of printable ASCII between optional "%"s at either end. Code units of
    // text made of printable ASCII only are its characters, so such a literal can be found among
    // them directly.
    size_t first = 0;
    size_t end = m_items.size();
    const bool leading = end > 0 && m_items.front().kind == Item::Kind::AnyRun;
    first += leading ? 1 : 0;
    const bool trailing = end > first && m_items.back().kind == Item::Kind::AnyRun;
    end -= trailing ? 1 : 0;
    if (leading && first == end) {
        m_shape = Shape::Any;
        return;
    }
    for (size_t k = first; k < end; ++k) {
        if (m_items[k].kind != Item::Kind::Literal || !isPrintableAscii(m_items[k].character)) {
            m_shape = Shape::General;
            return;
        }
        m_literal += static_cast<char>(m_items[k].character);
        m_wideLiteral += static_cast<char16_t>(m_items[k].character);
    }
    m_shape = leading ? (trailing ? Shape::Contains : Shape::Suffix) : (trailing ? Shape::Prefix : Shape::Exact);
}

bool LikePattern::matches(std::string_view text) const {
    return matchText(text);
}

bool LikePattern::matches(std::u16string_view text) const {
    return matchText(text);
}

// The direct match on code units settles the result when it finds the literal, or when the part
// of the text it looked at is printable ASCII. Otherwise a character there may still collate equal
// to one of the literal (a full-width letter, say), and the general matcher decides.
template <typename Char>
bool LikePattern::matchText(std::basic_string_view<Char> text) const {
    std::basic_string_view<Char> literal;
    if constexpr (std::is_same_v<Char, char>) {
        literal = m_literal;
    } else {
        literal = m_wideLiteral;
    }
    const size_t n = literal.size();
    switch (m_shape) {
        case Shape::Never:
            return false;
        case Shape::Any:
            return true;
        case Shape::Exact:
            if (text.size() == n && equalUnits(text.data(), literal.data(), n, m_caseInsensitive)) {
                return true;
            }
            if (allPrintableAscii(text)) {
                return false;
            }
            break;
        case Shape::Prefix:
            if (text.size() >= n && equalUnits(text.data(), literal.data(), n, m_caseInsensitive)) {
                return true;
            }
            if (allPrintableAscii(text.substr(0, n))) {
                return false;
            }
            break;
        case Shape::Suffix:
            if (text.size() >= n && equalUnits(text.data() + text.size() - n, literal.data(), n, m_caseInsensitive)) {
                return true;
            }
            if (allPrintableAscii(text.substr(text.size() - std::min(n, text.size())))) {
                return false;
            }
            break;
        case Shape::Contains:
            if (containsUnits(text, literal, m_caseInsensitive)) {
                return true;
            }
            if (allPrintableAscii(text)) {
                return false;
            }
            break;
        case Shape::General:
            break;
    }
    return matchItems(text);
}

// Greedy matching that goes back to the last "%" on a mismatch.
template <typename Char>
bool LikePattern::matchItems(std::basic_string_view<Char> text) const {
    const size_t count = m_items.size();
    size_t t = 0;
    size_t p = 0;
    size_t starItem = SIZE_MAX;
    size_t starText = 0;
    while (t < text.size()) {
        if (p < count && m_items[p].kind == Item::Kind::AnyRun) {
            starItem = p++;
            starText = t;
            continue;
        }
        size_t next = t;
        const char32_t c = nextCharacter(text, next);
        if (p < count &&
            (m_items[p].kind == Item::Kind::One || sameCharacter(c, m_items[p].character, m_caseInsensitive))) {
            ++p;
            t = next;
        } else if (starItem != SIZE_MAX) {
            p = starItem + 1;
            nextCharacter(text, starText);
            t = starText;
        } else {
            return false;
        }
    }
    while (p < count && m_items[p].kind == Item::Kind::AnyRun) {
        ++p;
    }
    return p == count;
}

bool matchLike(std::string_view text, std::string_view pattern, bool useEscape, bool caseInsensitive, char32_t escape) {
    return LikePattern(pattern, useEscape, escape, caseInsensitive).matches(text);
}

bool matchLikeWide(std::u16string_view text, std::u16string_view pattern, bool useEscape, bool caseInsensitive,
                   char32_t escape) {
    return LikePattern(pattern, useEscape, escape, caseInsensitive).matches(text);
}

}  // namespace rk
