#include "sql/operators/table_expr_operator.h"

#include <algorithm>

#include "sql/operators/table_operator.h"

namespace rk {

TableExprOperator::TableExprOperator(std::unique_ptr<RelationalOperator> input)
    : TableExprOperator(Kind::TableExpr, std::move(input)) {}

TableExprOperator::TableExprOperator(Kind kind, std::unique_ptr<RelationalOperator> input)
    : RelationalOperator(kind, std::move(input), nullptr) {
    RelationalOperator& source = *m_left;
    const std::vector<int32_t> projected = source.projection();
    if (projected.empty()) {
        for (int32_t i = 0; i < source.columnCount(); ++i)
            addColumn(linkTo(source, i));
    } else {
        for (const int32_t number : projected) {
            FieldLink link = linkTo(source, number);
            link.hidden = false;
            addColumn(std::move(link));
        }
    }
}

TableExprOperator::~TableExprOperator() = default;

void TableExprOperator::first() {
    m_left->goFirst();
}

void TableExprOperator::next() {
    m_left->goNext();
}

bool TableExprOperator::eof() {
    return m_left->isEof();
}

int64_t TableExprOperator::recordCount() {
    return m_left->getRecordCount();
}

void TableExprOperator::setTop(int64_t firstRow, int64_t rowCount) {
    RelationalOperator::setTop(firstRow, rowCount);
}

void TableExprOperator::executeInputs(bool needCursor) {
    // A leaf whose ORDER BY no index of its table gives: this result is ordered instead, so the
    // base table gets no temporary index.
    if (m_kind == Kind::TableExpr && m_topRowCount < 0 && m_left->kind() == Kind::Table && m_left->hasOrderBy() &&
        !hasOrderBy()) {
        auto& leaf = static_cast<TableOperator&>(*m_left);
        std::vector<int32_t> order;
        const std::vector<int32_t> shown = resultColumns();
        for (const std::string& name : leaf.orderByColumns()) {
            std::vector<int32_t> found;
            leaf.findField(name, {}, false, found, false);
            int32_t mine = -1;
            for (int32_t i = 0; i < columnCount() && !found.empty(); ++i) {
                if (m_columns[static_cast<size_t>(i)].sourceColumn == found.front() &&
                    std::find(shown.begin(), shown.end(), i) != shown.end())
                    mine = i;
            }
            if (mine < 0) {
                order.clear();
                break;
            }
            order.push_back(mine);
        }
        if (!order.empty() && order.size() == leaf.orderByColumns().size() && !leaf.hasIndexForOrder()) {
            m_orderColumns = leaf.m_orderColumns;
            m_orderDirections = leaf.m_orderDirections;
            m_orderCases = leaf.m_orderCases;
            m_orderNumbers = order;
            leaf.dropOrderBy();
        }
    }
    // The input need not make more rows than this operator reads: as many as cover the limits,
    // from its first row (the rows before the first row are skipped here alone). A filter here may
    // drop rows, so then the input makes them all.
    if (m_topRowCount >= 0 && m_filter.isEmpty()) {
        const int64_t first = m_topFirstRow < 1 ? 1 : m_topFirstRow;
        m_left->setTop(1, first - 1 + m_topRowCount);
    }
    RelationalOperator::executeInputs(needCursor);
}

}  // namespace rk
