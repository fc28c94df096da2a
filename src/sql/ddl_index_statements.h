// The statements that add and remove indexes:
//   CREATE [UNIQUE] INDEX name ON table [PASSWORD "text"] "(" index-column { "," index-column } ")"
//   DROP INDEX table "." name [PASSWORD "text"]  |  DROP INDEX name ON table [PASSWORD "text"]
// where index-column is a column name with [ASC | DESC] [NOCASE].
#pragma once

#include <string>

#include "sql/ddl_statement.h"

namespace rk {

class DdlCreateIndex : public DdlTableStatement {
public:
    using DdlTableStatement::DdlTableStatement;
    // Throws 30266 "Blank SQL command", 30267 / 30268 "'INDEX' keyword expected" (after CREATE /
    // UNIQUE), 30269 "index name expected", 30270 / 30271 "'ON' keyword expected" (at the end of
    // the statement / at another token), the table name errors, 30273 "'(' symbol expected" and
    // the index column errors.
    void parse() override;
    void execute(bool needCursor, bool& readOnly) override;

    const SqlIndexDefinition& index() const { return m_index; }

private:
    SqlIndexDefinition m_index;
};

class DdlDropIndex : public DdlTableStatement {
public:
    using DdlTableStatement::DdlTableStatement;
    // Throws 30278 at an early end of the statement, 30498 "Table name expected" where a table or
    // index name must be, 30279 "'ON' keyword expected" after a bare index name, 30282 for a
    // PASSWORD without its text.
    void parse() override;
    void execute(bool needCursor, bool& readOnly) override;

    const std::string& indexName() const { return m_indexName; }

private:
    std::string m_indexName;
};

}  // namespace rk
