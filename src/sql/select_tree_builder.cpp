/*
 * Assembles the operator tree for one SELECT. build() starts from fromList(), which resolves each
 * reference through reference() into table(), derived() or join(), then stacks table-expression,
 * grouping and row-count operators on the tree. WHERE, HAVING and ON are moved into the tree
 * through applyCondition, and each of them is used up as it is applied: a condition still
 * non-empty after its last chance raises an error. Every operator made goes through adopt(), which
 * links it to the enclosing query when the SELECT is a subquery. m_outerJoinDepth is shared by the
 * recursive join() calls and decides whether WHERE may add join keys.
 */
#include "sql/select_tree_builder.h"

#include <utility>
#include <vector>

#include "components/table.h"
#include "engine/base/exception.h"
#include "engine/expr/expr_node.h"
#include "sql/operators/group_by_operator.h"
#include "sql/operators/join_operator.h"
#include "sql/operators/relational_operator.h"
#include "sql/operators/table_expr_operator.h"
#include "sql/operators/table_operator.h"
#include "sql/operators/top_row_count_operator.h"
#include "sql/sql_union.h"

namespace rk {

namespace {

bool isAggregateItem(const SelectListItem& item) {
    // An item with a null expression counts as neither aggregate nor computed.
    return item.isExpression && item.expression && item.expression->isAggregated();
}

// A computed item that is no aggregate, or a repeated column.
bool isComputedItem(const SelectListItem& item) {
    // A duplicate item counts as computed even when it is a plain column.
    return item.isDuplicate || (item.isExpression && item.expression && !item.expression->isAggregated());
}

}  // namespace

std::unique_ptr<RelationalOperator> SelectTreeBuilder::build() {
    std::vector<SelectListItem>& items = m_select.selectList();
    const std::vector<SelectListItem>& groupBy = m_select.groupBy();
    Expression* where = m_select.where();

    // 1. The FROM list.
    std::unique_ptr<RelationalOperator> tree = fromList();

    // 2. Grouping.
    bool grouping = !groupBy.empty();
    // With SELECT *, the items are not examined for aggregates, so only GROUP BY turns grouping
    // on.
    if (!m_select.selectAll()) {
        for (const SelectListItem& item : items) {
            grouping = grouping || isAggregateItem(item);
        }
    }

    // 3. Computed columns over one table or under grouping.
    if (grouping || tree->kind() == RelationalOperator::Kind::Table) {
        bool computed = false;
        // Set when an unqualified GROUP BY column names a computed item's pseudonym, as in SELECT
        // a+b AS s ... GROUP BY s.
        bool groupedByComputed = false;
        for (const SelectListItem& item : items) {
            if (!isComputedItem(item)) {
                continue;
            }
            computed = true;
            for (const SelectListItem& column : groupBy) {
                groupedByComputed = groupedByComputed || (!item.pseudonym.empty() && column.qualifier.empty() &&
                                                          sameName(column.columnName, item.pseudonym));
            }
        }
        // Without grouping, the wrapper gets its select list in step 7, where it is the top. When
        // grouping by a computed item, the wrapper receives the items now, without DISTINCT, so
        // the grouping above it can find the pseudonym.
        if (computed && !grouping) {
            tree = adopt(std::make_unique<TableExprOperator>(std::move(tree)));
        } else if (groupedByComputed) {
            auto wrapper = adopt(std::make_unique<TableExprOperator>(std::move(tree)));
            wrapper->setSelectList(items, false);
            tree = std::move(wrapper);
        }
    }

    // 4. WHERE to the lowest operators that can evaluate it.
    if (hasWhere()) {
        // The first WHERE pass recurses before grouping is added, so filters land below the
        // grouping operator.
        applyCondition(*where, *tree, true);
    }

    // 5. Grouping on top.
    RelationalOperator* grouper = nullptr;
    if (grouping) {
        tree = adopt(std::make_unique<GroupByOperator>(std::move(tree), items, groupBy));
        // The grouping operator is kept here only for the second HAVING attempt; the tree still
        // owns it.
        grouper = tree.get();
    }

    // 6. A derived table's tree keeps its own select list below a table expression.
    if (tree->hasSelectList()) {
        tree = adopt(std::make_unique<TableExprOperator>(std::move(tree)));
    }

    // 7. The select list.
    const bool topRow = m_select.topRowCount() >= 0;
    // For a plain copy, DISTINCT is held back from the top here and applied by the wrapper added
    // in step 12.
    const bool plainCopy = !m_build.requestLive && tree->kind() == RelationalOperator::Kind::Table && !topRow;
    tree->setSelectList(items, m_select.distinct() && !plainCopy);

    // 8. HAVING.
    if (grouping && m_select.having() != nullptr && !m_select.having()->isEmpty()) {
        Expression& having = *m_select.having();
        // HAVING is tried on the top first. If a wrapper from step 6 now sits above the grouping
        // operator, the rest is tried on the grouping operator, and anything left after that
        // raises an error.
        applyCondition(having, *tree, false);
        if (!having.isEmpty() && grouper != tree.get()) {
            applyCondition(having, *grouper, false);
        }
        if (!having.isEmpty()) {
            throw Exception(error::kHavingNotApplicable);
        }
    }

    // 9. ORDER BY.
    SqlCursorCommand::applyOrderBy(*tree, m_select.orderBy());

    // 10. What is left of WHERE.
    if (hasWhere()) {
        // The second WHERE pass runs after the select list and ordering are set, for the parts the
        // first pass could not place.
        applyCondition(*where, *tree, true);
        if (!where->isEmpty()) {
            throw Exception(error::kSearchConditionNotApplicable);
        }
    }

    // 11. TOP.
    if (topRow) {
        tree = adopt(std::make_unique<TopRowCountOperator>(std::move(tree)));
        // The first row and the row count come from the SELECT's TOP clause.
        tree->setTop(m_select.topFirstRow(), m_select.topRowCount());
    }

    // 12. A plain copy of one table.
    if (plainCopy) {
        tree = adopt(std::make_unique<TableExprOperator>(std::move(tree)));
        tree->setSelectList(items, m_select.distinct());
    }
    return tree;
}

std::unique_ptr<RelationalOperator> SelectTreeBuilder::fromList() {
    std::vector<TableReference>& from = m_select.from();
    // The FROM list must hold at least one reference.
    std::unique_ptr<RelationalOperator> tree = reference(from.front());
    // Joins are left-deep: FROM a, b, c gives Join(Join(a, b), c), each join keyed by the WHERE
    // equality conjuncts between the tree so far and the new reference.
    for (size_t i = 1; i < from.size(); ++i) {
        std::unique_ptr<RelationalOperator> right = reference(from[i]);
        std::vector<ColumnName> leftKeys;
        std::vector<ColumnName> rightKeys;
        if (hasWhere()) {
            m_select.where()->extractJoinKeys(*tree, *right, leftKeys, rightKeys);
        }
        tree = adopt(std::make_unique<JoinOperator>(std::move(tree), std::move(right), nullptr, leftKeys, rightKeys,
                                                    false, JoinType::Inner));
    }
    return tree;
}

std::unique_ptr<RelationalOperator> SelectTreeBuilder::reference(TableReference& reference) {
    switch (reference.kind) {
        case TableReferenceKind::Table:
            return table(reference);
        case TableReferenceKind::Derived:
            return derived(reference);
        case TableReferenceKind::Join:
            // A join reference, and any value not listed, falls through to join().
            break;
    }
    return join(reference);
}

std::unique_ptr<RelationalOperator> SelectTreeBuilder::table(TableReference& reference) {
    // The table component comes from the build's table factory, opened with the reference's file,
    // name, memory flag and password.
    std::unique_ptr<Table> component = m_build.tables.makeTable(
        m_build.query, reference.databaseFile, reference.tableName, reference.inMemory, reference.password);
    return adopt(std::make_unique<TableOperator>(std::move(component), reference.alias));
}

std::unique_ptr<RelationalOperator> SelectTreeBuilder::derived(TableReference& reference) {
    // A derived table is a private copy: never live.
    TreeBuild inner = m_build;
    inner.requestLive = false;
    std::unique_ptr<RelationalOperator> tree = reference.derived->buildTree(inner);
    // The derived table shows its result columns alone (the columns its tree keeps hidden, such
    // as those of its tables, are no columns of it): a table expression over the tree has them.
    if (tree->hasSelectList() || tree->kind() == RelationalOperator::Kind::Table) {
        tree = adopt(std::make_unique<TableExprOperator>(std::move(tree)));
    }
    if (!reference.alias.empty()) {
        // The alias names the derived table, so outer references qualify its columns by it.
        tree->setTableName(reference.alias);
    }
    return tree;
}

std::unique_ptr<RelationalOperator> SelectTreeBuilder::join(TableReference& ref) {
    // Outer joins are counted around the building of both sides, so inner joins nested anywhere
    // under them take no WHERE keys. In a LEFT JOIN (b JOIN c ON ...), the inner join builds at
    // depth 1.
    const auto type = static_cast<JoinType>(ref.joinKind);
    const bool outer = type == JoinType::Left || type == JoinType::Right || type == JoinType::Full;
    if (outer) {
        ++m_outerJoinDepth;
    }
    std::unique_ptr<RelationalOperator> left;
    std::unique_ptr<RelationalOperator> right;
    try {
        left = reference(*ref.left);
        right = reference(*ref.right);
    } catch (...) {
        // The depth is restored before rethrowing, so a failed build leaves the counter balanced.
        if (outer) {
            --m_outerJoinDepth;
        }
        throw;
    }
    if (outer) {
        --m_outerJoinDepth;
    }
    std::vector<ColumnName> leftKeys;
    std::vector<ColumnName> rightKeys;
    // The ON condition is taken out of the parse structure, and an empty one counts as none.
    std::unique_ptr<Expression> on = std::move(ref.onCondition);
    if (on && on->isEmpty()) {
        on.reset();
    }
    std::unique_ptr<RelationalOperator> result;
    // NATURAL and CROSS joins build no keys here, and ON (possibly null) goes to the join as it
    // is.
    if (ref.natural || type == JoinType::Cross) {
        result = std::make_unique<JoinOperator>(std::move(left), std::move(right), std::move(on), leftKeys, rightKeys,
                                                ref.natural, type);
    } else {
        if (!ref.usingColumns.empty()) {
            // Each USING column becomes a key on both sides, qualified by the table under that
            // side that holds it.
            for (const std::string& column : ref.usingColumns) {
                leftKeys.push_back({usingQualifier(*left, column), column});
                rightKeys.push_back({usingQualifier(*right, column), column});
            }
        } else if (on) {
            // Equality conjuncts of ON between the two sides become keys and are removed from ON,
            // which is dropped once empty.
            on->extractJoinKeys(*left, *right, leftKeys, rightKeys);
            if (on->isEmpty()) {
                on.reset();
            }
        }
        // WHERE holds inner joins together, unless an outer join encloses them (WHERE then
        // filters the outer join's rows, unmatched ones included).
        if (type == JoinType::Inner && m_outerJoinDepth == 0 && hasWhere()) {
            m_select.where()->extractJoinKeys(*left, *right, leftKeys, rightKeys);
        }
        if (outer) {
            // For an outer join, whatever remains of ON is given to the join itself.
            result = std::make_unique<JoinOperator>(std::move(left), std::move(right), std::move(on), leftKeys,
                                                    rightKeys, false, type);
        } else {
            result = std::make_unique<JoinOperator>(std::move(left), std::move(right), nullptr, leftKeys, rightKeys,
                                                    false, type);
            if (on) {
                // For an inner join, the rest of ON is applied to the join and below it, and must
                // be used up entirely.
                applyCondition(*on, *result, true);
                if (!on->isEmpty()) {
                    throw Exception(error::kJoinOnNotApplicable);
                }
            }
        }
    }
    // Only the finished join is adopted; its inputs were adopted when they were built.
    result = adopt(std::move(result));
    if (!ref.alias.empty()) {
        result->setAlias(ref.alias);
    }
    return result;
}

std::string SelectTreeBuilder::usingQualifier(RelationalOperator& side, const std::string& column) {
    // A side that stands for a table answers with its alias, or with its table name when there is
    // no alias.
    if (side.standsForTable()) {
        return side.alias().empty() ? side.tableName() : side.alias();
    }
    // Otherwise the left input is searched, then the right, recursing into the first that finds
    // the column; an empty string means neither does. For a side Join(a AS x, b) with the column
    // only in b, the result is "b".
    for (RelationalOperator* input : {side.left(), side.right()}) {
        if (input == nullptr) {
            continue;
        }
        std::vector<int32_t> found;
        if (input->findField(column, "", false, found, false) > 0) {
            return usingQualifier(*input, column);
        }
    }
    return std::string();
}

std::unique_ptr<RelationalOperator> SelectTreeBuilder::adopt(std::unique_ptr<RelationalOperator> op) const {
    // The link is set only when the SELECT has an enclosing operator or cursor.
    if (m_build.outerOperator != nullptr || m_build.outerCursor != nullptr) {
        op->setOuter(m_build.outerOperator, m_build.outerCursor);
    }
    return op;
}

void SelectTreeBuilder::applyCondition(Expression& condition, RelationalOperator& op, bool recurse) const {
    // Parts the operator can evaluate are removed from the condition, which is how callers tell by
    // isEmpty() whether anything remains.
    condition.applyTo(op, recurse, m_build.outerOperator, m_build.outerCursor);
}

}  // namespace rk
