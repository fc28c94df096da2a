// Tests on tokens that the SQL parsers share.
//
// Operator signs ("=", "||", ...) arrive as bare words (TokenType::String); reserved words as
// ReservedWord tokens with their number. A token pointer is null past the end of a statement
// (Lexer::peekToken()), and every test answers false for it.
#pragma once

#include <algorithm>
#include <iterator>
#include <string_view>

#include "engine/expr/token.h"

namespace rk {

// The signs the lexer makes tokens of; none of them names a column.
inline constexpr std::string_view kOperatorSigns[] = {"+", "-", "*", "/", "=", "<", ">", "<=", "<>", ">=", "||", "|"};

inline bool isSign(const Token* token, std::string_view sign) {
    return token && token->type == TokenType::String && token->text == sign;
}

// The reserved word `word` (a back-quoted word is none).
inline bool isWord(const Token* token, ReservedWord word) {
    return token && token->type == TokenType::ReservedWord && token->reservedWord == word;
}

inline bool isOpen(const Token* token) {
    return token && token->type == TokenType::LeftParenthesis;
}
inline bool isClose(const Token* token) {
    return token && token->type == TokenType::RightParenthesis;
}
inline bool isComma(const Token* token) {
    return token && token->type == TokenType::Comma;
}

// A word that can name a column or table: a bare word that is no operator sign, a bracketed
// name, or a back-quoted reserved word.
inline bool isName(const Token* token) {
    if (!token) {
        return false;
    }
    switch (token->type) {
        case TokenType::String:
            return std::find(std::begin(kOperatorSigns), std::end(kOperatorSigns), token->text) ==
                   std::end(kOperatorSigns);
        case TokenType::BracketedString:
            return true;
        case TokenType::ReservedWord:
            return token->reservedWord == ReservedWord::None;
        default:
            return false;
    }
}

// A word that names a part of a date for EXTRACT (YEAR, MONTH, DAY, HOUR, MINUTE, SECOND). It is
// reserved only for EXTRACT, where the parser reads it itself, so elsewhere it cannot start an
// operand: in value position (not followed by "(") and in ORDER BY it names a column such as a
// catalogue's "Year".
inline bool isDatePartWord(const Token* token) {
    if (!token || token->type != TokenType::ReservedWord) {
        return false;
    }
    switch (token->reservedWord) {
        case ReservedWord::Year:
        case ReservedWord::Month:
        case ReservedWord::Day:
        case ReservedWord::Hour:
        case ReservedWord::Minute:
        case ReservedWord::Second:
            return true;
        default:
            return false;
    }
}

// A word that names a column in value position: a name, or a date-part word.
inline bool isColumnWord(const Token* token) {
    return isName(token) || isDatePartWord(token);
}

}  // namespace rk
