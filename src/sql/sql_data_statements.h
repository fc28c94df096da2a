// The statements that change rows: INSERT, UPDATE and DELETE.
//
//   INSERT INTO table [ "(" column { "," column } ")" ]
//          ( VALUES "(" value { "," value } ")" { "," "(" value { "," value } ")" }
//          | [ "(" ] query [ ")" ] )
//   UPDATE table [alias] SET ( column "=" value { "," column "=" value }
//                            | "(" column { "," column } ")" "=" "(" SELECT ... ")" )
//          [WHERE condition]
//   DELETE FROM table [alias] [WHERE condition]
// where table is [MEMORY] [file "."] name [PASSWORD "text"] and a column of UPDATE may be written
// with the table's name or alias before it. UPDATE and DELETE find their rows with a SELECT of
// their own, "SELECT * FROM table [alias] [WHERE condition]", built from the statement's tokens
// (so the same rules find and filter the rows as for a query).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sql/sql_command.h"
#include "sql/sql_command_tables.h"
#include "sql/sql_select.h"
#include "sql/sql_union.h"

namespace rk {

class Table;

class SqlInsert : public SqlCommand {
public:
    using SqlCommand::SqlCommand;
    using Row = std::vector<std::unique_ptr<Expression>>;

    // Throws 30204 "Blank SQL command", 30205 / 30209 / 30211 at an end of the statement after
    // INSERT, the table, the password; 30206 "Token 'INTO' expected"; 30207 / 30208 / 30210 for
    // the table name and password; 2156 "Field name expected" and 30212 "')' or ',' symbol
    // expected" in the column list, 30213 at an end after it; 30214 "'(' symbol expected" where a
    // row must start (also where neither VALUES nor a query follows), 30357 for a missing value,
    // 30203 at an end inside a row, 20259 when a row holds another number of values than the
    // column list names, 20256 "Missing symbol ')'" after a query in parentheses, and the errors
    // of the values and of the query.
    void parse() override;
    void execute(bool needCursor, bool& readOnly) override;

    const TableName& target() const { return m_target; }
    const std::vector<std::string>& columns() const { return m_columns; }
    const std::vector<Row>& rows() const { return m_rows; }
    // The query whose rows are inserted, or null for VALUES.
    SqlUnion* source() const { return m_source.get(); }

private:
    void parseValues();
    // The target's field numbers (from 0) the `count` values of a row go to: the listed columns,
    // else the first `count` fields. Throws 20259 when the table has fewer fields.
    std::vector<int> targetFields(Table& table, size_t count) const;
    void insertValues(SqlQueryContext& query, Table& table);
    void insertQueryRows(SqlQueryContext& query, Table& table);
    // A query from the current token, "(" included when `enclosed` was read before it.
    void parseSource(bool enclosed);

    TableName m_target;
    // Where the statement starts, for errors found when it runs.
    int32_t m_line = 0;
    int32_t m_column = 0;
    std::vector<std::string> m_columns;
    std::vector<Row> m_rows;
    std::unique_ptr<SqlUnion> m_source;
};

// An UPDATE or DELETE: the rows it works on are those of `rowQuery()`, a SELECT parsed from a
// token list of its own. Ownership: owns that token list and the SELECT (declared in that order).
class SqlRowStatement : public SqlCommand {
public:
    using SqlCommand::SqlCommand;
    ~SqlRowStatement() override;

    const TableName& target() const { return m_target; }
    const SqlSelect& rowQuery() const { return *m_rowQuery; }
    SqlSelect& rowQuery() { return *m_rowQuery; }

protected:
    // Parses `tokens` as the row query; tokens left after it throw 20260.
    void parseRowQuery(std::vector<Token> tokens);
    // Runs the row query for a live result and returns it: the target table itself, its rows
    // filtered by the WHERE condition. Throws the query's errors.
    Table& openRows();
    // A second table component on the target, open, through which the rows change (so that the
    // rows' own scan is not disturbed).
    std::unique_ptr<Table> openTarget(CommandTables& tables, std::string_view statement);

    TableName m_target;

private:
    std::unique_ptr<Lexer> m_rowLexer;
    std::unique_ptr<SqlSelect> m_rowQuery;
};

// One assignment of UPDATE: a column (with the qualifier written before it, if any).
struct SqlAssignment {
    std::string qualifier;
    std::string column;
    std::unique_ptr<Expression> value;  // null in the row form
};

class SqlUpdate : public SqlRowStatement {
public:
    using SqlRowStatement::SqlRowStatement;

    // Throws 30216 "Blank SQL command", 30217 and the table name errors, 30220 "Token 'SET'
    // expected", 30221 "Token '=' expected" and 30222 "Expression expected" in an assignment,
    // 30494 / 30495 (a column list without ")" / "=") in the row form, 30223 at an early end,
    // 20260 for tokens after the WHERE condition, and the errors of the values and the condition.
    void parse() override;
    void execute(bool needCursor, bool& readOnly) override;

    const std::vector<SqlAssignment>& assignments() const { return m_assignments; }
    // The row form's subquery giving every value, or null.
    Expression* rowValues() const { return m_rowValues.get(); }

private:
    SqlAssignment parseColumn();
    // One run over the rows; returns how many changed.
    int32_t updateRows(SqlQueryContext& query, Table& rows, Table& target, const std::vector<int>& fields);

    std::vector<SqlAssignment> m_assignments;
    std::unique_ptr<Expression> m_rowValues;
};

class SqlDelete : public SqlRowStatement {
public:
    using SqlRowStatement::SqlRowStatement;
    // Throws 30224 for an empty statement and the errors of "SELECT * FROM ..." made of the
    // statement's tokens (30184 "Token 'FROM' expected" for a missing FROM).
    void parse() override;
    void execute(bool needCursor, bool& readOnly) override;
};

}  // namespace rk
