/*
 * A backtracking recursive-descent parser that turns a Lexer's tokens into ExprNode trees:
 * condition reads OR lists, term reads AND lists, factor reads NOT, test reads IS
 * TRUE/FALSE/UNKNOWN, and primary reads EXISTS, a value with a predicate tail, or a parenthesised
 * condition. Each rule saves position(), and when it does not match it rewinds with moveTo and
 * returns null, so callers can try another reading. Errors are raised through fail or a throw only
 * after a construct is committed, such as an operand after AND or OR, or a closing parenthesis
 * after a subquery. The node builders apply the options: caseInsensitive, partial compare, and a
 * NULL mode that is Unknown in SQL statements and Lowest or False in filters. makeComparison and
 * makeLike also turn "*"-ended constants and prefix LIKE patterns into partial comparisons.
 */
#include "engine/expr/expression_parser.h"

#include <algorithm>

#include "engine/base/exception.h"
#include "engine/expr/logic_nodes.h"
#include "engine/expr/subquery_node.h"
#include "engine/expr/token_tests.h"
#include "engine/expr/value_nodes.h"

namespace rk {

namespace {

std::optional<ExprOperator> comparisonOf(const Token* token) {
    // Only String-type tokens are read as comparison operators; a missing token at the end of
    // input also gives no operator.
    if (!token || token->type != TokenType::String) {
        return std::nullopt;
    }
    const std::string& text = token->text;
    if (text == "=") {
        return ExprOperator::Equal;
    }
    if (text == "<>") {
        return ExprOperator::NotEqual;
    }
    if (text == ">") {
        return ExprOperator::Greater;
    }
    if (text == "<") {
        return ExprOperator::Less;
    }
    if (text == ">=") {
        return ExprOperator::GreaterOrEqual;
    }
    if (text == "<=") {
        return ExprOperator::LessOrEqual;
    }
    return std::nullopt;
}

ConstantNode* asConstant(ExprNode* node) {
    return dynamic_cast<ConstantNode*>(node);
}
FieldNode* asField(ExprNode* node) {
    return dynamic_cast<FieldNode*>(node);
}

bool isTextOrDate(StorageType type) {
    return isStringType(type) || isDateTimeType(type);
}

// Number of characters (code points) of UTF-8 text.
size_t characterCount(std::string_view text) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). Example: "é%" is three
    // bytes but two characters.
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

ExpressionParser::ExpressionParser(Lexer& lexer, const Options& options) : m_lexer(lexer), m_options(options) {}

ExpressionParser::Location ExpressionParser::location() const {
    if (const Token* token = current()) {
        return {token->text, token->line, token->column};
    }
    if (const Token* last = m_lexer.tokenAt(m_lexer.tokenCount() - 1)) {
        return {std::string(), last->line, last->column};
    }
    return {std::string(), 1, 1};
}

// ---------------------------------------------------------------------------------------------
// Conditions

ExprNode::Ptr ExpressionParser::condition() {
    return memoized(m_conditions, [this] { return parseCondition(); });
}

ExprNode::Ptr ExpressionParser::parseCondition() {
    DepthGuard guard(*this);
    ExprNode::Ptr first = term();
    // Once an OR follows a term, a missing operand after it is an error, not a backtrack. "a = 1
    // OR b = 2 OR c = 3" gives one OR node with three terms.
    if (!first || !isWord(current(), ReservedWord::Or)) {
        return first;
    }
    // One OR over all terms, evaluated left to right: a long OR list stays one level deep.
    std::vector<ExprNode::Ptr> terms;
    terms.push_back(std::move(first));
    while (isWord(current(), ReservedWord::Or)) {
        advance();
        ExprNode::Ptr next = term();
        if (!next) {
            fail(error::kOrOperandExpected, location().text);
        }
        terms.push_back(std::move(next));
    }
    return makeBoolean(ExprOperator::Or, std::move(terms));
}

ExprNode::Ptr ExpressionParser::term() {
    // term is called for each OR operand, so AND binds tighter: "a OR b AND c" gives OR(a, AND(b,
    // c)).
    ExprNode::Ptr first = factor();
    if (!first || !isWord(current(), ReservedWord::And)) {
        return first;
    }
    std::vector<ExprNode::Ptr> factors;
    factors.push_back(std::move(first));
    while (isWord(current(), ReservedWord::And)) {
        advance();
        ExprNode::Ptr next = factor();
        if (!next) {
            fail(error::kAndOperandExpected, location().text);
        }
        factors.push_back(std::move(next));
    }
    return makeBoolean(ExprOperator::And, std::move(factors));
}

ExprNode::Ptr ExpressionParser::factor() {
    // NOT covers one test, so "NOT a = 1 AND b = 2" gives AND(NOT(a = 1), b = 2).
    if (!isWord(current(), ReservedWord::Not)) {
        return test();
    }
    const int start = position();
    advance();
    ExprNode::Ptr tested = test();
    if (!tested) {
        // A NOT followed by nothing testable rewinds to before the NOT, so the caller sees nothing
        // consumed.
        moveTo(start);
        return nullptr;
    }
    std::vector<ExprNode::Ptr> operands;
    operands.push_back(std::move(tested));
    return makeBoolean(ExprOperator::Not, std::move(operands));
}

ExprNode::Ptr ExpressionParser::test() {
    ExprNode::Ptr tested = primary();
    if (!tested || !isWord(current(), ReservedWord::Is)) {
        return tested;
    }
    advance();
    bool negated = false;
    if (isWord(current(), ReservedWord::Not)) {
        negated = true;
        advance();
    }
    const Token* word = current();
    // IS TRUE and IS NOT FALSE leave the operand as it is (None). IS NOT TRUE and IS FALSE wrap it
    // in Not, and IS [NOT] UNKNOWN or NULL gives IsNull or IsNotNull.
    ExprOperator op = ExprOperator::None;
    if (isWord(word, ReservedWord::True)) {
        op = negated ? ExprOperator::Not : ExprOperator::None;
    } else if (isWord(word, ReservedWord::False)) {
        op = negated ? ExprOperator::None : ExprOperator::Not;
    } else if (isWord(word, ReservedWord::Unknown) || isWord(word, ReservedWord::Null)) {
        op = negated ? ExprOperator::IsNotNull : ExprOperator::IsNull;
    } else {
        fail(error::kTruthValueExpected, "TRUE, FALSE or UNKNOWN", location().text);
    }
    advance();
    if (op == ExprOperator::None) {
        return tested;
    }
    std::vector<ExprNode::Ptr> operands;
    operands.push_back(std::move(tested));
    return makeBoolean(op, std::move(operands));
}

ExprNode::Ptr ExpressionParser::primary() {
    if (isWord(current(), ReservedWord::Exists)) {
        return exists();
    }
    const int start = position();
    // A value followed by a predicate wins at once; only otherwise is a parenthesised condition
    // tried.
    ExprNode::Ptr value = this->value();
    int valueEnd = start;
    if (value) {
        if (ExprNode::Ptr predicate = predicateTail(value)) {
            return predicate;
        }
        valueEnd = position();
    }
    // Tests the first token of this primary, not the current one, since value() may have moved
    // past it.
    if (isOpen(m_lexer.tokenAt(start))) {
        moveTo(start + 1);
        ExprNode::Ptr inner = condition();
        if (inner && isClose(current())) {
            advance();
            // Where both read, the longer reading wins ("(a) + 1" is a value); on a tie the
            // parenthesised condition.
            if (!value || position() >= valueEnd) {
                return inner;
            }
        }
    }
    // Restores the end of the reading that was kept: after the value, or the start when neither
    // reading worked, so that nothing is consumed.
    moveTo(value ? valueEnd : start);
    return value;
}

ExprNode::Ptr ExpressionParser::exists() {
    const int start = position();
    advance();
    ExprNode::Ptr subquery = subqueryInParentheses();
    // EXISTS without a parenthesised SELECT, or without a subquery parser, rewinds to before
    // EXISTS and yields nothing.
    if (!subquery) {
        moveTo(start);
        return nullptr;
    }
    std::vector<ExprNode::Ptr> operands;
    operands.push_back(std::move(subquery));
    return makeBoolean(ExprOperator::Exists, std::move(operands));
}

ExprNode::Ptr ExpressionParser::predicateTail(ExprNode::Ptr& tested) {
    // `tested` is moved into a node only once the whole predicate has been read, so on a backtrack
    // the caller still owns the value.
    const int start = position();
    const auto backTrack = [&] {
        moveTo(start);
        return nullptr;
    };
    if (const auto op = comparisonOf(current())) {
        advance();
        const Token* quantifierWord = current();
        Quantifier quantifier = Quantifier::None;
        if (isWord(quantifierWord, ReservedWord::All)) {
            quantifier = Quantifier::All;
        } else if (isWord(quantifierWord, ReservedWord::Any) || isWord(quantifierWord, ReservedWord::Some)) {
            quantifier = Quantifier::Any;
        }
        // ALL, ANY or SOME needs a subquery. These quantified comparisons skip makeComparison's
        // rewrites and in filters use False as their NULL mode, not Lowest.
        if (quantifier != Quantifier::None) {
            advance();
            ExprNode::Ptr subquery = subqueryInParentheses();
            if (!subquery) {
                return backTrack();
            }
            auto comparison = std::make_unique<ComparisonNode>(*op, std::move(tested), std::move(subquery), quantifier);
            comparison->setCaseInsensitive(m_options.caseInsensitive);
            comparison->setNullComparison(m_options.sqlNulls ? NullComparison::Unknown : NullComparison::False);
            return comparison;
        }
        ExprNode::Ptr right = value();
        if (!right) {
            return backTrack();
        }
        return makeComparison(*op, std::move(tested), std::move(right));
    }
    bool negated = false;
    if (isWord(current(), ReservedWord::Not)) {
        // NOT is taken here only before LIKE, BETWEEN or IN; otherwise nothing has been consumed
        // and the value stands alone.
        const Token* next = following();
        if (!isWord(next, ReservedWord::Like) && !isWord(next, ReservedWord::Between) &&
            !isWord(next, ReservedWord::In)) {
            return nullptr;
        }
        negated = true;
        advance();
    }
    if (isWord(current(), ReservedWord::Like)) {
        advance();
        ExprNode::Ptr pattern = value();
        if (!pattern) {
            return backTrack();
        }
        const Token* escapeToken = nullptr;
        ExprNode::Ptr escape;
        if (isWord(current(), ReservedWord::Escape)) {
            advance();
            // The escape's token is kept before it is read, so a length error points at the escape
            // itself.
            escapeToken = current();
            escape = value();
            if (!escape) {
                fail(error::kLikeEscapeLength);
            }
        }
        return makeLike(std::move(tested), std::move(pattern), escapeToken, std::move(escape), negated);
    }
    if (isWord(current(), ReservedWord::Between)) {
        advance();
        // value(), not condition(), reads the bounds, so the AND after the low bound belongs to
        // BETWEEN: "x BETWEEN 1 AND 5 AND y" gives AND(BETWEEN(x, 1, 5), y).
        ExprNode::Ptr low = value();
        if (!low || !isWord(current(), ReservedWord::And)) {
            return backTrack();
        }
        advance();
        ExprNode::Ptr high = value();
        if (!high) {
            return backTrack();
        }
        std::vector<ExprNode::Ptr> operands;
        operands.push_back(std::move(tested));
        operands.push_back(std::move(low));
        operands.push_back(std::move(high));
        return makeBoolean(negated ? ExprOperator::NotBetween : ExprOperator::Between, std::move(operands));
    }
    if (isWord(current(), ReservedWord::In)) {
        advance();
        if (!isOpen(current())) {
            return backTrack();
        }
        std::vector<ExprNode::Ptr> operands;
        // The subquery is tried first; it consumes the "(" only when a SELECT follows and rewinds
        // otherwise, so the list path steps over the "(" itself. An empty list "()" backtracks.
        if (ExprNode::Ptr subquery = subqueryInParentheses()) {
            operands.push_back(std::move(subquery));
        } else {
            advance();
            while (true) {
                ExprNode::Ptr item = value();
                if (!item) {
                    return backTrack();
                }
                operands.push_back(std::move(item));
                if (!isComma(current())) {
                    break;
                }
                advance();
            }
            if (!isClose(current())) {
                return backTrack();
            }
            advance();
        }
        // The tested value goes first, so "x IN (1, 2)" gives In(x, 1, 2).
        operands.insert(operands.begin(), std::move(tested));
        return makeBoolean(negated ? ExprOperator::NotIn : ExprOperator::In, std::move(operands));
    }
    if (!negated && isWord(current(), ReservedWord::Is)) {
        advance();
        bool not_ = false;
        if (isWord(current(), ReservedWord::Not)) {
            not_ = true;
            advance();
        }
        // Only NULL is accepted here; IS TRUE, FALSE or UNKNOWN backtracks so that test() applies
        // it to the whole primary.
        if (!isWord(current(), ReservedWord::Null)) {
            return backTrack();
        }
        advance();
        std::vector<ExprNode::Ptr> operands;
        operands.push_back(std::move(tested));
        return makeBoolean(not_ ? ExprOperator::IsNotNull : ExprOperator::IsNull, std::move(operands));
    }
    return backTrack();
}

ExprNode::Ptr ExpressionParser::subqueryInParentheses() {
    const int start = position();
    int opened = 0;
    // Any number of "(" may come before SELECT, and each must be closed after the subquery:
    // "((SELECT ...))" gives opened = 2.
    while (isOpen(current())) {
        ++opened;
        advance();
    }
    // Without a SELECT after the parentheses, or without a subquery parser, it rewinds to the
    // start and yields nothing.
    if (opened == 0 || !isWord(current(), ReservedWord::Select) || !m_options.subqueries) {
        moveTo(start);
        return nullptr;
    }
    DepthGuard guard(*this, opened);
    std::shared_ptr<Subquery> subquery = m_options.subqueries->parseSubquery(m_lexer);
    for (int i = 0; i < opened; ++i) {
        if (!isClose(current())) {
            fail(error::kSubqueryCloseExpected);
        }
        advance();
    }
    return std::make_unique<SubqueryNode>(std::move(subquery));
}

// ---------------------------------------------------------------------------------------------
// Building nodes

ExprNode::Ptr ExpressionParser::makeBoolean(ExprOperator op, std::vector<ExprNode::Ptr> operands) {
    // Every boolean node gets the case option and a NULL mode of Unknown in SQL statements or
    // Lowest in filters.
    auto node = std::make_unique<BooleanNode>(op, std::move(operands));
    node->setCaseInsensitive(m_options.caseInsensitive);
    node->setNullComparison(m_options.sqlNulls ? NullComparison::Unknown : NullComparison::Lowest);
    return node;
}

ExprNode::Ptr ExpressionParser::makeComparison(ExprOperator op, ExprNode::Ptr left, ExprNode::Ptr right) {
    bool partial = false;
    if (m_options.partialCompare) {
        // A text constant ending in "*" asks for a prefix comparison; the constant goes right.
        for (int side = 1; side >= 0 && !partial; --side) {
            ConstantNode* constant = asConstant(side == 1 ? right.get() : left.get());
            if (!constant || !constant->value().isString() || constant->value().isWideString()) {
                continue;
            }
            const std::string text = constant->value().asString();
            if (text.size() < 2 || text.back() != '*') {
                continue;
            }
            // The constant is edited in place before it is moved into the comparison.
            constant->mutableValue().setAsString(std::string_view(text).substr(0, text.size() - 1));
            partial = true;
            if (side == 0) {
                std::swap(left, right);
                op = swappedComparison(op);
            }
        }
    }
    // Takes the column and the constant from either side, looking at the left first.
    FieldNode* column = asField(left.get()) ? asField(left.get()) : asField(right.get());
    ConstantNode* constant = asConstant(left.get()) ? asConstant(left.get()) : asConstant(right.get());
    // A column compared by "=" or "<>" with a NULL text or date constant (a parameter without a
    // value) asks whether the column is NULL.
    if (column && constant && constant->value().isNull() && isTextOrDate(constant->value().dataType()) &&
        (op == ExprOperator::Equal || op == ExprOperator::NotEqual)) {
        // This rewrite holds in SQL statements too, and only for a NULL constant typed as text or
        // date; a NULL of another type keeps the comparison.
        std::vector<ExprNode::Ptr> operands;
        operands.push_back(asField(left.get()) ? std::move(left) : std::move(right));
        return makeBoolean(op == ExprOperator::Equal ? ExprOperator::IsNull : ExprOperator::IsNotNull,
                           std::move(operands));
    }
    NullComparison nulls = NullComparison::Unknown;
    if (!m_options.sqlNulls) {
        // Filters: NULLs sort lowest where a column meets a text or date constant, or where a
        // NULL constant takes part; otherwise a NULL operand makes the comparison false.
        const bool nullConstant = (asConstant(left.get()) && asConstant(left.get())->value().isNull()) ||
                                  (asConstant(right.get()) && asConstant(right.get())->value().isNull());
        // Example in a filter: "Qty > 5" compares a column with a number and uses False, "Title <
        // 'b'" uses Lowest, and any NULL constant also uses Lowest.
        const bool columnWithText = column && constant && isTextOrDate(constant->value().dataType());
        nulls = nullConstant || columnWithText ? NullComparison::Lowest : NullComparison::False;
    }
    // Inside SQL statements every comparison with a NULL operand is UNKNOWN, whatever the other
    // side (a decision of the team: "Title < 'b'" finds no NULL titles, "NOT (a > 5)" skips rows
    // where a is NULL); filters keep the rules above.
    auto comparison = std::make_unique<ComparisonNode>(op, std::move(left), std::move(right));
    comparison->setCaseInsensitive(m_options.caseInsensitive);
    comparison->setPartialCompare(partial);
    comparison->setNullComparison(nulls);
    return comparison;
}

ExprNode::Ptr ExpressionParser::makeLike(ExprNode::Ptr tested, ExprNode::Ptr pattern, const Token* escapeToken,
                                         ExprNode::Ptr escape, bool negated) {
    std::optional<char32_t> escapeCharacter;
    // The escape must be a string constant of one UTF-16 unit or one surrogate pair; anything
    // else, including a non-constant, gives an empty string and throws.
    if (escape) {
        const ConstantNode* constant = asConstant(escape.get());
        const std::u16string wide =
            constant && constant->value().isString() ? constant->value().asWideString() : std::u16string();
        const bool pair =
            wide.size() == 2 && wide[0] >= 0xD800 && wide[0] <= 0xDBFF && wide[1] >= 0xDC00 && wide[1] <= 0xDFFF;
        if (wide.size() != 1 && !pair) {
            throw Exception(error::kLikeEscapeLength, escapeToken ? escapeToken->line : location().line,
                            escapeToken ? escapeToken->column : location().column);
        }
        // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600.
        escapeCharacter =
            pair ? static_cast<char32_t>(0x10000 + ((wide[0] - 0xD800) << 10) + (wide[1] - 0xDC00)) : char32_t{wide[0]};
    }
    const ConstantNode* constant = asConstant(pattern.get());
    // The prefix rewrite needs no ESCAPE, a narrow text constant of at least two characters, a
    // single '%' at the end and no '_'. 'abc%' becomes a partial Equal with 'abc' (NotEqual for
    // NOT LIKE) that keeps the pattern, while 'a%c%' and '%' stay LIKE.
    if (!escape && constant && constant->value().isString() && !constant->value().isWideString()) {
        // "Value LIKE 'abc%'" is the prefix comparison "Value = 'abc'", which an index can serve.
        const std::string text = constant->value().asString();
        if (characterCount(text) >= 2 && text.back() == '%' && text.find('%') == text.size() - 1 &&
            text.find('_') == std::string::npos) {
            Variant prefix(StorageType::String);
            prefix.setAsString(std::string_view(text).substr(0, text.size() - 1));
            auto comparison =
                std::make_unique<ComparisonNode>(negated ? ExprOperator::NotEqual : ExprOperator::Equal,
                                                 std::move(tested), std::make_unique<ConstantNode>(std::move(prefix)));
            comparison->setCaseInsensitive(m_options.caseInsensitive);
            comparison->setPartialCompare(true);
            comparison->setLikePattern(text);
            comparison->setNullComparison(m_options.sqlNulls ? NullComparison::Unknown : NullComparison::Lowest);
            return comparison;
        }
    }
    std::vector<ExprNode::Ptr> operands;
    operands.push_back(std::move(tested));
    operands.push_back(std::move(pattern));
    auto node = makeBoolean(negated ? ExprOperator::NotLike : ExprOperator::Like, std::move(operands));
    // The escape is set on the LIKE node only when an ESCAPE clause was given.
    if (escapeCharacter) {
        static_cast<BooleanNode&>(*node).setEscape(*escapeCharacter);
    }
    return node;
}

}  // namespace rk
