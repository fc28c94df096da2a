// Column types, storage types and the one table that ties them to SQL type names.
//
// A ColumnType is what a table definition declares and what DDL and CAST name; a StorageType
// decides how a value is laid out in memory and is the type of every Variant and of both
// operands of a comparison. The type-name table maps SQL names, column types, storage types and
// the dataset framework's field types onto each other; every lookup takes the first row that
// matches. This unit also holds the type predicates, value sizes and the common-type rule.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace rk {

// Declared type of a column; the numbers are stored in table definitions.
enum class ColumnType : uint8_t {
    None = 0,
    Char = 1,
    String = 2,
    WideChar = 3,
    WideString = 4,
    ShortInt = 5,
    SmallInt = 6,
    Integer = 7,
    LargeInt = 8,
    Byte = 9,
    Word = 10,
    Cardinal = 11,
    AutoInc = 12,
    AutoIncShortInt = 13,
    AutoIncSmallInt = 14,
    AutoIncInteger = 15,
    AutoIncLargeInt = 16,
    AutoIncByte = 17,
    AutoIncWord = 18,
    AutoIncCardinal = 19,
    Single = 20,
    Double = 21,
    Extended = 22,
    Logical = 23,
    Currency = 24,
    Date = 25,
    Time = 26,
    DateTime = 27,
    TimeStamp = 28,
    Bytes = 29,
    VarBytes = 30,
    Blob = 31,
    Graphic = 32,
    Memo = 33,
    FormattedMemo = 34,
    WideMemo = 35,
    Guid = 36,
};

// Layout type of a value; the numbers are stored with values.
enum class StorageType : uint8_t {
    None = 0,
    Char = 1,
    WideChar = 2,
    String = 3,
    WideString = 4,
    ShortInt = 5,
    SmallInt = 6,
    Integer = 7,
    LargeInt = 8,
    Byte = 9,
    Word = 10,
    Cardinal = 11,
    Single = 12,
    Double = 13,
    Extended = 14,
    Date = 15,
    Time = 16,
    DateTime = 17,
    Blob = 18,
    Clob = 19,
    WideClob = 20,
    Logical = 21,
    Currency = 22,
    Bytes = 23,
    VarBytes = 24,
};

// Field types of the dataset framework, numbered as the framework numbers them.
enum class FieldType : uint8_t {
    Unknown = 0,
    String = 1,
    Smallint = 2,
    Integer = 3,
    Word = 4,
    Boolean = 5,
    Float = 6,
    Currency = 7,
    BCD = 8,
    Date = 9,
    Time = 10,
    DateTime = 11,
    Bytes = 12,
    VarBytes = 13,
    AutoInc = 14,
    Blob = 15,
    Memo = 16,
    Graphic = 17,
    FmtMemo = 18,
    ParadoxOle = 19,
    DBaseOle = 20,
    TypedBinary = 21,
    FixedChar = 23,
    WideString = 24,
    Largeint = 25,
};

// One row of the type-name table.
struct TypeNameRow {
    std::string_view name;
    ColumnType columnType;
    StorageType storageType;
    FieldType fieldType;
};

// The 60 rows in lookup order.
std::span<const TypeNameRow> typeNameTable();

// First-match lookups; None / Unknown when no row matches.
StorageType columnTypeToStorageType(ColumnType type);
ColumnType storageTypeToColumnType(StorageType type);
FieldType columnTypeToFieldType(ColumnType type);
// Throws 30289 "Unknown DataType: '%s'" (the framework number) when no row matches.
ColumnType fieldTypeToColumnType(FieldType type);
// Column type of an SQL type name (matched ignoring ASCII case); None when unknown.
ColumnType columnTypeByName(std::string_view name);
// SQL name of the first matching row, or "Unknown".
std::string_view columnTypeName(ColumnType type);
std::string_view storageTypeName(StorageType type);

// Size of a value slot for a declared length (characters for text, bytes for byte types); the
// fixed-size types ignore the length. Throws 30050 "Unknown DataType: '%s'" for other types.
int32_t valueSize(StorageType type, int32_t length);

// The storage type in which values of types a and b are combined; None when incompatible. With
// forComparison a text meets a date, time or date-time in the date type.
StorageType commonType(StorageType a, StorageType b, bool forComparison);
// commonType() of the two column types' storage types, as a column type: a when the common type
// is a's storage type, else b when it is b's, else the common type's column type.
ColumnType commonColumnType(ColumnType a, ColumnType b, bool forComparison);

// Storage type predicates.
bool isStringType(StorageType type);           // Char, WideChar, String, WideString
bool isWideStorageType(StorageType type);      // WideChar, WideString
bool isNumericType(StorageType type);          // ShortInt .. Extended, Currency
bool isDateTimeType(StorageType type);         // Date, Time, DateTime
bool isBlobStorageType(StorageType type);      // Blob, Clob, WideClob
bool isIntegerStorageType(StorageType type);   // ShortInt .. Cardinal
bool isUnsignedStorageType(StorageType type);  // Byte, Word, Cardinal

// Numeric values in their little-endian storage encodings. `data` need not be aligned.
// The integer of a buffer of an integer type, sign- or zero-extended.
int64_t loadInteger(StorageType type, const void* data);
// Writes the low bits of `value` into a buffer of an integer type.
void storeInteger(StorageType type, void* data, uint64_t value);
// The value of a Single, Extended (80 bits) or other 64-bit floating type (Double, Currency).
long double loadFloat(StorageType type, const void* data);

// Column type predicates.
bool isTextColumnType(ColumnType type);      // Char .. WideString, Guid
bool isWideTextColumnType(ColumnType type);  // WideChar, WideString
bool isBytesColumnType(ColumnType type);     // Bytes, VarBytes
bool isAutoIncColumnType(ColumnType type);   // AutoInc .. AutoIncCardinal
bool isBlobColumnType(ColumnType type);      // Blob .. WideMemo
bool isSizedColumnType(ColumnType type);     // a declared length applies
bool isCastTargetType(ColumnType type);      // CAST can produce it

}  // namespace rk
