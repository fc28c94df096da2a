/*
 * Parses a query expression of SELECTs joined by set operators into a tree of QueryExprNode, and
 * builds an operator tree from it. parseExpression() handles UNION and EXCEPT/MINUS over terms,
 * and parseTerm() handles INTERSECT over primaries, so INTERSECT binds tighter; each loop folds to
 * the left. parsePrimary() reads a parenthesized expression or a SELECT and records the last
 * SELECT read, which parse() uses to lift a trailing ORDER BY onto the whole expression.
 * buildTree() turns each node into its SELECT's tree or a UnionOperator over both sides, then
 * applies the expression's ORDER BY.
 */
#include "sql/sql_union.h"

#include "engine/expr/token_tests.h"
#include "sql/operators/union_operator.h"

namespace rk {

namespace {

// Whether a SELECT of the tree holds INTO.
bool holdsInto(QueryExprNode& node) {
    if (node.op == SetOperator::Select) {
        return node.select->intoTarget().given;
    }
    // A set-operator node has both children set, so the recursion reaches every SELECT.
    return holdsInto(*node.left) || holdsInto(*node.right);
}

}  // namespace

SqlUnion::~SqlUnion() = default;

std::unique_ptr<RelationalOperator> SqlUnion::buildTree(const TreeBuild& build) {
    std::unique_ptr<RelationalOperator> tree = buildNode(*m_root, build);
    applyOrderBy(*tree, m_orderBy);
    return tree;
}

std::unique_ptr<RelationalOperator> SqlUnion::buildNode(QueryExprNode& node, const TreeBuild& build) {
    if (node.op == SetOperator::Select) {
        return node.select->buildTree(build);
    }
    TreeBuild operands = build;
    // Operands are built non-live whatever the caller asked; only a lone SELECT at the root
    // receives the caller's requestLive.
    operands.requestLive = false;
    std::unique_ptr<RelationalOperator> left = buildNode(*node.left, operands);
    std::unique_ptr<RelationalOperator> right = buildNode(*node.right, operands);
    SetOperation operation = SetOperation::Union;
    if (node.op == SetOperator::Intersect) {
        operation = SetOperation::Intersect;
    } else if (node.op == SetOperator::Except) {
        operation = SetOperation::Except;
    }
    auto tree = std::make_unique<UnionOperator>(std::move(left), std::move(right), node.correspondingBy, !node.all,
                                                node.corresponding, operation);
    if (build.outerOperator != nullptr || build.outerCursor != nullptr) {
        tree->setOuter(build.outerOperator, build.outerCursor);
    }
    // The columns exist from here on, for a select list or ORDER BY set on the operation.
    tree->pairColumns();
    return tree;
}

void SqlUnion::parse() {
    m_root = parseExpression();
    if (m_root->op == SetOperator::Select) {
        // A lone SELECT's INTO becomes the expression's target; for a set operation, INTO in any
        // SELECT is refused.
        m_into = m_root->select->intoTarget();
    } else {
        if (holdsInto(*m_root)) {
            throw Exception(error::kSetOperandInto);
        }
        // "SELECT ... UNION SELECT ... ORDER BY ..." orders the whole expression.
        if (!m_lastSelectEnclosed && !m_lastSelect->orderBy().empty()) {
            m_orderBy = m_lastSelect->takeOrderBy();
        }
    }
    // An ORDER BY still at the current token, such as one after a closing parenthesis, is parsed
    // for the whole expression.
    if (isWord(&token(), ReservedWord::Order)) {
        parseOrderBy();
    }
}

std::unique_ptr<QueryExprNode> SqlUnion::parseExpression() {
    std::unique_ptr<QueryExprNode> left = parseTerm();
    while (true) {
        SetOperator op;
        if (isWord(&token(), ReservedWord::Union)) {
            op = SetOperator::Union;
        } else if (isWord(&token(), ReservedWord::Except) || isWord(&token(), ReservedWord::Minus)) {
            op = SetOperator::Except;
        } else {
            return left;
        }
        auto node = std::make_unique<QueryExprNode>();
        node->op = op;
        node->left = std::move(left);
        parseSetOptions(*node);
        node->right = parseTerm();
        // Folding into left makes "A UNION B EXCEPT C" parse as (A UNION B) EXCEPT C.
        left = std::move(node);
    }
}

std::unique_ptr<QueryExprNode> SqlUnion::parseTerm() {
    std::unique_ptr<QueryExprNode> left = parsePrimary();
    while (isWord(&token(), ReservedWord::Intersect)) {
        auto node = std::make_unique<QueryExprNode>();
        node->op = SetOperator::Intersect;
        node->left = std::move(left);
        parseSetOptions(*node);
        // INTERSECT is folded inside a term, so "A UNION B INTERSECT C" parses as A UNION (B
        // INTERSECT C).
        node->right = parsePrimary();
        left = std::move(node);
    }
    return left;
}

void SqlUnion::parseSetOptions(QueryExprNode& node) {
    // Steps past the operator word; every option step requires another token, since a right
    // operand must follow.
    nextRequiredToken();
    if (isWord(&token(), ReservedWord::All)) {
        node.all = true;
        nextRequiredToken();
    }
    if (isWord(&token(), ReservedWord::Corresponding)) {
        node.corresponding = true;
        nextRequiredToken();
        if (isWord(&token(), ReservedWord::By)) {
            nextRequiredToken();
            if (token().type != TokenType::LeftParenthesis) {
                fail(error::kCorrespondingOpenExpected, "(");
            }
            nextRequiredToken();
            node.correspondingBy = parseFieldNameList();
            if (token().type != TokenType::RightParenthesis) {
                requireToken();
                fail(error::kNameListUnexpectedToken);
            }
            nextRequiredToken();
        }
    }
}

std::unique_ptr<QueryExprNode> SqlUnion::parsePrimary() {
    requireToken();
    NestingGuard guard(*this);
    if (token().type == TokenType::LeftParenthesis) {
        nextRequiredToken();
        std::unique_ptr<QueryExprNode> inner = parseExpression();
        if (token().type == TokenType::RightParenthesis) {
            nextToken();
            // Marks the last SELECT as enclosed, so parse() leaves its ORDER BY with it.
            m_lastSelectEnclosed = true;
        }
        return inner;
    }
    if (!isWord(&token(), ReservedWord::Select)) {
        fail(error::kQuerySelectExpected, "SELECT");
    }
    auto node = std::make_unique<QueryExprNode>();
    node->select = std::make_unique<SqlSelect>(lexer(), context());
    node->select->parse();
    syncToken();
    m_lastSelect = node->select.get();
    // A new bare SELECT clears the flag set by an earlier parenthesized operand.
    m_lastSelectEnclosed = false;
    return node;
}

}  // namespace rk
