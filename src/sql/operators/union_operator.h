// UnionOperator: UNION, INTERSECT and EXCEPT of two inputs, with or without ALL, with columns
// paired by position, by name (CORRESPONDING) or by a list (CORRESPONDING BY).
//
// The output columns are the paired columns of the left input (named as the left input names
// them). UNION takes the rows of the left input, then those of the right one. INTERSECT and EXCEPT
// order both inputs by their paired columns and walk them as a merge: INTERSECT keeps the left
// rows the right input holds too, EXCEPT those it lacks. Without ALL the result holds each row
// once (a DISTINCT list over the paired columns, kept by the result's unique index); with ALL,
// INTERSECT keeps a row as often as it appears in both inputs and EXCEPT as often as it appears
// more in the left one. NULLs of paired columns are equal to each other here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sql/operators/relational_operator.h"

namespace rk {

enum class SetOperation : uint8_t { Union = 0, Intersect = 1, Except = 2 };

// Ownership: owns both inputs. Invariant after execution starts: m_leftColumns and m_rightColumns
// have the same, non-zero length.
class UnionOperator final : public RelationalOperator {
public:
    // `distinct` is the opposite of ALL. Throws 10336 "Invalid union type = %d" for an operation
    // outside 0-2, and the errors of pairColumns().
    UnionOperator(std::unique_ptr<RelationalOperator> left, std::unique_ptr<RelationalOperator> right,
                  std::vector<std::string> correspondingBy, bool distinct, bool corresponding, SetOperation operation);
    ~UnionOperator() override;

    SetOperation operation() const { return m_operation; }

    // Throws 10335 "Cannot compare values for fields: %s, %s. Error: %s" when two values cannot be
    // compared.
    void first() override;
    void next() override;
    bool eof() override;
    int64_t recordCount() override;

    // Pairs the columns and makes the output columns (the constructor does; a second call does
    // nothing). Throws 10338 "Error -
    // different lists length. L1 = %d, L2 = %d" when the inputs pair unequally, 10337 "Empty field
    // list, item count = %d" when nothing pairs by name, 10339 (the same text) for a CORRESPONDING
    // BY name found in neither input.
    void pairColumns();

protected:
    // Orders the inputs of INTERSECT and EXCEPT by their paired columns and executes them.
    void executeInputs(bool needCursor) override;
    // Rows taken from the right input (UNION) read its paired columns.
    bool currentSource(int32_t column, RelationalOperator*& source, int32_t& sourceColumn) const override;

private:
    static void readRow(RelationalOperator& side, const std::vector<int32_t>& columns, std::vector<Variant>& values);
    // -1, 0 or 1: the current left row against the current right row; throws 10335.
    int compareRows();
    // INTERSECT and EXCEPT: moves the walk to the next left row that belongs to the result.
    void seek();

    std::vector<std::string> m_correspondingBy;
    bool m_unionDistinct;
    bool m_corresponding;
    SetOperation m_operation;
    bool m_paired = false;
    // Paired columns: output column i is left column m_leftColumns[i] and right column
    // m_rightColumns[i].
    std::vector<int32_t> m_leftColumns;
    std::vector<int32_t> m_rightColumns;

    struct MergeState;
    std::unique_ptr<MergeState> m_merge;
};

}  // namespace rk
