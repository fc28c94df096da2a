// JoinOperator: the rows of two inputs joined by key columns: CROSS, INNER, LEFT, RIGHT, FULL,
// NATURAL.
//
// The output columns are every column of the left input followed by every column of the right
// one, keeping their names, types and hidden flags; the layout never changes afterwards. Both
// inputs are ordered by their key columns and merged: the side with the smaller key advances, and
// on equal keys the pair is produced, the first right row of the equal group being remembered so
// that the next left row with the same key walks the group again. A NULL key never matches
// (comparisons with NULL are unknown): an inner join drops such rows, an outer join keeps them
// unmatched. CROSS walks the right input completely for every left row.
#pragma once

#include <memory>
#include <vector>

#include "engine/expr/expr_bindings.h"
#include "sql/operators/relational_operator.h"

namespace rk {

enum class JoinType : uint8_t { Cross = 0, Inner = 1, Left = 2, Right = 3, Full = 4 };

// Ownership: owns both inputs and the ON expression it keeps. Invariants: the key lists have
// the same length; key i pairs left column m_leftKeys[i] with right column m_rightKeys[i].
class JoinOperator final : public RelationalOperator {
public:
    // `on` (may be null) must hold for a pair of equal keys to match: the statement passes the
    // part of an outer join's ON condition that could not be moved down; an inner join without
    // keys and without `on` is a CROSS join. With `natural`, every
    // left column whose name equals a right column's (ignoring case) forms a key pair and both are
    // un-hidden; otherwise the lists name the key columns (left and right, paired by position; a
    // pair given right side first is swapped). Throws 10330 "Error - different lists length. L1 =
    // %d, L2 = %d" for lists of unequal length, 10331 (left list) and 10332 (right list) "Invalid
    // field for join operation. Table name = '%s', FieldName = '%s', i = %d, FieldExists = %d" for
    // a name matching no column or more than one, 10334 "Both join fields are from the same table.
    // Field1 = '%s', Field2 = '%s', No1 = %d, No2 = %d." for a pair from one input. Errors free
    // the inputs with the operator.
    JoinOperator(std::unique_ptr<RelationalOperator> left, std::unique_ptr<RelationalOperator> right,
                 std::unique_ptr<Expression> on, const std::vector<ColumnName>& leftKeys,
                 const std::vector<ColumnName>& rightKeys, bool natural, JoinType type);
    ~JoinOperator() override;

    JoinType type() const { return m_type; }
    int keyCount() const { return static_cast<int>(m_leftKeys.size()); }

    // Merge join; throws 10328 "Cannot compare values for fields: %s, %s. Error: %s" when two key
    // values cannot be compared.
    void first() override;
    void next() override;
    bool eof() override;
    // Before materialisation: the product of the inputs' counts for CROSS, else 0 (unknown).
    int64_t recordCount() override;

    bool isOuterJoin() const override {
        return m_type == JoinType::Left || m_type == JoinType::Right || m_type == JoinType::Full;
    }
    // Whether the last execution walked the right input first (it had fewer rows).
    bool swapped() const { return m_swapped; }

protected:
    // Binds the ON expression, executes the inputs and puts the smaller input of an inner or full
    // join first in the walk (the column layout and which side is kept stay as built).
    void executeInputs(bool needCursor) override;
    // The missing side of an unmatched row reads NULL.
    bool currentSource(int32_t column, RelationalOperator*& source, int32_t& sourceColumn) const override;

private:
    void resolveNatural();
    void resolveKeys(const std::vector<ColumnName>& leftKeys, const std::vector<ColumnName>& rightKeys);
    // The key values of `side`'s current row; false when one is NULL.
    static bool readKeys(RelationalOperator& side, const std::vector<int32_t>& keys, std::vector<Variant>& values);
    // -1, 0 or 1 over two key lists without NULLs; throws 10328.
    int compareKeys(const std::vector<Variant>& a, const std::vector<Variant>& b) const;
    bool onHolds();
    // Moves the walk to the next joined row (or to its end).
    void produce();

    JoinType m_type;
    std::unique_ptr<Expression> m_on;
    // Key columns as output columns of the left and right input.
    std::vector<int32_t> m_leftKeys;
    std::vector<int32_t> m_rightKeys;
    // The number of output columns that come from the left input.
    int32_t m_leftColumnCount = 0;
    // The walk starts from the right input (it has fewer rows).
    bool m_swapped = false;

    struct MergeState;
    std::unique_ptr<MergeState> m_merge;
};

}  // namespace rk
