// ExprNode: one node of a parsed expression tree, and the operator codes of the node classes.
//
// An Expression (expression.h) owns a tree of nodes. Every node owns its operands (children),
// keeps an operator code and a Variant that getValue() fills for the current row, and answers
// the questions the rest of the engine asks of an expression: its result type, whether it can be
// applied at a relational operator, whether an index can serve it, and the aggregate protocol.
// The node classes:
//   value_nodes.h       ConstantNode, FieldNode (code 0)
//   logic_nodes.h       ComparisonNode (1-6), BooleanNode (7-18)
//   arithmetic_nodes.h  ArithmeticNode (21-24, numeric functions 50-65),
//                       StringFunctionNode (25, string functions 26-33)
//   aggregate_node.h    AggregateNode (34-39)
//   date_function_node.h DateFunctionNode (40-45)
//   cast_node.h         CastNode (46)
//   system_nodes.h      SystemNode (47 LASTAUTOINC, 49 ROWNUM), BlobNode (48 MIMETOBIN)
//   case_node.h         CaseNode (0: CASE and COALESCE)
//   subquery_node.h     SubqueryNode (0)
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/expr_bindings.h"
#include "engine/expr/scan_search_condition.h"
#include "engine/meta/index_def.h"
#include "engine/types/data_types.h"
#include "engine/types/variant.h"

namespace rk {

// Operator codes; the numbers are fixed (messages and stored forms refer to them).
enum class ExprOperator : uint8_t {
    None = 0,  // constants, columns, subqueries
    Equal = 1,
    NotEqual = 2,
    Greater = 3,
    Less = 4,
    GreaterOrEqual = 5,
    LessOrEqual = 6,
    Not = 7,
    And = 8,
    Or = 9,
    In = 10,
    NotIn = 11,
    Exists = 12,
    Between = 13,
    NotBetween = 14,
    Like = 15,
    NotLike = 16,
    IsNull = 17,
    IsNotNull = 18,
    Sum = 21,  // a sum of terms; a subtrahend is a negated term
    Negate = 22,
    Multiply = 23,
    Divide = 24,
    Concat = 25,
    Upper = 26,
    Lower = 27,
    Trim = 28,
    LTrim = 29,
    RTrim = 30,
    Length = 31,
    Pos = 32,
    Substring = 33,
    AggregateSum = 34,
    Avg = 35,
    Min = 36,
    Max = 37,
    Count = 38,
    CountAll = 39,
    CurrentDateTime = 40,
    CurrentDate = 41,
    CurrentTime = 42,
    ToDate = 43,
    ToString = 44,
    Extract = 45,
    Cast = 46,
    LastAutoInc = 47,
    MimeToBin = 48,
    RowNum = 49,
    Abs = 50,
    Acos = 51,
    Asin = 52,
    Atan = 53,
    Ceil = 54,
    Cos = 55,
    Exp = 56,
    Floor = 57,
    Log = 58,
    Power = 59,
    Rand = 60,
    Round = 61,
    Sign = 62,
    Sin = 63,
    Sqr = 64,
    Sqrt = 65,
};

// The name of an operator in messages ("=", "AND", "SUM", ...); "unknown" for codes without one.
std::string_view operatorDisplayName(ExprOperator op);
// The SQL name of a built-in function ("ABS", "SUBSTRING", "TODATE", ...), as messages about its
// arguments name it; operatorDisplayName() for the other codes.
std::string_view functionName(ExprOperator op);

bool isComparisonOperator(ExprOperator op);
// The operator that gives the same answer with the operands swapped (">" for "<").
ExprOperator swappedComparison(ExprOperator op);

// What a comparison makes of a NULL operand.
enum class NullComparison : uint8_t {
    Lowest,   // NULL sorts below every value and two NULLs are equal
    False,    // any NULL operand makes the comparison false
    Unknown,  // any NULL operand makes the comparison UNKNOWN (a NULL truth value)
};

// True when `a` and `b` are equal after upper-casing both by the user locale's rules, as the
// engine compares every name of a column, table or alias.
bool sameName(std::string_view a, std::string_view b);

// Base of all nodes. Ownership: owns its children; holds no binding it does not get told about.
// Thread-safety: none; an expression is evaluated by one thread at a time.
// Protocol: parse (build) -> bind -> prepare() -> getValue() any number of times. getValue()
// returns the node's own Variant, valid until the node is evaluated again; it may borrow the
// bytes of a record buffer, so it is read before the cursor moves.
class ExprNode {
public:
    using Ptr = std::unique_ptr<ExprNode>;

    virtual ~ExprNode();
    ExprNode& operator=(const ExprNode&) = delete;

    ExprOperator op() const { return m_operator; }
    int childCount() const { return static_cast<int>(m_children.size()); }
    ExprNode& child(int index) { return *m_children[static_cast<size_t>(index)]; }
    const ExprNode& child(int index) const { return *m_children[static_cast<size_t>(index)]; }
    void addChild(Ptr child) { m_children.push_back(std::move(child)); }
    // Removes child `index` and hands it over.
    Ptr takeChild(int index);
    void insertChild(int index, Ptr child);

    // Text comparisons (and LIKE) ignore case.
    bool caseInsensitive() const { return m_caseInsensitive; }
    void setCaseInsensitive(bool value) { m_caseInsensitive = value; }
    // A comparison that compares only as many characters as its right operand has.
    bool partialCompare() const { return m_partialCompare; }
    void setPartialCompare(bool value) { m_partialCompare = value; }
    // A conjunct that an index condition answers: an AND skips it while this is set (see
    // ScanSearchCondition::coveredConjuncts()).
    bool covered() const { return m_covered; }
    void setCovered(bool value) { m_covered = value; }

    // A deep copy (subqueries are shared with the copy).
    virtual Ptr clone() const = 0;

    // The operations every node answers, in this order: preparation after binding,
    // evaluation, row-valued subqueries, the aggregate protocol, binding, result type, where
    // the node can be applied, index use, join keys, select-list names, columns used.

    // After binding: readies constant operands (prepares the children).
    virtual void prepare();
    // Evaluates the node for the current row.
    virtual const Variant& getValue() = 0;
    // Row-valued subqueries: runs the subquery / the value of column `index` of its first row.
    virtual void evaluateRow();
    virtual Variant getRowValue(int32_t index);

    // Whether an aggregate is among the node and its operands.
    virtual bool isAggregated() const;
    virtual bool isCountAll() const;
    // The aggregate protocol of a grouping operator: reset per group, accumulate per row, read
    // with getValue(); setAggregateCount() sets a COUNT(*) directly.
    virtual void resetAggregate();
    virtual void accumulate();
    virtual void setAggregateCount(int64_t count);

    // Binding the column references to operators or to a cursor (see FieldNode), and handing
    // record buffers to columns read from a cursor (the outer ones when `isOuter`).
    virtual void bindToOperator(OperatorBinding* op, OperatorBinding* outerOperator, CursorBinding* outerCursor);
    virtual void bindToCursor(CursorBinding* cursor, OperatorBinding* outerOperator, CursorBinding* outerCursor);
    virtual void setRecordBuffer(std::span<const uint8_t> buffer, bool isOuter);

    // The column type of the result. Composite nodes: the common type of their operands (throws
    // 30283 "Cannot determine expression type" when there is none).
    virtual ColumnType getDataType() const;
    // For a text result of a sum, a concatenation or a cast: the sum of the operands' sizes.
    virtual int32_t getDataSize() const;
    virtual int32_t getPrecision() const;

    // Whether every column of the node can be read at `op` (or, marking it outer, at the outer
    // operator or cursor); aggregates only at a grouping operator.
    virtual bool canApplyTo(OperatorBinding& op, OperatorBinding* outerOperator, CursorBinding* outerCursor);

    // Index use: whether the node can be answered by column `columnNo` of `index`; adding the
    // index condition it answers on the first column; extending an equality condition on the
    // previous columns by the next one. Only comparisons and IS [NOT] NULL of a cursor column take
    // part; the others answer false and add nothing.
    virtual bool canUseIndex(const IndexDef& index, int columnNo) const;
    virtual void addScanConditions(ScanSearchConditionArray& array, const IndexDef& index);
    virtual bool addScanConditionValue(ScanSearchCondition& condition, const IndexDef& index);

    // An equality of a column of `left` with a column of `right`.
    virtual bool isEquiJoin(OperatorBinding& left, OperatorBinding& right);
    // Column references named like the pseudonym of a plain select-list column take its name.
    virtual void replacePseudonyms(std::span<const SelectListEntry> selectList);
    // Whether every column the node reads is named in `fieldNames` ("name" or "qualifier.name",
    // ignoring case).
    virtual bool usesOnlyFields(std::span<const std::string> fieldNames) const;

protected:
    explicit ExprNode(ExprOperator op) : m_operator(op) {}
    // Copies the options and deep-copies the children (the value is not copied).
    ExprNode(const ExprNode& other);

    // The common column type of the children (see getDataType()).
    ColumnType childrenCommonType() const;
    // Sets the node's value to a truth value, or to NULL (UNKNOWN) when `truth` has none.
    void setTruth(std::optional<bool> truth);
    // Makes the node's value a NULL of `type`. A buffer of that type is kept, so that a fixed-size
    // value set next is written in place instead of into a new allocation.
    void resetValue(StorageType type) {
        if (m_value.dataType() == type) {
            m_value.setNull();
        } else {
            m_value.clear(type);
        }
    }

    std::vector<Ptr> m_children;
    ExprOperator m_operator;
    Variant m_value;
    bool m_caseInsensitive = false;
    bool m_partialCompare = false;
    bool m_covered = false;
};

// The truth value of `value`: nothing for NULL, else the value read as a logical (text "TRUE"
// and "1" and non-zero numbers are true).
std::optional<bool> truthOf(const Variant& value);

}  // namespace rk
