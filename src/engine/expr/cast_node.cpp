/*
 * Converts a value to a CAST target type and reports the text size such a cast gives. castTextSize
 * maps each source column type to the characters its text takes; getDataSize uses it when no size
 * is given, and CASE and the string functions reuse it. getValue converts through the target's
 * storage type, writes memo targets as raw unterminated text, and cuts Char-to-WideString targets
 * to the size, or to 4096 without one.
 */
#include "engine/expr/cast_node.h"

#include <algorithm>

#include "engine/base/exception.h"
#include "engine/types/collation.h"

namespace rk {
namespace {

// Used both as the size of a memo cast to text and as the cut limit of a text cast without a size.
constexpr int32_t kDefaultTextSize = 4096;

bool isCutTextType(ColumnType type) {
    // This relies on the enum order: every column type from Char through WideString counts as cut
    // text.
    return type >= ColumnType::Char && type <= ColumnType::WideString;
}

}  // namespace

int32_t castTextSize(ColumnType source, int32_t sourceSize) {
    switch (source) {
        case ColumnType::Char:
        case ColumnType::String:
        case ColumnType::WideChar:
        case ColumnType::WideString:
        case ColumnType::Bytes:
        case ColumnType::VarBytes:
        case ColumnType::Blob:
        case ColumnType::Graphic:
            return sourceSize;
        case ColumnType::Memo:
        case ColumnType::FormattedMemo:
        case ColumnType::WideMemo:
            return kDefaultTextSize;
        case ColumnType::Guid:
            return 38;
        case ColumnType::ShortInt:
        case ColumnType::AutoIncShortInt:
            return 4;
        case ColumnType::SmallInt:
        case ColumnType::AutoIncSmallInt:
            return 6;
        case ColumnType::Integer:
        case ColumnType::AutoInc:
        case ColumnType::AutoIncInteger:
            // This is the longest decimal text with its sign: the least Integer, -2147483648, has
            // 11 characters.
            return 11;
        case ColumnType::LargeInt:
        case ColumnType::AutoIncLargeInt:
            return 20;
        case ColumnType::Byte:
        case ColumnType::AutoIncByte:
            return 3;
        case ColumnType::Word:
        case ColumnType::AutoIncWord:
            return 5;
        case ColumnType::Cardinal:
        case ColumnType::AutoIncCardinal:
            return 10;
        case ColumnType::Single:
        case ColumnType::Double:
        case ColumnType::Extended:
        case ColumnType::Date:
        case ColumnType::Time:
        case ColumnType::DateTime:
        case ColumnType::TimeStamp:
            return 26;
        case ColumnType::Logical:
            return 5;
        case ColumnType::Currency:
            return 21;
        default:
            throw Exception(error::kCastSizeUnsupportedType, columnTypeName(source));
    }
}

CastNode::CastNode(Ptr value, ColumnType target, std::optional<int32_t> size)
    : ExprNode(ExprOperator::Cast), m_target(target), m_storage(columnTypeToStorageType(target)), m_size(size) {
    if (!isCastTargetType(target)) {
        throw Exception(error::kCastTypeUnsupported, columnTypeName(target));
    }
    m_children.push_back(std::move(value));
}

int32_t CastNode::getDataSize() const {
    if (!isCutTextType(m_target)) {
        return 0;
    }
    if (m_size) {
        return *m_size;
    }
    // Without an explicit size the operand's type decides, so an Integer operand gives 11 and a
    // memo operand gives 4096.
    return castTextSize(child(0).getDataType(), child(0).getDataSize());
}

const Variant& CastNode::getValue() {
    const Variant& value = child(0).getValue();
    if (value.isNull()) {
        m_value.clear(m_storage);
        return m_value;
    }
    if (m_storage == StorageType::Clob || m_storage == StorageType::WideClob) {
        // Memo content is text without a terminator.
        if (m_storage == StorageType::WideClob) {
            const std::u16string text = value.asWideString();
            // The byte count is two per UTF-16 code unit.
            m_value.setData(text.data(), static_cast<int32_t>(text.size() * sizeof(char16_t)), true, m_storage);
        } else {
            const std::string text = value.asString();
            m_value.setData(text.data(), static_cast<int32_t>(text.size()), true, m_storage);
        }
        return m_value;
    }
    m_value.assign(value, false);
    m_value.convertTo(m_storage);
    if (isCutTextType(m_target)) {
        // A negative size clamps to 0, which cuts all of the text; with no size, 4096 applies.
        const size_t limit = static_cast<size_t>(std::max(m_size.value_or(kDefaultTextSize), 0));
        if (m_value.isWideString()) {
            const std::u16string text = m_value.asWideString();
            const size_t keep = utf16PrefixLength(text, limit);
            if (keep < text.size()) {
                m_value.clear(m_storage);
                m_value.setAsWideString(std::u16string_view(text).substr(0, keep));
            }
        } else {
            // Text columns count bytes; a character is never split.
            const auto bytes = m_value.bytes();
            const std::string_view text(reinterpret_cast<const char*>(bytes.data()),
                                        std::find(bytes.begin(), bytes.end(), uint8_t{0}) - bytes.begin());
            const size_t keep = utf8PrefixLength(text, limit);
            // The value is rebuilt only when cutting shortens it; for example, CAST('abcdef' AS
            // CHAR(3)) keeps 'abc', and shorter text stays as converted.
            if (keep < text.size()) {
                const std::string cut(text.substr(0, keep));
                m_value.clear(m_storage);
                m_value.setAsString(cut);
            }
        }
    }
    return m_value;
}

}  // namespace rk
