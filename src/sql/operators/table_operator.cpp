/*
 * Puts one base table into the operator tree as a leaf whose result is the table component itself,
 * so rows are read from the table and not copied. The constructor opens the table and makes each
 * field a hidden column. setSelectList narrows the cursor's projection. execute hands ORDER BY,
 * DISTINCT and the filter to the cursor, then moves to the first row. A table expression above may
 * call hasIndexForOrder and dropOrderBy before execution to take the ordering over.
 */
#include "sql/operators/table_operator.h"

#include <algorithm>
#include <exception>

#include "components/table.h"
#include "engine/base/error_codes.h"
#include "engine/base/exception.h"
#include "engine/expr/expr_node.h"
#include "engine/session/cursor.h"

namespace rk {

TableOperator::TableOperator(std::unique_ptr<Table> table, std::string alias)
    : RelationalOperator(Kind::Table, nullptr, nullptr) {
    m_tableName = table->tableName();
    m_alias = std::move(alias);
    m_standsForTable = true;
    m_result = std::move(table);
    m_materialised = true;
    try {
        if (!m_result->active())
            m_result->open();
    } catch (const std::exception& failure) {
        // Any failure of close is swallowed, so the open error is what propagates, with the
        // in-memory flag given as 1 or 0.
        try {
            m_result->close();
        } catch (...) {
        }
        throw Exception(error::kSqlTableOpenFailed, m_tableName, m_result->inMemory() ? 1 : 0, failure.what());
    }
    loadColumns();
}

TableOperator::~TableOperator() {
    // Nothing may escape a destructor. m_locked is reset even when unlocking throws.
    try {
        if (Cursor* cursor = resultCursor()) {
            if (m_locked)
                cursor->unlockTable(TableLockKind::Read, true);
            cursor->setSqlFilter(nullptr);
        }
    } catch (...) {
    }
    m_locked = false;
}

void TableOperator::loadColumns() {
    m_columns.clear();
    const FieldDefs& fields = resultCursor()->tableFields();
    for (int32_t i = 0; i < fields.count(); ++i) {
        FieldLink link;
        link.name = fields[i].name();
        link.type = fields[i].columnType();
        link.size = fields[i].size();
        link.sourceColumn = i;
        // Columns start hidden; the select list decides which ones are shown.
        link.hidden = true;
        m_columns.push_back(std::move(link));
    }
}

std::string TableOperator::sessionName() const {
    return m_result->sessionName();
}

std::string TableOperator::databaseName() const {
    return m_result->databaseName();
}

void TableOperator::setSelectList(std::vector<SelectListItem>& items, bool distinct) {
    bool qualifiedStar = false;
    for (const SelectListItem& item : items) {
        if (!item.qualifier.empty() && !qualifierMatches(item.qualifier))
            throw Exception(error::kSqlTableQualifierInvalid, m_tableName, m_alias, item.qualifier);
        qualifiedStar = qualifiedStar || item.qualifiedStar;
    }
    RelationalOperator::setSelectList(items, distinct);
    // An empty list or a qualified star leaves the cursor showing all fields.
    if (items.empty() || qualifiedStar)
        return;
    std::vector<std::string> fieldNames;
    std::vector<std::string> displayNames;
    for (const int32_t number : m_projection) {
        const FieldLink& link = m_columns[static_cast<size_t>(number)];
        // Expression columns are not table fields, so only plain columns reach the cursor's
        // projection. If none remain, the projection is left unchanged.
        if (link.isExpression)
            continue;
        fieldNames.push_back(link.name);
        displayNames.push_back(link.displayName);
    }
    if (!fieldNames.empty())
        m_result->setProjection(fieldNames, displayNames);
}

SortFields TableOperator::orderFields() {
    SortFields fields;
    for (size_t i = 0; i < m_orderColumns.size(); ++i) {
        std::vector<int32_t> found;
        // A column number recorded earlier wins over a lookup by name. For ORDER BY a, b with
        // m_orderNumbers {3}, a uses column 3 and b is found by name.
        if (i < m_orderNumbers.size())
            found.push_back(m_orderNumbers[i]);
        else
            findField(m_orderColumns[i], {}, false, found, false);
        if (found.empty())
            throw Exception(error::kGroupByFieldNotFound, m_orderColumns[i], m_tableName);
        fields.names.push_back(column(found.front()).name);
        fields.directions.push_back(m_orderDirections[i]);
        fields.caseOptions.push_back(m_orderCases[i]);
    }
    return fields;
}

bool TableOperator::hasIndexForOrder() {
    // With no ORDER BY there is nothing to order, so this reports true and nothing is taken over.
    if (!hasOrderBy())
        return true;
    return m_result->findIndexForFields(orderFields());
}

void TableOperator::dropOrderBy() {
    m_orderNumbers.clear();
    m_orderColumns.clear();
    m_orderDirections.clear();
    m_orderCases.clear();
}

void TableOperator::execute(bool needCursor) {
    (void)needCursor;
    Cursor& cursor = *resultCursor();
    if (m_distinct && !m_distinctColumns.empty()) {
        // One row per distinct key: the ORDER BY columns lead, the other distinct columns follow.
        SortFields fields = hasOrderBy() ? orderFields() : SortFields{};
        // Distinct columns already named by the ORDER BY keep its direction. For ORDER BY b DESC
        // with distinct columns a and b, the key is b DESC, a ASC.
        for (const int32_t number : m_distinctColumns) {
            const std::string& name = m_columns[static_cast<size_t>(number)].name;
            if (std::none_of(fields.names.begin(), fields.names.end(),
                             [&](const std::string& taken) { return sameName(taken, name); })) {
                fields.names.push_back(name);
                fields.directions.emplace_back("ASC");
                fields.caseOptions.emplace_back("CASE");
            }
        }
        m_result->sortByFields(fields);
    } else if (hasOrderBy()) {
        const SortIndex index = m_result->createIndexForFields(orderFields());
        m_result->setIndexName(index.name);
    }
    if (!m_filter.isEmpty()) {
        // The filter is rebound only when it is bound to a different column binding than this
        // cursor's.
        if (m_filter.cursor() != cursor.columnBinding())
            m_filter.bindToCursor(cursor.columnBinding(), m_outerOperator, m_outerCursor);
        m_result->setExpressionFilter(&m_filter);
    }
    m_result->first();
    m_rowEof = true;
}

void TableOperator::first() {
    rowFirst();
}

void TableOperator::next() {
    rowNext();
}

bool TableOperator::eof() {
    return rowEof();
}

int64_t TableOperator::recordCount() {
    Cursor* cursor = resultCursor();
    // A leaf with no cursor counts as having zero rows.
    return cursor != nullptr ? cursor->getRecordCount() : 0;
}

}  // namespace rk
