// The LIKE pattern matcher for UTF-8 and UTF-16 text.
//
// "%" matches any run of characters (also none), "_" exactly one character; with an escape
// character in use, the character after it is taken literally (also "%" and "_"). Characters
// are whole code points; other pattern characters match a text character that collates equal
// to it by the user's locale (ignoring case when asked; accents always count). Matching takes
// time proportional to text length times pattern length at worst.
//
// A LIKE expression compiles its pattern once into a LikePattern and matches every row's text
// against it; matchLike / matchLikeWide compile and match in one call for one-off use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rk {

// A parsed LIKE pattern. Immutable once built, so one pattern may be matched from several threads
// at once; it keeps no collation state, so a change of the collation locale applies to the next
// match. Matching allocates nothing.
//
// Pattern and text are decoded on the fly; ill-formed UTF-8 bytes count as U+FFFD, unpaired
// UTF-16 surrogates as themselves. A pattern ending in a lone escape character matches nothing.
class LikePattern {
public:
    LikePattern(std::string_view pattern, bool useEscape, char32_t escape, bool caseInsensitive);
    LikePattern(std::u16string_view pattern, bool useEscape, char32_t escape, bool caseInsensitive);

    // Whether the UTF-8 text matches the pattern.
    bool matches(std::string_view text) const;
    // Whether the UTF-16 text matches the pattern.
    bool matches(std::u16string_view text) const;

private:
    // One element of the parsed pattern: a run of "%", one "_", or a literal character (folded to
    // lower case when it is printable ASCII and case is ignored).
    struct Item {
        enum class Kind { AnyRun, One, Literal } kind;
        char32_t character = 0;
    };
    // Patterns of these shapes around one literal have a direct match on the code units.
    enum class Shape {
        Never,     // ends in a lone escape character
        Any,       // "%"
        Exact,     // "abc"
        Prefix,    // "abc%"
        Suffix,    // "%abc"
        Contains,  // "%abc%"
        General,
    };

    template <typename Char>
    void compile(std::basic_string_view<Char> pattern, bool useEscape, char32_t escape);
    template <typename Char>
    bool matchText(std::basic_string_view<Char> text) const;
    template <typename Char>
    bool matchItems(std::basic_string_view<Char> text) const;

    std::vector<Item> m_items;
    Shape m_shape = Shape::General;
    bool m_caseInsensitive;
    // For the shapes around one literal made of printable ASCII only: that literal (folded to
    // lower case when case is ignored) as UTF-8 and as UTF-16 code units; the shape is General
    // otherwise.
    std::string m_literal;
    std::u16string m_wideLiteral;
};

bool matchLike(std::string_view text, std::string_view pattern, bool useEscape, bool caseInsensitive, char32_t escape);
bool matchLikeWide(std::u16string_view text, std::u16string_view pattern, bool useEscape, bool caseInsensitive,
                   char32_t escape);

}  // namespace rk
