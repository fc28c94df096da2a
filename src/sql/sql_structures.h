// The parse structures of SQL statements: select-list items, table references, sort
// items and INTO targets.
//
// Statements (sql_command.h and the classes derived from it) fill these while they parse; the
// builder of operator trees reads them afterwards. They are plain records owning what they hold
// (expressions, nested references, derived tables); nothing in them refers to an open table.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/expr/expr_bindings.h"
#include "engine/expr/expression.h"
#include "sql/operators/select_list_item.h"

namespace rk {

class SqlUnion;

// One sort key of ORDER BY: a column by qualifier and name, or by its 1-based number among the
// projected columns.
struct SortSpecification {
    std::string qualifier;
    std::string columnName;               // empty when `columnNumber` is set
    std::optional<int64_t> columnNumber;  // as written; the builder checks its range
    bool descending = false;
};

// INTO [MEMORY [IMMEDIATE]] [database.]table.
struct IntoTarget {
    bool given = false;
    std::string database;
    std::string table;
    bool inMemory = false;
    bool immediate = false;
};

enum class TableReferenceKind : uint8_t { Table = 0, Join = 1, Derived = 2 };
enum class JoinKind : uint8_t { Cross = 0, Inner = 1, Left = 2, Right = 3, Full = 4 };

// One entry of a FROM list: a table, a join of two references, or a derived table.
// Ownership: owns its sides, its ON condition and its derived query. Movable, not copyable.
struct TableReference {
    TableReference();
    ~TableReference();
    TableReference(TableReference&&) noexcept;
    TableReference& operator=(TableReference&&) noexcept;

    TableReferenceKind kind = TableReferenceKind::Table;
    // A table: its database file (empty for the query's database), name and password; MEMORY was
    // written. A derived table and a join may carry an alias too.
    std::string databaseFile;
    std::string tableName;
    std::string alias;
    std::string password;
    bool inMemory = false;
    // A join: its kind, NATURAL, its sides, and USING columns or an ON condition (either may be
    // absent).
    JoinKind joinKind = JoinKind::Cross;
    bool natural = false;
    std::unique_ptr<TableReference> left;
    std::unique_ptr<TableReference> right;
    std::vector<std::string> usingColumns;
    std::unique_ptr<Expression> onCondition;
    // A derived table: its query expression.
    std::unique_ptr<SqlUnion> derived;
};

}  // namespace rk
