#include "sql/sql_statements.h"

#include <array>

#include "sql/sql_union.h"

namespace rk {

namespace {

struct StatementEntry {
    std::string_view name;
    StatementFactory create;
};

template <typename Statement>
std::unique_ptr<SqlCommand> create(Lexer& lexer, const SqlParseContext& context) {
    return std::make_unique<Statement>(lexer, context);
}

// One entry per StatementKind, in its order.
constexpr std::array<StatementEntry, kStatementKindCount> kStatements{{
    {"SELECT", &create<SqlUnion>},
    {"INSERT", nullptr},
    {"UPDATE", nullptr},
    {"DELETE", nullptr},
    {"CREATE TABLE", nullptr},
    {"CREATE INDEX", nullptr},
    {"DROP TABLE", nullptr},
    {"DROP INDEX", nullptr},
    {"ALTER TABLE", nullptr},
    {"RENAME TABLE", nullptr},
    {"TRUNCATE", nullptr},
    {"START TRANSACTION", nullptr},
    {"COMMIT", nullptr},
    {"ROLLBACK", nullptr},
}};

}  // namespace

std::string_view statementName(StatementKind kind) {
    return kStatements[static_cast<size_t>(kind)].name;
}

StatementFactory statementFactory(StatementKind kind) {
    return kStatements[static_cast<size_t>(kind)].create;
}

}  // namespace rk
