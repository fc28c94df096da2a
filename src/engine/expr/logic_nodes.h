// The truth-valued nodes: comparisons and the logical connectives and predicates.
//
// Truth values are Logical Variants; a NULL stands for UNKNOWN. A ComparisonNode compares two
// values (or a value with every row of a subquery: ALL, ANY, SOME) by the engine's value
// comparison (compareValues()); a BooleanNode is NOT, AND, OR, [NOT] IN, EXISTS, [NOT] BETWEEN,
// [NOT] LIKE or IS [NOT] NULL. Comparisons of a cursor column with a constant, and IS [NOT] NULL
// of one, also serve index searches (canUseIndex() and addScanConditions()).
#pragma once

#include <memory>
#include <optional>

#include "engine/expr/expr_node.h"
#include "engine/types/like.h"

namespace rk {

class FieldNode;

enum class Quantifier : uint8_t { None = 0, All = 1, Any = 2 };

// A comparison "=", "<>", ">", "<", ">=" or "<=" of its two children. With a quantifier the right
// child is a SubqueryNode and the left value is compared with the first column of each row.
// Options: caseInsensitive(), partialCompare() (only as many characters as the right value has:
// a prefix comparison), the NullComparison rule, and for a prefix comparison made from a LIKE
// pattern that pattern, which decides the exact answer (the prefix serves index searches).
class ComparisonNode : public ExprNode {
public:
    // Throws 30117 "Unknown operator: '%s'" for an operator that is no comparison.
    ComparisonNode(ExprOperator op, Ptr left, Ptr right, Quantifier quantifier = Quantifier::None);

    Ptr clone() const override { return Ptr(new ComparisonNode(*this)); }

    Quantifier quantifier() const { return m_quantifier; }
    NullComparison nullComparison() const { return m_nulls; }
    void setNullComparison(NullComparison rule) { m_nulls = rule; }
    // Makes this the prefix comparison of `Value [NOT] LIKE 'prefix%'`: `pattern` is the LIKE
    // pattern, matched with the node's case option for the exact answer.
    void setLikePattern(std::string pattern);
    bool fromLike() const { return m_likePattern.has_value(); }

    void prepare() override;
    const Variant& getValue() override;
    ColumnType getDataType() const override { return ColumnType::Logical; }
    int32_t getDataSize() const override { return 0; }

    bool canUseIndex(const IndexDef& index, int columnNo) const override;
    // Throws 20054 "Pointer is nil" when the comparison has no cursor column, 20057 "Invalid
    // index for search" for an index without columns.
    void addScanConditions(ScanSearchConditionArray& array, const IndexDef& index) override;
    // Throws 20055 "Pointer is nil" when the comparison has no cursor column.
    bool addScanConditionValue(ScanSearchCondition& condition, const IndexDef& index) override;
    bool isEquiJoin(OperatorBinding& left, OperatorBinding& right) override;

    // The cursor column and the value side of a comparison that an index could serve (the column
    // on either side; the other side a constant or an outer column); null otherwise.
    struct IndexOperands {
        FieldNode* column = nullptr;
        ExprNode* value = nullptr;
        ExprOperator op = ExprOperator::None;  // with the column on the left
    };
    IndexOperands indexOperands() const;

private:
    ComparisonNode(const ComparisonNode& other);

    std::optional<bool> compareWith(const Variant& left, const Variant& right) const;
    std::optional<bool> evaluateQuantified(const Variant& left);
    std::optional<bool> evaluateLikePrefix(const Variant& left);
    // The key value the comparison gives an index column, converted into the column's type;
    // nothing when the value cannot stand for the comparison in the column's order.
    std::optional<Variant> indexValue(const IndexOperands& operands, const IndexDef& index, int columnNo) const;

    Quantifier m_quantifier;
    NullComparison m_nulls = NullComparison::Lowest;
    std::optional<std::string> m_likePattern;
    std::shared_ptr<const LikePattern> m_compiledLike;
    bool m_compiledWide = false;
};

// NOT, AND (any number of operands), OR (any number of operands, evaluated left to right),
// [NOT] IN (the tested value, then the items or one SubqueryNode), EXISTS (a SubqueryNode),
// [NOT] BETWEEN (value, low, high), [NOT] LIKE (value, pattern; an optional escape character),
// IS [NOT] NULL. The NullComparison rule decides what IN and LIKE make of NULLs (see getValue()).
class BooleanNode : public ExprNode {
public:
    // Throws 30116 "Unknown operator: '%s'" for an operator that is no connective or predicate.
    BooleanNode(ExprOperator op, std::vector<Ptr> operands);

    Ptr clone() const override { return Ptr(new BooleanNode(*this)); }

    NullComparison nullComparison() const { return m_nulls; }
    void setNullComparison(NullComparison rule) { m_nulls = rule; }
    void setEscape(char32_t escape) { m_escape = escape; }
    std::optional<char32_t> escape() const { return m_escape; }

    void prepare() override;
    // NOT: UNKNOWN stays UNKNOWN. AND: false as soon as an operand is false, else UNKNOWN when one
    // is, else true (covered operands are skipped). OR: the mirror image. IN: UNKNOWN for a NULL
    // tested value; true when an item equals it (ignoring case); else false, or UNKNOWN when an
    // item was NULL under the Unknown rule. BETWEEN: UNKNOWN when any of the three is NULL, else
    // low <= value <= high ignoring case. LIKE: UNKNOWN for a NULL pattern; a NULL value is
    // UNKNOWN under the Unknown rule, else matched as empty text; both must be text, else 30120
    // "Not string argument in function '%s'". IS NULL: never UNKNOWN. EXISTS: the subquery has a
    // row. The NOT forms negate.
    const Variant& getValue() override;
    ColumnType getDataType() const override { return ColumnType::Logical; }
    int32_t getDataSize() const override { return 0; }

    // IS [NOT] NULL of a cursor column serves the first column of an index.
    bool canUseIndex(const IndexDef& index, int columnNo) const override;
    // Throws 20254 "Pointer is nil" without a cursor column, 20255 "Invalid index for search"
    // for an index without columns.
    void addScanConditions(ScanSearchConditionArray& array, const IndexDef& index) override;

private:
    BooleanNode(const BooleanNode& other);

    std::optional<bool> evaluateAnd();
    std::optional<bool> evaluateOr();
    std::optional<bool> evaluateIn();
    std::optional<bool> evaluateBetween();
    std::optional<bool> evaluateLike();
    const LikePattern& likePattern(const Variant& pattern, bool wide);
    FieldNode* testedCursorColumn() const;

    NullComparison m_nulls = NullComparison::Lowest;
    std::optional<char32_t> m_escape;
    // A pattern compiled once when the pattern operand is constant.
    std::shared_ptr<const LikePattern> m_compiledLike;
    bool m_compiledWide = false;
    // An uncorrelated IN subquery: the last value searched for (set once there is one) and its
    // answer (none for UNKNOWN).
    std::optional<Variant> m_lastSearched;
    std::optional<bool> m_lastAnswer;
};

}  // namespace rk
