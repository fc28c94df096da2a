// SelectListItem: one entry of a select list, a GROUP BY list or a field list, shared by the SQL
// statements (which fill it while parsing) and the relational operators (which turn it into
// output columns).
#pragma once

#include <memory>
#include <string>

#include "engine/expr/expr_bindings.h"
#include "engine/expr/expression.h"

namespace rk {

// A plain column keeps its qualifier and name and holds no expression; a computed entry holds its
// expression. A plain column that repeats an earlier one (same qualifier and name, ignoring case)
// is turned into a computed entry marked `isDuplicate`, so that it becomes a column of its own.
// RelationalOperator::setSelectList() takes the expression of a computed entry into an output
// column and turns the entry into a plain reference to that column.
struct SelectListItem {
    std::string qualifier;       // the table name or alias written before the column, or empty
    bool qualifiedStar = false;  // "qualifier.*"
    std::string columnName;      // the column of a plain column or of a duplicate
    bool isExpression = false;
    bool isDuplicate = false;
    std::unique_ptr<Expression> expression;  // set exactly when `isExpression`
    std::string pseudonym;                   // AS name, a generated "name_n" for duplicates, or empty

    // The entry as expressions see it for pseudonym replacement.
    SelectListEntry entry() const { return {qualifier, columnName, pseudonym, !isExpression && !qualifiedStar}; }
};

}  // namespace rk
