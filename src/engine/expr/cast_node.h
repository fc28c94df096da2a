// CastNode: CAST(value AS type [(size)]), the conversion of a value into a column type.
//
// The SQL type names CAST accepts are the type-name table's (data_types.h) except the byte, BLOB
// and GUID types. Besides CAST itself, CASE and the string functions use the sizes a text cast
// gives values of each type.
#pragma once

#include <optional>

#include "engine/expr/expr_node.h"

namespace rk {

// The size in characters of a value of column type `source` (declared size `sourceSize`) cast to
// text without a size: text, byte and BLOB types keep their size, memos 4096, GUID 38, the
// integers their longest decimal text (ShortInt 4, SmallInt 6, Integer and AutoInc 11, LargeInt
// 20, Byte 3, Word 5, Cardinal 10; the autoincrement types as their base types), floating, date
// and time types 26, Logical 5, Currency 21. Throws 30466 "Unsupported data type '%s'" for a
// value without a column type.
int32_t castTextSize(ColumnType source, int32_t sourceSize);

// Ownership: owns the value operand (its only child). The target type and size are fixed at
// parse time.
class CastNode : public ExprNode {
public:
    // Throws 30077 "Cannot convert an expression to specified type: '%s'" for a type CAST does
    // not produce.
    CastNode(Ptr value, ColumnType target, std::optional<int32_t> size);

    Ptr clone() const override { return Ptr(new CastNode(*this)); }
    ColumnType target() const { return m_target; }
    const std::optional<int32_t>& size() const { return m_size; }

    // The value converted to the target's storage type (conversion errors as Variant::convertTo:
    // 30051 / 30052 "Cannot cast from '%s' to '%s'"); text cut to the size, or to 4096
    // characters without one, never inside a character. NULL stays NULL.
    const Variant& getValue() override;
    ColumnType getDataType() const override { return m_target; }
    // Text targets: the given size, else castTextSize() of the operand; other targets 0.
    int32_t getDataSize() const override;

private:
    CastNode(const CastNode& other) = default;

    ColumnType m_target;
    StorageType m_storage;
    std::optional<int32_t> m_size;
};

}  // namespace rk
