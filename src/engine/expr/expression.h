// Expression: a parsed condition or value, bound to a cursor or to relational operators and
// evaluated for the current row.
//
// One expression engine serves every place that evaluates a condition or a value: SQL statements
// (select lists, WHERE, ON, HAVING, GROUP BY, ORDER BY keys, INSERT values, UPDATE assignments),
// dataset filters given as text, and the key conditions of record location. An Expression parses
// tokens of a Lexer into a tree of ExprNode (expr_node.h; the grammar is in
// expression_parser.h), binds the tree's column references (expr_bindings.h) and evaluates it.
// It also answers the planner: which conjuncts apply at which operator, which are equality
// joins, which an index can serve.
//
// NULLs. Inside SQL statements (parseCondition, parseValue) a comparison with a NULL operand is
// UNKNOWN, whatever the other side; [NOT] IN without a match over a NULL item is UNKNOWN, and so
// is LIKE of a NULL. Filters (parseFilter) keep the older rules: a column compared with a text or
// date constant sorts NULLs lowest ("Title < 'b'" includes NULL titles, "x = NULL" finds NULLs),
// other comparisons with a NULL are false, and LIKE matches a NULL as empty text. Key conditions
// (buildKeyCondition, buildFieldCondition) compare NULLs as the lowest value.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/expr_node.h"

namespace rk {

class Lexer;

// Ownership: owns its tree; never owns a binding, a lexer or a subquery parser. Not copyable.
// Thread-safety: none. Protocol: parse (or build) -> bind -> evaluate any number of times;
// binding again re-resolves every column. Evaluation errors leave the expression usable for the
// next row.
class Expression {
public:
    Expression();
    ~Expression();
    Expression(const Expression&) = delete;
    Expression& operator=(const Expression&) = delete;

    // Options, applied to what is parsed or built afterwards. Case-insensitive: text comparisons
    // and LIKE ignore case. Partial compare: a text constant ending in "*" is compared as a prefix
    // (filters and key conditions).
    bool caseInsensitive() const { return m_caseInsensitive; }
    void setCaseInsensitive(bool value) { m_caseInsensitive = value; }
    bool partialCompare() const { return m_partialCompare; }
    void setPartialCompare(bool value) { m_partialCompare = value; }
    // What LASTAUTOINC reads the session's last autoincrement values from (not owned; none: no
    // column is found), and whether the query runs in the in-memory database.
    void setAutoIncValues(AutoIncValues* values, bool inMemory) {
        m_autoIncValues = values;
        m_inMemory = inMemory;
    }

    // --- Parsing and building (each replaces the tree) ---

    // A search condition of an SQL statement at the lexer's current token; the lexer is left on
    // the first token after it. Nested ANDs are flattened into the root AND; with a cursor bound
    // beforehand the condition is bound to it. `subqueries` parses SELECTs inside the condition
    // (none: a condition holds no subquery). Throws 30118 "Unexpected end of SQL command found at
    // line %d, column %d" at the end of the statement, 30066 "Boolean expression expected, but '%s'
    // found at line %d, column %d" when no condition starts here, and the parse errors:
    //   30069 / 30070 (the same text) a missing operand after AND / OR,
    //   30067 "Token '%s' expected, but '%s' found at line %d, column %d" after IS [NOT],
    //   20294 "Invalid escape character length (should be a single character) at line %d, column %d",
    //   30492 "Missing symbol ')' at line %d, column %d" after a subquery,
    //   30074, 30073, 30075 (Token expected) and 30102 "Argument expected for function '%s' at
    //   line %d, column %d" in an aggregate,
    //   20283 ... 20288 in DATE, TIME and TIMESTAMP literals, 30062 in a malformed number,
    //   30626 "Expression is nested too deeply at line %d, column %d",
    //   and the errors of a malformed call of a built-in function (function_parser.cpp: each
    //   function names its own for a missing "(", argument, separator or ")"; 30077 for a type
    //   CAST does not produce, 30337 for a LASTAUTOINC column that is not found, 30642 for
    //   MIMETOBIN text that is no Base64).
    void parseCondition(Lexer& lexer, SubqueryParser* subqueries = nullptr);
    // One value expression at the lexer's current token (30136 at the end of the statement);
    // leaves the expression empty when none starts here (the caller reports it).
    void parseValue(Lexer& lexer, SubqueryParser* subqueries = nullptr);
    // A parenthesised subquery giving a row of values (UPDATE ... SET (a, b) = (SELECT ...)); 30497
    // at the end of the statement; empty when none starts here.
    void parseSubqueryValue(Lexer& lexer, SubqueryParser& subqueries);
    // A dataset filter: the whole text is one condition, bound to `cursor`. Throws the lexer's
    // errors, 30119 "Blank SQL command" for a text without tokens, 30627 "Unexpected token '%s'
    // found at line %d, column %d" for text after the condition, 30202 "Value is Null" without a
    // cursor, 30115 "Field '%s' not found" for an unknown column, and the errors of
    // parseCondition().
    void parseFilter(CursorBinding* cursor, std::string_view text, bool partialCompare, bool caseInsensitive);
    // The condition of a record location: every field of the ";"-separated `fieldNames` equal to
    // its key value (an AND of them for several fields), NULLs comparing lowest, bound to `cursor`.
    // A number given for a date, time or date-time field is read as a date-time number (days since
    // 30 December 1899). Throws 30112 "Count of FieldNames (%d) not equal counts of KeyValues (%d)"
    // and the binding errors.
    void buildKeyCondition(CursorBinding* cursor, std::string_view fieldNames, std::span<const Variant> keyValues,
                           bool partialCompare, bool caseInsensitive);
    // One comparison of a field with a value by `op` (a comparison operator, else 30117), NULLs
    // comparing lowest, bound to `cursor`; numbers for date fields as in buildKeyCondition().
    void buildFieldCondition(CursorBinding* cursor, std::string_view fieldName, const Variant& value, ExprOperator op);
    // Whether `text` is exactly one statement holding one value expression and nothing after it.
    static bool isValidValueExpression(std::string_view text) noexcept;

    // --- Evaluation (each forwards to the root; without one: NULL, false or 0) ---

    // The root's value; a NULL becomes false unless `keepNull`. A root that an index condition
    // covers is true.
    const Variant& getValue(bool keepNull = false);
    // The value as a truth value (NULL is false). Throws 30110 "Value is Null" without a root.
    bool getBooleanValue();
    void evaluateRow();
    Variant getRowValue(int32_t index);
    bool isAggregated() const;
    bool isCountAll() const;
    void resetAggregate();
    void accumulate();
    void setAggregateCount(int64_t count);
    ColumnType getDataType() const;
    int32_t getDataSize() const;
    int32_t getPrecision() const;

    // --- Binding (then the tree is prepared) ---

    void bindToOperator(OperatorBinding* op, OperatorBinding* outerOperator = nullptr,
                        CursorBinding* outerCursor = nullptr);
    void bindToCursor(CursorBinding* cursor, OperatorBinding* outerOperator = nullptr,
                      CursorBinding* outerCursor = nullptr);
    // Columns read from a cursor read `buffer` from now on (the outer columns when `isOuter`);
    // an empty buffer makes them read the cursor's current record again.
    void setRecordBuffer(std::span<const uint8_t> buffer, bool isOuter = false);
    CursorBinding* cursor() const { return m_cursor; }

    // --- The tree ---

    ExprNode* root() { return m_root.get(); }
    const ExprNode* root() const { return m_root.get(); }
    void setRoot(ExprNode::Ptr root) { m_root = std::move(root); }
    ExprNode::Ptr takeRoot() { return std::move(m_root); }
    void clear() { m_root.reset(); }
    // No root, or a root AND / OR without operands.
    bool isEmpty() const;
    // The root is a column.
    bool isField() const;
    // The root is a column or has one among its direct operands.
    bool hasField() const;
    // The qualifier and name of a column root; throws 30198 "Node is not field" otherwise.
    ColumnName fieldName() const;
    // The operands of a root AND, or the root itself (none without a root).
    std::vector<ExprNode*> conjuncts();

    // --- Planning ---

    // Moves every conjunct (or the whole root) that can be evaluated at `op` into `op`'s filter,
    // after serving `op`'s inputs first (depth first) when `recurse` is set and `op` is no outer
    // join. What is left refers to columns no operator supplies.
    void applyTo(OperatorBinding& op, bool recurse = true, OperatorBinding* outerOperator = nullptr,
                 CursorBinding* outerCursor = nullptr);
    // Removes every conjunct "column = column" with one column in `left` and the other in
    // `right`, appending them to `leftKeys` and `rightKeys` (paired by position), and returns how
    // many pairs were found. A column that both inputs together supply more than once throws
    // 10404 (first operand) or 10405 (second) "Ambiguous field reference to '%s'".
    int extractJoinKeys(OperatorBinding& left, OperatorBinding& right, std::vector<ColumnName>& leftKeys,
                        std::vector<ColumnName>& rightKeys);
    void replacePseudonyms(std::span<const SelectListEntry> selectList);
    // This expression becomes (this) AND (other); `other` is left empty.
    void andWith(Expression& other);
    void andWith(ExprNode::Ptr node);
    bool usesOnlyFields(std::span<const std::string> fieldNames) const;

    // --- Index use (see ScanSearchCondition) ---

    // Whether a conjunct can be answered by column `columnNo` of `index`.
    bool canUseIndex(const IndexDef& index, int columnNo) const;
    // Appends an index condition (made from an expression) for every conjunct that the first
    // column of `index` answers. Throws 20057 "Invalid index for search" for an index without
    // columns.
    void addScanConditions(ScanSearchConditionArray& array, const IndexDef& index);
    // Extends an equality condition on `index` by an equality conjunct on the next index column;
    // false when no conjunct does.
    bool addScanConditionValue(ScanSearchCondition& condition, const IndexDef& index);

private:
    void finishParse(ExprNode::Ptr root);
    void prepare();

    ExprNode::Ptr m_root;
    CursorBinding* m_cursor = nullptr;
    Variant m_result;
    bool m_caseInsensitive = false;
    bool m_partialCompare = false;
    AutoIncValues* m_autoIncValues = nullptr;
    bool m_inMemory = false;
};

}  // namespace rk
