/*
 * Tests the constraint manager on a fixture table of three integer fields whose primary index
 * covers Id and Code, with a fake key lookup deciding uniqueness. The fixture builds records with
 * a null bitmap in byte 0, clearing bit i for each value it is given. The tests cover key
 * constraints made from indexes (their names, target id, null and duplicate checks), not-null and
 * range constraints with generated names, and failures when a constraint's target does not
 * resolve.
 */
#include "engine/table/constraint_manager.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/base/byte_order.h"
#include "support/thrown.h"
#include "table/table_fixture.h"

namespace rk {
namespace {

// Keys taken already, by index id: the integer value of the record's field 0.
class FakeKeys : public KeyLookup {
public:
    // Ignores its argument and returns records. The default of 1 keeps the table non-empty;
    // setting it to 0 shows that an empty table has no duplicates.
    int64_t recordCount(int32_t) override { return records; }
    // The session argument is ignored: a key counts as unique only while its (indexId, key) pair
    // is absent from taken.
    bool isKeyUnique(int32_t, int32_t indexId, std::span<const uint8_t> record) override {
        return !taken.count({indexId, keyOf(record)});
    }
    bool isKeyUniqueForUpdate(int32_t session, int32_t indexId, std::span<const uint8_t> original,
                              std::span<const uint8_t> edited) override {
        // An update passes if the key is unchanged or the edited key is free. Records (1,5,3) and
        // (1,2,3) both have key 1, so the update passes even once {7,1} is taken.
        return keyOf(original) == keyOf(edited) || isKeyUnique(session, indexId, edited);
    }
    // Reads a little-endian int32 at offset. The fixture sets offset to field 0, so only Id forms
    // the key and Code is ignored.
    int32_t keyOf(std::span<const uint8_t> record) const { return loadLE<int32_t>(record.data() + offset); }

    std::set<std::pair<int32_t, int32_t>> taken;
    int64_t records = 1;
    int32_t offset = 0;
};

class ConstraintManagerTest : public ::testing::Test {
protected:
    // calculateOffsets must run before memoryOffset is read at the end of the constructor. Object
    // id 7 is what the tests expect as targetId and use in taken.
    ConstraintManagerTest() {
        test::addField(fields, "Id", ColumnType::Integer);
        test::addField(fields, "Code", ColumnType::Integer);
        test::addField(fields, "Rating", ColumnType::Integer);
        fields.calculateOffsets();
        IndexDef& primary = indexes.createAndAdd();
        primary.setName("ByKey");
        primary.setObjectId(7);
        primary.setPrimary(true);
        primary.setColumns({"Id", "Code"}, {"ASC", "ASC"}, {"CASE", "CASE"});
        keys.offset = fields[0].memoryOffset();
    }

    // Starts from an all-null record; each present value clears its null bit and is stored at its
    // field's offset. For example, recordOf(1, {}, 3) clears bits 0 and 2, leaving Code null.
    std::vector<uint8_t> recordOf(std::optional<int32_t> id, std::optional<int32_t> code,
                                  std::optional<int32_t> rating) {
        std::vector<uint8_t> record = test::nullRecord(fields);
        const std::optional<int32_t> values[] = {id, code, rating};
        for (int i = 0; i < 3; ++i) {
            if (!values[i])
                continue;
            // Bit i of byte 0 is field i's null flag, so this clears the flag only for fields
            // given a value.
            record[0] &= static_cast<uint8_t>(~(1u << i));
            storeLE<int32_t>(record.data() + fields[i].memoryOffset(), *values[i]);
        }
        return record;
    }

    FieldDefs fields;
    IndexDefs indexes;
    ConstraintDefs constraints;
    // Built after the three collections it is given, since members are initialized in declaration
    // order.
    ConstraintManager manager{constraints, fields, indexes};
    FakeKeys keys;
};

TEST_F(ConstraintManagerTest, KeysRefuseAllNullAndDuplicates) {
    manager.addConstraintForIndex(indexes[0], 50, "Videos");
    ASSERT_EQ(constraints.count(), 1);
    // The name joins C_PK and the index's column names with '$'.
    EXPECT_EQ(constraints[0].name(), "C_PK$Id$Code");
    EXPECT_EQ(constraints[0].targetId(), 7);

    EXPECT_EQ(test::thrown([&] { manager.checkRecord(keys, 0, recordOf({}, {}, 3), true, true); }).text(),
              "Constraint 'C_PK$Id$Code' violated. Value in field 'Id,Code' cannot be null");
    // Only an all-null key is refused: Id 1 with a null Code passes.
    EXPECT_TRUE(manager.checkRecord(keys, 0, recordOf(1, {}, 3), true, true));
    // Marks key 1 as taken in index 7, so any record with Id 1 now duplicates.
    keys.taken.insert({7, 1});
    EXPECT_EQ(test::thrown([&] { manager.checkRecord(keys, 0, recordOf(1, 2, 3), true, true); }).text(),
              "Primary Key constraint 'C_PK$Id$Code' violated. Duplicate found.");
    // With the first flag false, the same duplicate yields false instead of an exception.
    EXPECT_FALSE(manager.checkRecord(keys, 0, recordOf(1, 2, 3), false, true));
    // An update keeping its own key passes; an empty table has no duplicates.
    EXPECT_TRUE(manager.checkRecord(keys, 0, recordOf(1, 2, 3), true, false, recordOf(1, 5, 3)));
    keys.records = 0;
    EXPECT_TRUE(manager.checkRecord(keys, 0, recordOf(1, 2, 3), true, true));

    // Dropping by the index's object id removes the constraint made for it.
    manager.dropConstraintsOfIndex(7);
    EXPECT_EQ(constraints.count(), 0);
}

TEST_F(ConstraintManagerTest, NotNullAndCheckBounds) {
    NotNullConstraintDef& notNull = constraints.addNotNull();
    notNull.setTargetName("Code");
    CheckConstraintDef& check = constraints.addCheck();
    check.setTargetName("Rating");
    Variant low, high;
    low.setAsInteger(1);
    high.setAsInteger(10);
    check.setMinValue(low);
    check.setMaxValue(high);
    // Names must be generated before resolving; the form is $C_<kind>$<table>$<field>.
    manager.generateNames("Videos");
    manager.resolveAll();
    EXPECT_EQ(notNull.name(), "$C_NotNull$Videos$Code");
    EXPECT_EQ(check.name(), "$C_Check$Videos$Rating");

    // A null Code breaks the not-null constraint, reported by code 30026.
    EXPECT_EQ(test::thrown([&] { manager.checkRecord(keys, 0, recordOf(1, {}, 5), true, true); }).code(), 30026);
    EXPECT_EQ(test::thrown([&] { manager.checkRecord(keys, 0, recordOf(1, 2, 0), true, true); }).text(),
              "Constraint '$C_Check$Videos$Rating' violated. Value in field 'Rating' cannot be lower than '1'");
    // 11 is above the maximum of 10 and reports code 30030.
    EXPECT_EQ(test::thrown([&] { manager.checkRecord(keys, 0, recordOf(1, 2, 11), true, true); }).code(), 30030);
    // A null Rating passes the range check.
    EXPECT_TRUE(manager.checkRecord(keys, 0, recordOf(1, 2, {}), true, true));
    // The maximum itself is allowed, so the bounds are inclusive.
    EXPECT_TRUE(manager.checkRecord(keys, 0, recordOf(1, 2, 10), true, true));

    // A second unnamed constraint on the same field gets a number after the name.
    NotNullConstraintDef& again = constraints.addNotNull();
    again.setTargetName("Code");
    manager.generateNames("Videos");
    EXPECT_NE(again.name(), notNull.name());
    // rfind with position 0 only matches at the start, so this is a starts-with test.
    EXPECT_EQ(again.name().rfind("$C_NotNull$Videos$Code", 0), 0u);
}

TEST_F(ConstraintManagerTest, ResolvingNamesWhatIsMissing) {
    UniqueConstraintDef& unique = constraints.addUnique();
    unique.setTargetName("NoSuchIndex");
    EXPECT_EQ(test::thrown([&] { manager.resolveConstraint(unique); }).text(), "Index 'NoSuchIndex' not found");
    unique.setTargetName("ByKey");
    // The index now exists, but its added column names no field, so resolving fails with 30332.
    unique.columns().push_back(KeyColumn{"Nope", -1});
    EXPECT_EQ(test::errorCodeOf([&] { manager.resolveConstraint(unique); }), 30332);
    NotNullConstraintDef& notNull = constraints.addNotNull();
    notNull.setTargetName("Gone");
    // A not-null constraint on an unknown field fails with 30027.
    EXPECT_EQ(test::errorCodeOf([&] { manager.resolveConstraint(notNull); }), 30027);
    // A constraint for an index whose columns do not resolve is not kept.
    IndexDef& broken = indexes.createAndAdd();
    broken.setName("Broken");
    broken.setUnique(true);
    broken.setColumns({"Missing"}, {"ASC"}, {"CASE"});
    const int before = constraints.count();
    EXPECT_EQ(test::errorCodeOf([&] { manager.addConstraintForIndex(broken, 51, "Videos"); }), 30332);
    // The failed add leaves the constraint count unchanged.
    EXPECT_EQ(constraints.count(), before);
}

}  // namespace
}  // namespace rk
