// The LIKE pattern matcher for UTF-8 and UTF-16 text.
//
// "%" matches any run of characters (also none), "_" exactly one character; with an escape
// character in use, the character after it is taken literally (also "%" and "_"). Characters
// are whole code points; other pattern characters match a text character that collates equal
// to it by the user's locale (ignoring case when asked; accents always count). Matching takes
// time proportional to text length times pattern length at worst.
#pragma once

#include <string_view>

namespace rk {

bool matchLike(std::string_view text, std::string_view pattern, bool useEscape, bool caseInsensitive, char32_t escape);
bool matchLikeWide(std::u16string_view text, std::u16string_view pattern, bool useEscape, bool caseInsensitive,
                   char32_t escape);

}  // namespace rk
