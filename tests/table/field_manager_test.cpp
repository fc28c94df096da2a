/*
 * Tests the field manager: autoincrement counters (step, wrap, cap, reset), filling inserted
 * records from counters and session sequence values, copying default values, saving and loading
 * counters through a stream, and checking blob block sizes. Fields come from the shared table
 * fixture, and test::MapSequences stands in for the session's sequence store.
 */
#include "engine/table/field_manager.h"

#include <gtest/gtest.h>

#include "engine/base/byte_order.h"
#include "engine/base/memory_stream.h"
#include "support/thrown.h"
#include "table/table_fixture.h"

namespace rk {
namespace {

int64_t slotValue(const FieldDefs& fields, const std::vector<uint8_t>& record, int field) {
    // Reads the field's slot as an integer of its own data type.
    return loadInteger(fields[field].dataType(), record.data() + fields[field].memoryOffset());
}

TEST(FieldManagerTest, AutoincrementCountersAdvanceWrapAndStop) {
    FieldDefs fields;
    FieldDef& plain = test::addField(fields, "Id", ColumnType::AutoInc);
    plain.setAutoincIncrement(0);  // still advances by one
    FieldDef& cycled = test::addField(fields, "Cycled", ColumnType::AutoIncInteger);
    // The counter cycles between -7 and 3: after 3 it wraps to the minimum.
    cycled.setAutoincMaxValue(3);
    cycled.setAutoincMinValue(-7);
    cycled.setAutoincCycled(true);
    FieldDef& capped = test::addField(fields, "Capped", ColumnType::AutoIncSmallInt);
    capped.setAutoincMaxValue(3);
    // Starting from 1, the first value handed out is 2.
    capped.setAutoincInitialValue(1);
    test::addField(fields, "Other", ColumnType::Integer);
    fields.calculateOffsets();
    FieldManager manager(fields);

    EXPECT_EQ(manager.nextAutoincValue(0), 1);
    EXPECT_EQ(manager.nextAutoincValue(0), 2);
    // With no initial value set, the counter starts at 0, so values run 1, 2, 3, then wrap to -7
    // and -6.
    for (int64_t expected : {1, 2, 3, -7, -6})
        EXPECT_EQ(manager.nextAutoincValue(1), expected);
    EXPECT_EQ(manager.nextAutoincValue(2), 2);
    EXPECT_EQ(manager.nextAutoincValue(2), 3);
    // After reaching the maximum of 3, a further request throws rather than wrapping.
    EXPECT_EQ(test::thrown([&] { manager.nextAutoincValue(2); }).text(),
              "Autoinc max value exceeded for field 'Capped'");
    // Index 4 is past the four fields and fails with 30402.
    EXPECT_EQ(test::errorCodeOf([&] { manager.nextAutoincValue(4); }), 30402);
    manager.resetAutoinc();
    // Reset returns each counter to its initial value: Capped to 1, the rest to 0.
    EXPECT_EQ(manager.lastValues(), (std::vector<int64_t>{0, 0, 1, 0}));
}

TEST(FieldManagerTest, InsertedRecordsGetValuesOrMoveTheCounter) {
    FieldDefs fields;
    test::addField(fields, "Id", ColumnType::AutoInc);
    test::addField(fields, "Title", ColumnType::String, 10);
    fields.calculateOffsets();
    FieldManager manager(fields);
    test::MapSequences session;

    std::vector<uint8_t> record = test::nullRecord(fields);
    // A null Id gets the next counter value 1, its null bit is cleared, and the value is stored in
    // the session map.
    manager.applyAutoinc(session, record);
    EXPECT_EQ(slotValue(fields, record, 0), 1);
    EXPECT_EQ(record[0] & 1, 0);
    EXPECT_EQ(session.values.at(100), 1);

    // An explicit value above the counter becomes the counter; the next one follows it.
    std::vector<uint8_t> explicitValue = test::nullRecord(fields);
    // Clearing the null bit makes Id an explicit value that the manager keeps.
    explicitValue[0] &= static_cast<uint8_t>(~1u);
    storeInteger(fields[0].dataType(), explicitValue.data() + fields[0].memoryOffset(), 100);
    manager.applyAutoinc(session, explicitValue);
    EXPECT_EQ(manager.lastValues()[0], 100);
    record = test::nullRecord(fields);
    manager.applyAutoinc(session, record);
    EXPECT_EQ(slotValue(fields, record, 0), 101);
    // A value below the counter changes nothing.
    storeInteger(fields[0].dataType(), explicitValue.data() + fields[0].memoryOffset(), 5);
    // 5 is below the counter of 101, so the counter stays as it is.
    manager.applyAutoinc(session, explicitValue);
    EXPECT_EQ(manager.lastValues()[0], 101);

    // The last value: the session's own, else the counter, but never guessed in a shared database.
    EXPECT_EQ(manager.getLastAutoincValue(session, 0), 101);
    test::MapSequences fresh, shared(true);
    // A session with no value of its own falls back to the counter; Title has no counter and gives
    // 0.
    EXPECT_EQ(manager.getLastAutoincValue(fresh, 0), 101);
    EXPECT_EQ(manager.getLastAutoincValue(fresh, 1), 0);
    EXPECT_EQ(test::thrown([&] { manager.getLastAutoincValue(shared, 0); }).text(),
              "No SequenceLastValue in session for sequence 'Id'. Call GetNextVal first");
}

class TwiceExpression : public DefaultExpression {
public:
    Variant evaluate() const override {
        Variant value;
        value.setAsLargeInt(42);
        return value;
    }
};

TEST(FieldManagerTest, DefaultsAreCopiedOrEvaluatedAndMustFit) {
    FieldDefs fields;
    FieldDef& title = test::addField(fields, "Title", ColumnType::String, 10);
    Variant text;
    text.setAsString("Untitled");
    title.setDefaultValue(text);
    test::addField(fields, "Year", ColumnType::Integer);
    fields.calculateOffsets();
    FieldManager manager(fields);
    std::vector<uint8_t> record = test::nullRecord(fields);
    // Title gets "Untitled" and its null bit cleared; Year has no default and stays null.
    manager.applyDefaults(record);
    EXPECT_EQ(record[0] & 1, 0);
    // Reads the slot as a C string, up to its first zero byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + title.memoryOffset())), "Untitled");
    EXPECT_NE(record[0] & 2, 0);  // no default: still NULL

    Variant tooLong;
    tooLong.setAsString("A title far too long for ten");
    title.setDefaultValue(tooLong);
    // A default longer than the field's size of 10 fails with 20056.
    EXPECT_EQ(test::errorCodeOf([&] { manager.applyDefaults(record); }), 20056);
}

TEST(FieldManagerTest, CountersRoundTripAndAShortStoredFormFails) {
    FieldDefs fields;
    test::addField(fields, "Id", ColumnType::AutoInc);
    test::addField(fields, "Other", ColumnType::Integer);
    fields.calculateOffsets();
    FieldManager manager(fields);
    manager.nextAutoincValue(0);
    manager.nextAutoincValue(0);
    MemoryStream stream;
    manager.saveLastValues(stream);
    // A 4-byte count followed by one 8-byte value per field: 4 + 2 × 8 = 20 bytes for two fields.
    EXPECT_EQ(stream.size(), 4 + 2 * 8);
    FieldManager loaded(fields);
    stream.setPosition(0);
    loaded.loadLastValues(stream);
    EXPECT_EQ(loaded.lastValues(), (std::vector<int64_t>{2, 0}));

    // A count that lies about what follows fails at the end of the stream.
    MemoryStream damaged;
    // The leading four bytes form a count far larger than the single eight-byte value that
    // follows.
    const uint8_t bytes[] = {0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 0, 0, 0, 0};
    damaged.write(bytes, sizeof bytes);
    damaged.setPosition(0);
    EXPECT_EQ(test::errorCodeOf([&] { loaded.loadLastValues(damaged); }), 30621);
    // The failed load leaves the values from the earlier load unchanged.
    EXPECT_EQ(loaded.lastValues(), (std::vector<int64_t>{2, 0}));
}

TEST(FieldManagerTest, BlobFieldsNeedABlockSize) {
    FieldDefs fields;
    test::addField(fields, "Title", ColumnType::String, 10);
    // Each check builds a fresh manager, so it sees the fields as they are at that moment.
    EXPECT_FALSE(FieldManager(fields).hasBlobFields());
    FieldDef& notes = test::addField(fields, "Notes", ColumnType::Memo);
    EXPECT_TRUE(FieldManager(fields).hasBlobFields());
    notes.setBlobBlockSize(0);
    // A zero block size makes the blob check throw, naming the field.
    EXPECT_EQ(test::thrown([&] { FieldManager(fields).hasBlobFields(); }).text(),
              "BLOB block size should be > 0 for field Notes");
}

}  // namespace
}  // namespace rk
