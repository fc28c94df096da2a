// The system functions LASTAUTOINC and ROWNUM (SystemNode) and MIMETOBIN (BlobNode).
//
//   LASTAUTOINC(table [MEMORY], field) (code 47): the last value the session's autoincrement
//     counter of that column gave, read through AutoIncValues (expr_bindings.h); the column's type.
//   ROWNUM (49): the number of the current row, as the cursor or operator the expression is bound
//     to counts its rows; unbound (a value computed without rows), it counts its own evaluations
//     from 1. Integer.
//   MIMETOBIN('base64') (48): the bytes the MIME Base64 text encodes, decoded once when parsed.
#pragma once

#include <string>
#include <vector>

#include "engine/expr/expr_node.h"

namespace rk {

// Ownership: never owns the AutoIncValues, cursor or operator it reads; they outlive the node or
// the node is bound again first.
class SystemNode : public ExprNode {
public:
    // LASTAUTOINC of a column of type `type` (see AutoIncValues::columnType()).
    static Ptr lastAutoInc(AutoIncValues& values, std::string table, bool inMemory, std::string field, ColumnType type);
    // ROWNUM (a node of another code throws when evaluated).
    static Ptr rowNumber(ExprOperator op = ExprOperator::RowNum);

    Ptr clone() const override { return Ptr(new SystemNode(*this)); }
    const std::string& table() const { return m_table; }
    const std::string& field() const { return m_field; }
    bool inMemory() const { return m_inMemory; }

    // Throws 30338 "Unknown operator: '%s'" for another code.
    const Variant& getValue() override;
    ColumnType getDataType() const override { return m_type; }
    void bindToOperator(OperatorBinding* op, OperatorBinding* outerOperator, CursorBinding* outerCursor) override;
    void bindToCursor(CursorBinding* cursor, OperatorBinding* outerOperator, CursorBinding* outerCursor) override;

private:
    explicit SystemNode(ExprOperator op) : ExprNode(op) {}
    SystemNode(const SystemNode& other) = default;

    AutoIncValues* m_values = nullptr;
    std::string m_table;
    std::string m_field;
    bool m_inMemory = false;
    ColumnType m_type = ColumnType::Integer;
    CursorBinding* m_cursor = nullptr;
    OperatorBinding* m_boundOperator = nullptr;
    int64_t m_evaluations = 0;
};

// MIMETOBIN: a constant BLOB value. Its value is typed Blob (not text), so bytes of any value,
// zero included, reach the BLOB column they are written to unchanged.
class BlobNode : public ExprNode {
public:
    // Decodes `base64`: the Base64 alphabet with "=" padding at the end; blanks and line breaks
    // are skipped. Throws 30642 "Invalid Base64 text: %s" for any other character, padding
    // inside the text or a length that encodes no whole bytes. Empty text gives NULL.
    explicit BlobNode(std::string_view base64);

    Ptr clone() const override { return Ptr(new BlobNode(*this)); }
    const Variant& getValue() override { return m_value; }
    ColumnType getDataType() const override { return ColumnType::Blob; }
    int32_t getDataSize() const override { return m_value.dataSize(); }
    bool canApplyTo(OperatorBinding&, OperatorBinding*, CursorBinding*) override { return true; }

private:
    BlobNode(const BlobNode& other);
};

// The bytes MIME Base64 text encodes (see BlobNode); nothing when the text is no Base64.
std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text);

}  // namespace rk
