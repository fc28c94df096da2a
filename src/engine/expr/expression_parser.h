// ExpressionParser: the grammar of conditions and value expressions, over a Lexer's tokens.
//
// Used by Expression (expression.h), which is the interface the rest of the engine calls. The
// conditions are parsed in expression_parser.cpp, the values in value_parser.cpp. The grammar,
// lowest precedence first:
//   condition  := term { OR term }                      (one OR node over all terms)
//   term       := factor { AND factor }                 (one AND node over all factors)
//   factor     := [NOT] test
//   test       := primary [ IS [NOT] (TRUE | FALSE | UNKNOWN | NULL) ]
//   primary    := EXISTS subquery | value [predicate tail] | "(" condition ")"
//   tail       := op value | op (ALL | ANY | SOME) subquery | [NOT] LIKE value [ESCAPE value]
//               | IS [NOT] NULL | [NOT] BETWEEN value AND value | [NOT] IN "(" subquery | value {, value} ")"
//   value      := numeric sum | date difference | string expression (the first that parses)
//   sum        := term2 { ("+" | "-") term2 }           (one sum node; "-" negates the next term)
//   term2      := factor2 { ("*" | "/") factor2 }       (left-associative)
//   factor2    := ["+" | "-"] numeric primary           (a constant must be numeric here)
//   numeric primary := literal | parameter | column | aggregate | "(" SELECT ... ")" | "(" value ")"
//                    | CASE | COALESCE | CAST | the numeric functions (see function())
//   string expression := string primary { ("||" | "+") string primary }
//   string primary := numeric primary | a string function | a date function
// A parse function either succeeds, leaving the lexer after what it read, or fails, leaving the
// lexer where it started (back-tracking); only the errors documented at Expression are thrown at
// once. Results of `value`, `condition` and the date difference are remembered per token
// position during one parse, so no text makes the parser repeat work exponentially, and the
// nesting depth is limited (kMaxNestingDepth; 30626 "Expression is nested too deeply at line %d,
// column %d").
#pragma once

#include <unordered_map>

#include "engine/base/exception.h"
#include "engine/expr/expr_node.h"
#include "engine/expr/lexer.h"

namespace rk {

class ExpressionParser {
public:
    // Parentheses and chained "*" / "/" nested deeper than this are refused.
    static constexpr int kMaxNestingDepth = 256;

    struct Options {
        bool caseInsensitive = false;
        // A text constant ending in "*" compared with a value is a prefix comparison.
        bool partialCompare = false;
        // SQL statement rules: a comparison with a NULL operand is UNKNOWN. Otherwise (filters)
        // NULLs sort lowest where a column meets a text or date constant, and compare false
        // elsewhere.
        bool sqlNulls = true;
        SubqueryParser* subqueries = nullptr;
        // LASTAUTOINC reads through this (none: LASTAUTOINC finds no column); `inMemory` looks
        // every table up in the in-memory database.
        AutoIncValues* autoIncValues = nullptr;
        bool inMemory = false;
    };

    // Parses from the lexer's current token of its current statement; `lexer` must outlive the
    // parser.
    ExpressionParser(Lexer& lexer, const Options& options);

    // A condition, or null (nothing consumed) when the tokens hold none.
    ExprNode::Ptr condition();
    // A value expression, or null.
    ExprNode::Ptr value();
    // A subquery in parentheses, or null.
    ExprNode::Ptr subqueryInParentheses();

    // The text, line and column of the current token for a message; past the end of the
    // statement an empty text at the position of its last token.
    struct Location {
        std::string text;
        int32_t line = 0;
        int32_t column = 0;
    };
    Location location() const;

private:
    struct Memo {
        ExprNode::Ptr node;  // null: the parse failed here
        int end = 0;
    };
    using MemoTable = std::unordered_map<int, Memo>;
    class DepthGuard;

    template <typename Parse>
    ExprNode::Ptr memoized(MemoTable& table, Parse&& parse);

    const Token* current() const { return m_lexer.peekToken(0); }
    const Token* following() const { return m_lexer.peekToken(1); }
    int position() const { return m_lexer.getCurrentTokenNo(); }
    void moveTo(int position) { m_lexer.setCurrentTokenNo(position); }
    void advance() { moveTo(position() + 1); }

    ExprNode::Ptr parseCondition();
    ExprNode::Ptr term();
    ExprNode::Ptr factor();
    ExprNode::Ptr test();
    ExprNode::Ptr primary();
    ExprNode::Ptr predicateTail(ExprNode::Ptr& tested);
    ExprNode::Ptr exists();

    ExprNode::Ptr parseValue();
    ExprNode::Ptr numericSum();
    ExprNode::Ptr arithmeticTerm();
    ExprNode::Ptr arithmeticFactor();
    ExprNode::Ptr numericPrimary();
    ExprNode::Ptr literal();
    ExprNode::Ptr dateTimeLiteral(ReservedWord word);
    ExprNode::Ptr column();
    ExprNode::Ptr aggregate();
    ExprNode::Ptr parenthesisedValue();
    ExprNode::Ptr stringExpression();
    ExprNode::Ptr stringPrimary();
    ExprNode::Ptr dateDifference();
    ExprNode::Ptr parseDateDifference();

    // The built-in functions besides the aggregates, by the kind of primary that may hold them
    // (function_parser.cpp): Numeric - CASE, COALESCE, CAST, POS, POSITION, EXTRACT, LENGTH,
    // LASTAUTOINC, ROWNUM, ABS ... SQRT; String - UPPER, LOWER, TRIM, LTRIM, RTRIM, SUBSTRING,
    // TOSTRING; Date - SYSDATE, NOW, CURRENT_TIMESTAMP, CURRENT_DATE, CURRENT_TIME, TODATE;
    // Other - MIMETOBIN. Null (nothing consumed) when the current token starts no function of
    // the kind; once the function's word is read, a malformed call throws its parse error.
    enum class FunctionKind { Numeric, String, Date, Other };
    ExprNode::Ptr function(FunctionKind kind);
    ExprNode::Ptr numericFunction(ExprOperator op);
    ExprNode::Ptr roundFunction();
    ExprNode::Ptr powerFunction();
    ExprNode::Ptr stringFunction(ExprOperator op);
    ExprNode::Ptr substringFunction();
    ExprNode::Ptr positionFunction();
    ExprNode::Ptr lengthFunction();
    ExprNode::Ptr formattedDateFunction(ExprOperator op);
    ExprNode::Ptr extractFunction();
    ExprNode::Ptr castFunction();
    ExprNode::Ptr caseExpression();
    struct CaseErrors;
    // The WHEN ... THEN ... arms, the optional ELSE and the END of a CASE.
    void caseArms(bool searched, const CaseErrors& errors, std::vector<std::pair<ExprNode::Ptr, ExprNode::Ptr>>& arms,
                  ExprNode::Ptr& otherwise);
    ExprNode::Ptr coalesceFunction();
    ExprNode::Ptr lastAutoIncFunction();
    ExprNode::Ptr mimeToBinFunction();
    // Reads "(" / ")", else throws `error` (a "Token '%s' expected" error).
    void expectOpen(const ErrorDef& error);
    void expectClose(const ErrorDef& error);
    // A value at the current token, else throws `error` (an "Argument expected" error) for `name`.
    ExprNode::Ptr argument(const ErrorDef& error, std::string_view name);
    ExprNode::Ptr numericArgument(const ErrorDef& error, std::string_view name);

    ExprNode::Ptr makeComparison(ExprOperator op, ExprNode::Ptr left, ExprNode::Ptr right);
    ExprNode::Ptr makeLike(ExprNode::Ptr tested, ExprNode::Ptr pattern, const Token* escapeToken, ExprNode::Ptr escape,
                           bool negated);
    ExprNode::Ptr makeBoolean(ExprOperator op, std::vector<ExprNode::Ptr> operands);

    template <typename... Args>
    [[noreturn]] void fail(const ErrorDef& error, const Args&... args) const;

    Lexer& m_lexer;
    Options m_options;
    int m_depth = 0;
    MemoTable m_values;
    MemoTable m_conditions;
    MemoTable m_dateDifferences;
};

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

}  // namespace rk
