#include "sql/sql_cursor_command.h"

#include <charconv>
#include <cmath>

#include "engine/expr/token_tests.h"

namespace rk {

namespace {

constexpr TokenTypes kSortStartTypes{TokenType::String, TokenType::QuotedString, TokenType::BracketedString,
                                     TokenType::Int,    TokenType::ReservedWord, TokenType::Parameter};

std::optional<int64_t> integerOf(const std::string& text) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

void SqlCursorCommand::parseOrderBy() {
    m_orderBy.clear();
    nextRequiredToken();
    if (!isWord(&token(), ReservedWord::By)) {
        fail(error::kOrderByExpected, "BY");
    }
    nextTokenOfTypes(kSortStartTypes, error::kOrderColumnExpected);
    bool first = true;
    while (true) {
        const ErrorDef& invalid =
            first ? error::kOrderFirstSpecificationInvalid : error::kOrderLaterSpecificationInvalid;
        SortSpecification& sort = m_orderBy.emplace_back();
        const Token& at = token();
        if (at.type == TokenType::Int) {
            sort.columnNumber = integerOf(at.text);
            if (!sort.columnNumber) {
                fail(invalid);
            }
            nextToken();
        } else if (at.type == TokenType::Parameter) {
            // A parameter names a column by its text, or by number when it holds an integer.
            if (!at.paramValue || at.paramValue->isNull()) {
                fail(invalid);
            }
            const Variant& value = *at.paramValue;
            if (value.isNumeric()) {
                // Integral numbers only, within what a double holds exactly.
                const double number = value.asDouble();
                if (!(std::fabs(number) <= 9007199254740992.0) || number != std::floor(number)) {
                    fail(invalid);
                }
                sort.columnNumber = static_cast<int64_t>(number);
            } else {
                sort.columnName = value.asString();
            }
            nextToken();
        } else if (isNameToken(at) || isDatePartWord(&at)) {
            sort.columnName = at.text;
            nextToken();
            if (token().type == TokenType::Dot) {
                nextRequiredToken();
                if (!isNameToken(token()) && !isDatePartWord(&token())) {
                    fail(error::kOrderQualifiedColumnExpected);
                }
                sort.qualifier = std::move(sort.columnName);
                sort.columnName = token().text;
                nextToken();
            }
        } else {
            fail(invalid);
        }
        if (isWord(&token(), ReservedWord::Asc)) {
            nextToken();
        } else if (isWord(&token(), ReservedWord::Desc)) {
            sort.descending = true;
            nextToken();
        }
        if (token().type != TokenType::Comma) {
            return;
        }
        first = false;
        nextTokenOfTypes(kSortStartTypes, error::kOrderLaterColumnExpected);
    }
}

}  // namespace rk
