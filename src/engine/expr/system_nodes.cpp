/*
 * Builds and evaluates the LASTAUTOINC and ROWNUM nodes and decodes MIMETOBIN text into a constant
 * BLOB. SystemNode reads whatever a binding call last attached, an operator or a cursor, and each
 * binding clears the other kind. BlobNode decodes once in its constructor, so evaluation only
 * returns stored bytes.
 */
#include "engine/expr/system_nodes.h"

#include <algorithm>

#include "engine/base/exception.h"
#include "engine/types/collation.h"

namespace rk {

ExprNode::Ptr SystemNode::lastAutoInc(AutoIncValues& values, std::string table, bool inMemory, std::string field,
                                      ColumnType type) {
    auto node = std::unique_ptr<SystemNode>(new SystemNode(ExprOperator::LastAutoInc));
    node->m_values = &values;
    node->m_table = std::move(table);
    node->m_inMemory = inMemory;
    node->m_field = std::move(field);
    node->m_type = type;
    return node;
}

ExprNode::Ptr SystemNode::rowNumber(ExprOperator op) {
    return Ptr(new SystemNode(op));
}

void SystemNode::bindToOperator(OperatorBinding* op, OperatorBinding*, CursorBinding*) {
    m_boundOperator = op;
    // Clearing the cursor makes the latest binding decide where ROWNUM counts from.
    m_cursor = nullptr;
}

void SystemNode::bindToCursor(CursorBinding* cursor, OperatorBinding*, CursorBinding*) {
    m_cursor = cursor;
    m_boundOperator = nullptr;
}

const Variant& SystemNode::getValue() {
    switch (m_operator) {
        case ExprOperator::LastAutoInc: {
            const StorageType type = columnTypeToStorageType(m_type);
            const Variant last = m_values->lastValue(m_table, m_inMemory, m_field);
            // The value is cleared to the column's type first, so no recorded value yields a typed
            // NULL, and a recorded one is converted to that type.
            m_value.clear(type);
            if (!last.isNull()) {
                m_value.assign(last);
                m_value.convertTo(type);
            }
            return m_value;
        }
        case ExprOperator::RowNum: {
            int64_t number = 0;
            // An operator binding wins over a cursor; unbound, the node counts its own calls 1, 2,
            // 3, and a clone copies the count and carries on from it.
            if (m_boundOperator) {
                number = m_boundOperator->rowNumber();
            } else if (m_cursor) {
                number = m_cursor->rowNumber();
            } else {
                number = ++m_evaluations;
            }
            m_value.clear(StorageType::Integer);
            m_value.setAsInteger(static_cast<int32_t>(std::clamp<int64_t>(number, 0, INT32_MAX)));
            return m_value;
        }
        default:
            throw Exception(error::kUnknownSystemOperator, operatorDisplayName(m_operator));
    }
}

std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text) {
    const auto sextet = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') {
            return c - 'A';
        }
        if (c >= 'a' && c <= 'z') {
            return c - 'a' + 26;
        }
        if (c >= '0' && c <= '9') {
            return c - '0' + 52;
        }
        return c == '+' ? 62 : c == '/' ? 63 : -1;
    };
    std::vector<uint8_t> bytes;
    // Every four digits give three bytes, so this is the full size when there is no short last
    // group.
    bytes.reserve(text.size() / 4 * 3);
    uint32_t bits = 0;
    int pending = 0;  // sextets in `bits`
    int padding = 0;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            continue;
        }
        if (c == '=') {
            ++padding;
            continue;
        }
        const int value = sextet(c);
        // A digit after any '=' ends decoding with no result, so padding can only close the text.
        if (value < 0 || padding > 0) {
            return std::nullopt;
        }
        bits = (bits << 6) | static_cast<uint32_t>(value);
        if (++pending == 4) {
            bytes.push_back(static_cast<uint8_t>(bits >> 16));
            bytes.push_back(static_cast<uint8_t>(bits >> 8));
            bytes.push_back(static_cast<uint8_t>(bits));
            bits = 0;
            pending = 0;
        }
    }
    // A last group of 2 or 3 digits holds 1 or 2 bytes; padding, when written, completes it.
    if (pending == 1 || (padding > 0 && pending + padding != 4) || padding > 2) {
        return std::nullopt;
    }
    // Only the top bits form bytes and the low ones are dropped: digits 19, 22 and 4 make bits
    // 79236, which shift by 10 and by 2 to bytes 77 and 97.
    if (pending == 2) {
        bytes.push_back(static_cast<uint8_t>(bits >> 4));
    } else if (pending == 3) {
        bytes.push_back(static_cast<uint8_t>(bits >> 10));
        bytes.push_back(static_cast<uint8_t>(bits >> 2));
    }
    return bytes;
}

BlobNode::BlobNode(std::string_view base64) : ExprNode(ExprOperator::MimeToBin) {
    const auto bytes = decodeBase64(base64);
    if (!bytes) {
        // The text may be long; the message shows its start.
        const size_t shown = utf8PrefixLength(base64, 40);
        throw Exception(error::kInvalidBase64,
                        std::string(base64.substr(0, shown)) + (shown < base64.size() ? "..." : ""));
    }
    m_value.setData(bytes->data(), static_cast<int32_t>(bytes->size()), true, StorageType::Blob);
}

BlobNode::BlobNode(const BlobNode& other) : ExprNode(other) {
    m_value = other.m_value;
}

}  // namespace rk
