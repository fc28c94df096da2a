/*
 * Decides whether a field's default text is an expression to evaluate for each record. The text is
 * lexed as exactly one command and parsed as one value. A bare column, an aggregate, or a column
 * among the root's direct operands is rejected. The tree is then evaluated once and kept only when
 * that gives a non-NULL value whose text differs from the input. Any engine Exception raised along
 * the way makes the text a literal, which is a null result.
 */
#include "engine/expr/default_expression_parser.h"

#include "engine/base/exception.h"
#include "engine/expr/expression.h"
#include "engine/expr/expression_parser.h"
#include "engine/expr/lexer.h"
#include "engine/expr/value_nodes.h"

namespace rk {

namespace {

// A parsed default, evaluated afresh for each record.
class ParsedDefault : public DefaultExpression {
public:
    explicit ParsedDefault(std::unique_ptr<Expression> expression) : m_expression(std::move(expression)) {}
    Variant evaluate() const override { return m_expression->getValue(true); }

private:
    std::unique_ptr<Expression> m_expression;
};

bool isColumn(const ExprNode& node) {
    return dynamic_cast<const FieldNode*>(&node) != nullptr;
}

}  // namespace

std::unique_ptr<DefaultExpression> ExpressionDefaultParser::parse(std::string_view text) const {
    try {
        Lexer lexer{std::string(text), nullptr};
        if (lexer.commandCount() != 1 || !lexer.nextCommand()) {
            return nullptr;
        }
        ExpressionParser parser(lexer, {});
        ExprNode::Ptr root = parser.value();
        if (!root || lexer.peekToken() || isColumn(*root) || root->isAggregated()) {
            return nullptr;
        }
        // Only direct operands are tested here; a column nested deeper passes this check and is
        // left to the trial evaluation below.
        for (int i = 0; i < root->childCount(); ++i) {
            if (isColumn(root->child(i))) {
                return nullptr;
            }
        }
        auto expression = std::make_unique<Expression>();
        expression->setRoot(std::move(root));
        const Variant& value = expression->getValue(true);
        if (value.isNull() || value.asString() == text) {
            return nullptr;
        }
        return std::make_unique<ParsedDefault>(std::move(expression));
    } catch (const Exception&) {
        return nullptr;
    }
}

void installDefaultExpressionParser() {
    // A function-local static, so the pointer handed over stays valid for the rest of the process
    // and repeated calls register the same object.
    static const ExpressionDefaultParser parser;
    setDefaultExpressionParser(&parser);
}

}  // namespace rk
