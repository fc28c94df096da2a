/*
 * Token-level parsing shared by SQL statements: a current token copied from the lexer, helpers
 * that advance and check it, and parsers for name lists, column lists, table names, aliases,
 * subqueries and expressions. m_token is refreshed through syncToken after each advance and after
 * each nested parse that moves the lexer itself. Past the end, it keeps the last token's line and
 * column, so end-of-statement errors point at the statement's end. Each parser expects m_token on
 * its first token and leaves it on the first token after what it read. The nesting depth lives in
 * the parse context, and NestingGuard bounds it.
 */
#include "sql/sql_command.h"

#include "engine/expr/token_tests.h"
#include "sql/sql_subquery.h"
#include "sql/sql_union.h"

namespace rk {

namespace {

// Where an error past the end of a statement points: its last token.
const Token* lastToken(const Lexer& lexer) {
    // Callers check the result for null before using it.
    return lexer.tokenAt(lexer.tokenCount() - 1);
}

}  // namespace

SqlCommand::SqlCommand(Lexer& lexer, const SqlParseContext& context) : m_lexer(lexer), m_context(context) {
    m_lexer.getCurrentToken(m_token);
    // Starting past the end gets the same position fix-up as syncToken.
    if (atEnd()) {
        if (const Token* last = lastToken(m_lexer)) {
            m_token.line = last->line;
            m_token.column = last->column;
        }
    }
}

SqlCommand::~SqlCommand() = default;

bool SqlCommand::nextToken() {
    m_lexer.getNextToken(m_token);
    syncToken();
    // True while a token is there, false once past the end.
    return !atEnd();
}

void SqlCommand::syncToken() {
    if (!m_lexer.getCurrentToken(m_token)) {
        // Past the end the token keeps the position of the statement's last token for messages.
        if (const Token* last = lastToken(m_lexer)) {
            m_token.line = last->line;
            m_token.column = last->column;
        }
    }
}

void SqlCommand::requireToken() const {
    if (atEnd()) {
        throw Exception(error::kStatementEndOfCommand, m_token.line, m_token.column);
    }
}

void SqlCommand::nextRequiredToken() {
    nextToken();
    // Advances, then raises the end-of-command error if nothing follows.
    requireToken();
}

void SqlCommand::nextTokenOfTypes(TokenTypes allowed, const ErrorDef& error) {
    nextToken();
    requireToken();
    // An empty set of types accepts any token that is present.
    if (!allowed.empty() && !allowed.contains(m_token.type)) {
        fail(error);
    }
}

bool SqlCommand::isNameToken(const Token& token) {
    // A quoted string counts as a name here, as well as what isName accepts.
    return isName(&token) || token.type == TokenType::QuotedString;
}

std::string SqlCommand::nameText(const Token& token) {
    // A parameter with a bound value yields that value as a string; any other token yields its
    // text.
    if (token.type == TokenType::Parameter && token.paramValue) {
        return token.paramValue->asString();
    }
    return token.text;
}

SqlCommand::NestingGuard::NestingGuard(SqlCommand& command) : m_command(command) {
    // The depth is raised before the check and undone on overflow, so a failed guard leaves the
    // context's count unchanged.
    if (++m_command.m_context.nesting > kMaxQueryNesting) {
        --m_command.m_context.nesting;
        m_command.fail(error::kExpressionTooDeep);
    }
}

SqlParseContext SqlCommand::nestedContext() const {
    // A copy one level deeper; m_context itself is unchanged.
    SqlParseContext nested = m_context;
    ++nested.nesting;
    return nested;
}

std::shared_ptr<Subquery> SqlCommand::parseSubquery(Lexer& lexer) {
    // The lexer position is recorded before parsing and handed to the subquery. syncToken runs on
    // both sides of the SqlUnion parse, because that parse moves the lexer on its own.
    const int commandNo = lexer.getCurrentCommandNo();
    const int tokenNo = lexer.getCurrentTokenNo();
    syncToken();
    NestingGuard guard(*this);
    auto query = std::make_unique<SqlUnion>(lexer, m_context);
    query->parse();
    syncToken();
    return std::make_shared<SqlSubquery>(std::move(query), lexer, m_context, commandNo, tokenNo);
}

std::vector<std::string> SqlCommand::parseFieldNameList() {
    std::vector<std::string> names;
    if (!isNameToken(m_token)) {
        // At the end of the statement this gives the end-of-command error instead of a
        // name-expected one.
        requireToken();
        fail(error::kNameListFirstNameExpected);
    }
    while (true) {
        names.push_back(m_token.text);
        nextToken();
        if (m_token.type != TokenType::Comma) {
            return names;
        }
        // After a comma, the next token must be one of these types; a reserved word passes this
        // check but must still pass isNameToken.
        nextTokenOfTypes(
            {TokenType::String, TokenType::QuotedString, TokenType::BracketedString, TokenType::ReservedWord},
            error::kNameListUnexpectedToken);
        if (!isNameToken(m_token)) {
            fail(error::kNameListLaterNameExpected);
        }
    }
}

std::vector<SelectListItem> SqlCommand::parseFieldList() {
    std::vector<SelectListItem> items;
    bool first = true;
    while (true) {
        requireToken();
        const Token start = m_token;
        // A whole value expression is parsed and then must be a plain field reference. The start
        // token is kept for the error's text and position.
        std::unique_ptr<Expression> column = parseValueExpression();
        if (!column) {
            fail(first ? error::kFieldListFirstColumnExpected : error::kFieldListLaterColumnExpected);
        }
        if (!column->isField()) {
            throw Exception(error::kFieldListNotColumn, start.text, start.line, start.column);
        }
        const ColumnName name = column->fieldName();
        SelectListItem& item = items.emplace_back();
        item.qualifier = name.qualifier;
        item.columnName = name.name;
        first = false;
        if (m_token.type != TokenType::Comma) {
            return items;
        }
        nextTokenOfTypes(
            {TokenType::String, TokenType::QuotedString, TokenType::BracketedString, TokenType::ReservedWord},
            error::kFieldListUnexpectedToken);
    }
}

TableName SqlCommand::parseTableName(bool withAlias) {
    TableName name;
    parseTableNameInto(
        name, {error::kTableNameExpected, error::kMemoryTableNameExpected, error::kTablePasswordExpected, withAlias});
    return name;
}

void SqlCommand::parseTableNameInto(TableName& name, const TableNameErrors& errors) {
    requireToken();
    const auto readable = [](const Token& token) { return isNameToken(token) || token.type == TokenType::Parameter; };
    // A MEMORY prefix marks an in-memory table and must be followed by a name or a parameter.
    if (isWord(&m_token, ReservedWord::Memory)) {
        name.inMemory = true;
        nextToken();
        requireToken();
        if (!readable(m_token)) {
            fail(errors.memoryName);
        }
    } else if (!readable(m_token)) {
        fail(errors.name);
    }
    if (m_token.type == TokenType::Parameter) {
        // A parameter holds a table name, or a database file in double quotes, "." and a table.
        const std::string text = nameText(m_token);
        // A parameter holding "db.dat".t gives the closing quote at 7 and a dot at 8, so the
        // database is db.dat and the table t. Without a dot right after the closing quote, the
        // whole text, quotes included, is the table name.
        const size_t close = text.size() > 1 && text.front() == '"' ? text.find('"', 1) : std::string::npos;
        if (close != std::string::npos && close + 1 < text.size() && text[close + 1] == '.') {
            name.database = text.substr(1, close - 1);
            name.table = text.substr(close + 2);
        } else {
            name.table = text;
        }
        nextToken();
    } else {
        name.table = m_token.text;
        nextToken();
        // In the dotted form db.t, the first name becomes the database and the second the table.
        if (m_token.type == TokenType::Dot) {
            nextToken();
            requireToken();
            if (!readable(m_token)) {
                fail(errors.name);
            }
            name.database = name.table;
            name.table = nameText(m_token);
            nextToken();
        }
    }
    if (errors.withAlias) {
        name.alias = parseAlias();
    }
    if (isWord(&m_token, ReservedWord::Password)) {
        // PASSWORD must be followed by a quoted string or a parameter.
        nextTokenOfTypes({TokenType::QuotedString, TokenType::Parameter}, errors.password);
        name.password = nameText(m_token);
        nextToken();
    }
}

std::string SqlCommand::parseAlias() {
    // After AS an alias is required, and a quoted string may serve. Without AS, only a plain name
    // or a parameter is taken as an alias; otherwise the empty string is returned and no token is
    // consumed.
    if (isWord(&m_token, ReservedWord::As)) {
        nextRequiredToken();
        if (!isNameToken(m_token) && m_token.type != TokenType::Parameter) {
            fail(error::kAliasExpected);
        }
    } else if (!isName(&m_token) && m_token.type != TokenType::Parameter) {
        return std::string();
    }
    std::string alias = nameText(m_token);
    nextToken();
    return alias;
}

SqlQueryContext& SqlCommand::query(std::string_view statement) const {
    if (m_context.query == nullptr) {
        // Statements that need a query context fail here when the parse was started without one.
        throw Exception(error::kStatementNotSupported, std::string(statement) + " without a query");
    }
    return *m_context.query;
}

std::unique_ptr<Expression> SqlCommand::newExpression() const {
    auto expression = std::make_unique<Expression>();
    // Every expression gets the context's auto-increment values and in-memory flag.
    expression->setAutoIncValues(m_context.autoIncValues, m_context.inMemory);
    return expression;
}

std::unique_ptr<Expression> SqlCommand::parseValueExpression() {
    auto expression = newExpression();
    expression->parseValue(m_lexer, this);
    syncToken();
    // Nothing parsed gives null, so callers can report their own missing-column error.
    if (expression->isEmpty()) {
        return nullptr;
    }
    return expression;
}

std::unique_ptr<Expression> SqlCommand::parseConditionExpression() {
    auto expression = newExpression();
    expression->parseCondition(m_lexer, this);
    // Unlike a value expression, a condition is returned even when empty, and callers test it with
    // isEmpty().
    syncToken();
    return expression;
}

}  // namespace rk
