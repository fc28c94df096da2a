// SqlCommand: the base of every SQL statement, and the parse operations statements share.
//
// The SQL processor (sql_processor.h) splits a script into statements with a Lexer and creates one
// statement object per statement; the object parses its tokens into plain structures (parse()),
// which the layers that build operator trees and run statements read afterwards. Parsing opens no
// table and touches no database: it only reads tokens (parameter tokens already carry their
// values).
//
// Token protocol. A statement reads the lexer's current statement with a cursor: token() is a copy
// of the lexer's current token (a None token past the end of the statement). Every parse routine
// starts on the first token of what it reads and leaves the cursor on the first token after it,
// so routines chain without looking back; expressions are parsed by the expression layer from the
// same cursor (syncToken() picks its position up again).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/exception.h"
#include "engine/expr/expr_bindings.h"
#include "engine/expr/expression.h"
#include "engine/expr/lexer.h"
#include "engine/expr/token.h"
#include "sql/sql_query_context.h"
#include "sql/sql_structures.h"

namespace rk {

class Cursor;
class Table;

// What a statement needs from the query it runs for: where LASTAUTOINC reads the session's last
// autoincrement values (may be null), whether the query runs in memory, and the query itself
// (null when the statements are only parsed; running them requires it). Not owned by the
// statements.
struct SqlParseContext {
    AutoIncValues* autoIncValues = nullptr;
    bool inMemory = false;
    SqlQueryContext* query = nullptr;
    // How deeply the statement is nested in others (subqueries, derived tables) and parentheses.
    int nesting = 0;
};

// A set of token kinds, for the checks of nextTokenOfTypes().
class TokenTypes {
public:
    constexpr TokenTypes() = default;
    constexpr TokenTypes(std::initializer_list<TokenType> types) {
        for (TokenType type : types) {
            m_bits |= static_cast<uint16_t>(1u << static_cast<unsigned>(type));
        }
    }
    constexpr bool empty() const { return m_bits == 0; }
    constexpr bool contains(TokenType type) const { return (m_bits >> static_cast<unsigned>(type)) & 1u; }

private:
    uint16_t m_bits = 0;
};

// A table name as statements write it: [MEMORY] [file "."] table [alias] [PASSWORD "text"].
struct TableName {
    std::string database;  // the database file, empty for the query's own database
    std::string table;
    std::string alias;
    std::string password;
    bool inMemory = false;  // MEMORY was written
};

// The base of every statement. Ownership: never owns the lexer (the processor does, and keeps it
// alive as long as the statement); owns everything it parsed. Not copyable, not thread-safe.
class SqlCommand : public SubqueryParser {
public:
    // Queries and parentheses around table references nested deeper than this are refused with
    // 30626 "Expression is nested too deeply at line %d, column %d", so that no text can exhaust
    // the stack (each level may hold expressions nested as deeply as the expression layer allows).
    static constexpr int kMaxQueryNesting = 32;

    // Reads the lexer's current statement from its current token; parse() does the reading.
    SqlCommand(Lexer& lexer, const SqlParseContext& context);
    ~SqlCommand() override;
    SqlCommand(const SqlCommand&) = delete;
    SqlCommand& operator=(const SqlCommand&) = delete;

    // Parses the statement from the current token, leaving the cursor on the first token after
    // it; throws the statement's parse errors (rk::Exception with code, text, line and column).
    virtual void parse() = 0;

    // Runs the parsed statement for the query of its context, which must be set. `needCursor`:
    // the caller reads the result. `readOnly` receives whether that result must not be edited.
    // A statement runs once; its result lives until the statement is destroyed. Throws the
    // statement's errors; a failure leaves no result and no temporary table behind.
    virtual void execute(bool needCursor, bool& readOnly) = 0;
    // The rows the last execute() changed or wrote.
    int32_t rowsAffected() const { return m_rowsAffected; }
    // The rows the statement gave: a table component (open) and its cursor; null for a
    // statement without result.
    virtual Table* resultTable() const { return nullptr; }
    virtual Cursor* resultCursor() const { return nullptr; }

    // The current token: a copy of the lexer's, a None token past the end of the statement.
    const Token& token() const { return m_token; }
    bool atEnd() const { return m_token.type == TokenType::None; }
    Lexer& lexer() const { return m_lexer; }
    const SqlParseContext& context() const { return m_context; }

    // SubqueryParser: a SELECT inside an expression of this statement is parsed by a query
    // expression of its own (sql_subquery.h).
    std::shared_ptr<Subquery> parseSubquery(Lexer& lexer) override;

protected:
    // Moves to the next token; false when there is none (the token is then None).
    bool nextToken();
    // The current token again from the lexer, after another parser moved the cursor.
    void syncToken();
    // Throws 30161 "Unexpected end of SQL command found at line %d, column %d" past the end of the
    // statement (at the position of its last token).
    void requireToken() const;
    // Moves to the next token, which must exist (30161).
    void nextRequiredToken();
    // Moves to the next token, which must exist (30161) and be of one of `allowed` (any kind when
    // empty); else throws `error` with the token's text, line and column.
    void nextTokenOfTypes(TokenTypes allowed, const ErrorDef& error);
    // Throws `error` with `leading` arguments followed by the current token's text, line and column.
    template <typename... Args>
    [[noreturn]] void fail(const ErrorDef& error, const Args&... leading) const;

    // A name as lists, aliases and tables write it: a bare word that is no operator sign, a
    // back-quoted word, a bracketed or a quoted name.
    static bool isNameToken(const Token& token);
    // The text a token stands for as a name: a parameter's value, else its text.
    static std::string nameText(const Token& token);

    // names := name { "," name }, each a bare, quoted or bracketed word. Throws 10408 (no first
    // name), 10406 (no word after ","), 10407 (a later name that is no word).
    std::vector<std::string> parseFieldNameList();
    // columns := column { "," column }: expressions that must be plain columns, each given as a
    // plain-column select-list item. Throws 10409 (no first column), 10411 (an expression that is
    // no plain column), 10410 (after "," a token that is neither a word nor a reserved word),
    // 10412 (no column after ",").
    std::vector<SelectListItem> parseFieldList();
    // A table name at the current token: a word, quoted or bracketed name, reserved word or
    // parameter (else 30230); MEMORY then the name (30231); "." and a second name make the first
    // the database file; then an optional alias (unless `withAlias` is false: statements that
    // name a table to define or change it take none) and PASSWORD with a quoted text or
    // parameter (30238).
    TableName parseTableName(bool withAlias = true);
    // The shared reading of table names; each caller names its own errors: `name` for a token
    // that is no name (a reserved word other than MEMORY is none), `memoryName` for one after
    // MEMORY, `password` for one after PASSWORD.
    struct TableNameErrors {
        const ErrorDef& name;
        const ErrorDef& memoryName;
        const ErrorDef& password;
        bool withAlias = true;
    };
    void parseTableNameInto(TableName& name, const TableNameErrors& errors);
    // [AS] alias: after AS a bare, quoted or bracketed word or a parameter (else 30177); without
    // AS a bare or bracketed word or a parameter. Empty when no alias follows.
    std::string parseAlias();

    // One more level of nesting (a parenthesis, a nested statement) while it lives; throws 30626
    // past kMaxQueryNesting.
    class NestingGuard {
    public:
        explicit NestingGuard(SqlCommand& command);
        ~NestingGuard() { --m_command.m_context.nesting; }
        NestingGuard(const NestingGuard&) = delete;
        NestingGuard& operator=(const NestingGuard&) = delete;

    private:
        SqlCommand& m_command;
    };
    // The context of a statement nested in this one at the current level.
    SqlParseContext nestedContext() const;

    // A fresh expression with the statement's options, holding nothing yet.
    std::unique_ptr<Expression> newExpression() const;
    // A value expression at the current token, or null when none starts here (nothing read).
    std::unique_ptr<Expression> parseValueExpression();
    // A search condition at the current token (the expression layer's errors).
    std::unique_ptr<Expression> parseConditionExpression();

    // The query of the context; throws 30644 "SQL statement %s is not supported" naming the
    // statement when the statements are only parsed.
    SqlQueryContext& query(std::string_view statement) const;

    int32_t m_rowsAffected = 0;

private:
    Lexer& m_lexer;
    SqlParseContext m_context;
    Token m_token;
};

template <typename... Args>
void SqlCommand::fail(const ErrorDef& error, const Args&... leading) const {
    throw Exception(error, leading..., m_token.text, m_token.line, m_token.column);
}

}  // namespace rk
