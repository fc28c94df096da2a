// SqlProcessor: runs the SQL text of a query, one statement after another.
//
// It splits the text into statements with a Lexer over the text and its parameter list, tells
// each statement's kind from its first words (sql_statements.h), creates its object, lets it
// parse itself and, in a run (execute()), executes it before the next one is parsed. Only one
// statement object exists at a time: parsing the next statement frees the previous one with its
// result, so after a run only the last statement and its result are alive.
//
// A processor made for a query (SqlQueryContext) runs statements; one made from a bare parse
// context only parses them (parseScript(), parseNextCommand()).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/expr/lexer.h"
#include "engine/expr/sql_params.h"
#include "sql/sql_command.h"
#include "sql/sql_statements.h"

namespace rk {

// Ownership: owns its parameter list, the lexer of the current run and the current statement
// (which refers to that lexer); borrows the query, which must outlive it. Not copyable, not
// thread-safe. Invariant: readOnly() and rowsAffected() describe the last run.
class SqlProcessor {
public:
    // Parses only.
    explicit SqlProcessor(const SqlParseContext& context = {});
    // Runs statements for `query`.
    explicit SqlProcessor(SqlQueryContext& query);
    ~SqlProcessor();
    SqlProcessor(const SqlProcessor&) = delete;
    SqlProcessor& operator=(const SqlProcessor&) = delete;

    const std::string& sql() const { return m_sql; }
    void setSql(std::string text) { m_sql = std::move(text); }
    // Filled by the query before each run; the lexer copies the values into parameter tokens.
    SQLParams& params() { return m_params; }

    // Starts a run over the text: frees the previous statement and lexer and splits the text
    // (the lexer's errors 30059 - 30062, 30358).
    void startScript();
    // Frees the previous statement and parses the next one; false when none is left. Throws
    // 30145 "Blank SQL command" for a text without statements, 30146 for a statement without
    // tokens, the dispatch errors on the first words (30147 - 30154, 30353), 30644 for a statement
    // this build has no class for, 20260 for tokens after a complete query expression, and the
    // statement's parse errors.
    bool parseNextCommand();
    // startScript(), then every statement parsed in turn; the last one stays current.
    void parseScript();

    // Runs the whole text: the parameter list is cleared and filled by the query, then each
    // statement is parsed and executed in turn, its rows affected added to rowsAffected(). Returns
    // the result cursor of the last statement, positioned on its first row (null when the last
    // statement gives none). A failure stops the script (and frees the failed statement);
    // statements already executed stay executed. Throws the errors of parseNextCommand() and of the statements; 30644 on a
    // processor made without a query.
    Cursor* execute();
    // The same, the result ignored.
    void execSql() { execute(); }

    // The query asked for an editable result (read from the query at each run).
    bool requestLive() const;
    // The result of the last run must not be edited.
    bool readOnly() const { return m_readOnly; }
    // The rows the statements of the last run changed or wrote, summed.
    int64_t rowsAffected() const { return m_rowsAffected; }
    // The table component of the last statement's result (null when it gives none).
    Table* resultTable() const;

    // The statement parsed last and its kind (null / nothing before the first).
    SqlCommand* currentCommand() const { return m_command.get(); }
    std::optional<StatementKind> currentKind() const { return m_kind; }

private:
    // The kind of the current statement from its first words.
    StatementKind statementKind() const;

    SqlParseContext m_context;
    bool m_readOnly = true;
    int64_t m_rowsAffected = 0;
    std::string m_sql;
    SQLParams m_params;
    // Declared before the statement, which refers to it, so that it is destroyed after it.
    std::unique_ptr<Lexer> m_lexer;
    std::unique_ptr<SqlCommand> m_command;
    std::optional<StatementKind> m_kind;
};

}  // namespace rk
