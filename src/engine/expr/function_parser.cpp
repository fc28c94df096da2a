// The built-in functions of ExpressionParser: numeric, string and date functions, CAST, CASE,
// COALESCE, LASTAUTOINC, ROWNUM and MIMETOBIN.
#include <charconv>

#include "engine/base/exception.h"
#include "engine/expr/arithmetic_nodes.h"
#include "engine/expr/case_node.h"
#include "engine/expr/cast_node.h"
#include "engine/expr/date_function_node.h"
#include "engine/expr/expression_parser.h"
#include "engine/expr/system_nodes.h"
#include "engine/expr/token_tests.h"
#include "engine/expr/value_nodes.h"

namespace rk {

namespace {

// Null-safe: past the end of the statement current() is null, and a null token counts as no word,
// so callers can test current() directly.
bool isWordToken(const Token* token) {
    return token && token->type == TokenType::ReservedWord && token->reservedWord != ReservedWord::None;
}

// A constant text argument: a quoted string, or a parameter holding text.
const Token* constantText(const Token* token) {
    // A missing token yields null, so callers report their "expected" error at the
    // end-of-statement location.
    if (!token) {
        return nullptr;
    }
    if (token->type == TokenType::QuotedString) {
        return token;
    }
    // A parameter counts only when it already has a bound string value, so the text must be known
    // when parsing; an unbound or non-string parameter is refused like any other token.
    if (token->type == TokenType::Parameter && token->paramValue && token->paramValue->isString()) {
        return token;
    }
    return nullptr;
}

// Precondition: `token` was accepted by constantText, so a parameter here always has a string
// value; a quoted string gives the text the lexer stored for it.
std::string constantTextValue(const Token& token) {
    return token.type == TokenType::Parameter ? token.paramValue->asString() : token.text;
}

// Maps by position: the operator is ExprOperator::Abs plus the word's index here, so the
// ExprOperator values from Abs on must follow this list's order exactly. For example Ceil is index
// 4 and gives Abs + 4. Reordering either list silently maps words to the wrong functions.
std::optional<ExprOperator> numericFunctionOf(ReservedWord word) {
    static constexpr ReservedWord kWords[] = {
        ReservedWord::Abs,  ReservedWord::Acos,  ReservedWord::Asin, ReservedWord::Atan,
        ReservedWord::Ceil, ReservedWord::Cos,   ReservedWord::Exp,  ReservedWord::Floor,
        ReservedWord::Log,  ReservedWord::Power, ReservedWord::Rand, ReservedWord::Round,
        ReservedWord::Sign, ReservedWord::Sin,   ReservedWord::Sqr,  ReservedWord::Sqrt,
    };
    // A linear scan over the sixteen words; Power and Round are found here too and are sent to
    // their own parsers by numericFunction.
    for (size_t i = 0; i < std::size(kWords); ++i) {
        if (kWords[i] == word) {
            return static_cast<ExprOperator>(static_cast<int>(ExprOperator::Abs) + static_cast<int>(i));
        }
    }
    // Not a numeric function word: function() then returns null without consuming the token.
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared pieces

void ExpressionParser::expectOpen(const ErrorDef& error) {
    // The error gets "(" and the text of the token found; fail adds the line and column. Past the
    // end that text is empty.
    if (!isOpen(current())) {
        fail(error, "(", location().text);
    }
    advance();
}

void ExpressionParser::expectClose(const ErrorDef& error) {
    // Mirrors expectOpen for the closing parenthesis; on success the lexer stands just after ")".
    if (!isClose(current())) {
        fail(error, ")", location().text);
    }
    advance();
}

// Any value expression is accepted (numeric sum, date difference or string expression). A failed
// value() leaves the lexer where it started, so the error points at the token where the argument
// should begin.
ExprNode::Ptr ExpressionParser::argument(const ErrorDef& error, std::string_view name) {
    ExprNode::Ptr node = value();
    if (!node) {
        fail(error, name);
    }
    return node;
}

// Uses numericSum directly rather than value(), so a string expression or date difference is not
// an argument here.
ExprNode::Ptr ExpressionParser::numericArgument(const ErrorDef& error, std::string_view name) {
    const int start = position();
    ExprNode::Ptr node = numericSum();
    if (!node) {
        // numericSum is not memoized and may have moved on, so the position is restored before
        // failing; that way the error location is the start of the argument.
        moveTo(start);
        fail(error, name);
    }
    return node;
}

// Returns null without consuming anything when the current token is not a reserved word, or is a
// word that starts no function of this kind, so the caller can try other primaries.
ExprNode::Ptr ExpressionParser::function(FunctionKind kind) {
    const Token* word = current();
    if (!isWordToken(word)) {
        return nullptr;
    }
    // The guard below is taken before the word is known to start a function, so at the depth limit
    // any reserved word reaching here throws kExpressionTooDeep.
    const ReservedWord reserved = word->reservedWord;
    // Arguments nest functions in functions; each level counts.
    DepthGuard guard(*this);
    // Each kind recognizes only its own words; a word of another kind falls to a default that
    // returns null, leaving it for the caller's next attempt.
    switch (kind) {
        case FunctionKind::Numeric:
            switch (reserved) {
                case ReservedWord::Case:
                    return caseExpression();
                case ReservedWord::Coalesce:
                    return coalesceFunction();
                case ReservedWord::Cast:
                    return castFunction();
                case ReservedWord::Pos:
                case ReservedWord::Position:
                    return positionFunction();
                case ReservedWord::Extract:
                    return extractFunction();
                case ReservedWord::Length:
                    return lengthFunction();
                case ReservedWord::LastAutoInc:
                    return lastAutoIncFunction();
                case ReservedWord::RowNum:
                    // ROWNUM takes no parentheses; only the word is consumed.
                    advance();
                    return SystemNode::rowNumber();
                default:
                    if (const auto op = numericFunctionOf(reserved)) {
                        return numericFunction(*op);
                    }
                    return nullptr;
            }
        case FunctionKind::String:
            switch (reserved) {
                case ReservedWord::Upper:
                    return stringFunction(ExprOperator::Upper);
                case ReservedWord::Lower:
                    return stringFunction(ExprOperator::Lower);
                case ReservedWord::Trim:
                    return stringFunction(ExprOperator::Trim);
                case ReservedWord::LTrim:
                    return stringFunction(ExprOperator::LTrim);
                case ReservedWord::RTrim:
                    return stringFunction(ExprOperator::RTrim);
                case ReservedWord::Substring:
                    return substringFunction();
                case ReservedWord::ToString:
                    return formattedDateFunction(ExprOperator::ToString);
                default:
                    return nullptr;
            }
        case FunctionKind::Date: {
            // The three clock forms only pick an operator and break out of the switch; TODATE
            // returns at once since it reads arguments.
            ExprOperator op = ExprOperator::None;
            switch (reserved) {
                case ReservedWord::SysDate:
                case ReservedWord::Now:
                case ReservedWord::CurrentTimestamp:
                    op = ExprOperator::CurrentDateTime;
                    break;
                case ReservedWord::CurrentDate:
                    op = ExprOperator::CurrentDate;
                    break;
                case ReservedWord::CurrentTime:
                    op = ExprOperator::CurrentTime;
                    break;
                case ReservedWord::ToDate:
                    return formattedDateFunction(ExprOperator::ToDate);
                default:
                    return nullptr;
            }
            // Clock functions take no arguments, so consuming the word is enough unless an empty
            // "()" follows.
            advance();
            // NOW() reads as NOW.
            if (isOpen(current()) && isClose(following())) {
                // Only an empty pair is skipped; NOW(x) leaves the "(" unread for the caller,
                // which will fail or treat it as something else.
                advance();
                advance();
            }
            return DateFunctionNode::clock(op);
        }
        case FunctionKind::Other:
            // MIMETOBIN is the only function of the Other kind.
            return reserved == ReservedWord::MimeToBin ? mimeToBinFunction() : nullptr;
    }
    // Reached only if `kind` holds a value outside the enum.
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Numeric functions

ExprNode::Ptr ExpressionParser::numericFunction(ExprOperator op) {
    // Round and Power take more than one argument and have their own parsers.
    if (op == ExprOperator::Round) {
        return roundFunction();
    }
    if (op == ExprOperator::Power) {
        return powerFunction();
    }
    // The function's name is only used in the error for a missing argument.
    const std::string_view name = functionName(op);
    advance();
    expectOpen(error::kFunctionOpenExpected);
    std::vector<ExprNode::Ptr> arguments;
    // Exactly one numeric argument: a comma after it is not read, so ABS(1, 2) fails at
    // expectClose with the comma as the token found.
    arguments.push_back(numericArgument(error::kFunctionArgumentExpected, name));
    expectClose(error::kFunctionCloseExpected);
    return ArithmeticNode::function(op, std::move(arguments));
}

// POWER(base, exponent): two numeric arguments, each with its own error.
ExprNode::Ptr ExpressionParser::powerFunction() {
    advance();
    expectOpen(error::kPowerOpenExpected);
    std::vector<ExprNode::Ptr> arguments;
    arguments.push_back(numericArgument(error::kPowerBaseExpected, "POWER"));
    if (!isComma(current())) {
        fail(error::kPowerCommaExpected);
    }
    advance();
    arguments.push_back(numericArgument(error::kPowerExponentExpected, "POWER"));
    expectClose(error::kPowerCloseExpected);
    return ArithmeticNode::function(ExprOperator::Power, std::move(arguments));
}

// ROUND(x [, digits [, mode]]); without a mode the rounding is HalfEven.
ExprNode::Ptr ExpressionParser::roundFunction() {
    advance();
    expectOpen(error::kRoundOpenExpected);
    std::vector<ExprNode::Ptr> arguments;
    arguments.push_back(numericArgument(error::kRoundValueExpected, "ROUND"));
    RoundingMode mode = RoundingMode::HalfEven;
    if (isComma(current())) {
        advance();
        arguments.push_back(numericArgument(error::kRoundDigitsExpected, "ROUND"));
        if (isComma(current())) {
            advance();
            const Token* word = current();
            // The mode words must be consecutive ReservedWord values from HalfEven to RndUp, in
            // the same order as RoundingMode, because the mode is the word's offset from HalfEven:
            // the word two places after HalfEven gives RoundingMode value 2.
            const int first = static_cast<int>(ReservedWord::HalfEven);
            // A token that is not a reserved word gets -1, which is always below `first` and so
            // fails the range test.
            const int number =
                word && word->type == TokenType::ReservedWord ? static_cast<int>(word->reservedWord) : -1;
            // Any other word, reserved or not, names no mode.
            if (number < first || number > static_cast<int>(ReservedWord::RndUp)) {
                fail(error::kRoundModeExpected, "ROUND");
            }
            mode = static_cast<RoundingMode>(number - first);
            advance();
        }
    }
    expectClose(error::kRoundCloseExpected);
    return ArithmeticNode::function(ExprOperator::Round, std::move(arguments), mode);
}

// POS(substring, text) or POS(substring IN text); the substring comes first and both are any value
// expressions.
ExprNode::Ptr ExpressionParser::positionFunction() {
    advance();
    expectOpen(error::kPosOpenExpected);
    std::vector<ExprNode::Ptr> arguments;
    arguments.push_back(argument(error::kPosSubstringExpected, "POS"));
    if (!isComma(current()) && !isWord(current(), ReservedWord::In)) {
        fail(error::kPosSeparatorExpected, ",' or 'IN", location().text);
    }
    advance();
    arguments.push_back(argument(error::kPosTextExpected, "POS"));
    expectClose(error::kPosCloseExpected);
    // POS is reached as a numeric primary but is built as a StringFunctionNode.
    return std::make_unique<StringFunctionNode>(ExprOperator::Pos, std::move(arguments));
}

ExprNode::Ptr ExpressionParser::lengthFunction() {
    advance();
    expectOpen(error::kLengthOpenExpected);
    std::vector<ExprNode::Ptr> arguments;
    arguments.push_back(argument(error::kLengthArgumentExpected, "LENGTH"));
    expectClose(error::kLengthCloseExpected);
    return std::make_unique<StringFunctionNode>(ExprOperator::Length, std::move(arguments));
}

// EXTRACT(part FROM value).
ExprNode::Ptr ExpressionParser::extractFunction() {
    advance();
    expectOpen(error::kExtractOpenExpected);
    constexpr std::string_view kParts = "YEAR or MONTH or DAY or HOUR or MINUTE or SECOND";
    const Token* word = current();
    // A token that is not a word at all gets kExtractPartExpected; a reserved word that names no
    // part gets kExtractPartUnknown below.
    if (!isWordToken(word)) {
        fail(error::kExtractPartExpected, kParts, location().text);
    }
    // The initial value only gives `part` a definite value; the default case throws, so every path
    // that continues has assigned it.
    DatePart part = DatePart::Year;
    switch (word->reservedWord) {
        case ReservedWord::Year:
            part = DatePart::Year;
            break;
        case ReservedWord::Month:
            part = DatePart::Month;
            break;
        case ReservedWord::Day:
            part = DatePart::Day;
            break;
        case ReservedWord::Hour:
            part = DatePart::Hour;
            break;
        case ReservedWord::Minute:
            part = DatePart::Minute;
            break;
        case ReservedWord::Second:
            part = DatePart::Second;
            break;
        default:
            fail(error::kExtractPartUnknown, kParts, location().text);
    }
    advance();
    if (!isWord(current(), ReservedWord::From)) {
        fail(error::kExtractFromExpected, "FROM", location().text);
    }
    advance();
    // Any value is accepted as the operand; nothing here checks that it is a date.
    ExprNode::Ptr operand = argument(error::kExtractArgumentExpected, "EXTRACT (... FROM ...)");
    expectClose(error::kExtractCloseExpected);
    return DateFunctionNode::extract(part, std::move(operand));
}

// ---------------------------------------------------------------------------------------------
// String and date functions

ExprNode::Ptr ExpressionParser::stringFunction(ExprOperator op) {
    // UPPER, LOWER, TRIM, LTRIM and RTRIM all take exactly one value argument.
    const std::string_view name = functionName(op);
    advance();
    expectOpen(error::kStringFunctionOpenExpected);
    ExprNode::Ptr operand = value();
    if (!operand) {
        // Unlike argument(), this error carries the text of the token found as well as the
        // function's name.
        fail(error::kStringFunctionArgumentExpected, name, location().text);
    }
    expectClose(error::kStringFunctionCloseExpected);
    std::vector<ExprNode::Ptr> arguments;
    arguments.push_back(std::move(operand));
    return std::make_unique<StringFunctionNode>(op, std::move(arguments));
}

// Accepts SUBSTRING(text, start [, length]) and SUBSTRING(text FROM start [FOR length]); each
// separator is tested on its own, so mixed forms like SUBSTRING(t FROM 2, 3) are accepted too.
ExprNode::Ptr ExpressionParser::substringFunction() {
    constexpr std::string_view kName = "SUBSTRING";
    advance();
    expectOpen(error::kSubstringOpenExpected);
    std::vector<ExprNode::Ptr> arguments;
    arguments.push_back(argument(error::kSubstringTextExpected, kName));
    if (!isComma(current()) && !isWord(current(), ReservedWord::From)) {
        fail(error::kSubstringStartSeparatorExpected, ",' or 'from", location().text);
    }
    advance();
    arguments.push_back(argument(error::kSubstringStartExpected, kName));
    if (isComma(current()) || isWord(current(), ReservedWord::For)) {
        advance();
        // A missing length reports the same error as a missing start.
        arguments.push_back(argument(error::kSubstringStartExpected, kName));
        expectClose(error::kSubstringCloseExpected);
    } else if (isClose(current())) {
        advance();
    } else {
        fail(error::kSubstringLengthSeparatorExpected, ")' or ',' or 'FOR", location().text);
    }
    return std::make_unique<StringFunctionNode>(ExprOperator::Substring, std::move(arguments));
}

// TODATE(value, format), TOSTRING(value, format) or TOSTRING(value FROM format); `op` selects
// which error set every step reports.
ExprNode::Ptr ExpressionParser::formattedDateFunction(ExprOperator op) {
    const bool toDate = op == ExprOperator::ToDate;
    advance();
    expectOpen(toDate ? error::kToDateOpenExpected : error::kToStringOpenExpected);
    ExprNode::Ptr operand = toDate ? argument(error::kToDateArgumentExpected, "ToDate")
                                   : argument(error::kToStringArgumentExpected, "ToString");
    // TOSTRING also reads TOSTRING(d FROM 'format').
    if (!isComma(current()) && (toDate || !isWord(current(), ReservedWord::From))) {
        fail(toDate ? error::kToDateSeparatorExpected : error::kToStringSeparatorExpected, ",", location().text);
    }
    advance();
    // The format must be constant text (a quoted string or a string parameter), fixed at parse
    // time; an expression is refused.
    const Token* format = constantText(current());
    if (!format) {
        fail(toDate ? error::kToDateFormatExpected : error::kToStringFormatExpected, location().text);
    }
    // The format text is taken before advance() moves past its token.
    std::string formatText = constantTextValue(*format);
    advance();
    expectClose(toDate ? error::kToDateCloseExpected : error::kToStringCloseExpected);
    return DateFunctionNode::formatted(op, std::move(operand), std::move(formatText));
}

// ---------------------------------------------------------------------------------------------
// CAST, CASE, COALESCE

ExprNode::Ptr ExpressionParser::castFunction() {
    // CAST(value AS type [(size)]); a comma is accepted in place of AS.
    advance();
    // The shapes CAST names no error of its own for are reported as the missing ")".
    expectOpen(error::kCastCloseExpected);
    ExprNode::Ptr operand = value();
    if (!operand) {
        fail(error::kCastCloseExpected, "value", location().text);
    }
    if (!isWord(current(), ReservedWord::As) && !isComma(current())) {
        fail(error::kCastCloseExpected, "AS", location().text);
    }
    advance();
    const Token* typeName = current();
    const ColumnType type =
        typeName && typeName->type != TokenType::QuotedString ? columnTypeByName(typeName->text) : ColumnType::None;
    if (!isCastTargetType(type)) {
        // Thrown without fail(), so the message names only the type, not a position; past the end
        // the name is empty.
        throw Exception(error::kCastTypeUnsupported, typeName ? typeName->text : std::string());
    }
    advance();
    std::optional<int32_t> size;
    if (isOpen(current())) {
        advance();
        const Token* number = current();
        int32_t parsed = 0;
        // The size must be an Int token that parses whole into a positive int32; for example
        // CHAR(0), or a number too large for int32, throws kCastTypeUnsupported with the type and
        // the size text.
        if (number && number->type == TokenType::Int) {
            const char* end = number->text.data() + number->text.size();
            const auto [at, status] = std::from_chars(number->text.data(), end, parsed);
            if (status != std::errc() || at != end || parsed <= 0) {
                throw Exception(error::kCastTypeUnsupported, typeName->text + "(" + number->text + ")");
            }
            advance();
        }
        // A non-integer token inside the parentheses, or anything but ")" after the number, gets
        // kCastSizeCloseExpected.
        if (!number || number->type != TokenType::Int || !isClose(current())) {
            fail(error::kCastSizeCloseExpected, ")", location().text);
        }
        advance();
        // A size counts for text types only.
        if (type >= ColumnType::Char && type <= ColumnType::WideString) {
            size = parsed;
        }
    }
    expectClose(error::kCastCloseExpected);
    return std::make_unique<CastNode>(std::move(operand), type, size);
}

// The errors of one form of CASE: the searched form (WHEN condition) or the simple one (WHEN
// value compared with the input).
struct ExpressionParser::CaseErrors {
    // The references bind to the error definitions listed where caseArms is called; the aggregate
    // lives only for that call.
    const ErrorDef& whenExpected;
    const ErrorDef& whenOperandExpected;
    const ErrorDef& thenExpected;
    const ErrorDef& resultExpected;
    const ErrorDef& elseValueExpected;
    const ErrorDef& endExpected;
};

// Reads one or more WHEN ... THEN arms: the loop runs once unconditionally and continues while the
// next token is WHEN. A searched arm tests a condition; a simple arm reads a value compared with
// the input.
void ExpressionParser::caseArms(bool searched, const CaseErrors& errors,
                                std::vector<std::pair<ExprNode::Ptr, ExprNode::Ptr>>& arms, ExprNode::Ptr& otherwise) {
    do {
        if (!isWord(current(), ReservedWord::When)) {
            fail(errors.whenExpected, "WHEN", location().text);
        }
        advance();
        ExprNode::Ptr when = searched ? condition() : value();
        if (!when) {
            fail(errors.whenOperandExpected, location().text);
        }
        if (!isWord(current(), ReservedWord::Then)) {
            fail(errors.thenExpected, "THEN", location().text);
        }
        advance();
        ExprNode::Ptr then = value();
        if (!then) {
            fail(errors.resultExpected, location().text);
        }
        // Arms are kept in source order.
        arms.emplace_back(std::move(when), std::move(then));
    } while (isWord(current(), ReservedWord::When));
    // ELSE is optional; without it `otherwise` stays null.
    if (isWord(current(), ReservedWord::Else)) {
        advance();
        otherwise = value();
        if (!otherwise) {
            fail(errors.elseValueExpected, location().text);
        }
    }
    // Every CASE must end with END, consumed here so the caller resumes after it.
    if (!isWord(current(), ReservedWord::End)) {
        fail(errors.endExpected, "END", location().text);
    }
    advance();
}

// A WHEN straight after CASE selects the searched form; anything else must be the input of the
// simple form, as in CASE x WHEN 1 THEN 'a' END.
ExprNode::Ptr ExpressionParser::caseExpression() {
    advance();
    std::vector<std::pair<ExprNode::Ptr, ExprNode::Ptr>> arms;
    ExprNode::Ptr otherwise;
    if (isWord(current(), ReservedWord::When)) {
        caseArms(true,
                 {error::kSearchedCaseWhenExpected, error::kSearchedCaseConditionExpected,
                  error::kSearchedCaseThenExpected, error::kSearchedCaseResultExpected,
                  error::kSearchedCaseElseValueExpected, error::kSearchedCaseEndExpected},
                 arms, otherwise);
        return CaseNode::searched(std::move(arms), std::move(otherwise));
    }
    ExprNode::Ptr input = value();
    if (!input) {
        fail(error::kCaseInputExpected, location().text);
    }
    // The simple form reports a missing WHEN value and a missing result alike.
    caseArms(false,
             {error::kCaseWhenExpected, error::kCaseWhenValueExpected, error::kCaseThenExpected,
              error::kCaseWhenValueExpected, error::kCaseElseValueExpected, error::kCaseEndExpected},
             arms, otherwise);
    return CaseNode::simple(std::move(input), std::move(arms), std::move(otherwise));
}

// COALESCE(v1 {, v}): one or more values. The first pass skips nothing, later passes skip the
// comma that kept the loop going, so a trailing comma as in COALESCE(a,) fails with
// kCoalesceArgumentsMissing.
ExprNode::Ptr ExpressionParser::coalesceFunction() {
    advance();
    expectOpen(error::kCoalesceOpenExpected);
    std::vector<ExprNode::Ptr> values;
    do {
        if (!values.empty()) {
            advance();
        }
        ExprNode::Ptr next = value();
        if (!next) {
            fail(error::kCoalesceArgumentsMissing);
        }
        values.push_back(std::move(next));
    } while (isComma(current()));
    // COALESCE has no error of its own for a missing ")"; the one for "(" names the token.
    expectClose(error::kCoalesceOpenExpected);
    return CaseNode::coalesce(std::move(values));
}

// ---------------------------------------------------------------------------------------------
// LASTAUTOINC, MIMETOBIN

ExprNode::Ptr ExpressionParser::lastAutoIncFunction() {
    // LASTAUTOINC(table [MEMORY], field); table and field may be names or quoted strings, taken as
    // their token text.
    advance();
    expectOpen(error::kLastAutoIncOpenExpected);
    // A missing table name reports kLastAutoIncOpenExpected and a missing field name
    // kLastAutoIncCommaExpected, each with what was expected and the token found.
    const auto nameToken = [this](const ErrorDef& error, std::string_view what) {
        const Token* token = current();
        if (!isName(token) && !(token && token->type == TokenType::QuotedString)) {
            fail(error, what, location().text);
        }
        advance();
        return token->text;
    };
    std::string table = nameToken(error::kLastAutoIncOpenExpected, "table name");
    // MEMORY forces the in-memory lookup for this call only; without the word the option decides,
    // and the word can only turn it on.
    bool inMemory = m_options.inMemory;
    if (isWord(current(), ReservedWord::Memory)) {
        inMemory = true;
        advance();
    }
    if (!isComma(current())) {
        fail(error::kLastAutoIncCommaExpected, ",", location().text);
    }
    advance();
    std::string field = nameToken(error::kLastAutoIncCommaExpected, "field name");
    expectClose(error::kLastAutoIncCloseExpected);
    // The column is resolved at parse time: with no AutoIncValues, or when the lookup finds no
    // column, it throws kLastAutoIncFieldNotFound naming the field, without a position.
    const std::optional<ColumnType> type =
        m_options.autoIncValues ? m_options.autoIncValues->columnType(table, inMemory, field) : std::nullopt;
    if (!type) {
        throw Exception(error::kLastAutoIncFieldNotFound, field);
    }
    // autoIncValues is dereferenced only after the check above proved it non-null, and the node is
    // built with the column type found.
    return SystemNode::lastAutoInc(*m_options.autoIncValues, std::move(table), inMemory, std::move(field), *type);
}

// MIMETOBIN takes one constant text argument, fixed at parse time, and becomes a BlobNode built
// from it.
ExprNode::Ptr ExpressionParser::mimeToBinFunction() {
    advance();
    expectOpen(error::kMimeToBinOpenExpected);
    const Token* text = constantText(current());
    if (!text) {
        fail(error::kMimeToBinArgumentExpected, "MimeToBin()", location().text);
    }
    const std::string base64 = constantTextValue(*text);
    advance();
    expectClose(error::kMimeToBinCloseExpected);
    return std::make_unique<BlobNode>(base64);
}

}  // namespace rk
