// SqlCursorCommand: the base of statements that yield rows (a SELECT and a query expression of
// SELECTs), with their ORDER BY list and INTO target.
#pragma once

#include <vector>

#include "sql/sql_command.h"
#include "sql/sql_structures.h"

namespace rk {

// Ownership and protocol as SqlCommand. Invariant after parse(): every sort item names
// a column or a column number, never both.
class SqlCursorCommand : public SqlCommand {
public:
    using SqlCommand::SqlCommand;

    const std::vector<SortSpecification>& orderBy() const { return m_orderBy; }
    const IntoTarget& into() const { return m_into; }

protected:
    // ORDER BY at the current token ORDER: BY (else 30188), then sort items separated by
    // ",": a bare, quoted or bracketed word, an integer, a reserved word or a parameter (else
    // 30187; after ",": 30189), optionally "." and a column (30186), optionally ASC or DESC. Of
    // the reserved words only the date parts (YEAR, MONTH, ...) name a column. A sort
    // item that cannot be read (a sign, a reserved word, an integer out of range) throws
    // 30191 (first) or 30190. Replaces the list.
    void parseOrderBy();

    std::vector<SortSpecification> m_orderBy;
    IntoTarget m_into;
};

}  // namespace rk
