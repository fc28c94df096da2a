/*
 * Turns an SQL script into statement objects, then parses or runs them. startScript makes a lexer
 * over m_sql and m_params. parseNextCommand moves to the next command, picks its kind from its
 * first one or two tokens, builds it through the statement factory and parses it. execute refills
 * the parameters from the query, restarts the script, and parses and runs each command in turn. It
 * adds up the rows affected and keeps the last command for the result. parseScript only parses
 * every command.
 */
#include "sql/sql_processor.h"

#include "components/table.h"
#include "engine/base/exception.h"
#include "engine/expr/token_tests.h"

namespace rk {

namespace {

// [[noreturn]] lets switch branches end with failAt and return nothing after it.
[[noreturn]] void failAt(const ErrorDef& error, const Token& token) {
    throw Exception(error, token.text, token.line, token.column);
}

// The object word after CREATE, DROP or ALTER: past the end `endError` at the first word, a
// token that is no reserved word `wordError` at it.
const Token& objectWord(const Token& first, const Token* second, const ErrorDef& endError, const ErrorDef& wordError) {
    // Nothing after CREATE, DROP or ALTER: the error is placed at that first word.
    if (!second) {
        throw Exception(endError, first.line, first.column);
    }
    if (second->type != TokenType::ReservedWord) {
        failAt(wordError, *second);
    }
    return *second;
}

}  // namespace

SqlProcessor::SqlProcessor(const SqlParseContext& context) : m_context(context) {}

// Copies the query's autoincrement and in-memory settings into the parse context.
SqlProcessor::SqlProcessor(SqlQueryContext& query) {
    m_context.query = &query;
    m_context.autoIncValues = query.autoIncValues();
    m_context.inMemory = query.inMemory();
}

SqlProcessor::~SqlProcessor() = default;

void SqlProcessor::startScript() {
    // The command is built on the lexer, so it is released before the lexer is replaced.
    m_command.reset();
    m_kind.reset();
    m_lexer.reset();
    m_lexer = std::make_unique<Lexer>(m_sql, &m_params);
}

bool SqlProcessor::parseNextCommand() {
    if (!m_lexer) {
        startScript();
    }
    // No command at all in the script, as opposed to one empty command, which is checked below.
    if (m_lexer->commandCount() == 0) {
        throw Exception(error::kBlankScript);
    }
    // False once every command has been read, which ends the loops in execute and parseScript.
    if (!m_lexer->nextCommand()) {
        return false;
    }
    m_command.reset();
    m_kind.reset();
    if (!m_lexer->peekToken()) {
        throw Exception(error::kBlankStatement);
    }
    const StatementKind kind = statementKind();
    const StatementFactory create = statementFactory(kind);
    if (!create) {
        throw Exception(error::kStatementNotSupported, statementName(kind));
    }
    m_command = create(*m_lexer, m_context);
    m_kind = kind;
    m_command->parse();
    // Only SELECT is checked for leftover tokens here.
    if (kind == StatementKind::Select) {
        if (const Token* extra = m_lexer->peekToken()) {
            failAt(error::kSelectTrailingToken, *extra);
        }
    }
    return true;
}

Cursor* SqlProcessor::execute() {
    if (m_context.query == nullptr) {
        throw Exception(error::kStatementNotSupported, "execution without a query");
    }
    m_rowsAffected = 0;
    m_readOnly = true;
    m_command.reset();
    m_kind.reset();
    m_lexer.reset();
    // Parameters are refilled before startScript, because the new lexer is given &m_params.
    m_params.clear();
    m_context.query->fillParams(m_params);
    startScript();
    while (parseNextCommand()) {
        bool readOnly = true;
        // m_readOnly ends as the last command's value, while the counts add up: INSERTs of 2 and 3
        // rows give 5.
        m_command->execute(true, readOnly);
        m_readOnly = readOnly;
        m_rowsAffected += m_command->rowsAffected();
    }
    if (Table* table = resultTable()) {
        try {
            table->first();
        } catch (...) {
            // A live result checks its filter as it is read: a failure there fails the run.
            m_command.reset();
            m_kind.reset();
            throw;
        }
    }
    // The last command's cursor, or null when no command is kept.
    return m_command ? m_command->resultCursor() : nullptr;
}

bool SqlProcessor::requestLive() const {
    return m_context.query != nullptr && m_context.query->requestLive();
}

Table* SqlProcessor::resultTable() const {
    return m_command ? m_command->resultTable() : nullptr;
}

void SqlProcessor::parseScript() {
    startScript();
    while (parseNextCommand()) {
    }
}

StatementKind SqlProcessor::statementKind() const {
    // A first token exists here: parseNextCommand rejects a command without tokens before it asks
    // for the kind.
    const Token& first = *m_lexer->peekToken(0);
    const Token* second = m_lexer->peekToken(1);
    // A leading "(" starts an enclosed query, as in (SELECT ...) UNION ...
    if (first.type == TokenType::LeftParenthesis) {
        return StatementKind::Select;
    }
    if (first.type != TokenType::ReservedWord || first.reservedWord == ReservedWord::None) {
        failAt(error::kStatementWordExpected, first);
    }
    switch (first.reservedWord) {
        case ReservedWord::Select:
            return StatementKind::Select;
        case ReservedWord::Insert:
            return StatementKind::Insert;
        case ReservedWord::Update:
            return StatementKind::Update;
        case ReservedWord::Delete:
            return StatementKind::Delete;
        case ReservedWord::Truncate:
            return StatementKind::TruncateTable;
        case ReservedWord::Start:
            return StatementKind::StartTransaction;
        case ReservedWord::Commit:
            return StatementKind::Commit;
        case ReservedWord::Rollback:
            return StatementKind::Rollback;
        case ReservedWord::Create: {
            const Token& word = objectWord(first, second, error::kCreateEndOfCommand, error::kCreateObjectExpected);
            if (isWord(&word, ReservedWord::Table)) {
                return StatementKind::CreateTable;
            }
            // UNIQUE after CREATE means CREATE UNIQUE INDEX.
            if (isWord(&word, ReservedWord::Unique) || isWord(&word, ReservedWord::Index)) {
                return StatementKind::CreateIndex;
            }
            failAt(error::kCreateObjectExpected, word);
        }
        case ReservedWord::Drop: {
            const Token& word = objectWord(first, second, error::kDropEndOfCommand, error::kDropObjectExpected);
            if (isWord(&word, ReservedWord::Table)) {
                return StatementKind::DropTable;
            }
            if (isWord(&word, ReservedWord::Index)) {
                return StatementKind::DropIndex;
            }
            failAt(error::kDropObjectExpected, word);
        }
        case ReservedWord::Alter: {
            const Token& word = objectWord(first, second, error::kAlterEndOfCommand, error::kAlterObjectExpected);
            if (isWord(&word, ReservedWord::Table)) {
                return StatementKind::AlterTable;
            }
            failAt(error::kAlterObjectExpected, word);
        }
        // RENAME only needs some second token; which token it is is not checked here.
        case ReservedWord::Rename:
            if (!second) {
                throw Exception(error::kRenameEndOfCommand, first.line, first.column);
            }
            return StatementKind::RenameTable;
        default:
            failAt(error::kUnknownStatementWord, first);
    }
}

}  // namespace rk
