// Fuzz target for the SQL lexer: splits arbitrary text with a small parameter list, walks every
// statement with the lexer's cursor and checks what must hold for any input: errors are engine
// exceptions with the lexer's codes, positions lie inside the text, token kinds agree with their
// fields, and valid UTF-8 input never yields a token text cut inside a character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/base/exception.h"
#include "engine/expr/lexer.h"

namespace {

bool isValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80                    ? 1
                              : lead >= 0xF0 && lead <= 0xF4 ? 4
                              : lead >= 0xE0                 ? 3
                              : lead >= 0xC2                 ? 2
                                                             : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkToken(const rk::Token& token, std::string_view text, bool validUtf8, int32_t lines) {
    using rk::TokenType;
    check(token.type >= TokenType::String && token.type <= TokenType::Dot);
    check(token.line >= 1 && token.line <= lines);
    check(token.column >= 1 && static_cast<size_t>(token.column) <= text.size());
    check((token.type == TokenType::Parameter) == (token.paramValue != nullptr));
    if (token.type != TokenType::ReservedWord) {
        check(token.reservedWord == rk::ReservedWord::None);
    } else if (token.reservedWord != rk::ReservedWord::None) {
        check(rk::findReservedWord(token.text) == token.reservedWord);
    }
    if (validUtf8) {
        check(isValidUtf8(token.text));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    rk::SQLParams params;
    params.addParam().name = "a";
    params.addParam().name = "\xC3\x84";  // "Ä": found by ":ä" too
    params.item(1).value.setAsString("value");
    params.addParam().name = "third";

    const bool validUtf8 = isValidUtf8(text);
    int32_t lines = 1;
    for (char c : text) {
        lines += c == '\n';
    }
    try {
        rk::Lexer lexer(text, size % 2 ? &params : nullptr);
        rk::Token token;
        while (lexer.nextCommand()) {
            const int count = lexer.tokenCount();
            check(count > 0);
            int seen = 0;
            for (bool more = lexer.getCurrentToken(token); more; more = lexer.getNextToken(token)) {
                checkToken(token, text, validUtf8, lines);
                ++seen;
            }
            check(seen == count);
            check(!lexer.getCurrentToken(token) && token.type == rk::TokenType::None);
            check(!lexer.setCurrentTokenNo(count) && lexer.setCurrentTokenNo(count - 1, token));
            check(!lexer.lookAhead(token) && token.text.empty());
        }
        check(!lexer.getCurrentToken(token));
    } catch (const rk::Exception& error) {
        const int code = error.code();
        check(code == 30059 || code == 30060 || code == 30061 || code == 30062 || code == 30358);
    }
    return 0;
}
