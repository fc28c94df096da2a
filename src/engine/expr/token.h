// Tokens of the SQL lexer.
//
// The lexer (lexer.h) turns SQL text into statements, each a list of tokens; parsers walk them.
// A token is a plain record copied by value: its kind, its text, its reserved-word number, its
// position in the source text and, for a parameter marker, the parameter's value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/expr/reserved_words.h"
#include "engine/types/variant.h"

namespace rk {

enum class TokenType : uint8_t {
    None = 0,              // no token: returned past the end of a statement
    String = 1,            // a bare word, an operator sign, or a word quoted with back-quotes
    QuotedString = 2,      // text in single or double quotes
    BracketedString = 3,   // a name in square brackets
    Int = 4,               // an integer literal
    Float = 5,             // a numeric literal with a decimal point or an exponent
    ReservedWord = 6,      // a word of the reserved-word table (or a back-quoted one, see below)
    Parameter = 7,         // a parameter marker, carrying its value
    LeftParenthesis = 8,   // "("
    RightParenthesis = 9,  // ")"
    Comma = 10,            // ","
    Dot = 11,              // "."
};

// One token. `text` is the token without its quotes or brackets; for a parameter it is the
// parameter's name (":name" gives "name", the n-th "?" gives "Paramn").
// A back-quoted word that matches a reserved word has type ReservedWord but number None, so that
// parsers can take it as a name while a bare reserved word cannot be one.
struct Token {
    TokenType type = TokenType::None;
    ReservedWord reservedWord = ReservedWord::None;
    std::string text;
    // Set for Parameter tokens only: a copy of the parameter's value taken when the text was
    // split, so later changes to the parameter list do not reach it. Copies of the token share it.
    std::shared_ptr<const Variant> paramValue;
    // Position of the token's first character, both from 1; columns count characters, not bytes.
    int32_t line = 0;
    int32_t column = 0;
};

// True if `token` is a reserved word and is `word`; `ReservedWord::None` accepts any reserved word.
inline bool isReservedWord(const Token& token, ReservedWord word) {
    return token.type == TokenType::ReservedWord && (word == ReservedWord::None || token.reservedWord == word);
}

}  // namespace rk
