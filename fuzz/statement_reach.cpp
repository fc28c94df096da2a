/*
 * Walks a parsed statement and adds up, in a Reach, whether it stays in the current database and
 * how many table references it makes. walkQuery checks the INTO target and then goes down the
 * set-operator nodes to each SELECT. walkSelect visits the FROM references and the select-list,
 * WHERE and HAVING expressions. An expression's subqueries start again at walkQuery, so their
 * tables count too. Once inside is false it stays false, and a table named twice counts twice.
 */
#include "statement_reach.h"

#include "engine/expr/subquery_node.h"
#include "sql/sql_select.h"
#include "sql/sql_subquery.h"

namespace rk::fuzz {

static void walkExpression(const ExprNode* node, Reach& reach) {
    if (node == nullptr) {
        return;
    }
    if (const auto* subquery = dynamic_cast<const SubqueryNode*>(node)) {
        walkQuery(dynamic_cast<const SqlSubquery&>(subquery->subquery()).query(), reach);
    }
    for (int i = 0; i < node->childCount(); ++i) {
        walkExpression(&node->child(i), reach);
    }
}

static void walkReference(const TableReference& reference, Reach& reach) {
    switch (reference.kind) {
        case TableReferenceKind::Table:
            ++reach.references;
            // The && keeps a single outside reference deciding the result for the whole walk.
            reach.inside = reach.inside && reference.databaseFile.empty();
            break;
        case TableReferenceKind::Join:
            walkReference(*reference.left, reach);
            walkReference(*reference.right, reach);
            walkExpression(reference.onCondition.get(), reach);
            break;
        case TableReferenceKind::Derived:
            walkQuery(*reference.derived, reach);
            break;
    }
}

static void walkNode(const QueryExprNode& node, Reach& reach) {
    // Both sides are walked, so A UNION B adds two references.
    if (node.op != SetOperator::Select) {
        walkNode(*node.left, reach);
        walkNode(*node.right, reach);
        return;
    }
    walkSelect(*node.select, reach);
}

void walkExpression(const Expression* expression, Reach& reach) {
    if (expression != nullptr) {
        walkExpression(expression->root(), reach);
    }
}

void walkSelect(const SqlSelect& select, Reach& reach) {
    for (const TableReference& reference : select.from()) {
        walkReference(reference, reach);
    }
    for (const SelectListItem& item : select.selectList()) {
        walkExpression(item.expression.get(), reach);
    }
    walkExpression(select.where(), reach);
    walkExpression(select.having(), reach);
}

void walkQuery(const SqlUnion& query, Reach& reach) {
    reach.inside = reach.inside && query.into().database.empty();
    walkNode(query.root(), reach);
}

}  // namespace rk::fuzz
