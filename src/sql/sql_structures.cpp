/*
 * Defines TableReference's special members out of line, where SqlUnion is a complete type for its
 * owned derived table.
 */
#include "sql/sql_structures.h"

#include "sql/sql_union.h"

namespace rk {

TableReference::TableReference() = default;
TableReference::~TableReference() = default;
TableReference::TableReference(TableReference&&) noexcept = default;
TableReference& TableReference::operator=(TableReference&&) noexcept = default;

}  // namespace rk
