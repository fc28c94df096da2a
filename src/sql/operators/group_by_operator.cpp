/*
 * Groups the rows of an input operator and evaluates aggregate expressions once per group. The
 * constructor links every input column through, resolves the GROUP BY columns, checks that the
 * select list uses only grouped columns or aggregates, and asks the input to sort on the grouped
 * columns. first and next then read one group per call: they walk consecutive input rows while the
 * group values stay equal, feeding each row to every aggregate. The group's first row is copied
 * and shown again through viewRow, so that plain columns read from it. A query whose only
 * aggregates are COUNT(*) takes the input's row count instead of reading rows.
 */
#include "sql/operators/group_by_operator.h"

#include <algorithm>
#include <cstring>

#include "engine/base/error_codes.h"
#include "engine/base/exception.h"
#include "engine/session/cursor.h"

namespace rk {

// Column i of this operator reads column i of the input.
GroupByOperator::GroupByOperator(std::unique_ptr<RelationalOperator> input,
                                 const std::vector<SelectListItem>& selectList,
                                 const std::vector<SelectListItem>& groupBy)
    : RelationalOperator(Kind::GroupBy, std::move(input), nullptr) {
    m_allowsAggregates = true;
    RelationalOperator& source = *m_left;
    for (int32_t i = 0; i < source.columnCount(); ++i)
        addColumn(linkTo(source, i));

    std::vector<std::string> groupNames;
    for (size_t i = 0; i < groupBy.size(); ++i) {
        const SelectListItem& item = groupBy[i];
        std::vector<int32_t> found;
        // Each GROUP BY item must match exactly one field; the count (0, or 2 and more) and the
        // item's position go into the error.
        const int matches = findField(item.columnName, item.qualifier, false, found, true);
        if (matches != 1)
            throw Exception(error::kGroupByColumnInvalid, source.tableName(), item.columnName, static_cast<int>(i),
                            matches);
        m_groupColumns.push_back(found.front());
        groupNames.push_back(item.columnName);
        // The expression check accepts both spellings. For example, "t.city" adds both "city" and
        // "t.city".
        if (!item.qualifier.empty())
            groupNames.push_back(item.qualifier + "." + item.columnName);
    }

    for (const SelectListItem& item : selectList) {
        if (item.isExpression) {
            if (item.expression && !item.expression->isAggregated() && !item.expression->usesOnlyFields(groupNames))
                throw Exception(error::kGroupByExpressionInvalid, item.columnName, item.pseudonym);
            continue;
        }
        if (item.qualifiedStar)
            continue;
        std::vector<int32_t> found;
        if (findField(item.columnName, item.qualifier, false, found, false) == 0)
            throw Exception(error::kGroupByFieldNotFound, item.columnName, source.tableName());
        if (std::find(m_groupColumns.begin(), m_groupColumns.end(), found.front()) == m_groupColumns.end())
            throw Exception(error::kGroupByFieldNotGrouped, source.tableName(), item.columnName, found.front(),
                            column(found.front()).name);
    }

    // Sorting on the source columns puts equal keys next to each other, which readGroup needs
    // because it ends a group at the first changed value.
    std::vector<int32_t> order;
    for (const int32_t number : m_groupColumns)
        order.push_back(column(number).sourceColumn);
    if (!order.empty())
        orderInput(source, order);
}

GroupByOperator::~GroupByOperator() = default;

// The shortcut needs no grouping, no filter or DISTINCT on the input, and at least one aggregate.
// Every aggregated column must be COUNT(*), and this operator's own filter must not be aggregated.
// For example, SELECT COUNT(*) FROM t qualifies.
void GroupByOperator::executeInputs(bool needCursor) {
    RelationalOperator::executeInputs(needCursor);
    m_countOnly = false;
    if (!m_groupColumns.empty() || !m_left->filter().isEmpty() || m_left->distinct())
        return;
    // Every aggregate a COUNT(*): the count is the input's row count, no row is read.
    bool anyAggregate = false;
    for (const FieldLink& link : m_columns) {
        if (!link.isExpression || !link.expression || !link.expression->isAggregated())
            continue;
        if (!link.expression->isCountAll())
            return;
        anyAggregate = true;
    }
    if (m_filter.isAggregated())
        return;
    m_countOnly = anyAggregate;
}

void GroupByOperator::forEachAggregate(void (Expression::*step)()) {
    for (FieldLink& link : m_columns) {
        if (link.isExpression && link.expression)
            (link.expression.get()->*step)();
    }
    if (!m_filter.isEmpty())
        (m_filter.*step)();
}

// With the shortcut there is one group. m_noRow makes currentSource refuse input fields, and
// m_inputEof makes the next call of next end the walk.
void GroupByOperator::first() {
    m_left->viewRow({});
    m_left->goFirst();
    m_groups = 0;
    m_noRow = false;
    if (m_countOnly) {
        const int64_t count = m_left->getRecordCount();
        for (FieldLink& link : m_columns) {
            if (link.isExpression && link.expression)
                link.expression->setAggregateCount(count);
        }
        if (!m_filter.isEmpty())
            m_filter.setAggregateCount(count);
        m_noRow = true;
        m_inputEof = true;
        m_eof = false;
        m_groups = 1;
        return;
    }
    // Without GROUP BY, an empty input still yields one row of reset aggregates (COUNT gives 0);
    // with GROUP BY it yields none.
    if (m_left->isEof()) {
        // Without GROUP BY the whole input is one group, even an empty one.
        m_eof = !m_groupColumns.empty();
        m_inputEof = true;
        if (!m_eof) {
            forEachAggregate(&Expression::resetAggregate);
            m_noRow = true;
            m_groups = 1;
        }
        return;
    }
    readGroup();
}

void GroupByOperator::next() {
    m_left->viewRow({});
    m_noRow = false;
    if (m_inputEof) {
        m_eof = true;
        return;
    }
    readGroup();
}

bool GroupByOperator::eof() {
    return m_eof;
}

// This is 1 without GROUP BY, because there is exactly one group; with GROUP BY it is 0.
int64_t GroupByOperator::recordCount() {
    return m_groupColumns.empty() ? 1 : 0;
}

// Expects the input on a group's first row. For a sorted key sequence A, A, B, this call
// accumulates both A rows and stops with the input on B, which starts the next call. The buffer
// only ever grows and is reused from group to group; viewRow gets just the bytes copied for this
// row.
void GroupByOperator::readGroup() {
    RelationalOperator& input = *m_left;
    m_groupValues.resize(m_groupColumns.size());
    for (size_t i = 0; i < m_groupColumns.size(); ++i)
        getValue(m_groupColumns[i], m_groupValues[i]);
    // The group's first row stays readable while the walk goes on.
    Cursor& cursor = *input.resultCursor();
    const std::span<const uint8_t> row = cursor.recordBuffer();
    if (m_groupRow.size() < static_cast<int64_t>(row.size()))
        m_groupRow = MemoryBlock(static_cast<int64_t>(row.size()));
    std::memcpy(m_groupRow.data(), row.data(), row.size());

    forEachAggregate(&Expression::resetAggregate);
    Variant value;
    while (true) {
        forEachAggregate(&Expression::accumulate);
        input.goNext();
        if (input.isEof())
            break;
        if (!sameGroup(value))
            break;
    }
    m_inputEof = input.isEof();
    input.viewRow(m_groupRow.bytes().first(row.size()));
    m_eof = false;
    ++m_groups;
}

// Two NULLs count as equal, so all rows with a NULL key form one group. A failing compare is
// rethrown naming the column.
bool GroupByOperator::sameGroup(Variant& value) {
    for (size_t i = 0; i < m_groupColumns.size(); ++i) {
        getValue(m_groupColumns[i], value);
        CompareResult result;
        try {
            result = value.compare(m_groupValues[i], true);
        } catch (const Exception& failure) {
            const std::string& name = column(m_groupColumns[i]).name;
            throw Exception(error::kGroupByCompareFailed, name, name, failure.message());
        }
        if (result != CompareResult::Equal && result != CompareResult::BothNull)
            return false;
    }
    return true;
}

// There is no input row behind a group made without reading rows, so fields cannot be taken from
// one.
bool GroupByOperator::currentSource(int32_t number, RelationalOperator*& source, int32_t& sourceColumn) const {
    if (m_noRow)
        return false;
    return RelationalOperator::currentSource(number, source, sourceColumn);
}

}  // namespace rk
