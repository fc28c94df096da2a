// CaseNode: CASE (simple and searched) and COALESCE.
//
//   CASE input WHEN value THEN result ... [ELSE result] END: the result of the first WHEN value
//     equal to the input (ignoring case; NULLs compare as the lowest value, so a NULL input
//     matches a NULL value);
//   CASE WHEN condition THEN result ... [ELSE result] END: the result of the first true condition
//     (UNKNOWN counts as false);
//   COALESCE(value, ...): the first value that is not NULL.
// Without a match (or a value) the result is the ELSE result, else NULL. Every result is
// converted to the node's type, the common type of all results.
#pragma once

#include "engine/expr/expr_node.h"

namespace rk {

// Ownership: all operands are children, in order: the input (simple CASE), then each WHEN value
// or condition followed by its result, then the ELSE result; or the COALESCE values.
class CaseNode : public ExprNode {
public:
    enum class Kind : uint8_t { Simple, Searched, Coalesce };

    // A simple CASE: `input`, the (value, result) pairs, the ELSE result or null.
    static Ptr simple(Ptr input, std::vector<std::pair<Ptr, Ptr>> arms, Ptr otherwise);
    // A searched CASE: the (condition, result) pairs, the ELSE result or null.
    static Ptr searched(std::vector<std::pair<Ptr, Ptr>> arms, Ptr otherwise);
    // COALESCE of at least one value.
    static Ptr coalesce(std::vector<Ptr> values);

    Ptr clone() const override { return Ptr(new CaseNode(*this)); }
    Kind kind() const { return m_kind; }

    void prepare() override;
    // Throws 30044 "Cannot compare Incompatible DataTypes: '%s' and '%s'" for a WHEN value that
    // cannot be compared with the input.
    const Variant& getValue() override;
    // The common type of the results (30283 "Cannot determine expression type" when there is
    // none).
    ColumnType getDataType() const override;
    // For a text type: the largest size of a result, a result of another type counting the size
    // a CAST to the type gives it.
    int32_t getDataSize() const override;

private:
    explicit CaseNode(Kind kind) : ExprNode(ExprOperator::None), m_kind(kind) {}
    // The input (simple form only, else null), the WHEN/THEN pairs and the ELSE value as children.
    static Ptr withArms(Kind kind, Ptr input, std::vector<std::pair<Ptr, Ptr>> arms, Ptr otherwise);
    CaseNode(const CaseNode& other) = default;

    // The children that are results (THEN and ELSE operands, or the COALESCE values).
    std::vector<const ExprNode*> results() const;
    // Sets the node's value to `value` (null: no result) in the result type.
    const Variant& result(const Variant* value);

    Kind m_kind;
    int m_armCount = 0;
    bool m_hasElse = false;
    // The storage type results are converted to: None until known, or when the results have no
    // common type.
    StorageType m_resultType = StorageType::None;
    bool m_resultTypeKnown = false;
};

}  // namespace rk
