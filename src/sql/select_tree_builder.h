// SelectTreeBuilder: turns one parsed SELECT (sql_select.h) into a tree of relational operators
// (sql/operators), in these steps:
//   1. the FROM list: a table reference becomes a leaf over its table; a join of two references a
//      join of their trees, its key columns taken from USING, from the equality conjuncts of ON
//      between the two sides and, for an inner join, of WHERE; what is left of an outer join's ON
//      stays in the join, what is left of an inner join's must apply to the join (20270); a
//      derived table builds its own tree, named by its alias; references separated by "," are
//      joined left to right on the equality conjuncts of WHERE between them (CROSS without any);
//   2. grouping is needed with GROUP BY, or when an item of a select list other than "*" is an
//      aggregate;
//   3. computed non-aggregate items (and repeated columns) over a single table or under grouping
//      are computed by a table expression: always without grouping, under grouping only when a
//      GROUP BY column names such an item's pseudonym (the expression then sets that item first);
//   4. WHERE moves to the lowest operators that can evaluate it;
//   5. grouping puts a grouping operator on top;
//   6. a top that has a select list already (a derived table) is wrapped in a table expression;
//   7. the select list is set on the top, with DISTINCT unless the result is a plain copy of one
//      table (no live result asked, no TOP);
//   8. HAVING moves to the top and the grouping operator (20244 when some of it applies nowhere);
//   9. ORDER BY orders the top;
//  10. what is left of WHERE must apply now (30144);
//  11. TOP puts a row-count operator on top;
//  12. a plain copy is wrapped in a table expression with the select list and DISTINCT.
// A failure anywhere frees the partial tree (and the temporary tables it made).
#pragma once

#include <memory>
#include <string>

#include "sql/sql_cursor_command.h"
#include "sql/sql_select.h"

namespace rk {

class RelationalOperator;

// Builds once; the SELECT's parse structures (select-list expressions, WHERE, ON, HAVING,
// derived tables) are used up. Borrows the SELECT and the build settings for its lifetime.
class SelectTreeBuilder {
public:
    SelectTreeBuilder(SqlSelect& select, const TreeBuild& build) : m_select(select), m_build(build) {}

    // Throws 20270 "ON condition for JOIN is not applicable", 20244 "Having condition is not
    // applicable", 30144 "Search condition is not applicable", the ORDER BY errors (20243, 30195)
    // and the operators' and expressions' errors.
    std::unique_ptr<RelationalOperator> build();

private:
    std::unique_ptr<RelationalOperator> fromList();
    std::unique_ptr<RelationalOperator> reference(TableReference& reference);
    std::unique_ptr<RelationalOperator> table(TableReference& reference);
    std::unique_ptr<RelationalOperator> derived(TableReference& reference);
    std::unique_ptr<RelationalOperator> join(TableReference& ref);
    // The qualifier a USING column takes on one side of a join: the name of the table (or its
    // alias) under that side that has the column.
    static std::string usingQualifier(RelationalOperator& side, const std::string& column);
    // The operator reads the enclosing query's row when the SELECT is a subquery.
    std::unique_ptr<RelationalOperator> adopt(std::unique_ptr<RelationalOperator> op) const;
    // Moves what it can of `condition` to `op` (and below it when `recurse`).
    void applyCondition(Expression& condition, RelationalOperator& op, bool recurse) const;
    bool hasWhere() const { return m_select.where() != nullptr && !m_select.where()->isEmpty(); }

    SqlSelect& m_select;
    const TreeBuild& m_build;
    // How many outer joins enclose the reference being built: WHERE gives no join keys there.
    int m_outerJoinDepth = 0;
};

}  // namespace rk
