// The statements that define tables: CREATE TABLE, ALTER TABLE, DROP TABLE, TRUNCATE and RENAME.
//
//   CREATE TABLE [IF NOT EXISTS] table "(" element { "," element } ")"
//     element := column (ddl_statement.h) | PRIMARY [KEY] [name] index-columns
//              | [UNIQUE] INDEX name index-columns
//   ALTER TABLE table ( ADD add-list | DROP drop-list | MODIFY add-list
//                     | RENAME [COLUMN] old TO new | RENAME TO new-table )
//     add-list := "(" column { "," column } ")" | [COLUMN] column
//     drop-list := "(" name { "," name } ")" | [COLUMN] name
//   DROP TABLE [IF EXISTS] table
//   TRUNCATE [TABLE] table
//   RENAME [TABLE] table TO new-table
// where table is [MEMORY] [file "."] name [PASSWORD "text"].
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sql/ddl_statement.h"

namespace rk {

class Table;

class DdlCreateTable : public DdlTableStatement {
public:
    using DdlTableStatement::DdlTableStatement;

    // Throws 30249 "Blank SQL command", 30254 / 30255 (IF without NOT / EXISTS), the table name
    // errors, 30226 "Token '(' expected", 30229 after a column's attributes, 30267 (UNIQUE
    // without INDEX), 30256 (an index without a name), 30257 (an index without its columns),
    // and the column definition errors. A column's PRIMARY KEY or UNIQUE becomes an index
    // definition of its own, after the indexes written as elements.
    void parse() override;
    void execute(bool needCursor, bool& readOnly) override;

    const std::vector<SqlColumnDefinition>& columns() const { return m_columns; }
    const std::vector<SqlIndexDefinition>& indexes() const { return m_indexes; }

private:
    void parseIndexElement();

    std::vector<SqlColumnDefinition> m_columns;
    std::vector<SqlIndexDefinition> m_indexes;
};

enum class AlterAction : uint8_t { Add = 0, Drop = 1, Modify = 2, RenameColumn = 3, RenameTable = 4 };

class DdlAlterTable : public DdlTableStatement {
public:
    using DdlTableStatement::DdlTableStatement;

    // Throws 30261 "Blank SQL command", the table name errors, 30253 (a word that is no action),
    // 30252 (a reserved word that is none), 30258 "Token '(' expected", 30352 "Token 'TO'
    // expected", and the column definition errors.
    void parse() override;
    void execute(bool needCursor, bool& readOnly) override;

    AlterAction action() const { return m_action; }
    // ADD and MODIFY.
    const std::vector<SqlColumnDefinition>& columns() const { return m_columns; }
    // DROP.
    const std::vector<std::string>& dropNames() const { return m_dropNames; }
    // RENAME [COLUMN]: the old and new column names; RENAME TO: the new table name.
    const std::string& oldName() const { return m_oldName; }
    const std::string& newName() const { return m_newName; }

private:
    void parseColumnList();
    // ADD, DROP and MODIFY: the table's definitions changed and the table rebuilt with its rows.
    // Throws 30351, 30259, 30265 "Error altering table: '%s'" around the rebuild's errors and
    // 30347 "Restructure table error: '%s'" with what the rebuild logged.
    void changeColumns(Table& table);
    void parseDropList();

    AlterAction m_action = AlterAction::Add;
    std::vector<SqlColumnDefinition> m_columns;
    std::vector<std::string> m_dropNames;
    std::string m_oldName;
    std::string m_newName;
};

class DdlDropTable : public DdlTableStatement {
public:
    using DdlTableStatement::DdlTableStatement;
    // Throws 30251 "Blank SQL command", 30485 "Token 'EXISTS' expected" and the table name errors.
    void parse() override;
    void execute(bool needCursor, bool& readOnly) override;
};

class DdlTruncateTable : public DdlTableStatement {
public:
    using DdlTableStatement::DdlTableStatement;
    // Throws 30490 "Blank SQL command" and the table name errors.
    void parse() override;
    void execute(bool needCursor, bool& readOnly) override;
};

class DdlRenameTable : public DdlTableStatement {
public:
    using DdlTableStatement::DdlTableStatement;
    // Throws 30354 "Blank SQL command", 30355 "Token 'TO' expected" and the table name errors.
    void parse() override;
    void execute(bool needCursor, bool& readOnly) override;
    const std::string& newName() const { return m_newName; }

private:
    std::string m_newName;
};

}  // namespace rk
