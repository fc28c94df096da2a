/*
 * Writes every row of a relational operator into a result table, then relinks the operator so it
 * reads that table. run() calls prepare(), fill() and finish() in that order. prepare() chooses
 * the fields and creates and opens the table, with a unique index for DISTINCT. fill() walks the
 * operator, applies TOP, the filter and DISTINCT, and copies each row through writeRow(). finish()
 * points every column at its field. On any failure the result is closed, a temporary result is
 * deleted and the error is rethrown.
 */
#include "sql/operators/materialiser.h"

#include <algorithm>

#include "components/engine_error.h"
#include "components/table.h"
#include "engine/base/error_codes.h"
#include "engine/base/exception.h"
#include "engine/expr/expr_node.h"
#include "engine/session/cursor.h"
#include "sql/operators/relational_operator.h"

namespace rk {

namespace {

// An autoincrement column of a result holds the values it was given: its base integer type.
ColumnType resultColumnType(ColumnType type) {
    switch (type) {
        case ColumnType::AutoInc:
        case ColumnType::AutoIncInteger:
            return ColumnType::Integer;
        case ColumnType::AutoIncShortInt:
            return ColumnType::ShortInt;
        case ColumnType::AutoIncSmallInt:
            return ColumnType::SmallInt;
        case ColumnType::AutoIncLargeInt:
            return ColumnType::LargeInt;
        case ColumnType::AutoIncByte:
            return ColumnType::Byte;
        case ColumnType::AutoIncWord:
            return ColumnType::Word;
        case ColumnType::AutoIncCardinal:
            return ColumnType::Cardinal;
        default:
            return type;
    }
}

}  // namespace

Materialiser::Materialiser(RelationalOperator& op) : m_op(op) {}

Materialiser::~Materialiser() = default;

void Materialiser::run() {
    try {
        prepare();
        fill();
        finish();
    } catch (...) {
        // m_target points into the result that is about to be freed.
        m_target = nullptr;
        if (m_op.m_result) {
            try {
                if (m_op.m_result->active())
                    m_op.m_result->close();
            } catch (...) {
            }
            if (m_op.m_temporaryResult) {
                try {
                    m_op.m_result->deleteTable();
                } catch (...) {
                }
            }
            m_op.m_result.reset();
            m_op.m_temporaryResult = false;
        }
        throw;
    }
}

void Materialiser::prepare() {
    // Names are made unique first because display names become the result's field names.
    m_op.makeUniqueNames();
    m_columns = m_op.resultColumns();
    for (const int32_t number : m_columns) {
        const FieldLink& link = m_op.column(number);
        if (link.hidden)
            throw Exception(error::kOperatorHiddenFieldProjected, m_op.m_tableName, link.name, link.displayName,
                            number);
    }

    // Columns outside the projection that the operator above reads (un-hidden when it bound
    // them) and ORDER BY columns outside the result are kept as fields the result does not show.
    m_shownCount = m_columns.size();
    std::vector<int32_t> unshown;
    // Without INTO, a projected operator also keeps each non-hidden column as a field. With INTO,
    // the table gets only the projected columns.
    if (!m_op.m_projection.empty() && !m_op.m_into) {
        for (int32_t number = 0; number < m_op.columnCount(); ++number) {
            if (!m_op.column(number).hidden)
                unshown.push_back(number);
        }
    }
    for (size_t i = 0; i < m_op.m_orderColumns.size(); ++i) {
        const int32_t number = m_op.orderColumn(i);
        // An ORDER BY column must exist. With INTO it must also be projected, since no unshown
        // field is added then.
        if (number < 0 || (m_op.m_into && std::find(m_columns.begin(), m_columns.end(), number) == m_columns.end()))
            throw Exception(error::kGroupByFieldNotFound, m_op.m_orderColumns[i], m_op.m_tableName);
        unshown.push_back(number);
    }
    // Columns already in the result are skipped. Each new column gets a display name that no
    // earlier column has: base, then base_1, base_2 and so on. Example: with ID projected, an
    // unshown ID becomes ID_1. The operator's own link is renamed as well.
    for (const int32_t number : unshown) {
        if (std::find(m_columns.begin(), m_columns.end(), number) != m_columns.end())
            continue;
        FieldLink& link = m_op.column(number);
        const std::string base = link.displayName.empty() ? link.name : link.displayName;
        std::string name = base;
        for (int counter = 1;
             std::any_of(m_columns.begin(), m_columns.end(),
                         [&](int32_t taken) { return sameName(m_op.column(taken).displayName, name); });
             ++counter)
            name = base + "_" + std::to_string(counter);
        link.displayName = name;
        m_columns.push_back(number);
    }

    auto table = std::make_unique<Table>();
    table->setSessionName(m_op.sessionName());
    if (m_op.m_into) {
        const ResultTarget& into = *m_op.m_into;
        if (into.inMemory)
            table->setInMemory(true);
        else
            table->setDatabaseName(into.database.empty() ? m_op.databaseName() : into.database);
        table->setTableName(into.table);
    } else {
        table->setTemporary(true);
        // Temporary names are drawn until one matches no existing table.
        do {
            table->setTableName(RelationalOperator::uniqueName("TEMPORARY_TABLE_"));
        } while (table->exists());
    }

    AdvFieldDefs& fields = table->advFieldDefs();
    fields.clear();
    for (const int32_t number : m_columns) {
        const FieldLink& link = m_op.column(number);
        AdvFieldDef& field = fields.add();
        field.name = link.displayName;
        field.columnType = resultColumnType(link.type);
        field.size = link.size;
        // A sized type needs a size of at least 1.
        if (isSizedColumnType(field.columnType) && field.size <= 0)
            field.size = 1;
    }
    AdvIndexDefs& indexes = table->advIndexDefs();
    indexes.clear();
    m_distinctFields.clear();
    if (m_op.m_distinct) {
        std::string names;
        std::string sizes;
        // Distinct columns outside the result are ignored. The others are recorded as field
        // indexes for the previous-row check.
        for (const int32_t number : m_op.m_distinctColumns) {
            const auto position = std::find(m_columns.begin(), m_columns.end(), number);
            if (position == m_columns.end())
                continue;
            const int32_t field = static_cast<int32_t>(position - m_columns.begin());
            const AdvFieldDef& definition = fields.at(field);
            m_distinctFields.push_back(field);
            if (isBlobStorageType(columnTypeToStorageType(definition.columnType)))
                continue;  // BLOB values are not indexed; the previous-row check still applies
            if (!names.empty()) {
                names += ';';
                sizes += ';';
            }
            names += definition.name;
            // Index sizes are four times the field size, at least 4, and are joined with ';' like
            // the names. Example: fields of size 10 and 0 give "40;4".
            sizes += std::to_string(std::max(definition.size, 1) * 4);
        }
        // If every distinct field is a BLOB, no index is built and a duplicate is caught only when
        // it follows its twin directly.
        if (!names.empty()) {
            AdvIndexDef& unique = indexes.add();
            unique.name = RelationalOperator::uniqueName("TEMPORARY_INDEX_");
            unique.fields = names;
            unique.maxIndexedSizes = sizes;
            unique.options.set(data::IndexOption::Unique);
            m_uniqueIndex = unique.name;
        }
    }
    table->createTable();
    // Set before the table moves into the operator, so the cleanup in run() knows whether to
    // delete it.
    m_op.m_temporaryResult = !m_op.m_into.has_value();
    m_op.m_result = std::move(table);
    m_op.m_result->open();
    m_target = m_op.m_result->cursor();
}

void Materialiser::planCopies() {
    // Field i of the result takes column m_columns[i], and the shown columns come first.
    m_copies.clear();
    for (size_t i = 0; i < m_columns.size(); ++i)
        m_copies.push_back({m_columns[i], static_cast<int32_t>(i)});
}

void Materialiser::fill() {
    Cursor& target = *m_target;
    // One buffer holds the row being built; the scratch buffer receives what the unique-index
    // search reads.
    m_record = target.allocRecordBuffer();
    m_scratch = target.allocRecordBuffer();
    // The cursor works through the unique index, so findKey() in inUniqueIndex() searches it.
    if (!m_uniqueIndex.empty())
        target.setIndexName(m_uniqueIndex);
    planCopies();

    const int64_t limit = m_op.m_topRowCount;
    const int64_t firstRow = m_op.m_topFirstRow;
    int64_t rowNumber = 0;
    int64_t written = 0;
    m_havePrevious = false;
    // For TOP, limit counts written rows, after the filter and DISTINCT. firstRow starts at 1 and
    // counts rows before the filter. Example: firstRow 3 and limit 2 skip rows 1 and 2, write the
    // next two rows that pass, then stop.
    for (m_op.first(); !m_op.eof(); m_op.next()) {
        if (limit >= 0 && written >= limit)
            break;
        ++rowNumber;
        if (firstRow > 1 && rowNumber < firstRow)
            continue;
        // ROWNUM of the filter: the number the row gets when it is written.
        m_op.m_rowNumber = written + 1;
        if (!m_op.m_filter.isEmpty() && !m_op.m_filter.getBooleanValue())
            continue;
        target.setRecordBuffer(m_record.bytes());
        // Every field starts as NULL, so writeRow() leaves NULL values unset.
        target.initRecord(m_record.bytes(), false);
        writeRow();
        if (!m_distinctFields.empty()) {
            // A row is dropped if it equals the row written just before it or is already in the
            // unique index. Only written rows are remembered.
            if (sameAsPrevious() || inUniqueIndex())
                continue;
            rememberRow();
        }
        target.setRecordBuffer(m_record.bytes());
        target.beginInsert();
        target.post(true);
        // A failed post stops the fill with the cursor's code and message, and run() then removes
        // the result.
        if (target.resultCode() != EditResult::Ok)
            throw EngineError(static_cast<int32_t>(target.resultCode()), target.resultMessage());
        ++written;
    }
    // -1 turns both TOP checks off for later walks.
    m_op.m_topRowCount = -1;
    m_op.m_topFirstRow = -1;
}

void Materialiser::writeRow() {
    Cursor& target = *m_target;
    // Each column follows its links down the operators until it reaches an expression, a NULL side
    // or a field of a materialised operator.
    for (const ColumnCopy& copy : m_copies) {
        RelationalOperator* op = &m_op;
        int32_t column = copy.column;
        while (true) {
            const FieldLink& link = op->m_columns[static_cast<size_t>(column)];
            if (link.isExpression && link.expression) {
                const Variant& value = link.expression->getValue(true);
                if (!value.isNull())
                    target.setFieldValue(value, copy.targetField, m_record.bytes(), true);
                break;
            }
            if (link.source != nullptr) {
                RelationalOperator* source = nullptr;
                int32_t sourceColumn = -1;
                if (!op->currentSource(column, source, sourceColumn))
                    break;  // NULL: the record starts with every field NULL
                op = source;
                column = sourceColumn;
                continue;
            }
            Cursor* cursor = op->resultCursor();
            // A column with no expression and no source must read a field of a materialised
            // operator; anything else is an invalid link.
            if (!op->m_materialised || cursor == nullptr || link.sourceColumn < 0)
                throw Exception(error::kOperatorFieldLinkInvalid, op->m_tableName, column);
            // Record image to record image: the field's bytes (BLOB values included).
            cursor->copyField(link.sourceColumn, true, target, copy.targetField);
            break;
        }
    }
}

bool Materialiser::sameAsPrevious() {
    // The first written row has no previous row.
    if (!m_havePrevious)
        return false;
    Variant value;
    for (size_t i = 0; i < m_distinctFields.size(); ++i) {
        m_target->getFieldValue(value, m_distinctFields[i], true);
        // Two NULLs count as equal here, so adjacent rows that differ only by NULLs in the same
        // fields are duplicates.
        const CompareResult result = value.compare(m_previous[i], true);
        if (result != CompareResult::Equal && result != CompareResult::BothNull)
            return false;
    }
    return true;
}

void Materialiser::rememberRow() {
    m_previous.resize(m_distinctFields.size());
    for (size_t i = 0; i < m_distinctFields.size(); ++i)
        m_target->getFieldValue(m_previous[i], m_distinctFields[i], true);
    m_havePrevious = true;
}

bool Materialiser::inUniqueIndex() {
    if (m_uniqueIndex.empty())
        return false;
    Cursor& target = *m_target;
    // The search reads into the scratch buffer; the new record stays as it is.
    std::copy_n(m_record.data(), static_cast<size_t>(m_record.size()), m_scratch.data());
    target.setRecordBuffer(m_scratch.bytes());
    // The key is built from the new record while the cursor reads into the scratch buffer.
    target.setSearchKey(m_record.bytes(), 0);
    const bool found = target.findKey(ScanKind::Equal);
    // The search key is cleared and the record buffer restored, so post() in fill() writes the new
    // record.
    target.setSearchKey({}, 0);
    target.setRecordBuffer(m_record.bytes());
    return found;
}

void Materialiser::finish() {
    Table& result = *m_op.m_result;
    Cursor& target = *m_target;
    // The cursor no longer works through the unique index after the fill.
    if (!m_uniqueIndex.empty())
        target.setIndexName({});
    // Every column now reads its field of the result table.
    for (FieldLink& link : m_op.m_columns) {
        link.expression.reset();
        link.isExpression = false;
        link.source = nullptr;
        link.sourceColumn = -1;
    }
    // Column m_columns[i] reads field i. Columns that were not written keep sourceColumn -1.
    for (size_t i = 0; i < m_columns.size(); ++i)
        m_op.m_columns[static_cast<size_t>(m_columns[i])].sourceColumn = static_cast<int32_t>(i);
    // The filter and the inputs have done their work: every row that passed is already in the
    // table.
    m_op.m_filter.clear();
    m_op.freeInputs();
    m_op.m_materialised = true;
    m_op.m_rowBuffer.reset();
    m_op.m_rowEof = true;
    // The result is placed on its first row before the ORDER BY index is applied.
    result.first();
    if (m_op.hasOrderBy())
        m_op.applyOrderIndex();
    // When there are unshown fields, the projection shows only the first m_shownCount, in order,
    // under their display names.
    if (m_shownCount < m_columns.size()) {
        std::vector<std::string> shown;
        for (size_t i = 0; i < m_shownCount; ++i)
            shown.push_back(m_op.column(m_columns[i]).displayName);
        result.setProjection(shown, shown);
    }
}

}  // namespace rk
