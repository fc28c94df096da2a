/*
 * Tests how RecordFormat reads and writes field values in a memory record whose leading bytes hold
 * one null bit per field. The fixture defines nine fields, so the ninth field's flag falls in a
 * second byte. It builds a format over them and starts each test from a record in which every
 * field is NULL. The tests cover the null bits, value conversion, the copy between memory and disk
 * layouts, and comparison after normalising. Failures are checked by the code that the thrown
 * error carries.
 */
#include "engine/table/record_format.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/byte_order.h"
#include "support/thrown.h"
#include "table/table_fixture.h"

namespace rk {
namespace {

class RecordFormatTest : public ::testing::Test {
protected:
    static bool build(FieldDefs& fields) {
        test::addField(fields, "Small", ColumnType::ShortInt);       // 0
        test::addField(fields, "Count", ColumnType::Cardinal);       // 1
        test::addField(fields, "Ratio", ColumnType::Single);         // 2
        test::addField(fields, "Precise", ColumnType::Extended);     // 3
        test::addField(fields, "Title", ColumnType::String, 20);     // 4
        test::addField(fields, "Wide", ColumnType::WideString, 10);  // 5
        test::addField(fields, "Number", ColumnType::Integer);       // 6
        test::addField(fields, "Notes", ColumnType::Memo);           // 7
        test::addField(fields, "Ninth", ColumnType::Integer);        // 8: null flag in byte 1
        fields.calculateOffsets();
        return true;
    }

    FieldDefs fields;
    // Members initialise in declaration order, so this runs after fields exists and before format
    // is built, letting the format see the calculated offsets.
    bool built = build(fields);
    RecordFormat format{fields};
    // test::nullRecord sets every null-flag byte to 0xFF, so every field starts NULL.
    std::vector<uint8_t> record = test::nullRecord(fields);
};

TEST_F(RecordFormatTest, NullFlagsLiveOneBitPerFieldLowestFirst) {
    // Nine fields need nine bits, which round up to two bytes.
    EXPECT_EQ(format.nullFlagsSize(), 2);
    std::vector<uint8_t> clear(record.size(), 0);
    EXPECT_FALSE(format.isNull(clear, 0));
    format.setNull(clear, 8, true);
    // Field 8 lands in byte 8 / 8 = 1 at bit 8 % 8 = 0, giving 0x01.
    EXPECT_EQ(clear[1], 0x01);
    format.setNull(clear, 0, true);
    EXPECT_EQ(clear[0], 0x01);
    EXPECT_TRUE(format.isNull(record, 8));
    // Only fields 0 to 8 exist.
    EXPECT_EQ(test::errorCodeOf([&] { format.isNull(record, 9); }), 10000);
    FieldDefs none;
    // Building a format over no fields throws.
    EXPECT_EQ(test::errorCodeOf([&] { RecordFormat empty(none); }), 10131);
}

TEST_F(RecordFormatTest, FieldValuesTravelInTheDatasetRepresentation) {
    const int16_t small = -5;
    // A ShortInt takes a 16-bit value here but keeps only one byte in the record.
    format.setFieldData(0, &small, record);
    EXPECT_EQ(static_cast<int8_t>(record[static_cast<size_t>(fields[0].memoryOffset())]), -5);
    // The value is passed as 64 bits because 4000000000 does not fit in int32.
    const int64_t count = 4000000000;
    format.setFieldData(1, &count, record);
    const double ratio = 1.5, precise = -2.25;
    format.setFieldData(2, &ratio, record);
    format.setFieldData(3, &precise, record);

    int16_t smallBack = 0;
    int64_t countBack = 0;
    double ratioBack = 0, preciseBack = 0;
    ASSERT_TRUE(format.getFieldData(0, record, &smallBack));
    ASSERT_TRUE(format.getFieldData(1, record, &countBack));
    ASSERT_TRUE(format.getFieldData(2, record, &ratioBack));
    ASSERT_TRUE(format.getFieldData(3, record, &preciseBack));
    EXPECT_EQ(smallBack, -5);
    EXPECT_EQ(countBack, 4000000000);
    EXPECT_EQ(ratioBack, 1.5);
    EXPECT_EQ(preciseBack, -2.25);

    // A null test copies nothing; a BLOB field answers without copying.
    EXPECT_FALSE(format.getFieldData(6, record, nullptr));
    EXPECT_TRUE(format.getFieldData(0, record, nullptr));

    // Empty text is NULL, in both widths; so is no value at all.
    format.setFieldData(4, "Alien", record);
    EXPECT_FALSE(format.isNull(record, 4));
    format.setFieldData(4, "", record);
    EXPECT_TRUE(format.isNull(record, 4));
    const char16_t emptyWide[] = u"";
    format.setFieldData(5, emptyWide, record);
    EXPECT_TRUE(format.isNull(record, 5));
    format.setFieldData(0, nullptr, record);
    EXPECT_TRUE(format.isNull(record, 0));

    // Writing to a field index past the last field throws.
    EXPECT_EQ(test::errorCodeOf([&] { format.setFieldData(9, &small, record); }), 10004);
    // Reading from an empty record throws.
    EXPECT_EQ(test::errorCodeOf([&] { format.getFieldData(0, {}, &smallBack); }), 10003);
    const std::vector<uint8_t> shortRecord(8, 0);
    // An eight-byte record is expected to be too short to reach field 4.
    EXPECT_EQ(test::thrown([&] { format.getFieldData(4, shortRecord, nullptr); }).code(), 10002);
}

TEST_F(RecordFormatTest, StoredRecordsKeepOnlyTheDiskPartOfEachField) {
    const int32_t number = 0x01020304;
    format.setFieldData(6, &number, record);
    format.setFieldData(4, "Heat", record);
    uint8_t* notes = record.data() + fields[7].memoryOffset();
    for (int i = 0; i < 10; ++i)
        notes[i] = static_cast<uint8_t>(i + 1);
    // The 0xEE fill shows any byte that memoryToDisk leaves unwritten.
    std::vector<uint8_t> disk(static_cast<size_t>(format.diskRecordSize()), 0xEE);
    format.memoryToDisk(record, disk);
    EXPECT_EQ(loadLE<int32_t>(disk.data() + fields[6].diskOffset()), number);
    // Only six of the ten bytes written into the memo slot are kept on disk.
    EXPECT_EQ(fields[7].diskDataSize(), 6);
    // The 0xEE fill here, together with the final whole-record comparison, shows that diskToMemory
    // rewrites every byte.
    std::vector<uint8_t> back(record.size(), 0xEE);
    format.diskToMemory(disk, back);
    // The BLOB reference comes back; the in-memory part of its slot is zero.
    EXPECT_EQ(std::memcmp(back.data() + fields[7].memoryOffset(), notes, 6), 0);
    EXPECT_EQ(back[static_cast<size_t>(fields[7].memoryOffset()) + 6], 0);
    // Bytes 6 to 9 of the slot were dropped on disk, so they are restored before the whole records
    // are compared.
    back[static_cast<size_t>(fields[7].memoryOffset()) + 6] = notes[6];
    back[static_cast<size_t>(fields[7].memoryOffset()) + 7] = notes[7];
    back[static_cast<size_t>(fields[7].memoryOffset()) + 8] = notes[8];
    back[static_cast<size_t>(fields[7].memoryOffset()) + 9] = notes[9];
    EXPECT_EQ(back, record);
}

TEST_F(RecordFormatTest, EqualRecordsAfterNormalising) {
    format.setFieldData(4, "Heat", record);
    const int32_t number = 256;
    format.setFieldData(6, &number, record);
    std::vector<uint8_t> other = record;
    // Bytes after a text's end do not count; normalising zeroes them, and a NULL text's slot.
    std::memcpy(other.data() + fields[4].memoryOffset() + 5, "junk", 4);
    EXPECT_TRUE(format.recordsEqual(record, other));
    // Field 5 is still NULL, so a byte in its slot counts only until the record is normalised.
    other[static_cast<size_t>(fields[5].memoryOffset())] = 'x';
    EXPECT_FALSE(format.recordsEqual(record, other));
    format.normalizeRecord(other);
    EXPECT_EQ(record, other);

    // Numbers hold zero bytes: 256 and 0 differ although their first bytes are both zero.
    const int32_t zero = 0;
    format.setFieldData(6, &zero, other);
    EXPECT_FALSE(format.recordsEqual(record, other));
    // Wide texts end at a zero unit, not at the zero high byte of their first character.
    format.setFieldData(5, u"a", record);
    format.setFieldData(5, u"ab", other);
    format.setFieldData(6, &number, other);
    EXPECT_FALSE(format.recordsEqual(record, other));
}

}  // namespace
}  // namespace rk
