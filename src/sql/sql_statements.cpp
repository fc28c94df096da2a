/*
 * Maps each statement kind to the words it starts with and to a factory that creates its unparsed
 * object. Both lookups index one array by the numeric value of the kind, so the array's entries
 * must stay in the enum's order.
 */
#include "sql/sql_statements.h"

#include <array>

#include "sql/ddl_index_statements.h"
#include "sql/ddl_table_statements.h"
#include "sql/sql_data_statements.h"
#include "sql/sql_transaction_statements.h"
#include "sql/sql_union.h"

namespace rk {

namespace {

// One row of the table: the statement's leading words for messages, and its factory.
struct StatementEntry {
    std::string_view name;
    StatementFactory create;
};

// One instantiation per statement class, so each entry can hold a plain function pointer.
template <typename Statement>
std::unique_ptr<SqlCommand> create(Lexer& lexer, const SqlParseContext& context) {
    return std::make_unique<Statement>(lexer, context);
}

// One entry per StatementKind, in its order.
constexpr std::array<StatementEntry, kStatementKindCount> kStatements{{
    {"SELECT", &create<SqlUnion>},
    {"INSERT", &create<SqlInsert>},
    {"UPDATE", &create<SqlUpdate>},
    {"DELETE", &create<SqlDelete>},
    {"CREATE TABLE", &create<DdlCreateTable>},
    {"CREATE INDEX", &create<DdlCreateIndex>},
    {"DROP TABLE", &create<DdlDropTable>},
    {"DROP INDEX", &create<DdlDropIndex>},
    {"ALTER TABLE", &create<DdlAlterTable>},
    {"RENAME TABLE", &create<DdlRenameTable>},
    {"TRUNCATE", &create<DdlTruncateTable>},
    {"START TRANSACTION", &create<SqlStartTransaction>},
    {"COMMIT", &create<SqlCommit>},
    {"ROLLBACK", &create<SqlRollback>},
}};

}  // namespace

// The kind is used directly as the index, with no range check.
std::string_view statementName(StatementKind kind) {
    return kStatements[static_cast<size_t>(kind)].name;
}

StatementFactory statementFactory(StatementKind kind) {
    return kStatements[static_cast<size_t>(kind)].create;
}

}  // namespace rk
