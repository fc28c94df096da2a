// The leaves of an expression tree: constants and column references.
//
// A ConstantNode holds a value fixed at parse time (a literal, a parameter's value, a key value of
// a record location). A FieldNode names a column by qualifier and name and reads it, once bound,
// from a cursor's record buffer or from a relational operator's current row.
#pragma once

#include <string>

#include "engine/expr/expr_node.h"

namespace rk {

// A constant. Its value never changes after preparation.
class ConstantNode : public ExprNode {
public:
    explicit ConstantNode(Variant value);

    Ptr clone() const override { return Ptr(new ConstantNode(*this)); }
    const Variant& getValue() override { return m_value; }
    const Variant& value() const { return m_value; }
    // For preparation: a constant converted once into the type its comparison reads it in.
    Variant& mutableValue() { return m_value; }

    // The column type of the value's storage type.
    ColumnType getDataType() const override;
    // The character count of a text value, else 0.
    int32_t getDataSize() const override;
    bool canApplyTo(OperatorBinding&, OperatorBinding*, CursorBinding*) override { return true; }

private:
    ConstantNode(const ConstantNode& other);
};

// A column reference. Binding resolves it:
// - to a cursor: the cursor's columns by name (then the outer cursor and the outer operator, as
//   an outer column; first when planning found the column only outside the operator its
//   condition was applied to, since a cursor does not check qualifiers); not found throws 30115 "Field '%s' not found",
//   a missing cursor 30202 "Value is Null". The node then reads the field's slot from a record buffer: the one given
//   with setRecordBuffer() (an empty one hands it back to the cursor), else the cursor's current record; a NULL field
//   reads as NULL, BLOB types are read whole through the cursor, text up to its terminator.
// - to operators: the operator's output columns by qualifier and name (exactly one match), then
//   the outer operator, then the outer cursor; else 30197 "Field '%s' not found" ("qualifier.name").
//   The node reads the operator's current row.
// An unbound column throws 30196 "Dataset and AO not assigned" when read.
class FieldNode : public ExprNode {
public:
    FieldNode(std::string qualifier, std::string name);

    Ptr clone() const override { return Ptr(new FieldNode(*this)); }

    const std::string& qualifier() const { return m_qualifier; }
    const std::string& name() const { return m_name; }
    // "qualifier.name", or the name alone.
    std::string fullName() const;
    void rename(std::string qualifier, std::string name);

    bool isBound() const { return m_cursor != nullptr || m_boundOperator != nullptr; }
    // The column belongs to an enclosing query (or to the outer cursor).
    bool isOuter() const { return m_isOuter; }
    // Bound to a cursor and not outer: a column of the records the cursor walks.
    bool isCursorColumn() const { return m_cursor != nullptr && !m_isOuter; }
    CursorBinding* cursor() const { return m_cursor; }
    OperatorBinding* boundOperator() const { return m_boundOperator; }
    // The field number (cursor) or output column number (operator); -1 while unbound.
    int32_t columnNo() const { return m_columnNo; }
    // The table field a cursor column reads (null for operator columns).
    const FieldDef* fieldDef() const { return m_fieldDef; }
    StorageType storageType() const { return m_storageType; }
    // Text columns: the declared length in characters.
    int32_t size() const { return m_size; }

    const Variant& getValue() override;
    void bindToOperator(OperatorBinding* op, OperatorBinding* outerOperator, CursorBinding* outerCursor) override;
    void bindToCursor(CursorBinding* cursor, OperatorBinding* outerOperator, CursorBinding* outerCursor) override;
    void setRecordBuffer(std::span<const uint8_t> buffer, bool isOuter) override;
    ColumnType getDataType() const override { return m_columnType; }
    int32_t getDataSize() const override { return m_size; }
    int32_t getPrecision() const override { return m_precision; }
    bool canApplyTo(OperatorBinding& op, OperatorBinding* outerOperator, CursorBinding* outerCursor) override;
    void replacePseudonyms(std::span<const SelectListEntry> selectList) override;
    bool usesOnlyFields(std::span<const std::string> fieldNames) const override;

private:
    FieldNode(const FieldNode& other) = default;

    void unbind();
    void bindCursorColumn(CursorBinding& cursor, const CursorColumn& column, bool isOuter);
    void bindOperatorColumn(OperatorBinding& op, int32_t column, bool isOuter);
    // The one column of `op` the reference names, or -1.
    int32_t singleMatch(OperatorBinding& op) const;
    void readFromCursor();

    std::string m_qualifier;
    std::string m_name;
    CursorBinding* m_cursor = nullptr;
    OperatorBinding* m_boundOperator = nullptr;
    const FieldDef* m_fieldDef = nullptr;
    std::span<const uint8_t> m_buffer;
    bool m_hasBuffer = false;
    int32_t m_columnNo = -1;
    int32_t m_offset = 0;
    int32_t m_slotSize = 0;
    ColumnType m_columnType = ColumnType::None;
    StorageType m_storageType = StorageType::None;
    int32_t m_size = 0;
    int32_t m_precision = 0;
    bool m_isOuter = false;
    // canApplyTo() found the column only in the outer operator or cursor (kept through binding).
    bool m_plannedOuter = false;
};

}  // namespace rk
