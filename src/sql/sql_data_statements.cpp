#include "sql/sql_data_statements.h"

#include "engine/expr/token_tests.h"

namespace rk {

namespace {

Token makeToken(TokenType type, std::string text, const Token& at, ReservedWord word = ReservedWord::None) {
    Token token;
    token.type = type;
    token.reservedWord = word;
    token.text = std::move(text);
    token.line = at.line;
    token.column = at.column;
    return token;
}

// A column of INSERT or UPDATE: a name, or a reserved word used as one (Year, Date).
bool isColumnToken(const Token& token) {
    return isName(&token) || token.type == TokenType::QuotedString || token.type == TokenType::ReservedWord;
}

}  // namespace

// --- INSERT ---

void SqlInsert::parse() {
    if (atEnd()) {
        throw Exception(error::kInsertBlank);
    }
    if (!nextToken()) {
        throw Exception(error::kInsertEndAfterInsert, token().line, token().column);
    }
    if (!isWord(&token(), ReservedWord::Into)) {
        fail(error::kInsertIntoExpected, "INTO");
    }
    nextRequiredToken();
    parseTableNameInto(m_target, {error::kInsertTableExpected, error::kInsertMemoryTableExpected,
                                  error::kInsertPasswordExpected, false});
    if (atEnd()) {
        throw Exception(m_target.password.empty() ? error::kInsertEndAfterTable : error::kInsertEndAfterPassword,
                        token().line, token().column);
    }
    if (token().type == TokenType::LeftParenthesis) {
        nextRequiredToken();
        if (isWord(&token(), ReservedWord::Select) || token().type == TokenType::LeftParenthesis) {
            parseSource(true);
            return;
        }
        while (true) {
            if (!isColumnToken(token())) {
                fail(error::kInsertColumnExpected);
            }
            m_columns.push_back(token().text);
            nextRequiredToken();
            if (token().type == TokenType::RightParenthesis) {
                break;
            }
            if (token().type != TokenType::Comma) {
                fail(error::kInsertColumnSeparatorExpected);
            }
            nextRequiredToken();
        }
        if (!nextToken()) {
            throw Exception(error::kInsertEndAfterColumns, token().line, token().column);
        }
    }
    if (isWord(&token(), ReservedWord::Values)) {
        parseValues();
    } else if (isWord(&token(), ReservedWord::Select)) {
        parseSource(false);
    } else if (token().type == TokenType::LeftParenthesis) {
        nextRequiredToken();
        parseSource(true);
    } else {
        fail(error::kInsertValuesOpenExpected);
    }
}

void SqlInsert::parseValues() {
    do {
        nextRequiredToken();
        if (token().type != TokenType::LeftParenthesis) {
            fail(error::kInsertValuesOpenExpected);
        }
        const Token rowStart = token();
        Row& row = m_rows.emplace_back();
        while (true) {
            if (!nextToken()) {
                throw Exception(error::kInsertEndInValues, token().line, token().column);
            }
            std::unique_ptr<Expression> value = parseValueExpression();
            if (!value) {
                fail(error::kInsertValueExpected);
            }
            row.push_back(std::move(value));
            if (atEnd()) {
                throw Exception(error::kInsertEndInValues, token().line, token().column);
            }
            if (token().type == TokenType::RightParenthesis) {
                break;
            }
            if (token().type != TokenType::Comma) {
                fail(error::kInsertColumnSeparatorExpected);
            }
        }
        // Every row, not only the first: a short row would otherwise fill other columns than
        // those named.
        if (!m_columns.empty() && row.size() != m_columns.size()) {
            throw Exception(error::kInsertValueCountMismatch, static_cast<int>(m_columns.size()),
                            static_cast<int>(row.size()), rowStart.line, rowStart.column);
        }
        nextToken();
    } while (token().type == TokenType::Comma);
}

void SqlInsert::parseSource(bool enclosed) {
    NestingGuard guard(*this);
    m_source = std::make_unique<SqlUnion>(lexer(), nestedContext());
    m_source->parse();
    syncToken();
    if (enclosed) {
        if (token().type != TokenType::RightParenthesis) {
            requireToken();
            throw Exception(error::kInsertSelectCloseExpected, token().line, token().column);
        }
        nextToken();
    }
}

// --- UPDATE and DELETE ---

SqlRowStatement::~SqlRowStatement() = default;

void SqlRowStatement::parseRowQuery(std::vector<Token> tokens) {
    m_rowLexer = std::make_unique<Lexer>(std::string(), nullptr);
    m_rowLexer->addCommand();
    for (const Token& token : tokens) {
        m_rowLexer->addToken(token);
    }
    m_rowLexer->setCurrentTokenNo(0);
    m_rowQuery = std::make_unique<SqlSelect>(*m_rowLexer, nestedContext());
    m_rowQuery->parse();
    if (const Token* extra = m_rowLexer->peekToken()) {
        throw Exception(error::kSelectTrailingToken, extra->text, extra->line, extra->column);
    }
}

SqlAssignment SqlUpdate::parseColumn() {
    requireToken();
    if (!isColumnToken(token())) {
        fail(error::kInsertColumnExpected);
    }
    SqlAssignment assignment;
    assignment.column = token().text;
    nextRequiredToken();
    if (token().type == TokenType::Dot) {
        nextRequiredToken();
        if (!isColumnToken(token())) {
            fail(error::kInsertColumnExpected);
        }
        assignment.qualifier = assignment.column;
        assignment.column = token().text;
        nextRequiredToken();
    }
    return assignment;
}

void SqlUpdate::parse() {
    if (atEnd()) {
        throw Exception(error::kUpdateBlank);
    }
    const Token updateToken = token();
    nextRequiredToken();
    parseTableNameInto(m_target,
                       {error::kUpdateTableExpected, error::kUpdateTableExpected, error::kTablePasswordExpected});
    if (atEnd()) {
        throw Exception(error::kUpdateEndOfCommand, token().line, token().column);
    }
    if (!isWord(&token(), ReservedWord::Set)) {
        fail(error::kUpdateSetExpected, "SET");
    }
    if (!nextToken()) {
        throw Exception(error::kUpdateEndOfCommand, token().line, token().column);
    }
    if (token().type == TokenType::LeftParenthesis) {
        nextRequiredToken();
        while (true) {
            m_assignments.push_back(parseColumn());
            if (token().type == TokenType::RightParenthesis) {
                break;
            }
            if (token().type != TokenType::Comma) {
                fail(error::kUpdateRowCloseExpected, ")");
            }
            nextRequiredToken();
        }
        if (!nextToken()) {
            throw Exception(error::kUpdateEndOfCommand, token().line, token().column);
        }
        if (!isSign(&token(), "=")) {
            fail(error::kUpdateRowEqualsExpected, "=");
        }
        nextRequiredToken();
        m_rowValues = newExpression();
        m_rowValues->parseSubqueryValue(lexer(), *this);
        syncToken();
        if (m_rowValues->isEmpty()) {
            fail(error::kUpdateValueExpected);
        }
    } else {
        while (true) {
            SqlAssignment assignment = parseColumn();
            if (!isSign(&token(), "=")) {
                fail(error::kUpdateEqualsExpected, "=");
            }
            if (!nextToken()) {
                throw Exception(error::kUpdateEndOfCommand, token().line, token().column);
            }
            assignment.value = parseValueExpression();
            if (!assignment.value) {
                fail(error::kUpdateValueExpected);
            }
            m_assignments.push_back(std::move(assignment));
            if (token().type != TokenType::Comma) {
                break;
            }
            nextRequiredToken();
        }
    }
    if (!atEnd() && !isWord(&token(), ReservedWord::Where)) {
        fail(error::kSelectTrailingToken);
    }

    // SELECT * FROM [MEMORY] ["file" "."] table [alias] [PASSWORD "text"] [WHERE ...]
    std::vector<Token> query;
    query.push_back(makeToken(TokenType::ReservedWord, "SELECT", updateToken, ReservedWord::Select));
    query.push_back(makeToken(TokenType::String, "*", updateToken));
    query.push_back(makeToken(TokenType::ReservedWord, "FROM", updateToken, ReservedWord::From));
    if (m_target.inMemory) {
        query.push_back(makeToken(TokenType::ReservedWord, "MEMORY", updateToken, ReservedWord::Memory));
    }
    if (!m_target.database.empty()) {
        query.push_back(makeToken(TokenType::BracketedString, m_target.database, updateToken));
        query.push_back(makeToken(TokenType::Dot, ".", updateToken));
    }
    query.push_back(makeToken(TokenType::BracketedString, m_target.table, updateToken));
    if (!m_target.alias.empty()) {
        query.push_back(makeToken(TokenType::BracketedString, m_target.alias, updateToken));
    }
    if (!m_target.password.empty()) {
        query.push_back(makeToken(TokenType::ReservedWord, "PASSWORD", updateToken, ReservedWord::Password));
        query.push_back(makeToken(TokenType::QuotedString, m_target.password, updateToken));
    }
    while (!atEnd()) {
        query.push_back(token());
        nextToken();
    }
    parseRowQuery(std::move(query));
}

void SqlDelete::parse() {
    if (atEnd()) {
        throw Exception(error::kDeleteBlank, token().line, token().column);
    }
    // DELETE FROM t WHERE c is read as SELECT * FROM t WHERE c.
    std::vector<Token> query;
    query.push_back(makeToken(TokenType::ReservedWord, "SELECT", token(), ReservedWord::Select));
    query.push_back(makeToken(TokenType::String, "*", token()));
    while (nextToken()) {
        query.push_back(token());
    }
    parseRowQuery(std::move(query));
    const std::vector<TableReference>& from = rowQuery().from();
    if (!from.empty() && from.front().kind == TableReferenceKind::Table) {
        const TableReference& table = from.front();
        m_target = {table.databaseFile, table.tableName, table.alias, table.password, table.inMemory};
    }
}

}  // namespace rk
