// The statements an SQL script may hold, and the table of the classes that parse them.
//
// The processor (sql_processor.h) tells a statement's kind from its first words and creates its
// object through this table. This is where the statements plug in: each kind's entry in
// sql_statements.cpp names the function that creates its object; a kind whose entry is still
// empty is recognised but refused with 30644 "SQL statement %s is not supported" naming it.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "sql/sql_command.h"

namespace rk {

enum class StatementKind : uint8_t {
    Select,  // SELECT or "(": a query expression
    Insert,
    Update,
    Delete,
    CreateTable,
    CreateIndex,  // CREATE [UNIQUE] INDEX
    DropTable,
    DropIndex,
    AlterTable,
    RenameTable,  // RENAME [TABLE]
    TruncateTable,
    StartTransaction,
    Commit,
    Rollback,
};

inline constexpr int kStatementKindCount = static_cast<int>(StatementKind::Rollback) + 1;

// Creates the (not yet parsed) object of one statement reading the lexer's current statement.
using StatementFactory = std::unique_ptr<SqlCommand> (*)(Lexer& lexer, const SqlParseContext& context);

// The words a statement of `kind` starts with, for messages ("CREATE TABLE").
std::string_view statementName(StatementKind kind);
// The factory of `kind`, or null when this build has no class for it.
StatementFactory statementFactory(StatementKind kind);

}  // namespace rk
