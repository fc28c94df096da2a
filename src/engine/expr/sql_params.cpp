#include "engine/expr/sql_params.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace rk {
namespace {

bool isAscii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

icu::UnicodeString upperCased(std::string_view text) {
    icu::UnicodeString result = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
    result.toUpper(icu::Locale::getRoot());
    return result;
}

// ASCII names, by far the common case, are compared without converting them; the Unicode rules
// give the same answer for them.
bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (isAscii(a) && isAscii(b)) {
        return std::ranges::equal(a, b, [](char x, char y) { return asciiUpper(x) == asciiUpper(y); });
    }
    return upperCased(a) == upperCased(b);
}

}  // namespace

SQLParam& SQLParams::addParam() {
    return *m_items.emplace_back(std::make_unique<SQLParam>());
}

const SQLParam* SQLParams::findParam(std::string_view name) const {
    for (const auto& param : m_items) {
        if (sameNameIgnoringCase(param->name, name)) {
            return param.get();
        }
    }
    return nullptr;
}

}  // namespace rk
