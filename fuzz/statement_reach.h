// What the SQL fuzz targets check of a parsed statement before running it: whether it stays
// inside the scratch database (no table of another file, no INTO another file) and how many
// table references it makes.
#pragma once

#include "engine/expr/expression.h"
#include "sql/sql_select.h"
#include "sql/sql_union.h"

namespace rk::fuzz {

struct Reach {
    bool inside = true;
    int references = 0;
};

// Adds a query expression's tables, joins, derived tables and subqueries to `reach`.
void walkQuery(const SqlUnion& query, Reach& reach);
// Adds one SELECT's tables and the subqueries of its expressions to `reach`.
void walkSelect(const SqlSelect& select, Reach& reach);
// Adds the subqueries inside an expression (none for a null one) to `reach`.
void walkExpression(const Expression* expression, Reach& reach);

}  // namespace rk::fuzz
