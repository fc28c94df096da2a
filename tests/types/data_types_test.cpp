/*
 * Checks the tables behind the engine's data types: type names, mappings between FieldType,
 * ColumnType and StorageType, value sizes, the common type two types meet in, and the type
 * predicates. Lookups that fail by name return ColumnType::None, while unknown enum values throw
 * Exception, and the tests pin the error codes and message texts of those exceptions.
 */
#include "engine/types/data_types.h"

#include <gtest/gtest.h>

#include "engine/base/exception.h"

namespace rk {
namespace {

TEST(DataTypesTest, TypeNameTableTakesTheFirstMatchingRow) {
    // The table has 60 rows. A name lookup takes the first row that matches, so Double is named
    // FLOAT.
    EXPECT_EQ(typeNameTable().size(), 60u);
    EXPECT_EQ(storageTypeName(StorageType::Double), "FLOAT");
    EXPECT_EQ(storageTypeName(StorageType::Integer), "INTEGER");
    EXPECT_EQ(storageTypeName(StorageType::Clob), "MEMO");
    EXPECT_EQ(storageTypeName(StorageType::None), "Unknown");
    EXPECT_EQ(columnTypeName(ColumnType::Double), "FLOAT");
    EXPECT_EQ(columnTypeName(ColumnType::Guid), "GUID");
    EXPECT_EQ(fieldTypeToColumnType(FieldType::WideString), ColumnType::WideChar);
    EXPECT_EQ(fieldTypeToColumnType(FieldType::BCD), ColumnType::Double);
    EXPECT_EQ(fieldTypeToColumnType(FieldType::ParadoxOle), ColumnType::Blob);
    EXPECT_EQ(fieldTypeToColumnType(FieldType::DBaseOle), ColumnType::Blob);
    EXPECT_EQ(fieldTypeToColumnType(FieldType::TypedBinary), ColumnType::Blob);
    EXPECT_EQ(fieldTypeToColumnType(FieldType::Memo), ColumnType::Memo);
    EXPECT_EQ(columnTypeToFieldType(ColumnType::WideMemo), FieldType::Blob);
    EXPECT_EQ(columnTypeToFieldType(ColumnType::TimeStamp), FieldType::Unknown);
    EXPECT_EQ(columnTypeToStorageType(ColumnType::AutoInc), StorageType::Integer);
    EXPECT_EQ(columnTypeToStorageType(ColumnType::Guid), StorageType::Char);
    EXPECT_EQ(storageTypeToColumnType(StorageType::Currency), ColumnType::Currency);
    EXPECT_EQ(columnTypeByName("varchar2"), ColumnType::String);
    // An unknown name yields None instead of throwing.
    EXPECT_EQ(columnTypeByName("NUMBER"), ColumnType::None);
    try {
        // 22 has no row in the mapping, so the call throws code 30289 and names the raw number in
        // its text.
        fieldTypeToColumnType(FieldType{22});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), 30289);
        EXPECT_EQ(e.text(), "Unknown DataType: '22'");
    }
}

TEST(DataTypesTest, ValueSizes) {
    struct Case {
        StorageType type;
        int32_t length;
        int32_t size;
    };
    // Text and byte types take their length plus one (String 20 gives 21, Bytes 16 gives 17),
    // WideString takes two bytes per character plus two (20 gives 42), and fixed types ignore the
    // length (ShortInt with 99 gives 1).
    for (const Case& c :
         {Case{StorageType::String, 20, 21}, Case{StorageType::Char, 0, 1}, Case{StorageType::WideString, 20, 42},
          Case{StorageType::Bytes, 16, 17}, Case{StorageType::ShortInt, 99, 1}, Case{StorageType::Logical, 0, 2},
          Case{StorageType::Cardinal, 0, 4}, Case{StorageType::Extended, 0, 10}, Case{StorageType::DateTime, 0, 8},
          Case{StorageType::WideClob, 0, 10}}) {
        EXPECT_EQ(valueSize(c.type, c.length), c.size) << storageTypeName(c.type);
    }
    try {
        // Here the message names the type ('Unknown') and the code is 30050, not the 30289 of the
        // field type mapping.
        valueSize(StorageType::None, 1);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), 30050);
        EXPECT_EQ(e.text(), "Unknown DataType: 'Unknown'");
    }
}

TEST(DataTypesTest, CommonTypes) {
    using S = StorageType;
    struct Case {
        S a, b;
        bool forComparison;
        S common;
    };
    // forComparison can change the answer: String and Date meet as String, but compare as Date.
    // Two Clobs compare as Char, and pairs with no shared type give None.
    for (const Case& c : {
             Case{S::ShortInt, S::Byte, false, S::SmallInt},
             Case{S::Integer, S::Cardinal, false, S::LargeInt},
             Case{S::Integer, S::String, false, S::String},  // a number meets a text as text
             Case{S::String, S::Date, false, S::String},
             Case{S::String, S::Date, true, S::Date},
             Case{S::DateTime, S::WideChar, true, S::DateTime},
             Case{S::Date, S::Time, false, S::DateTime},
             Case{S::Clob, S::Clob, true, S::Char},
             Case{S::WideClob, S::WideClob, true, S::WideChar},
             Case{S::Currency, S::Double, false, S::Double},
             Case{S::Logical, S::Date, false, S::None},
             Case{S::Blob, S::Blob, true, S::None},
             Case{S::VarBytes, S::String, false, S::None},
         }) {
        EXPECT_EQ(commonType(c.a, c.b, c.forComparison), c.common)
            << storageTypeName(c.a) << " " << storageTypeName(c.b) << " " << c.forComparison;
    }
    // AutoInc wins in either argument order.
    EXPECT_EQ(commonColumnType(ColumnType::AutoInc, ColumnType::SmallInt, false), ColumnType::AutoInc);
    EXPECT_EQ(commonColumnType(ColumnType::SmallInt, ColumnType::AutoInc, false), ColumnType::AutoInc);
    EXPECT_EQ(commonColumnType(ColumnType::ShortInt, ColumnType::Byte, false), ColumnType::SmallInt);
}

TEST(DataTypesTest, Predicates) {
    EXPECT_TRUE(isNumericType(StorageType::Currency));
    EXPECT_FALSE(isNumericType(StorageType::Date));
    EXPECT_TRUE(isTextColumnType(ColumnType::Guid));
    EXPECT_TRUE(isSizedColumnType(ColumnType::VarBytes));
    EXPECT_FALSE(isSizedColumnType(ColumnType::Memo));
    EXPECT_TRUE(isCastTargetType(ColumnType::TimeStamp));
    EXPECT_FALSE(isCastTargetType(ColumnType::Graphic));
    EXPECT_TRUE(isCastTargetType(ColumnType::WideMemo));
    EXPECT_FALSE(isCastTargetType(ColumnType::Guid));
}

}  // namespace
}  // namespace rk
