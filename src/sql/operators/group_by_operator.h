// GroupByOperator: one row per group of equal GROUP BY values.
//
// The input is ordered by the GROUP BY columns and walked once: at each group's first row every
// aggregate of the select list is reset, then accumulated for each row while the GROUP BY values
// equal the group's; the group's first row is kept (a copy of its record image, the look-ahead
// walking on) so that the non-aggregate columns of the output row are read from it. Without GROUP
// BY columns the whole input is one group and the output is one row even for an empty input (the
// aggregates of no rows: COUNT 0, the others NULL); with GROUP BY an empty input gives no row. When
// every aggregate is COUNT(*) and the input has no filter, the count is taken from the input's row
// count without reading rows.
#pragma once

#include <memory>
#include <vector>

#include "sql/operators/relational_operator.h"

namespace rk {

// Ownership: owns its input. Aggregates are allowed in its select list. Invariant: every group
// column is an output column of the input.
class GroupByOperator final : public RelationalOperator {
public:
    // `selectList` is checked, not taken (the statement sets it with setSelectList() afterwards):
    // 20269 "Expression (Name=\"%s\", DisplayName=\"%s\") cannot be used with GROUP BY. ..." for a
    // non-aggregate expression using columns outside the group, 10341 "Cannot find field %s in
    // table %s" for a column that matches no input column, 10342 "Field is not included in GROUP
    // BY list. ..." for a plain column outside the GROUP BY list. Each GROUP BY column must match
    // exactly one input column, else 20245 "Invalid field for GROUP BY. Table name = '%s',
    // FieldName = '%s', i = %d, FieldExists = %d".
    GroupByOperator(std::unique_ptr<RelationalOperator> input, const std::vector<SelectListItem>& selectList,
                    const std::vector<SelectListItem>& groupBy);
    ~GroupByOperator() override;

    // Throws 10340 "Cannot compare values for fields: %s, %s. Error: %s" when two GROUP BY values
    // cannot be compared.
    void first() override;
    void next() override;
    bool eof() override;
    int64_t recordCount() override;

    const std::vector<int32_t>& groupColumns() const { return m_groupColumns; }

protected:
    // Executes the input and decides whether the count alone answers (every aggregate COUNT(*),
    // no GROUP BY, an input without filter or DISTINCT).
    void executeInputs(bool needCursor) override;
    // No row behind the output (an empty input without GROUP BY, or a count alone): the input's
    // columns read NULL.
    bool currentSource(int32_t column, RelationalOperator*& source, int32_t& sourceColumn) const override;

private:
    // Reads one group from the input's current row on: aggregates reset and accumulated, the
    // first row kept and shown to the columns read from the input.
    void readGroup();
    // Whether the input's current row has the group's values; throws 10340.
    bool sameGroup(Variant& value);
    // Calls `step` (reset or accumulate) on every expression column and on the filter (HAVING).
    void forEachAggregate(void (Expression::*step)());

    // GROUP BY columns, as this operator's columns (each linked to one input column).
    std::vector<int32_t> m_groupColumns;
    std::vector<Variant> m_groupValues;
    MemoryBlock m_groupRow;
    bool m_eof = true;
    bool m_inputEof = true;
    bool m_noRow = false;
    bool m_countOnly = false;
    int64_t m_groups = 0;
};

}  // namespace rk
