/*
 * Implements the two leaf nodes of expression trees. A ConstantNode only reports its stored
 * Variant and that value's type and text length. A FieldNode must be bound before it is read:
 * bindToCursor or bindToOperator first clears any earlier binding through unbind(), then looks up
 * qualifier and name in the given source and then in the outer ones. After that, getValue() slices
 * the cursor's record bytes or asks the operator for its current row. canApplyTo() runs during
 * planning and sets m_plannedOuter, which makes a later bindToCursor try the outer sources first.
 */
#include "engine/expr/value_nodes.h"

#include <algorithm>
#include <cstring>

#include "engine/base/exception.h"

namespace rk {

ConstantNode::ConstantNode(Variant value) : ExprNode(ExprOperator::None) {
    m_value = std::move(value);
}

// Private, so copies are only made through clone().
ConstantNode::ConstantNode(const ConstantNode& other) : ExprNode(other) {
    m_value = other.m_value;
}

ColumnType ConstantNode::getDataType() const {
    return storageTypeToColumnType(m_value.dataType());
}

int32_t ConstantNode::getDataSize() const {
    return m_value.isString() ? m_value.stringLength() : 0;
}

FieldNode::FieldNode(std::string qualifier, std::string name)
    : ExprNode(ExprOperator::None), m_qualifier(std::move(qualifier)), m_name(std::move(name)) {}

std::string FieldNode::fullName() const {
    // Qualifier "t" and name "id" give "t.id"; an empty qualifier gives just "id".
    return m_qualifier.empty() ? m_name : m_qualifier + "." + m_name;
}

void FieldNode::rename(std::string qualifier, std::string name) {
    m_qualifier = std::move(qualifier);
    m_name = std::move(name);
}

// Resets everything a binding sets, so a rebind leaves no stale offset, buffer or outer flag
// behind. The names and m_plannedOuter survive because binding reads them.
void FieldNode::unbind() {
    m_cursor = nullptr;
    m_boundOperator = nullptr;
    m_fieldDef = nullptr;
    m_buffer = {};
    m_hasBuffer = false;
    m_columnNo = -1;
    m_offset = 0;
    m_slotSize = 0;
    m_columnType = ColumnType::None;
    m_storageType = StorageType::None;
    m_size = 0;
    m_precision = 0;
    m_isOuter = false;
    m_value.clear();
}

// Copies the field's layout (offset and slot size in the record) so readFromCursor can slice the
// record without going back to the field definition. m_precision stays at the 0 that unbind left.
void FieldNode::bindCursorColumn(CursorBinding& cursor, const CursorColumn& column, bool isOuter) {
    const FieldDef& field = *column.field;
    m_cursor = &cursor;
    m_fieldDef = &field;
    m_columnNo = column.fieldNo;
    m_offset = field.memoryOffset();
    m_slotSize = field.memoryDataSize();
    m_columnType = field.columnType();
    m_storageType = field.dataType();
    m_size = field.size();
    m_isOuter = isOuter;
}

// Operator columns have no record layout, so offset and slot size stay 0. The storage type is
// derived from the operator's column type.
void FieldNode::bindOperatorColumn(OperatorBinding& op, int32_t column, bool isOuter) {
    m_boundOperator = &op;
    m_columnNo = column;
    m_columnType = op.columnType(column);
    m_storageType = columnTypeToStorageType(m_columnType);
    m_size = op.columnSize(column);
    m_precision = op.columnPrecision(column);
    m_isOuter = isOuter;
}

int32_t FieldNode::singleMatch(OperatorBinding& op) const {
    std::vector<int32_t> columns;
    // Exactly one reported and one filled column are required. An unqualified "id" present in two
    // joined inputs, or a name found nowhere, yields -1.
    return op.findColumns(m_qualifier, m_name, columns) == 1 && columns.size() == 1 ? columns.front() : -1;
}

void FieldNode::bindToCursor(CursorBinding* cursor, OperatorBinding* outerOperator, CursorBinding* outerCursor) {
    unbind();
    if (cursor == nullptr) {
        throw Exception(error::kNoCursorToBind);
    }
    // Tries the outer cursor before the outer operator. The cursor only needs a found column that
    // has a field definition, while the operator needs a single match.
    const auto bindOuter = [&] {
        if (outerCursor) {
            if (const auto column = outerCursor->findColumn(m_qualifier, m_name); column && column->field) {
                bindCursorColumn(*outerCursor, *column, true);
                return true;
            }
        }
        if (outerOperator) {
            if (const int32_t column = singleMatch(*outerOperator); column >= 0) {
                bindOperatorColumn(*outerOperator, column, true);
                return true;
            }
        }
        return false;
    };
    // A column planning placed outside (a correlated reference such as "t.id" in a subquery over
    // u) would otherwise find a namesake in the cursor, which does not check the qualifier.
    if (m_plannedOuter && bindOuter()) {
        return;
    }
    // Normal order: the cursor's own columns first, then the outer sources.
    if (const auto column = cursor->findColumn(m_qualifier, m_name); column && column->field) {
        bindCursorColumn(*cursor, *column, false);
        return;
    }
    if (bindOuter()) {
        return;
    }
    // This error carries only the bare name, while the operator error below uses fullName().
    throw Exception(error::kCursorFieldNotFound, m_name);
}

// Unlike bindToCursor, there is no planned-outer shortcut, because singleMatch already checks the
// qualifier. The outer operator is also tried before the outer cursor.
void FieldNode::bindToOperator(OperatorBinding* op, OperatorBinding* outerOperator, CursorBinding* outerCursor) {
    unbind();
    if (op) {
        if (const int32_t column = singleMatch(*op); column >= 0) {
            bindOperatorColumn(*op, column, false);
            return;
        }
    }
    if (outerOperator) {
        if (const int32_t column = singleMatch(*outerOperator); column >= 0) {
            bindOperatorColumn(*outerOperator, column, true);
            return;
        }
    }
    if (outerCursor) {
        if (const auto column = outerCursor->findColumn(m_qualifier, m_name); column && column->field) {
            bindCursorColumn(*outerCursor, *column, true);
            return;
        }
    }
    throw Exception(error::kOperatorFieldNotFound, fullName());
}

void FieldNode::setRecordBuffer(std::span<const uint8_t> buffer, bool isOuter) {
    // Only cursor-bound columns on the matching side take the buffer. A call with isOuter false
    // leaves outer columns reading their own cursor, and operator-bound columns ignore the call
    // entirely.
    if (m_cursor && m_isOuter == isOuter) {
        m_buffer = buffer;
        // An empty buffer hands the column back to the cursor's current record.
        m_hasBuffer = !buffer.empty();
    }
}

// The returned reference is m_value, which the next getValue() call overwrites.
const Variant& FieldNode::getValue() {
    if (m_cursor) {
        readFromCursor();
    } else if (m_boundOperator) {
        m_boundOperator->columnValue(m_columnNo, m_value);
    } else {
        throw Exception(error::kColumnNotBound);
    }
    return m_value;
}

void FieldNode::readFromCursor() {
    const std::span<const uint8_t> record = m_hasBuffer ? m_buffer : m_cursor->recordBuffer();
    // The sum is computed in 64 bits, so a large offset cannot wrap. Example: offset 8 and slot 4
    // in a 10-byte record gives 12 > 10, which throws.
    if (m_offset < 0 || m_slotSize <= 0 || static_cast<int64_t>(m_offset) + m_slotSize > std::ssize(record)) {
        throw Exception(error::kGetFieldDataFailed, m_columnNo, m_offset, m_slotSize);
    }
    // The NULL test comes before any slot bytes are read. The cleared value keeps the column's
    // storage type.
    if (m_cursor->isFieldNull(record, m_columnNo)) {
        m_value.clear(m_storageType);
        return;
    }
    // A BLOB slot does not hold the content, so the cursor reads the whole value.
    if (isBlobStorageType(m_storageType)) {
        m_cursor->readBlob(record, m_columnNo, m_value);
        return;
    }
    std::span<const uint8_t> slot = record.subspan(static_cast<size_t>(m_offset), static_cast<size_t>(m_slotSize));
    if (isWideStorageType(m_storageType)) {
        // The text and its terminating zero unit; the slot's bytes after it are padding.
        size_t units = 0;
        // Example: an 8-byte slot "A\0B\0\0\0xx" counts units 0 and 1 and stops at the zero pair,
        // so it keeps 6 bytes. With no zero pair in 8 bytes, units reaches 4 and min() keeps all 8
        // bytes.
        while ((units + 1) * 2 <= slot.size() && (slot[units * 2] != 0 || slot[units * 2 + 1] != 0)) {
            ++units;
        }
        slot = slot.first(std::min(slot.size(), (units + 1) * 2));
    } else if (isStringType(m_storageType)) {
        // Example: the slot "abc\0zz" has length 3 and keeps 4 bytes including the zero. A slot
        // with no zero is kept whole.
        const void* zero = std::memchr(slot.data(), 0, slot.size());
        const size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - slot.data()) : slot.size();
        slot = slot.first(std::min(slot.size(), length + 1));
    }
    m_value.setData(slot, false, m_storageType);
}

// Planning test: true when op has the column (inner), else when an outer source has it (outer).
// Both flags are set to match the result. A false result leaves the flags as they were. Here the
// outer cursor only needs findColumn to return something.
bool FieldNode::canApplyTo(OperatorBinding& op, OperatorBinding* outerOperator, CursorBinding* outerCursor) {
    if (singleMatch(op) >= 0) {
        m_isOuter = false;
        m_plannedOuter = false;
        return true;
    }
    if ((outerOperator && singleMatch(*outerOperator) >= 0) ||
        (outerCursor && outerCursor->findColumn(m_qualifier, m_name))) {
        m_isOuter = true;
        m_plannedOuter = true;
        return true;
    }
    return false;
}

// Maps a select-list alias back to its column. An entry for o.amount with pseudonym "total" turns
// a reference to "total" into o.amount. Only column entries count, and the first match wins. A
// qualified reference also needs a matching qualifier.
void FieldNode::replacePseudonyms(std::span<const SelectListEntry> selectList) {
    for (const auto& entry : selectList) {
        if (entry.isColumn && !entry.pseudonym.empty() && sameName(entry.pseudonym, m_name) &&
            (m_qualifier.empty() || sameName(entry.qualifier, m_qualifier))) {
            rename(entry.qualifier, entry.name);
            return;
        }
    }
}

// Listing "id" covers both "id" and "t.id". Listing "t.id" covers "t.id" but not an unqualified
// "id", since the full-name test only applies when there is a qualifier.
bool FieldNode::usesOnlyFields(std::span<const std::string> fieldNames) const {
    const std::string full = fullName();
    return std::any_of(fieldNames.begin(), fieldNames.end(), [&](const std::string& listed) {
        return sameName(listed, m_name) || (!m_qualifier.empty() && sameName(listed, full));
    });
}

}  // namespace rk
