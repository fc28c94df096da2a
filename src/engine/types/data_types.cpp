/*
 * Converts between SQL type names, column types, storage types and the dataset framework's field
 * types, sizes value slots, classifies types and reads and writes little-endian numeric buffers.
 * Every mapping is a linear scan of one ordered table, so which row comes first decides each
 * answer in both directions: storageTypeToColumnType(Integer) finds the "INTEGER" row before
 * "AUTOINC", and storageTypeToColumnType(Clob) finds "MEMO". The common type of two storage types
 * comes from a square table indexed by their numbers, and the type predicates test ranges of
 * enumerator numbers, so both depend on the numbering of ColumnType and StorageType.
 */
#include "engine/types/data_types.h"

#include <array>
#include <cctype>
#include <cstring>

#include "engine/base/byte_order.h"
#include "engine/base/exception.h"

namespace rk {
namespace {

// Searched from the first row; the first match wins (so storage Double is named "FLOAT" and
// framework WideString maps back to ColumnType::WideChar).
constexpr std::array<TypeNameRow, 60> kTypeNames{{
    {"CHAR", ColumnType::Char, StorageType::Char, FieldType::FixedChar},
    {"FIXEDCHAR", ColumnType::Char, StorageType::Char, FieldType::FixedChar},
    {"STRING", ColumnType::String, StorageType::String, FieldType::String},
    {"VARCHAR", ColumnType::String, StorageType::String, FieldType::String},
    {"VARCHAR2", ColumnType::String, StorageType::String, FieldType::String},
    {"WIDECHAR", ColumnType::WideChar, StorageType::WideChar, FieldType::WideString},
    {"FIXEDWIDECHAR", ColumnType::WideChar, StorageType::WideChar, FieldType::WideString},
    {"WIDESTRING", ColumnType::WideString, StorageType::WideString, FieldType::WideString},
    {"WIDEVARCHAR", ColumnType::WideString, StorageType::WideString, FieldType::WideString},
    {"SMALLINT", ColumnType::SmallInt, StorageType::SmallInt, FieldType::Smallint},
    {"SIGNEDINT16", ColumnType::SmallInt, StorageType::SmallInt, FieldType::Smallint},
    {"SHORTINT", ColumnType::ShortInt, StorageType::ShortInt, FieldType::Smallint},
    {"SIGNEDINT8", ColumnType::ShortInt, StorageType::ShortInt, FieldType::Smallint},
    {"INTEGER", ColumnType::Integer, StorageType::Integer, FieldType::Integer},
    {"SIGNEDINT32", ColumnType::Integer, StorageType::Integer, FieldType::Integer},
    {"LARGEINT", ColumnType::LargeInt, StorageType::LargeInt, FieldType::Largeint},
    {"INT64", ColumnType::LargeInt, StorageType::LargeInt, FieldType::Largeint},
    {"SIGNEDINT64", ColumnType::LargeInt, StorageType::LargeInt, FieldType::Largeint},
    {"WORD", ColumnType::Word, StorageType::Word, FieldType::Word},
    {"UNSIGNEDINT16", ColumnType::Word, StorageType::Word, FieldType::Word},
    {"BYTE", ColumnType::Byte, StorageType::Byte, FieldType::Word},
    {"UNSIGNEDINT8", ColumnType::Byte, StorageType::Byte, FieldType::Word},
    {"CARDINAL", ColumnType::Cardinal, StorageType::Cardinal, FieldType::Largeint},
    {"UNSIGNEDINT32", ColumnType::Cardinal, StorageType::Cardinal, FieldType::Largeint},
    {"AUTOINC", ColumnType::AutoInc, StorageType::Integer, FieldType::AutoInc},
    {"AUTOINCSHORTINT", ColumnType::AutoIncShortInt, StorageType::ShortInt, FieldType::AutoInc},
    {"AUTOINCSMALLINT", ColumnType::AutoIncSmallInt, StorageType::SmallInt, FieldType::AutoInc},
    {"AUTOINCINTEGER", ColumnType::AutoIncInteger, StorageType::Integer, FieldType::AutoInc},
    {"AUTOINCLARGEINT", ColumnType::AutoIncLargeInt, StorageType::LargeInt, FieldType::Largeint},
    {"AUTOINCBYTE", ColumnType::AutoIncByte, StorageType::Byte, FieldType::AutoInc},
    {"AUTOINCWORD", ColumnType::AutoIncWord, StorageType::Word, FieldType::AutoInc},
    {"AUTOINCCARDINAL", ColumnType::AutoIncCardinal, StorageType::Cardinal, FieldType::AutoInc},
    {"FLOAT", ColumnType::Double, StorageType::Double, FieldType::Float},
    {"FLOAT", ColumnType::Double, StorageType::Double, FieldType::BCD},
    {"SINGLE", ColumnType::Single, StorageType::Single, FieldType::Float},
    {"DOUBLE", ColumnType::Double, StorageType::Double, FieldType::Float},
    {"EXTENDED", ColumnType::Extended, StorageType::Extended, FieldType::Float},
    {"LOGICAL", ColumnType::Logical, StorageType::Logical, FieldType::Boolean},
    {"BOOLEAN", ColumnType::Logical, StorageType::Logical, FieldType::Boolean},
    {"BOOL", ColumnType::Logical, StorageType::Logical, FieldType::Boolean},
    {"BIT", ColumnType::Logical, StorageType::Logical, FieldType::Boolean},
    {"CURRENCY", ColumnType::Currency, StorageType::Currency, FieldType::Currency},
    {"MONEY", ColumnType::Currency, StorageType::Currency, FieldType::Currency},
    {"DATE", ColumnType::Date, StorageType::Date, FieldType::Date},
    {"TIME", ColumnType::Time, StorageType::Time, FieldType::Time},
    {"DATETIME", ColumnType::DateTime, StorageType::DateTime, FieldType::DateTime},
    {"TIMESTAMP", ColumnType::TimeStamp, StorageType::DateTime, FieldType::Unknown},
    {"BYTES", ColumnType::Bytes, StorageType::Bytes, FieldType::Bytes},
    {"VARBYTES", ColumnType::VarBytes, StorageType::VarBytes, FieldType::VarBytes},
    {"BLOB", ColumnType::Blob, StorageType::Blob, FieldType::Blob},
    {"BLOB", ColumnType::Blob, StorageType::Blob, FieldType::ParadoxOle},
    {"BLOB", ColumnType::Blob, StorageType::Blob, FieldType::TypedBinary},
    {"BLOB", ColumnType::Blob, StorageType::Blob, FieldType::DBaseOle},
    {"GRAPHIC", ColumnType::Graphic, StorageType::Blob, FieldType::Graphic},
    {"MEMO", ColumnType::Memo, StorageType::Clob, FieldType::Memo},
    {"CLOB", ColumnType::Memo, StorageType::Clob, FieldType::Memo},
    {"FORMATTEDMEMO", ColumnType::FormattedMemo, StorageType::Clob, FieldType::FmtMemo},
    {"WIDEMEMO", ColumnType::WideMemo, StorageType::WideClob, FieldType::Blob},
    {"WIDECLOB", ColumnType::WideMemo, StorageType::WideClob, FieldType::Memo},
    {"GUID", ColumnType::Guid, StorageType::Char, FieldType::Unknown},
}};

// One row and one column per StorageType number, 0 (None) through 24 (VarBytes).
constexpr int kStorageTypeCount = 25;

// Common storage type of two values for arithmetic and result types, indexed by the two
// storage type numbers.
constexpr uint8_t kCommonTypes[kStorageTypeCount][kStorageTypeCount] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 2, 3, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 2, 1, 1, 0, 0},
    {0, 2, 2, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 2, 2, 2, 2, 0, 0},
    {0, 3, 2, 3, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 3, 4, 3, 3, 0, 0},
    {0, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 0, 4, 4, 4, 4, 0, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 6, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 5, 22, 0, 0},
    {0, 1, 2, 3, 4, 6, 6, 7, 8, 6, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 6, 22, 0, 0},
    {0, 1, 2, 3, 4, 7, 7, 7, 8, 7, 7, 8, 12, 13, 14, 15, 16, 17, 0, 0, 0, 7, 22, 0, 0},
    {0, 1, 2, 3, 4, 8, 8, 8, 8, 8, 8, 8, 12, 13, 14, 15, 16, 17, 0, 0, 0, 8, 22, 0, 0},
    {0, 1, 2, 3, 4, 6, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 9, 22, 0, 0},
    {0, 1, 2, 3, 4, 7, 7, 7, 8, 10, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 10, 22, 0, 0},
    {0, 1, 2, 3, 4, 8, 8, 8, 8, 11, 11, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 11, 22, 0, 0},
    {0, 1, 2, 3, 4, 12, 12, 12, 12, 12, 12, 12, 12, 13, 14, 15, 16, 17, 0, 0, 0, 12, 22, 0, 0},
    {0, 1, 2, 3, 4, 13, 13, 13, 13, 13, 13, 13, 13, 13, 14, 15, 16, 17, 0, 0, 0, 13, 22, 0, 0},
    {0, 1, 2, 3, 4, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 15, 16, 17, 0, 0, 0, 14, 22, 0, 0},
    {0, 1, 2, 3, 4, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 17, 17, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 2, 3, 4, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 16, 17, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 2, 3, 4, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0},
    {0, 2, 2, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 0, 0, 0, 0, 0, 21, 0, 0, 0},
    {0, 1, 2, 3, 4, 22, 22, 22, 22, 22, 22, 22, 12, 13, 14, 0, 0, 0, 0, 0, 0, 0, 22, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Numbers outside the table map to row 0, which is all zeros, so commonType() gives None for them
// instead of reading out of bounds.
int storageIndex(StorageType type) {
    const int index = static_cast<int>(type);
    return index < kStorageTypeCount ? index : 0;
}

// Compares the enumerator's number, so a predicate built on it holds only while the enum numbering
// stays as declared.
bool inRange(auto value, int low, int high) {
    const int number = static_cast<int>(value);
    return number >= low && number <= high;
}

}  // namespace

// The span views the namespace-scope constexpr array, which has static storage, so it stays valid
// for the whole program.
std::span<const TypeNameRow> typeNameTable() {
    return kTypeNames;
}

// For example, Guid gives Char, TimeStamp gives DateTime and AutoInc gives Integer.
StorageType columnTypeToStorageType(ColumnType type) {
    for (const auto& row : kTypeNames) {
        if (row.columnType == type) {
            return row.storageType;
        }
    }
    return StorageType::None;
}

// Several column types share a storage type, and the earliest row decides: Char gives Char, not
// Guid, and DateTime gives DateTime, not TimeStamp.
ColumnType storageTypeToColumnType(StorageType type) {
    for (const auto& row : kTypeNames) {
        if (row.storageType == type) {
            return row.columnType;
        }
    }
    return ColumnType::None;
}

// Double gives Float, not BCD, because the first "FLOAT" row wins; WideMemo gives Blob.
FieldType columnTypeToFieldType(ColumnType type) {
    for (const auto& row : kTypeNames) {
        if (row.columnType == type) {
            return row.fieldType;
        }
    }
    return FieldType::Unknown;
}

// Every FieldType enumerator has at least one row, so the throw is reached only for a number that
// names no enumerator. FieldType::Unknown gives TimeStamp, the first row carrying it, and BCD
// gives Double.
ColumnType fieldTypeToColumnType(FieldType type) {
    for (const auto& row : kTypeNames) {
        if (row.fieldType == type) {
            return row.columnType;
        }
    }
    throw Exception(error::kUnknownFieldType, std::to_string(static_cast<int>(type)));
}

// Only the length-equal rows are compared character by character, so "varchar" matches "VARCHAR"
// and not "VARCHAR2". An empty name matches no row.
ColumnType columnTypeByName(std::string_view name) {
    for (const auto& row : kTypeNames) {
        if (row.name.size() == name.size()) {
            bool same = true;
            for (size_t i = 0; i < name.size() && same; ++i) {
                // Only the input is upper-cased: every name in the table is already upper case,
                // and the unsigned char cast keeps std::toupper defined for bytes above 127.
                same = std::toupper(static_cast<unsigned char>(name[i])) == row.name[i];
            }
            if (same) {
                return row.columnType;
            }
        }
    }
    return ColumnType::None;
}

// Double gives "FLOAT", and None gives "Unknown" because no row carries it.
std::string_view columnTypeName(ColumnType type) {
    for (const auto& row : kTypeNames) {
        if (row.columnType == type) {
            return row.name;
        }
    }
    return "Unknown";
}

std::string_view storageTypeName(StorageType type) {
    for (const auto& row : kTypeNames) {
        if (row.storageType == type) {
            return row.name;
        }
    }
    return "Unknown";
}

// For example, String with length 20 gives 21 and WideString with length 20 gives 42.
int32_t valueSize(StorageType type, int32_t length) {
    switch (type) {
        case StorageType::Char:
        case StorageType::String:
        case StorageType::Bytes:
        case StorageType::VarBytes:
            return length + 1;
        case StorageType::WideChar:
        case StorageType::WideString:
            return 2 * (length + 1);
        case StorageType::ShortInt:
        case StorageType::Byte:
            return 1;
        case StorageType::SmallInt:
        case StorageType::Word:
        case StorageType::Logical:
            return 2;
        case StorageType::Integer:
        case StorageType::Cardinal:
        case StorageType::Single:
        case StorageType::Date:
        case StorageType::Time:
            return 4;
        case StorageType::LargeInt:
        case StorageType::Double:
        case StorageType::DateTime:
        case StorageType::Currency:
            return 8;
        case StorageType::Extended:
        case StorageType::Blob:
        case StorageType::Clob:
        case StorageType::WideClob:
            // These four take 10 bytes whatever the length.
            return 10;
        case StorageType::None:
            break;
    }
    // Both None and any number that is not an enumerator reach here; storageTypeName() then
    // supplies "Unknown", because no row has a None storage type.
    throw Exception(error::kUnknownStorageType, storageTypeName(type));
}

// For example, ShortInt and Byte give SmallInt, Integer and Cardinal give LargeInt, and Date and
// Time give DateTime.
StorageType commonType(StorageType a, StorageType b, bool forComparison) {
    // These two checks run before the table, which for comparisons would otherwise keep the text
    // type: String with Date looks up String in the table but gives Date here.
    if (forComparison && isStringType(a) && isDateTimeType(b)) {
        return b;
    }
    if (forComparison && isDateTimeType(a) && isStringType(b)) {
        return a;
    }
    return static_cast<StorageType>(kCommonTypes[storageIndex(a)][storageIndex(b)]);
}

// When the common type equals an operand's storage type, the operand's own column type is kept, so
// AutoInc with Integer stays AutoInc. When neither operand's storage matches, the table's first
// row for the common type is used, so ShortInt with Byte gives SmallInt, and a None common type
// gives ColumnType::None.
ColumnType commonColumnType(ColumnType a, ColumnType b, bool forComparison) {
    const StorageType storageA = columnTypeToStorageType(a);
    const StorageType storageB = columnTypeToStorageType(b);
    const StorageType common = commonType(storageA, storageB, forComparison);
    if (common == storageA) {
        return a;
    }
    if (common == storageB) {
        return b;
    }
    return storageTypeToColumnType(common);
}

// The numbers 1 to 4 are Char, WideChar, String and WideString.
bool isStringType(StorageType type) {
    return inRange(type, 1, 4);
}
bool isWideStorageType(StorageType type) {
    return type == StorageType::WideChar || type == StorageType::WideString;
}
// Logical (21) lies outside both tests, so it is not numeric here.
bool isNumericType(StorageType type) {
    return inRange(type, 5, 14) || type == StorageType::Currency;
}
bool isDateTimeType(StorageType type) {
    return inRange(type, 15, 17);
}
bool isBlobStorageType(StorageType type) {
    return inRange(type, 18, 20);
}

bool isTextColumnType(ColumnType type) {
    return inRange(type, 1, 4) || type == ColumnType::Guid;
}
bool isWideTextColumnType(ColumnType type) {
    return type == ColumnType::WideChar || type == ColumnType::WideString;
}
bool isBytesColumnType(ColumnType type) {
    return type == ColumnType::Bytes || type == ColumnType::VarBytes;
}
bool isAutoIncColumnType(ColumnType type) {
    // The numbers 12 to 19 run from AutoInc to AutoIncCardinal.
    return inRange(type, 12, 19);
}
bool isBlobColumnType(ColumnType type) {
    // The numbers 31 to 35 run from Blob through Graphic, Memo and FormattedMemo to WideMemo.
    return inRange(type, 31, 35);
}
bool isSizedColumnType(ColumnType type) {
    return inRange(type, 1, 4) || isBytesColumnType(type);
}
// The numbers 1 to 28 run from Char to TimeStamp, and 33 to 35 are the memo types; Bytes,
// VarBytes, Blob, Graphic and Guid are excluded.
bool isCastTargetType(ColumnType type) {
    return inRange(type, 1, 28) || inRange(type, 33, 35);
}

bool isIntegerStorageType(StorageType type) {
    // The enum order places LargeInt (8) inside this range, between Integer and Byte.
    return type >= StorageType::ShortInt && type <= StorageType::Cardinal;
}

bool isUnsignedStorageType(StorageType type) {
    return type == StorageType::Byte || type == StorageType::Word || type == StorageType::Cardinal;
}

// The unsigned types load through unsigned widths, so they are zero-extended: a Cardinal holding
// 0xFFFFFFFF gives 4294967295, not -1.
int64_t loadInteger(StorageType type, const void* data) {
    switch (type) {
        case StorageType::ShortInt:
            return loadLE<int8_t>(data);
        case StorageType::SmallInt:
            return loadLE<int16_t>(data);
        case StorageType::Integer:
            return loadLE<int32_t>(data);
        case StorageType::Byte:
            return loadLE<uint8_t>(data);
        case StorageType::Word:
            return loadLE<uint16_t>(data);
        case StorageType::Cardinal:
            return loadLE<uint32_t>(data);
        default:
            // LargeInt and every non-integer type read 8 bytes.
            return loadLE<int64_t>(data);
    }
}

// The byte count comes from valueSize(), which throws for None and for unknown numbers. Negative
// numbers stored as their two's-complement uint64_t keep the right encoding: -1 into a SmallInt
// writes 0xFF 0xFF. Higher bits are dropped: 0x12345 into a Word writes 0x45 then 0x23.
void storeInteger(StorageType type, void* data, uint64_t value) {
    auto* bytes = static_cast<uint8_t*>(data);
    // For integer types, valueSize() ignores the length, so 0 only fills the parameter.
    const auto size = static_cast<size_t>(valueSize(type, 0));
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

long double loadFloat(StorageType type, const void* data) {
    switch (type) {
        case StorageType::Single:
            return loadLE<float>(data);
        // The 10 stored bytes are copied into the first bytes of a zero-initialised long double
        // rather than loaded through loadLE.
        case StorageType::Extended: {
            long double value = 0;
            std::memcpy(&value, data, 10);
            return value;
        }
        default:
            return loadLE<double>(data);
    }
}

}  // namespace rk
