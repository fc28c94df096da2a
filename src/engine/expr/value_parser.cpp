// The value grammar of ExpressionParser: sums, terms, factors, primaries, literals, columns,
// aggregates, concatenations and date differences.
#include <charconv>
#include <cmath>

#include "engine/base/exception.h"
#include "engine/expr/aggregate_node.h"
#include "engine/expr/arithmetic_nodes.h"
#include "engine/expr/expression_parser.h"
#include "engine/expr/token_tests.h"
#include "engine/expr/value_nodes.h"
#include "engine/types/date_time.h"

namespace rk {

namespace {

// Null for a null node or for any node that is not a ConstantNode. This lets arithmeticFactor tell
// literals from other primaries.
ConstantNode* asConstant(ExprNode* node) {
    return dynamic_cast<ConstantNode*>(node);
}

// Reads digit groups of the given lengths, each followed by one blank, "-" or ":" and the last
// by nothing. Nothing when the text has another shape.
std::optional<std::vector<int>> digitGroups(std::string_view text, std::initializer_list<int> lengths) {
    std::vector<int> values;
    size_t at = 0;
    size_t group = 0;
    // Example: "12:30:45" with lengths {2,2,2} yields {12,30,45}. Separators may be mixed, so "12
    // 30-45" passes too. "12:3:45" fails at the second group's second digit.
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
    // Text after the last group rejects the whole string, e.g. "12:30:45.5".
    if (at != text.size()) {
        return std::nullopt;
    }
    return values;
}

std::optional<int32_t> timeOfDay(int hour, int minute, int second) {
    // Only upper bounds are tested, since digitGroups never yields negative values. Example:
    // 01:02:03 gives ((1*60+2)*60+3)*1000 = 3723000 milliseconds.
    if (hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    return ((hour * 60 + minute) * 60 + second) * 1000;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Values

ExprNode::Ptr ExpressionParser::value() {
    return memoized(m_values, [this] { return parseValue(); });
}

// Tries the readings in a fixed order, rewinding to the same start before each, and returns the
// first that succeeds. The date difference comes before the lone date function, so the left side
// of "datefunction - x" is not taken on its own.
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
    // Null with the position restored tells the caller that no value starts here.
    return nullptr;
}

// Builds one flat sum instead of a nested chain. "a + b - c" becomes sum(a, b, -c), because the
// "-" stays in place and the next factor reads it as a negation.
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
        // A dangling "+" or "-" fails the whole sum, so parseValue goes on to its other readings.
        if (!next) {
            return nullptr;
        }
        terms.push_back(std::move(next));
    }
    // A sum followed by "||" is read as a concatenation instead.
    if (isSign(current(), "||")) {
        // Example: "1 + 2 || 'x'" gives null here. stringExpression then reads it as one Concat of
        // 1, 2 and 'x', since it treats "+" as concatenation as well.
        return nullptr;
    }
    // A lone term is returned without a wrapping sum node.
    if (terms.size() == 1) {
        return std::move(terms.front());
    }
    return ArithmeticNode::sum(std::move(terms));
}

// Products nest to the left: "a * b / c" becomes divide(multiply(a, b), c). chain counts the
// levels added in this loop, on top of the parser's m_depth.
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
        // A missing right operand, as in "a *", abandons the whole term.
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
    // Only the direct result of numericPrimary is checked. Constants inside parentheses or
    // functions are not affected.
    if (ConstantNode* constant = asConstant(operand.get())) {
        // Text and date constants are left to the string expression.
        if (!constant->value().isNumeric()) {
            return nullptr;
        }
        // "-5" becomes the constant -5 rather than negate(5).
        if (negated) {
            // A negative number is a constant of its own, so comparisons with it stay comparisons
            // with a constant (index use, NULL rules).
            constant->mutableValue().negate();
            return operand;
        }
    }
    // Columns, aggregates, subqueries and parenthesised values get a negation node. A leading "+"
    // is simply dropped.
    return negated ? ArithmeticNode::negate(std::move(operand)) : std::move(operand);
}

// Order: literal, column, aggregate, subquery, parenthesised value, numeric function. column()
// declines a word followed by "(", so function calls reach function().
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
    // Only a "(" followed directly by SELECT is tried as a subquery. If that fails, the same "("
    // is retried as a parenthesised value.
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
                // A digit string that cannot be read even as a double fails with
                // kInvalidNumericSymbol.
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
            // A token that is not read completely, is out of range, or is not finite fails the
            // parse.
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
            // A parameter without a value leaves value default-constructed.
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
                    // NULL becomes an integer-typed null constant.
                    value.clear(StorageType::Integer);
                    break;
                case ReservedWord::Date:
                case ReservedWord::Time:
                case ReservedWord::Timestamp:
                    // DATE, TIME and TIMESTAMP read their quoted text themselves, and
                    // dateTimeLiteral consumes both tokens.
                    return dateTimeLiteral(token->reservedWord);
                default:
                    // Other reserved words are not literals, and nothing is consumed.
                    return nullptr;
            }
            break;
        default:
            return nullptr;
    }
    // Reached only after a constant was built. The literal's single token is consumed here.
    advance();
    return std::make_unique<ConstantNode>(std::move(value));
}

ExprNode::Ptr ExpressionParser::dateTimeLiteral(ReservedWord word) {
    // Skips the DATE, TIME or TIMESTAMP word. The next token must be its quoted text.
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
    // Reports the expected shape. A timestamp's message shows the date shape as well.
    const auto invalid = [&] {
        fail(date   ? error::kDateLiteralInvalid
             : time ? error::kTimeLiteralInvalid
                    : error::kTimeStampLiteralInvalid,
             time ? "HH:MM:SS" : "YYYY-MM-DD", text->text);
    };
    Variant value;
    if (date) {
        const auto groups = digitGroups(text->text, {4, 2, 2});
        // The text must split into groups and also encode to a day number. Either failure reports
        // the literal as invalid.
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
        // A timestamp is six groups, date then time, with any of the three separators between
        // them.
        const auto groups = digitGroups(text->text, {4, 2, 2, 2, 2, 2});
        const auto day = groups ? tryEncodeDayNumber((*groups)[0], (*groups)[1], (*groups)[2]) : std::nullopt;
        const auto milliseconds = groups ? timeOfDay((*groups)[3], (*groups)[4], (*groups)[5]) : std::nullopt;
        // Both halves must be valid, otherwise neither is used.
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
    // Accepts "name" or "qualifier.name". A column word followed by "(" is a function call and is
    // left for function().
    if (!isColumnWord(first) || isOpen(following())) {
        return nullptr;
    }
    const int start = position();
    advance();
    std::string qualifier;
    std::string name = first->text;
    if (current() && current()->type == TokenType::Dot) {
        const Token* second = following();
        // "t." followed by something that is not a column word rewinds to before "t", so nothing
        // is consumed.
        if (!isColumnWord(second)) {
            moveTo(start);
            return nullptr;
        }
        qualifier = std::move(name);
        name = second->text;
        // Consumes the dot and the second word.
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
    // Kept for the argument error message.
    const std::string name(operatorDisplayName(op));
    advance();
    // After an aggregate word, a missing "(" fails the parse instead of returning null.
    if (!isOpen(current())) {
        fail(error::kAggregateOpenExpected, "(", location().text);
    }
    advance();
    // COUNT(*) becomes CountAll with no argument. Any token other than ")" after "*" is an error.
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
    // The argument can be any value, including sums, concatenations and date differences.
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
    // Rewinds when the inner value or the ")" is missing, so a "(" that opens another construct
    // can be read again.
    if (!inner || !isClose(current())) {
        moveTo(start);
        return nullptr;
    }
    advance();
    return inner;
}

ExprNode::Ptr ExpressionParser::stringExpression() {
    ExprNode::Ptr first = stringPrimary();
    // A single primary with no "||" or "+" after it is returned as is. Otherwise all operands go
    // flat into one Concat node.
    if (!first || !(isSign(current(), "||") || isSign(current(), "+"))) {
        return first;
    }
    std::vector<ExprNode::Ptr> operands;
    operands.push_back(std::move(first));
    while (isSign(current(), "||") || isSign(current(), "+")) {
        advance();
        ExprNode::Ptr next = stringPrimary();
        // A trailing "||" or "+" with no operand fails the whole expression.
        if (!next) {
            return nullptr;
        }
        operands.push_back(std::move(next));
    }
    return std::make_unique<StringFunctionNode>(ExprOperator::Concat, std::move(operands));
}

// The numeric primary comes first and covers literals, columns, aggregates and subqueries. String
// and date functions follow.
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
    // A difference is the sum of the minuend and the negated subtrahend: a - b becomes sum(a,
    // negate(b)).
    const auto difference = [](ExprNode::Ptr minuend, ExprNode::Ptr subtrahend) {
        std::vector<ExprNode::Ptr> terms;
        terms.push_back(std::move(minuend));
        terms.push_back(ArithmeticNode::negate(std::move(subtrahend)));
        return ArithmeticNode::sum(std::move(terms));
    };
    if (isOpen(current())) {
        advance();
        // Once a parenthesised difference has been read, a missing ")" is an error rather than a
        // retry.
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
            // With the date function on the left, the right side is read as a whole value.
            if (ExprNode::Ptr subtrahend = value()) {
                return difference(std::move(date), std::move(subtrahend));
            }
        }
    }
    moveTo(start);
    // With any primary on the left, such as a column, the right side must be a date function.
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

}  // namespace rk
