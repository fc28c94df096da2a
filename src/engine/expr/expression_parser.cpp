#include "engine/expr/expression_parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/base/exception.h"
#include "engine/expr/aggregate_node.h"
#include "engine/expr/arithmetic_nodes.h"
#include "engine/expr/logic_nodes.h"
#include "engine/expr/subquery_node.h"
#include "engine/expr/value_nodes.h"
#include "engine/types/date_time.h"

namespace rk {

namespace {

constexpr std::string_view kOperatorSigns[] = {"+", "-", "*", "/", "=", "<", ">", "<=", "<>", ">=", "||", "|"};

bool isSign(const Token* token, std::string_view sign) {
    return token && token->type == TokenType::String && token->text == sign;
}

bool isWord(const Token* token, ReservedWord word) {
    return token && token->type == TokenType::ReservedWord && token->reservedWord == word;
}

bool isOpen(const Token* token) {
    return token && token->type == TokenType::LeftParenthesis;
}
bool isClose(const Token* token) {
    return token && token->type == TokenType::RightParenthesis;
}

// A word that can name a column: a bare word that is no operator sign, a bracketed name, or a
// back-quoted reserved word.
bool isName(const Token* token) {
    if (!token) {
        return false;
    }
    switch (token->type) {
        case TokenType::String:
            return std::find(std::begin(kOperatorSigns), std::end(kOperatorSigns), token->text) ==
                   std::end(kOperatorSigns);
        case TokenType::BracketedString:
            return true;
        case TokenType::ReservedWord:
            return token->reservedWord == ReservedWord::None;
        default:
            return false;
    }
}

std::optional<ExprOperator> comparisonOf(const Token* token) {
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
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Reads digit groups of the given lengths, each followed by one blank, "-" or ":" and the last
// by nothing. Nothing when the text has another shape.
std::optional<std::vector<int>> digitGroups(std::string_view text, std::initializer_list<int> lengths) {
    std::vector<int> values;
    size_t at = 0;
    size_t group = 0;
    for (int length : lengths) {
        if (group > 0) {
            if (at >= text.size() || (text[at] != ' ' && text[at] != '-' && text[at] != ':')) {
                return std::nullopt;
            }
            ++at;
        }
        int value = 0;
        for (int i = 0; i < length; ++i, ++at) {
            if (at >= text.size() || text[at] < '0' || text[at] > '9') {
                return std::nullopt;
            }
            value = value * 10 + (text[at] - '0');
        }
        values.push_back(value);
        ++group;
    }
    if (at != text.size()) {
        return std::nullopt;
    }
    return values;
}

std::optional<int32_t> timeOfDay(int hour, int minute, int second) {
    if (hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    return ((hour * 60 + minute) * 60 + second) * 1000;
}

}  // namespace

// Counts the nesting of parse functions that recurse; refuses to go deeper than the limit.
class ExpressionParser::DepthGuard {
public:
    explicit DepthGuard(ExpressionParser& parser, int extra = 0) : m_parser(parser) {
        if (++m_parser.m_depth + extra > kMaxNestingDepth) {
            --m_parser.m_depth;
            m_parser.fail(error::kExpressionTooDeep);
        }
    }
    ~DepthGuard() { --m_parser.m_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    ExpressionParser& m_parser;
};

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

template <typename... Args>
void ExpressionParser::fail(const ErrorDef& error, const Args&... args) const {
    const Location at = location();
    throw Exception(error, args..., at.line, at.column);
}

template <typename Parse>
ExprNode::Ptr ExpressionParser::memoized(MemoTable& table, Parse&& parse) {
    const int start = position();
    if (const auto found = table.find(start); found != table.end()) {
        if (!found->second.node) {
            return nullptr;
        }
        moveTo(found->second.end);
        return found->second.node->clone();
    }
    ExprNode::Ptr node = parse();
    if (!node) {
        moveTo(start);
        table[start] = Memo{nullptr, start};
        return nullptr;
    }
    table[start] = Memo{node->clone(), position()};
    return node;
}

// ---------------------------------------------------------------------------------------------
// Conditions

ExprNode::Ptr ExpressionParser::condition() {
    return memoized(m_conditions, [this] { return parseCondition(); });
}

ExprNode::Ptr ExpressionParser::parseCondition() {
    DepthGuard guard(*this);
    ExprNode::Ptr first = term();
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
    if (!isWord(current(), ReservedWord::Not)) {
        return test();
    }
    const int start = position();
    advance();
    ExprNode::Ptr tested = test();
    if (!tested) {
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
    ExprNode::Ptr value = this->value();
    int valueEnd = start;
    if (value) {
        if (ExprNode::Ptr predicate = predicateTail(value)) {
            return predicate;
        }
        valueEnd = position();
    }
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
    moveTo(value ? valueEnd : start);
    return value;
}

ExprNode::Ptr ExpressionParser::exists() {
    const int start = position();
    advance();
    ExprNode::Ptr subquery = subqueryInParentheses();
    if (!subquery) {
        moveTo(start);
        return nullptr;
    }
    std::vector<ExprNode::Ptr> operands;
    operands.push_back(std::move(subquery));
    return makeBoolean(ExprOperator::Exists, std::move(operands));
}

ExprNode::Ptr ExpressionParser::predicateTail(ExprNode::Ptr& tested) {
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
                if (!current() || current()->type != TokenType::Comma) {
                    break;
                }
                advance();
            }
            if (!isClose(current())) {
                return backTrack();
            }
            advance();
        }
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
    while (isOpen(current())) {
        ++opened;
        advance();
    }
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
// Values

ExprNode::Ptr ExpressionParser::value() {
    return memoized(m_values, [this] { return parseValue(); });
}

ExprNode::Ptr ExpressionParser::parseValue() {
    DepthGuard guard(*this);
    const int start = position();
    if (ExprNode::Ptr sum = numericSum()) {
        return sum;
    }
    moveTo(start);
    if (ExprNode::Ptr difference = dateDifference()) {
        return difference;
    }
    moveTo(start);
    if (ExprNode::Ptr date = function(FunctionKind::Date)) {
        return date;
    }
    moveTo(start);
    if (ExprNode::Ptr text = stringExpression()) {
        return text;
    }
    moveTo(start);
    // TRUE, FALSE and NULL are literals, read by the string expression above already.
    if (ExprNode::Ptr other = function(FunctionKind::Other)) {
        return other;
    }
    moveTo(start);
    return nullptr;
}

ExprNode::Ptr ExpressionParser::numericSum() {
    ExprNode::Ptr first = arithmeticTerm();
    if (!first) {
        return nullptr;
    }
    std::vector<ExprNode::Ptr> terms;
    terms.push_back(std::move(first));
    while (true) {
        if (isSign(current(), "+")) {
            advance();
        } else if (!isSign(current(), "-")) {
            break;
        }
        // A "-" is left to the term, whose first factor becomes a negation.
        ExprNode::Ptr next = arithmeticTerm();
        if (!next) {
            return nullptr;
        }
        terms.push_back(std::move(next));
    }
    // A sum followed by "||" is read as a concatenation instead.
    if (isSign(current(), "||")) {
        return nullptr;
    }
    if (terms.size() == 1) {
        return std::move(terms.front());
    }
    return ArithmeticNode::sum(std::move(terms));
}

ExprNode::Ptr ExpressionParser::arithmeticTerm() {
    ExprNode::Ptr result = arithmeticFactor();
    int chain = 0;
    while (result && (isSign(current(), "*") || isSign(current(), "/"))) {
        const bool multiply = isSign(current(), "*");
        // Each "*" or "/" adds a level to the tree, which evaluation walks recursively.
        if (m_depth + ++chain > kMaxNestingDepth) {
            fail(error::kExpressionTooDeep);
        }
        advance();
        ExprNode::Ptr right = arithmeticFactor();
        if (!right) {
            return nullptr;
        }
        result = multiply ? ArithmeticNode::multiply(std::move(result), std::move(right))
                          : ArithmeticNode::divide(std::move(result), std::move(right));
    }
    return result;
}

ExprNode::Ptr ExpressionParser::arithmeticFactor() {
    bool negated = false;
    if (isSign(current(), "+")) {
        advance();
    } else if (isSign(current(), "-")) {
        negated = true;
        advance();
    }
    ExprNode::Ptr operand = numericPrimary();
    if (!operand) {
        return nullptr;
    }
    if (ConstantNode* constant = asConstant(operand.get())) {
        // Text and date constants are left to the string expression.
        if (!constant->value().isNumeric()) {
            return nullptr;
        }
        if (negated) {
            // A negative number is a constant of its own, so comparisons with it stay comparisons
            // with a constant (index use, NULL rules).
            constant->mutableValue().negate();
            return operand;
        }
    }
    return negated ? ArithmeticNode::negate(std::move(operand)) : std::move(operand);
}

ExprNode::Ptr ExpressionParser::numericPrimary() {
    const int start = position();
    if (ExprNode::Ptr node = literal()) {
        return node;
    }
    if (ExprNode::Ptr node = column()) {
        return node;
    }
    if (ExprNode::Ptr node = aggregate()) {
        return node;
    }
    if (isOpen(current()) && isWord(following(), ReservedWord::Select)) {
        if (ExprNode::Ptr node = subqueryInParentheses()) {
            return node;
        }
    }
    if (ExprNode::Ptr node = parenthesisedValue()) {
        return node;
    }
    if (ExprNode::Ptr node = function(FunctionKind::Numeric)) {
        return node;
    }
    moveTo(start);
    return nullptr;
}

ExprNode::Ptr ExpressionParser::literal() {
    const Token* token = current();
    if (!token) {
        return nullptr;
    }
    Variant value;
    switch (token->type) {
        case TokenType::Int: {
            int64_t number = 0;
            const char* end = token->text.data() + token->text.size();
            const auto [at, status] = std::from_chars(token->text.data(), end, number);
            if (status == std::errc() && at == end) {
                // 32 bits when the magnitude is below 2147483647, else 64 bits.
                if (number < 2147483647) {
                    value.setAsInteger(static_cast<int32_t>(number));
                } else {
                    value.setAsLargeInt(number);
                }
            } else {
                // Too many digits for 64 bits: the nearest double.
                double approximate = 0;
                const auto [fat, fstatus] = std::from_chars(token->text.data(), end, approximate);
                if (fstatus != std::errc() || fat != end) {
                    fail(error::kInvalidNumericSymbol, token->text);
                }
                value.setAsDouble(approximate);
            }
            break;
        }
        case TokenType::Float: {
            double number = 0;
            const char* end = token->text.data() + token->text.size();
            const auto [at, status] = std::from_chars(token->text.data(), end, number);
            if (status != std::errc() || at != end || !std::isfinite(number)) {
                fail(error::kInvalidNumericSymbol, token->text);
            }
            value.setAsDouble(number);
            break;
        }
        case TokenType::QuotedString:
            // Empty text is NULL, as everywhere in the engine.
            value.clear(StorageType::String);
            value.setAsString(token->text);
            break;
        case TokenType::Parameter:
            if (token->paramValue) {
                value = *token->paramValue;
            }
            break;
        case TokenType::ReservedWord:
            switch (token->reservedWord) {
                case ReservedWord::True:
                case ReservedWord::False:
                    value.setAsBoolean(token->reservedWord == ReservedWord::True);
                    break;
                case ReservedWord::Null:
                    value.clear(StorageType::Integer);
                    break;
                case ReservedWord::Date:
                case ReservedWord::Time:
                case ReservedWord::Timestamp:
                    return dateTimeLiteral(token->reservedWord);
                default:
                    return nullptr;
            }
            break;
        default:
            return nullptr;
    }
    advance();
    return std::make_unique<ConstantNode>(std::move(value));
}

ExprNode::Ptr ExpressionParser::dateTimeLiteral(ReservedWord word) {
    advance();
    const Token* text = current();
    const bool date = word == ReservedWord::Date;
    const bool time = word == ReservedWord::Time;
    if (!text || text->type != TokenType::QuotedString) {
        const std::string found = location().text;
        fail(date   ? error::kDateLiteralExpected
             : time ? error::kTimeLiteralExpected
                    : error::kTimeStampLiteralExpected,
             found);
    }
    const auto invalid = [&] {
        fail(date   ? error::kDateLiteralInvalid
             : time ? error::kTimeLiteralInvalid
                    : error::kTimeStampLiteralInvalid,
             time ? "HH:MM:SS" : "YYYY-MM-DD", text->text);
    };
    Variant value;
    if (date) {
        const auto groups = digitGroups(text->text, {4, 2, 2});
        const auto day = groups ? tryEncodeDayNumber((*groups)[0], (*groups)[1], (*groups)[2]) : std::nullopt;
        if (!day) {
            invalid();
        }
        value.setAsDateNumber(*day);
    } else if (time) {
        const auto groups = digitGroups(text->text, {2, 2, 2});
        const auto milliseconds = groups ? timeOfDay((*groups)[0], (*groups)[1], (*groups)[2]) : std::nullopt;
        if (!milliseconds) {
            invalid();
        }
        value.setAsTimeNumber(*milliseconds);
    } else {
        const auto groups = digitGroups(text->text, {4, 2, 2, 2, 2, 2});
        const auto day = groups ? tryEncodeDayNumber((*groups)[0], (*groups)[1], (*groups)[2]) : std::nullopt;
        const auto milliseconds = groups ? timeOfDay((*groups)[3], (*groups)[4], (*groups)[5]) : std::nullopt;
        if (!day || !milliseconds) {
            invalid();
        }
        value.setAsTimeStamp(TimeStamp{*day, *milliseconds});
    }
    advance();
    return std::make_unique<ConstantNode>(std::move(value));
}

ExprNode::Ptr ExpressionParser::column() {
    const Token* first = current();
    if (!isName(first) || isOpen(following())) {
        return nullptr;
    }
    const int start = position();
    advance();
    std::string qualifier;
    std::string name = first->text;
    if (current() && current()->type == TokenType::Dot) {
        const Token* second = following();
        if (!isName(second)) {
            moveTo(start);
            return nullptr;
        }
        qualifier = std::move(name);
        name = second->text;
        advance();
        advance();
    }
    return std::make_unique<FieldNode>(std::move(qualifier), std::move(name));
}

ExprNode::Ptr ExpressionParser::aggregate() {
    const Token* word = current();
    ExprOperator op = ExprOperator::None;
    if (isWord(word, ReservedWord::Sum)) {
        op = ExprOperator::AggregateSum;
    } else if (isWord(word, ReservedWord::Avg)) {
        op = ExprOperator::Avg;
    } else if (isWord(word, ReservedWord::Min)) {
        op = ExprOperator::Min;
    } else if (isWord(word, ReservedWord::Max)) {
        op = ExprOperator::Max;
    } else if (isWord(word, ReservedWord::Count)) {
        op = ExprOperator::Count;
    } else {
        return nullptr;
    }
    const std::string name(operatorDisplayName(op));
    advance();
    if (!isOpen(current())) {
        fail(error::kAggregateOpenExpected, "(", location().text);
    }
    advance();
    if (op == ExprOperator::Count && isSign(current(), "*")) {
        advance();
        if (!isClose(current())) {
            fail(error::kCountAllCloseExpected, ")", location().text);
        }
        advance();
        return std::make_unique<AggregateNode>(ExprOperator::CountAll, nullptr, false);
    }
    bool distinct = false;
    if (isWord(current(), ReservedWord::Distinct)) {
        distinct = true;
        advance();
    }
    ExprNode::Ptr argument = value();
    // An aggregate of an aggregate is no argument a group can give.
    if (!argument || argument->isAggregated()) {
        fail(error::kAggregateArgumentExpected, name);
    }
    if (!isClose(current())) {
        fail(error::kAggregateCloseExpected, ")", location().text);
    }
    advance();
    return std::make_unique<AggregateNode>(op, std::move(argument), distinct);
}

ExprNode::Ptr ExpressionParser::parenthesisedValue() {
    if (!isOpen(current())) {
        return nullptr;
    }
    const int start = position();
    advance();
    ExprNode::Ptr inner = value();
    if (!inner || !isClose(current())) {
        moveTo(start);
        return nullptr;
    }
    advance();
    return inner;
}

ExprNode::Ptr ExpressionParser::stringExpression() {
    ExprNode::Ptr first = stringPrimary();
    if (!first || !(isSign(current(), "||") || isSign(current(), "+"))) {
        return first;
    }
    std::vector<ExprNode::Ptr> operands;
    operands.push_back(std::move(first));
    while (isSign(current(), "||") || isSign(current(), "+")) {
        advance();
        ExprNode::Ptr next = stringPrimary();
        if (!next) {
            return nullptr;
        }
        operands.push_back(std::move(next));
    }
    return std::make_unique<StringFunctionNode>(ExprOperator::Concat, std::move(operands));
}

ExprNode::Ptr ExpressionParser::stringPrimary() {
    const int start = position();
    if (ExprNode::Ptr node = numericPrimary()) {
        return node;
    }
    if (ExprNode::Ptr node = function(FunctionKind::String)) {
        return node;
    }
    if (ExprNode::Ptr node = function(FunctionKind::Date)) {
        return node;
    }
    moveTo(start);
    return nullptr;
}

ExprNode::Ptr ExpressionParser::dateDifference() {
    return memoized(m_dateDifferences, [this] { return parseDateDifference(); });
}

ExprNode::Ptr ExpressionParser::parseDateDifference() {
    DepthGuard guard(*this);
    const int start = position();
    const auto difference = [](ExprNode::Ptr minuend, ExprNode::Ptr subtrahend) {
        std::vector<ExprNode::Ptr> terms;
        terms.push_back(std::move(minuend));
        terms.push_back(ArithmeticNode::negate(std::move(subtrahend)));
        return ArithmeticNode::sum(std::move(terms));
    };
    if (isOpen(current())) {
        advance();
        if (ExprNode::Ptr inner = dateDifference()) {
            if (!isClose(current())) {
                fail(error::kDateDifferenceCloseExpected, ")", location().text);
            }
            advance();
            return inner;
        }
        moveTo(start);
    }
    if (ExprNode::Ptr date = function(FunctionKind::Date)) {
        if (isSign(current(), "-")) {
            advance();
            if (ExprNode::Ptr subtrahend = value()) {
                return difference(std::move(date), std::move(subtrahend));
            }
        }
    }
    moveTo(start);
    if (ExprNode::Ptr minuend = stringPrimary()) {
        if (isSign(current(), "-")) {
            advance();
            if (ExprNode::Ptr date = function(FunctionKind::Date)) {
                return difference(std::move(minuend), std::move(date));
            }
        }
    }
    moveTo(start);
    return nullptr;
}

ExprNode::Ptr ExpressionParser::function(FunctionKind) {
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Building nodes

ExprNode::Ptr ExpressionParser::makeBoolean(ExprOperator op, std::vector<ExprNode::Ptr> operands) {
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
            constant->mutableValue().setAsString(std::string_view(text).substr(0, text.size() - 1));
            partial = true;
            if (side == 0) {
                std::swap(left, right);
                op = swappedComparison(op);
            }
        }
    }
    FieldNode* column = asField(left.get()) ? asField(left.get()) : asField(right.get());
    ConstantNode* constant = asConstant(left.get()) ? asConstant(left.get()) : asConstant(right.get());
    // A column compared by "=" or "<>" with a NULL text or date constant (a parameter without a
    // value) asks whether the column is NULL.
    if (column && constant && constant->value().isNull() && isTextOrDate(constant->value().dataType()) &&
        (op == ExprOperator::Equal || op == ExprOperator::NotEqual)) {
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
        escapeCharacter =
            pair ? static_cast<char32_t>(0x10000 + ((wide[0] - 0xD800) << 10) + (wide[1] - 0xDC00)) : char32_t{wide[0]};
    }
    const ConstantNode* constant = asConstant(pattern.get());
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
    if (escapeCharacter) {
        static_cast<BooleanNode&>(*node).setEscape(*escapeCharacter);
    }
    return node;
}

}  // namespace rk
