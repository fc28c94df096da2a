// SqlUnion: a query expression, SELECTs combined by UNION, EXCEPT (MINUS) and INTERSECT.
//
// Grammar, lowest precedence first (both levels left-associative):
//   expression := term { (UNION | EXCEPT | MINUS) [ALL] [CORRESPONDING [BY "(" names ")"]] term }
//   term       := primary { INTERSECT [ALL] [CORRESPONDING [BY "(" names ")"]] primary }
//   primary    := "(" expression ")" | SELECT ...
// followed by an optional ORDER BY for the whole expression. A single SELECT is a tree of one
// node, and the expression takes over its INTO target. The ORDER BY written after the last
// SELECT of a set operation (outside parentheses) orders the whole expression.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sql/sql_cursor_command.h"
#include "sql/sql_select.h"

namespace rk {

enum class SetOperator : uint8_t { Select = 0, Union = 1, Except = 2, Intersect = 3 };

// A node of a query expression: a SELECT (operator Select, `select` set) or a set operator over
// `left` and `right` (both set). Owns its children and its SELECT.
struct QueryExprNode {
    SetOperator op = SetOperator::Select;
    std::unique_ptr<QueryExprNode> left;
    std::unique_ptr<QueryExprNode> right;
    bool all = false;
    bool corresponding = false;
    std::vector<std::string> correspondingBy;
    std::unique_ptr<SqlSelect> select;
};

// Ownership and protocol as SqlCommand; after parse() the tree has a root.
class SqlUnion : public SqlCursorCommand {
public:
    using SqlCursorCommand::SqlCursorCommand;
    ~SqlUnion() override;

    // Parses from the current token ("(" or SELECT) and stops at the first token that continues
    // no query expression (the caller decides whether one may follow). Throws 30194 "Token
    // 'SELECT' expected" where a SELECT or "(" must be, 30193 "Token '(' expected" after
    // CORRESPONDING BY, 20272 when a SELECT of a set operation holds INTO, and the errors of
    // SqlSelect::parse() and ORDER BY.
    void parse() override;

    // The operator tree: a single SELECT builds its own; a set operator a set operation of both
    // sides' trees (never live); then the expression's ORDER BY orders the top. Throws the
    // SELECTs' build errors, the set operation's column pairing errors (10337 - 10339) and the
    // ORDER BY errors.
    std::unique_ptr<RelationalOperator> buildTree(const TreeBuild& build) override;

    const QueryExprNode& root() const { return *m_root; }
    QueryExprNode& root() { return *m_root; }

private:
    std::unique_ptr<RelationalOperator> buildNode(QueryExprNode& node, const TreeBuild& build);
    std::unique_ptr<QueryExprNode> parseExpression();
    std::unique_ptr<QueryExprNode> parseTerm();
    std::unique_ptr<QueryExprNode> parsePrimary();
    // [ALL] [CORRESPONDING [BY "(" names ")"]] after a set operator's word, then the right side.
    void parseSetOptions(QueryExprNode& node);

    std::unique_ptr<QueryExprNode> m_root;
    // The SELECT read last and whether it was enclosed in parentheses.
    SqlSelect* m_lastSelect = nullptr;
    bool m_lastSelectEnclosed = false;
};

}  // namespace rk
