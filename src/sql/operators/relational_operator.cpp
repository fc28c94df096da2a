/*
 * Implements the shared machinery of the operator tree: column bookkeeping, name resolution,
 * navigation, value reading, execution and table locking. Each column is a FieldLink that points
 * to an input's column, to an expression, or to a field of the operator's own result table.
 * findField() resolves a name by asking the inputs first and mapping their matches back through
 * those links, and it un-hides every column it picks down to the leaves. execute() binds the
 * filter, executes the inputs depth first and then hands the operator to a Materialiser; after
 * that, goFirst()/goNext() and getValue() read the result table through the operator's own row
 * buffer instead of the row generator. openTables(), lockTables() and unlockTables() act only on
 * the leaves, found by a left-to-right walk, and each leaf's m_locked flag records which locks a
 * later call must release.
 */
#include "sql/operators/relational_operator.h"

#include <algorithm>
#include <mutex>
#include <random>

#include "components/table.h"
#include "data/field_defs.h"
#include "engine/base/error_codes.h"
#include "engine/base/exception.h"
#include "engine/expr/expr_node.h"
#include "engine/os/system.h"
#include "engine/session/cursor.h"
#include "sql/operators/materialiser.h"
#include "sql/operators/table_operator.h"

namespace rk {

namespace {

// Linear membership test that keeps projections, DISTINCT columns and findField() results free of
// repeats.
bool contains(const std::vector<int32_t>& list, int32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Joins with ';' and no trailing separator: {"A","B"} gives "A;B" and an empty list gives "". This
// is the form that setDistinctList() splits again.
std::string joinNames(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) {
        if (!joined.empty())
            joined += ';';
        joined += name;
    }
    return joined;
}

// Membership by sameName(), so ORDER BY modifiers and generated names compare the same way column
// names do.
bool listed(const std::vector<std::string>& names, std::string_view name) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& item) { return sameName(item, name); });
}

// Every leaf of the tree below `op`, left to right.
void collectLeaves(RelationalOperator& op, std::vector<TableOperator*>& leaves) {
    // A Table operator ends the descent, so only base-table leaves are collected, in
    // left-then-right order.
    if (op.kind() == RelationalOperator::Kind::Table) {
        leaves.push_back(static_cast<TableOperator*>(&op));
        return;
    }
    if (op.left() != nullptr)
        collectLeaves(*op.left(), leaves);
    if (op.right() != nullptr)
        collectLeaves(*op.right(), leaves);
}

}  // namespace

RelationalOperator::RelationalOperator(Kind kind, std::unique_ptr<RelationalOperator> left,
                                       std::unique_ptr<RelationalOperator> right)
    : m_kind(kind), m_left(std::move(left)), m_right(std::move(right)) {}

RelationalOperator::~RelationalOperator() {
    // Expressions bound to this operator go before anything they could read.
    m_filter.clear();
    for (FieldLink& link : m_columns)
        link.expression.reset();
    // Closing and deleting swallow every exception, so tearing down a tree after a failure does
    // not throw. The table is deleted only when m_temporaryResult marks it as one this operator
    // created.
    if (m_result) {
        try {
            if (m_result->active())
                m_result->close();
        } catch (...) {
        }
        if (m_temporaryResult) {
            try {
                m_result->deleteTable();
            } catch (...) {
            }
        }
        m_result.reset();
    }
    // The inputs go after this operator's own result, the right input before the left.
    m_right.reset();
    m_left.reset();
}

void RelationalOperator::setTableName(std::string name) {
    // On a leaf the name only becomes the alias; its table name stays that of the base table, so a
    // qualifier may use either.
    if (m_kind == Kind::Table) {
        m_alias = std::move(name);
        return;
    }
    m_tableName = std::move(name);
    // An empty name stops the operator from standing for a table, so qualified lookups pass
    // through to its inputs again.
    m_standsForTable = !m_tableName.empty();
}

// ---- Columns -------------------------------------------------------------------------------------

const FieldLink& RelationalOperator::column(int32_t column) const {
    // Both overloads check the range and throw 10307 with the number and the count; for example,
    // column(5) on five columns throws.
    if (column < 0 || column >= columnCount())
        throw Exception(error::kOperatorFieldNoInvalid, column, columnCount());
    return m_columns[static_cast<size_t>(column)];
}

FieldLink& RelationalOperator::column(int32_t column) {
    if (column < 0 || column >= columnCount())
        throw Exception(error::kOperatorFieldNoInvalid, column, columnCount());
    return m_columns[static_cast<size_t>(column)];
}

std::vector<int32_t> RelationalOperator::resultColumns() const {
    // A projection is returned as it is, whatever its hidden flags say; only when there is none
    // are the non-hidden columns listed, in column order.
    if (!m_projection.empty())
        return m_projection;
    std::vector<int32_t> columns;
    for (int32_t i = 0; i < columnCount(); ++i) {
        if (!m_columns[static_cast<size_t>(i)].hidden)
            columns.push_back(i);
    }
    return columns;
}

// Copies the description of the input's column but not its expression: the new column reaches its
// value through source/sourceColumn instead of owning an expression.
FieldLink RelationalOperator::linkTo(RelationalOperator& input, int32_t column) const {
    const FieldLink& source = input.column(column);
    FieldLink link;
    link.name = source.name;
    link.displayName = source.displayName;
    link.type = source.type;
    link.size = source.size;
    link.precision = source.precision;
    link.source = &input;
    link.sourceColumn = column;
    link.hidden = source.hidden;
    return link;
}

int32_t RelationalOperator::addColumn(FieldLink link) {
    m_columns.push_back(std::move(link));
    // New columns are appended, so existing column numbers, and the links other operators hold to
    // them, stay valid.
    return columnCount() - 1;
}

bool RelationalOperator::qualifierMatches(std::string_view qualifier) const {
    // An empty alias or table name never matches, so an operator with neither matches no
    // qualifier.
    return (!m_alias.empty() && sameName(m_alias, qualifier)) ||
           (!m_tableName.empty() && sameName(m_tableName, qualifier));
}

// ---- Navigation ----------------------------------------------------------------------------------

void RelationalOperator::goFirst() {
    // The row number is 1-based: it is 0 when the walk starts on an empty result, 1 on the first
    // row, and goNext() raises it only while rows remain.
    m_rowNumber = 0;
    // Before materialisation the subclass's row generator supplies the rows; afterwards the result
    // table's cursor does.
    if (m_materialised) {
        rowFirst();
    } else {
        first();
    }
    if (!isEof())
        m_rowNumber = 1;
}

void RelationalOperator::goNext() {
    if (m_materialised) {
        rowNext();
    } else {
        next();
    }
    if (!isEof())
        ++m_rowNumber;
}

bool RelationalOperator::isEof() {
    return m_materialised ? m_rowEof : eof();
}

int64_t RelationalOperator::getRecordCount() {
    if (m_materialised) {
        Cursor* cursor = resultCursor();
        return cursor != nullptr ? cursor->getRecordCount() : 0;
    }
    return recordCount();
}

void RelationalOperator::rowFirst() {
    Cursor* cursor = resultCursor();
    if (cursor == nullptr)
        throw Exception(error::kOperatorFieldLinkInvalid, m_tableName, -1);
    // The buffer is reallocated only when it is missing or smaller than the cursor's record, so
    // repeated walks reuse it.
    if (m_rowBuffer.empty() || m_rowBuffer.size() < cursor->recordBufferSize())
        m_rowBuffer = cursor->allocRecordBuffer();
    // From here on the cursor reads into this operator's own buffer, not into any buffer set
    // before.
    cursor->setRecordBuffer(m_rowBuffer.bytes());
    cursor->first();
    // first() followed by a Next read loads the first record into the buffer; any result other
    // than Found marks the walk as ended, as on an empty table.
    m_rowEof = cursor->getRecord(NavigationDirection::Next) != NavigationResult::Found;
}

void RelationalOperator::rowNext() {
    Cursor* cursor = resultCursor();
    // With no cursor, or before rowFirst() has allocated the buffer, there is no walk to continue,
    // so the walk counts as ended.
    if (cursor == nullptr || m_rowBuffer.empty()) {
        m_rowEof = true;
        return;
    }
    cursor->setRecordBuffer(m_rowBuffer.bytes());
    // Once the end is reached the cursor is not moved again, so further calls stay at eof.
    if (!m_rowEof)
        m_rowEof = cursor->getRecord(NavigationDirection::Next) != NavigationResult::Found;
}

void RelationalOperator::viewRow(std::span<uint8_t> image) {
    Cursor* cursor = resultCursor();
    if (cursor == nullptr)
        return;
    // An empty span restores the row buffer, so after viewing a saved image, viewRow({}) points
    // getValue() back at the current row of the walk.
    cursor->setRecordBuffer(image.empty() ? m_rowBuffer.bytes() : image);
}

// ---- Names ---------------------------------------------------------------------------------------

void RelationalOperator::makeUniqueNames() {
    // Only result columns are renamed; columns outside the result keep their display names
    // untouched.
    const std::vector<int32_t> columns = resultColumns();
    std::vector<std::string> taken;
    for (const int32_t number : columns) {
        FieldLink& link = column(number);
        // Fallback order: the display name, then the name, then a generated "Expr" number, drawn
        // again while it clashes with a name already taken. A column with no name also takes the
        // generated one as its name.
        if (link.displayName.empty())
            link.displayName = link.name;
        if (link.displayName.empty()) {
            do {
                link.displayName = uniqueName("Expr");
            } while (listed(taken, link.displayName));
            if (link.name.empty())
                link.name = link.displayName;
        }
        // Example: with taken {"A","A_1"} and a next "A", "A_1" clashes, so counter 2 is appended
        // to give "A_12", which is free. Comparisons use sameName().
        if (listed(taken, link.displayName)) {
            std::string name = link.displayName + "_1";
            for (int counter = 2; listed(taken, name); ++counter)
                name += std::to_string(counter);
            link.displayName = name;
        }
        taken.push_back(link.displayName);
    }
}

std::string RelationalOperator::uniqueName(std::string_view prefix) {
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    // Draws over the non-negative int32 range and keeps the last six decimal digits, so a draw of
    // 123456789 yields prefix + "456789". Names can repeat, which is why makeUniqueNames() draws
    // again on a clash.
    std::uniform_int_distribution<int32_t> draw(0, 2147483646);
    int32_t number = 0;
    {
        // One generator is shared by every caller in the process, so each draw is serialised.
        std::lock_guard lock(mutex);
        number = draw(generator);
    }
    return std::string(prefix) + std::to_string(number % 1000000);
}

std::string RelationalOperator::projectedColumnName(int64_t number) const {
    const std::vector<int32_t> columns = resultColumns();
    // ORDER BY numbers are 1-based over resultColumns(): with three result columns, 0 and 4 throw
    // 20243 and 2 names the second. The column's name is returned, not its display name.
    if (number < 1 || number > static_cast<int64_t>(columns.size()))
        throw Exception(error::kOrderByColumnNoInvalid, number);
    return column(columns[static_cast<size_t>(number - 1)]).name;
}

// ---- Select list ---------------------------------------------------------------------------------

void RelationalOperator::setSelectList(std::vector<SelectListItem>& items, bool distinct) {
    m_projection.clear();
    // The projection keeps the order of first mention and ignores repeats, so a column selected
    // twice is projected once.
    const auto project = [&](int32_t number) {
        if (!contains(m_projection, number))
            m_projection.push_back(number);
    };
    // No items means every column: each one, hidden or not, is un-hidden and projected.
    if (items.empty()) {
        for (int32_t i = 0; i < columnCount(); ++i) {
            m_columns[static_cast<size_t>(i)].hidden = false;
            project(i);
        }
    }
    for (SelectListItem& item : items) {
        if (item.isExpression) {
            // An expression item that carries no expression adds no column.
            if (!item.expression)
                continue;
            if (item.expression->isAggregated() && !m_allowsAggregates)
                continue;  // left for the grouping operator above
            // Bound before the column exists, so that a pseudonym never names the column itself.
            item.expression->bindToOperator(this, m_outerOperator, m_outerCursor);
            FieldLink link;
            link.name = item.pseudonym.empty() ? uniqueName("Expr") : item.pseudonym;
            link.displayName = link.name;
            link.type = item.expression->getDataType();
            link.size = item.expression->getDataSize();
            link.precision = item.expression->getPrecision();
            link.hidden = false;
            link.isExpression = true;
            link.expression = std::move(item.expression);
            // The name is copied before the link is moved into the column list.
            const std::string name = link.name;
            const int32_t number = addColumn(std::move(link));
            m_hasExpressions = true;
            project(number);
            // From now on the item is a plain reference to the new column.
            item.isExpression = false;
            item.isDuplicate = false;
            item.qualifier.clear();
            item.columnName = name;
            item.pseudonym.clear();
            continue;
        }
        std::vector<int32_t> found;
        // "*" and "q.*" both search for "*", and a star that matches nothing is not an error,
        // unlike a named column.
        const bool star = item.qualifiedStar || item.columnName == "*";
        const int matches = findField(star ? "*" : item.columnName, item.qualifier, false, found, true);
        if (!star) {
            if (matches == 0)
                throw Exception(error::kGroupByFieldNotFound, item.columnName, m_tableName);
            if (matches > 1)
                throw Exception(error::kSelectFieldAmbiguous, item.columnName);
        }
        for (const int32_t number : found) {
            FieldLink& link = m_columns[static_cast<size_t>(number)];
            // Display name precedence: the item's pseudonym, else the name as written; a star
            // keeps each column's existing display name.
            if (!item.pseudonym.empty())
                link.displayName = item.pseudonym;
            else if (!star)
                link.displayName = item.columnName;
            project(number);
        }
    }
    // A projected column that still has no display name shows its name.
    for (const int32_t number : m_projection) {
        FieldLink& link = m_columns[static_cast<size_t>(number)];
        if (link.displayName.empty())
            link.displayName = link.name;
    }
    // DISTINCT covers exactly the projected columns. They are stored both as numbers and as the
    // ';'-joined names that setOrderBy() resolves again.
    if (distinct) {
        m_distinct = true;
        m_distinctColumns = m_projection;
        std::vector<std::string> names;
        for (const int32_t number : m_projection)
            names.push_back(m_columns[static_cast<size_t>(number)].name);
        m_distinctList = joinNames(names);
    }
    m_hasSelectList = true;
}

void RelationalOperator::setDistinctList(std::string names) {
    m_distinct = true;
    m_distinctList = std::move(names);
    m_distinctColumns.clear();
    // Each name resolves to its first match only, an unmatched name is dropped, and a column named
    // twice appears once. Resolving also un-hides the column down the tree.
    for (const std::string& name : data::splitFieldNames(m_distinctList)) {
        std::vector<int32_t> found;
        findField(name, {}, false, found, true);
        if (!found.empty() && !contains(m_distinctColumns, found.front()))
            m_distinctColumns.push_back(found.front());
    }
}

// ---- Finding columns -----------------------------------------------------------------------------

int RelationalOperator::findField(std::string_view name, std::string_view qualifier, bool skipHidden,
                                  std::vector<int32_t>& result, bool unhide) {
    // A leaf or derived table that the qualifier does not name contributes nothing, not even
    // through its inputs.
    if (m_standsForTable && !qualifier.empty() && !qualifierMatches(qualifier))
        return 0;
    const size_t before = result.size();
    // take() applies skipHidden, drops columns already in the result (including any the caller
    // passed in) and un-hides each accepted column down to the leaves.
    const auto take = [&](int32_t number) {
        FieldLink& link = m_columns[static_cast<size_t>(number)];
        if (skipHidden && link.hidden)
            return;
        if (contains(result, number))
            return;
        result.push_back(number);
        if (unhide)
            unhideDown(*this, number);
    };
    // What the inputs match, as this operator's columns.
    const std::string_view inputQualifier = m_standsForTable ? std::string_view() : qualifier;
    for (RelationalOperator* input : {m_left.get(), m_right.get()}) {
        if (input == nullptr)
            continue;
        std::vector<int32_t> found;
        // The inputs search without un-hiding; only the columns of this operator that map onto
        // their matches are un-hidden, by take().
        if (input->findField(name, inputQualifier, false, found, false) == 0)
            continue;
        // Example: the input matches its column 2, so every column here whose source is that input
        // and whose sourceColumn is 2 is taken. A column exposed twice here is taken under both
        // numbers.
        for (int32_t i = 0; i < columnCount(); ++i) {
            const FieldLink& link = m_columns[static_cast<size_t>(i)];
            if (link.source == input && contains(found, link.sourceColumn))
                take(i);
        }
    }
    // Own columns are matched only when the qualifier is empty or names this operator.
    const bool own = qualifier.empty() || qualifierMatches(qualifier);
    if (name == "*") {
        for (int32_t i = 0; i < columnCount(); ++i) {
            const FieldLink& link = m_columns[static_cast<size_t>(i)];
            // "*" takes only the own columns that do not come from the inputs, such as expressions
            // and own table fields, because input columns were already found through the inputs'
            // own "*" search.
            const bool fromInput =
                link.source != nullptr && (link.source == m_left.get() || link.source == m_right.get());
            if (own && !fromInput)
                take(i);
        }
    } else if (own) {
        for (int32_t i = 0; i < columnCount(); ++i) {
            const FieldLink& link = m_columns[static_cast<size_t>(i)];
            // A name matches either the column's name or its display name, so a pseudonym also
            // refers to the column.
            if (sameName(link.name, name) || (!link.displayName.empty() && sameName(link.displayName, name)))
                take(i);
        }
    }
    // Counts only what this call appended, so a caller can reuse one result vector across
    // searches.
    return static_cast<int>(result.size() - before);
}

int RelationalOperator::findColumns(std::string_view qualifier, std::string_view name, std::vector<int32_t>& columns) {
    // Lookups made for expressions always un-hide, so a column a bound expression reads is kept
    // when results are materialised, as a trailing unshown field when it lies outside the
    // projection.
    return findField(name, qualifier, false, columns, true);
}

// ---- Ordering and limits -------------------------------------------------------------------------

void RelationalOperator::setOrderBy(std::string_view columns, std::string_view descColumns,
                                    std::string_view caseInsensitiveColumns) {
    // Names are kept as text; numbers left by an earlier orderInput() are dropped, so
    // orderColumn() resolves the names again at execution.
    m_orderColumns = data::splitFieldNames(columns);
    m_orderNumbers.clear();
    const std::vector<std::string> descending = data::splitFieldNames(descColumns);
    const std::vector<std::string> caseless = data::splitFieldNames(caseInsensitiveColumns);
    m_orderDirections.clear();
    m_orderCases.clear();
    for (const std::string& name : m_orderColumns) {
        // Each name gets a direction and a case option at the same position; a descending or
        // case-insensitive name that is not in `columns` has no effect.
        m_orderDirections.push_back(listed(descending, name) ? "DESC" : "ASC");
        m_orderCases.push_back(listed(caseless, name) ? "NO_CASE" : "CASE");
    }
    if (m_distinct)
        setDistinctList(m_distinctList);
}

void RelationalOperator::setTop(int64_t firstRow, int64_t rowCount) {
    // A TOP set after DISTINCT or ORDER BY is ignored, so the order of the setter calls matters. A
    // firstRow of 0 or more is stored as given; a negative one becomes 1.
    if (m_distinct || hasOrderBy())
        return;
    m_topFirstRow = firstRow < 0 ? 1 : firstRow;
    m_topRowCount = rowCount;
}

void RelationalOperator::setOuter(OperatorBinding* outerOperator, CursorBinding* outerCursor) {
    m_outerOperator = outerOperator;
    m_outerCursor = outerCursor;
    // Propagated to the whole subtree, so expressions bound anywhere below see the enclosing
    // query.
    if (m_left)
        m_left->setOuter(outerOperator, outerCursor);
    if (m_right)
        m_right->setOuter(outerOperator, outerCursor);
}

void RelationalOperator::unhideDown(RelationalOperator& op, int32_t number) {
    RelationalOperator* current = &op;
    int32_t column = number;
    // Follows source links downward, clearing hidden at each level, and stops at a column with no
    // source or at an out-of-range number.
    while (current != nullptr && column >= 0 && column < current->columnCount()) {
        FieldLink& link = current->m_columns[static_cast<size_t>(column)];
        link.hidden = false;
        current = link.source;
        column = link.sourceColumn;
    }
}

// ---- Values --------------------------------------------------------------------------------------

void RelationalOperator::readField(Cursor& cursor, int32_t field, Variant& value) {
    const FieldDef& definition = cursor.tableFields()[field];
    // BLOB fields are read through the cursor's column binding from the current record buffer, so
    // the value holds the whole content; without a binding this throws 10309.
    if (isBlobStorageType(definition.dataType())) {
        CursorBinding* binding = cursor.columnBinding();
        if (binding == nullptr)
            throw Exception(error::kOperatorFieldLinkInvalid, cursor.tableName(), field);
        binding->readBlob(cursor.recordBuffer(), field, value);
        return;
    }
    cursor.getFieldValue(value, field, true);
}

void RelationalOperator::getValue(int32_t number, Variant& value, bool allowHidden) const {
    const FieldLink& link = column(number);
    // The hidden check comes first, so a hidden column throws 10312 even when its value could be
    // read.
    if (link.hidden && !allowHidden)
        throw Exception(error::kOperatorHiddenFieldRead, m_tableName, link.name, link.displayName, number);
    // Resolution order: the own expression, then the input the current row takes the column from,
    // then a field of the materialised result table.
    if (link.isExpression && link.expression) {
        value = link.expression->getValue(true);
        return;
    }
    if (link.source != nullptr) {
        RelationalOperator* source = nullptr;
        int32_t sourceColumn = -1;
        // A subclass may report that this row has no source; the value is then a NULL of the
        // column's storage type, not an error.
        if (!currentSource(number, source, sourceColumn)) {
            value.clear(columnTypeToStorageType(link.type));
            value.setNull();
            return;
        }
        // The input is read with hidden columns allowed, since this operator's own check has
        // already passed.
        source->getValue(sourceColumn, value, true);
        return;
    }
    Cursor* cursor = resultCursor();
    // A column with neither expression nor source can be read only after materialisation, through
    // the field number held in sourceColumn.
    if (!m_materialised || cursor == nullptr || link.sourceColumn < 0)
        throw Exception(error::kOperatorFieldLinkInvalid, m_tableName, number);
    readField(*cursor, link.sourceColumn, value);
}

bool RelationalOperator::currentSource(int32_t number, RelationalOperator*& source, int32_t& sourceColumn) const {
    // No range check here: the caller has already checked the number through column().
    const FieldLink& link = m_columns[static_cast<size_t>(number)];
    source = link.source;
    sourceColumn = link.sourceColumn;
    return source != nullptr;
}

ColumnType RelationalOperator::columnType(int32_t number) const {
    if (number < 0 || number >= columnCount())
        throw Exception(error::kOperatorTypeFieldNoInvalid, number, columnCount());
    return m_columns[static_cast<size_t>(number)].type;
}

int32_t RelationalOperator::columnSize(int32_t number) const {
    if (number < 0 || number >= columnCount())
        throw Exception(error::kOperatorSizeFieldNoInvalid, number, columnCount());
    return m_columns[static_cast<size_t>(number)].size;
}

int32_t RelationalOperator::columnPrecision(int32_t number) const {
    if (number < 0 || number >= columnCount())
        throw Exception(error::kOperatorPrecisionFieldNoInvalid, number, columnCount());
    return m_columns[static_cast<size_t>(number)].precision;
}

int RelationalOperator::inputCount() const {
    return (m_left ? 1 : 0) + (m_right ? 1 : 0);
}

OperatorBinding& RelationalOperator::input(int index) {
    // Index 0 means the first existing input (the right one when there is no left); any other
    // index means the right input. A missing input throws 10309.
    RelationalOperator* chosen = index == 0 ? (m_left ? m_left.get() : m_right.get()) : m_right.get();
    if (chosen == nullptr)
        throw Exception(error::kOperatorFieldLinkInvalid, m_tableName, index);
    return *chosen;
}

// ---- The result ----------------------------------------------------------------------------------

Table& RelationalOperator::resultTable() const {
    if (!m_result)
        throw Exception(error::kOperatorFieldLinkInvalid, m_tableName, -1);
    return *m_result;
}

Cursor* RelationalOperator::resultCursor() const {
    return m_result ? m_result->cursor() : nullptr;
}

std::string RelationalOperator::sessionName() const {
    // Walks the left inputs first, so the names come from the leftmost leaf.
    if (m_left)
        return m_left->sessionName();
    if (m_right)
        return m_right->sessionName();
    return m_result ? m_result->sessionName() : std::string();
}

std::string RelationalOperator::databaseName() const {
    if (m_left)
        return m_left->databaseName();
    if (m_right)
        return m_right->databaseName();
    return m_result ? m_result->databaseName() : std::string();
}

// ---- Execution -----------------------------------------------------------------------------------

void RelationalOperator::execute(bool needCursor) {
    // The filter is bound to this operator before the inputs run, with the outer query's bindings,
    // so correlated references resolve.
    if (!m_filter.isEmpty())
        m_filter.bindToOperator(this, m_outerOperator, m_outerCursor);
    // Inputs always run with a cursor, because this operator reads their results while it
    // materialises.
    executeInputs(needCursor);
    materialise();
    // Without needCursor the rows stay written in the result table, but the table is left closed.
    if (!needCursor && m_result && m_result->active())
        m_result->close();
}

void RelationalOperator::executeInputs(bool needCursor) {
    (void)needCursor;
    if (m_left)
        m_left->execute(true);
    if (m_right)
        m_right->execute(true);
}

void RelationalOperator::freeInputs() {
    m_right.reset();
    m_left.reset();
}

void RelationalOperator::materialise() {
    // The Materialiser lives only for this call; run() prepares, fills and finishes, and deletes
    // its temporary table on failure.
    Materialiser(*this).run();
}

void RelationalOperator::orderInput(RelationalOperator& input, const std::vector<int32_t>& columns) {
    // Replaces any ORDER BY the input had with ascending, case-sensitive ordering on the given
    // columns, in the given order.
    input.m_orderColumns.clear();
    input.m_orderDirections.clear();
    input.m_orderCases.clear();
    for (const int32_t number : columns) {
        input.m_orderColumns.push_back(input.column(number).name);
        input.m_orderDirections.emplace_back("ASC");
        input.m_orderCases.emplace_back("CASE");
    }
    // With the numbers kept, orderColumn() skips the name lookup, so two input columns with the
    // same name are still told apart.
    input.m_orderNumbers = columns;
}

SavedPosition RelationalOperator::savePosition() const {
    Cursor* cursor = resultCursor();
    if (cursor == nullptr)
        throw Exception(error::kOperatorFieldLinkInvalid, m_tableName, -1);
    return cursor->saveRecordPosition();
}

void RelationalOperator::restorePosition(const SavedPosition& saved) {
    Cursor* cursor = resultCursor();
    if (cursor == nullptr || m_rowBuffer.empty())
        throw Exception(error::kOperatorFieldLinkInvalid, m_tableName, -1);
    cursor->setRecordBuffer(m_rowBuffer.bytes());
    // Restoring reads the record at that position into the row buffer again; if no record is found
    // there, the walk ends.
    cursor->restoreRecordPosition(saved);
    m_rowEof = cursor->getRecord(NavigationDirection::Current) != NavigationResult::Found;
}

void RelationalOperator::applyOrderIndex() {
    // Does nothing when there is no ORDER BY or the result table is not open.
    if (!hasOrderBy() || !m_result || !m_result->active())
        return;
    Cursor& cursor = *m_result->cursor();
    SortFields fields;
    for (size_t i = 0; i < m_orderColumns.size(); ++i) {
        const int32_t number = orderColumn(i);
        // After materialisation a column's sourceColumn is its field number in the result table,
        // and that number gives the field name the index is built on.
        const int32_t field = number >= 0 ? m_columns[static_cast<size_t>(number)].sourceColumn : -1;
        if (field < 0 || field >= cursor.tableFields().count())
            throw Exception(error::kGroupByFieldNotFound, m_orderColumns[i], m_tableName);
        fields.names.push_back(cursor.tableFields()[field].name());
        fields.directions.push_back(m_orderDirections[i]);
        fields.caseOptions.push_back(m_orderCases[i]);
    }
    // The new index becomes the table's current one, so later reads of the result follow the ORDER
    // BY.
    const SortIndex index = cursor.createIndexForFields(fields);
    m_result->setIndexName(index.name);
}

int32_t RelationalOperator::orderColumn(size_t position) const {
    // Numbers set by orderInput() take precedence; names are matched only when no number is stored
    // for that position.
    if (position < m_orderNumbers.size())
        return m_orderNumbers[position];
    const std::string& name = m_orderColumns[position];
    // A result column's display name first, then any column's name.
    for (const int32_t number : resultColumns()) {
        if (sameName(m_columns[static_cast<size_t>(number)].displayName, name))
            return number;
    }
    for (const int32_t number : resultColumns()) {
        if (sameName(m_columns[static_cast<size_t>(number)].name, name))
            return number;
    }
    // Last resort: any column, including hidden ones and ones outside the result. A pseudonym "x"
    // therefore wins over an unprojected column named "x".
    for (int32_t number = 0; number < columnCount(); ++number) {
        if (sameName(m_columns[static_cast<size_t>(number)].name, name))
            return number;
    }
    return -1;
}

// ---- Locks of the whole tree ---------------------------------------------------------------------

bool RelationalOperator::openTables() {
    std::vector<TableOperator*> leaves;
    collectLeaves(*this, leaves);
    for (TableOperator* leaf : leaves) {
        Table& table = leaf->resultTable();
        // Tables that are already open are left as they are.
        if (table.active())
            continue;
        try {
            table.open();
        } catch (...) {
            // The failing table is closed again; leaves opened earlier in this call stay open.
            try {
                table.close();
            } catch (...) {
            }
            return false;
        }
    }
    return true;
}

void RelationalOperator::lockTables(const RetryBudget& budget) {
    std::vector<TableOperator*> leaves;
    collectLeaves(*this, leaves);
    // At least one attempt is made, even with a zero or negative budget, and the pause comes only
    // between attempts.
    const int attempts = std::max(budget.attempts, 1);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0)
            os::sleepMs(budget.sleepMs);
        bool all = true;
        for (TableOperator* leaf : leaves) {
            // Leaves already marked as locked are skipped, so no lock is taken twice.
            if (leaf->m_locked)
                continue;
            Cursor* cursor = leaf->resultCursor();
            // The first refusal ends the attempt, and the remaining leaves are not tried.
            if (cursor == nullptr || !cursor->lockTable(TableLockKind::Read, 1, true, 20)) {
                all = false;
                break;
            }
            leaf->m_locked = true;
        }
        if (all)
            return;
        // All or nothing: every lock held is released before the next try, so no partial set is
        // kept while waiting.
        bool released = true;
        for (TableOperator* leaf : leaves) {
            if (!leaf->m_locked)
                continue;
            Cursor* cursor = leaf->resultCursor();
            if (cursor == nullptr || !cursor->unlockTable(TableLockKind::Read, false))
                released = false;
            leaf->m_locked = false;
        }
        // A failed release stops the retrying at once with 20226; the flags are cleared all the
        // same.
        if (!released)
            throw Exception(error::kSelectLockReleaseFailed);
        // The wait callback runs once, after the first refused attempt, and only when another
        // attempt will follow.
        if (attempt == 0 && attempts > 1 && budget.onWait)
            budget.onWait();
    }
    throw Exception(error::kSelectTablesLocked);
}

void RelationalOperator::unlockTables() {
    std::vector<TableOperator*> leaves;
    collectLeaves(*this, leaves);
    bool released = true;
    for (TableOperator* leaf : leaves) {
        if (!leaf->m_locked)
            continue;
        // The flag is cleared before unlocking, so a leaf that fails is not released again by a
        // later call; the loop goes on with the other leaves and reports the failure at the end.
        leaf->m_locked = false;
        try {
            Cursor* cursor = leaf->resultCursor();
            if (cursor == nullptr || !cursor->unlockTable(TableLockKind::Read, false))
                released = false;
        } catch (...) {
            released = false;
        }
    }
    if (!released)
        throw Exception(error::kSelectUnlockFailed);
}

}  // namespace rk
