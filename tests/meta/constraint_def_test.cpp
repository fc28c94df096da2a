/*
 * Checks the constraint definitions and the list that holds them by comparing every member after a
 * trip through saved bytes or through assignDefs. Stored forms are built independently with
 * StoredBytes and compared byte for byte. They are then read back from every possible truncation,
 * so each cut must fail with the error number of the member it falls in. Kinds no class of the
 * list makes, damaged sizes and counts, and names too long for their stored size are each refused
 * with a fixed error code.
 */
#include "engine/meta/constraint_def.h"

#include <gtest/gtest.h>

#include "engine/base/exception.h"
#include "meta/stored_bytes.h"
#include "support/thrown.h"

namespace rk {
namespace {

using test::errorCodeOf;
using test::savedBytes;
using test::StoredBytes;
using test::streamOf;

// Builds a non-NULL Integer value, used for a check constraint's lower bound.
Variant integer(int32_t value) {
    Variant v(StorageType::Integer);
    v.setAsInteger(value);
    return v;
}

// Compares the raw bytes as well as the type and NULL flag, so a value that reads back as
// something equal but stored differently still fails.
void expectSameValue(const Variant& a, const Variant& b) {
    EXPECT_EQ(a.dataType(), b.dataType());
    EXPECT_EQ(a.isNull(), b.isNull());
    EXPECT_TRUE(std::ranges::equal(a.bytes(), b.bytes()));
}

// Compares the members every constraint has, then the bounds or key columns for the classes that
// carry them; b is read as the same class as a, which the typeid comparison expects.
void expectSameConstraint(const ConstraintDef& a, const ConstraintDef& b) {
    SCOPED_TRACE(a.name());
    EXPECT_EQ(typeid(a), typeid(b));
    EXPECT_EQ(a.name(), b.name());
    EXPECT_EQ(a.objectId(), b.objectId());
    EXPECT_EQ(a.constraintType(), b.constraintType());
    EXPECT_EQ(a.scopeName(), b.scopeName());
    EXPECT_EQ(a.scopeId(), b.scopeId());
    EXPECT_EQ(a.tableName(), b.tableName());
    EXPECT_EQ(a.tableId(), b.tableId());
    EXPECT_EQ(a.targetName(), b.targetName());
    EXPECT_EQ(a.targetId(), b.targetId());
    if (const auto* check = dynamic_cast<const CheckConstraintDef*>(&a)) {
        expectSameValue(check->minValue(), static_cast<const CheckConstraintDef&>(b).minValue());
        expectSameValue(check->maxValue(), static_cast<const CheckConstraintDef&>(b).maxValue());
    }
    if (const auto* key = dynamic_cast<const UniqueConstraintDef*>(&a)) {
        EXPECT_EQ(key->columns(), static_cast<const UniqueConstraintDef&>(b).columns());
    }
}

// A constraint list of every kind with every member set.
void fillEveryKind(ConstraintDefs& constraints) {
    NotNullConstraintDef& notNull = constraints.addNotNull();
    notNull.setName("NN_Title");
    notNull.setObjectId(30);
    notNull.setTableName(std::string(255, 'T'));  // its size byte wraps to 0
    notNull.setTargetName("Title");
    notNull.setTargetId(2);
    CheckConstraintDef& check = constraints.addCheck();
    check.setName("CHK_Price");
    check.setObjectId(31);
    check.setScopeName("Scope");
    check.setScopeId(-5);
    check.setTableId(77);
    check.setTargetName("Price");
    // The two bounds have different storage types, Double below and String above, so reading back
    // must keep each bound's own type.
    Variant low(StorageType::Double);
    low.setAsDouble(0.5);
    check.setMinValue(low);
    Variant high(StorageType::String);
    high.setAsString("zzz");
    check.setMaxValue(high);
    PrimaryConstraintDef& primary = constraints.addPrimary();
    primary.setName("PK_Details");
    primary.setObjectId(32);
    primary.setTargetName("PK");
    primary.setTargetId(1);
    // A 255-character column name sits at the longest length the stored form accepts; 256 is
    // refused at the end of this file.
    primary.columns() = {{"ID", 5}, {std::string(255, 'c'), 6}};
    // The unique constraint has no columns and a 255-character scope name, covering an empty key
    // list together with a name at the limit.
    UniqueConstraintDef& unique = constraints.addUnique();
    unique.setName("UQ_Empty");
    unique.setScopeName(std::string(255, 's'));
}

TEST(ConstraintDefsTest, EveryKindReadsBackAndCopiesAsItsOwnClass) {
    ConstraintDefs constraints;
    fillEveryKind(constraints);
    const auto bytes = savedBytes(constraints);
    auto stream = streamOf(bytes);
    ConstraintDefs loaded;
    // Loading replaces whatever the list held, so this placeholder must be gone for the count
    // comparison below to hold.
    loaded.addNotNull().setName("Replaced");
    loaded.loadFromStream(stream);
    // The whole stream is consumed, so every stored member was read and nothing extra was written.
    EXPECT_EQ(stream.position(), stream.size());
    ASSERT_EQ(loaded.count(), constraints.count());
    for (int i = 0; i < constraints.count(); ++i)
        expectSameConstraint(loaded[i], constraints[i]);

    ConstraintDefs copies;
    copies.assignDefs(constraints);
    ASSERT_EQ(copies.count(), constraints.count());
    for (int i = 0; i < constraints.count(); ++i)
        expectSameConstraint(copies[i], constraints[i]);
    // Copies made by assignDefs save to exactly the same bytes as the originals.
    EXPECT_EQ(savedBytes(copies), bytes);
}

TEST(ConstraintDefsTest, KindsWithoutAClassAreRefused) {
    // A constraint of a kind no class of the list makes.
    struct ForeignConstraintDef : ConstraintDef {
        // Reports a constraint type value for which ConstraintDefs has no class, so both copying
        // and creation must fail.
        ConstraintType constraintType() const override { return static_cast<ConstraintType>(1); }
    };
    ConstraintDefs constraints;
    constraints.add(std::make_unique<ForeignConstraintDef>());
    ConstraintDefs copies;
    // assignDefs has to make a new object of each kind, so the foreign kind is refused with 30035.
    EXPECT_EQ(errorCodeOf([&] { copies.assignDefs(constraints); }), 30035);

    // The base list's createAndAdd has no kind to make and throws 30339.
    const Exception noKind = test::thrown([&] { copies.createAndAdd(); });
    EXPECT_EQ(noKind.code(), 30339);
    EXPECT_EQ(noKind.text(), "The method 'InternalAddCreated' not overrided in class 'ConstraintDefs'");

    ConstraintDefs one;
    one.addNotNull().setName("NN");
    // Offset 4 is the type byte of the first constraint, right after the four-byte count; 1, 5 and
    // 255 are all rejected with the byte echoed in the text.
    for (const uint8_t type : {1, 5, 255}) {
        auto bytes = savedBytes(one);
        bytes[4] = type;
        auto stream = streamOf(bytes);
        ConstraintDefs loaded;
        const Exception e = test::thrown([&] { loaded.loadFromStream(stream); });
        EXPECT_EQ(e.code(), 30316);
        EXPECT_EQ(e.text(), "Unknown Constraint Type: '" + std::to_string(type) + "'");
    }
}

// A range check and a primary key written out from the layout. Check: header, scope, table and
// target ids, then scope, table and target names each behind one byte holding its stored size,
// then the two bounds as stored values. Primary: the same ids, the names behind four-byte sizes,
// the column count and per column its field id and its name behind a four-byte size. The list
// writes its count and a type byte before each constraint.
TEST(ConstraintDefTest, StoredFormsMatchTheLayoutByteForByte) {
    ConstraintDefs constraints;
    CheckConstraintDef& check = constraints.addCheck();
    check.setName("CHK_Year");
    check.setObjectId(20);
    check.setTableName("Details");
    check.setTargetName("Year");
    check.setTargetId(3);
    check.setMinValue(integer(1900));
    // A NULL upper bound is written as its type byte, then 255, with no size or data, as the last
    // two entries of checkBytes show.
    check.setMaxValue(Variant(StorageType::Integer));
    PrimaryConstraintDef& primary = constraints.addPrimary();
    primary.setName("PK_Details");
    primary.setObjectId(21);
    primary.setTableName("Details");
    primary.setTargetName("PK");
    primary.setTargetId(1);
    primary.columns() = {{"ID", 5}};

    StoredBytes checkBytes;
    // Check names take one size byte that counts the terminating zero: the empty scope is size 1
    // followed by the zero, "Details" is 8 and "Year" is 5.
    checkBytes.name("CHK_Year", 10160, 10161)
        .i32(20, 10162)
        .i32(0, 10352)
        .i32(0, 10353)
        .i32(3, 10354)
        .u8(1, 10355)
        .u8(0, 10356)
        .u8(8, 10357)
        .name("Details", 10358, 10358)
        .u8(5, 10359)
        .name("Year", 10360, 10360)
        .u8(7, 10183)
        .u8(0, 10184)
        .i32(4, 10185)
        .i32(1900, 10186)
        .u8(7, 10183)
        .u8(255, 10184);
    StoredBytes primaryBytes;
    primaryBytes.name("PK_Details", 10160, 10161)
        .i32(21, 10162)
        .i32(0, 30317)
        .i32(0, 30318)
        .i32(1, 30319)
        .i32(1, 30320)
        .u8(0, 30321)
        .i32(8, 30322)
        .name("Details", 30323, 30323)
        .i32(3, 30324)
        .name("PK", 30407, 30407)
        .i32(1, 30408)
        .i32(5, 30409)
        .i32(3, 30410)
        .name("ID", 30411, 30411);

    // The list begins with its count, 2, as four little-endian bytes, then type byte 4 before the
    // check; type byte 0 is pushed before the primary key.
    std::vector<uint8_t> list{2, 0, 0, 0, 4};
    list.insert(list.end(), checkBytes.bytes().begin(), checkBytes.bytes().end());
    list.push_back(0);
    list.insert(list.end(), primaryBytes.bytes().begin(), primaryBytes.bytes().end());
    EXPECT_EQ(savedBytes(constraints), list);

    // Each constraint read from its own bytes, and cut inside every member. The primary key's
    // column count is refused while the bytes after it cannot hold one column of at least 9 bytes.
    const size_t keyColumnsAt = primaryBytes.bytes().size() - 11;
    // The last 11 bytes are the field id, the name size and the three bytes of "ID" with its zero,
    // so keyColumnsAt is the offset just past the column count.
    for (int i = 0; i < 2; ++i) {
        const StoredBytes& expected = i == 0 ? checkBytes : primaryBytes;
        // Each stored form is read by a fresh object created for the constraint's type, without
        // the list's type byte in front.
        std::unique_ptr<ConstraintDef> loaded = ConstraintDefs::create(constraints[i].constraintType());
        auto stream = streamOf(expected.bytes());
        loaded->loadFromStream(stream);
        expectSameConstraint(*loaded, constraints[i]);
        for (size_t cut = 0; cut < expected.bytes().size(); ++cut) {
            auto shortStream = streamOf(expected.bytes(), cut);
            auto partial = ConstraintDefs::create(constraints[i].constraintType());
            // Example: a cut at keyColumnsAt + 8 leaves 8 bytes after the count, one short of a
            // column, so 30408; at keyColumnsAt + 9 the count passes and the failure falls in the
            // column member errorAt names.
            const int wanted = i == 1 && cut >= keyColumnsAt && cut < keyColumnsAt + 9 ? 30408 : expected.errorAt(cut);
            EXPECT_EQ(errorCodeOf([&] { partial->loadFromStream(shortStream); }), wanted)
                << constraints[i].name() << " cut at " << cut;
        }
    }
}

TEST(ConstraintDefTest, DamagedNameSizesAndCountsAreRefused) {
    NotNullConstraintDef notNull;
    notNull.setName("NN");
    notNull.setTargetName("Year");
    const auto notNullBytes = savedBytes(notNull);  // sizes of scope 19, table 21, target 23
    UniqueConstraintDef unique;
    unique.setName("UQ");
    unique.columns() = {{"ID", 5}};
    const auto uniqueBytes = savedBytes(unique);  // sizes of scope 19, table 24, target 29; count 34; name size 42

    struct Case {
        const char* what;
        bool isUnique;
        size_t offset;
        std::vector<uint8_t> patch;
        int code;
    };
    // Each case overwrites a size or count so it no longer fits the data behind it: sizes running
    // past the name, a key size of 0, 258 from the bytes 2 and 1, and -1 written as four 0xFF
    // bytes.
    const Case cases[] = {
        {"scope size 3 over an empty name", false, 19, {3}, 10355},
        {"table size 2 over an empty name", false, 21, {2}, 10357},
        {"target size 3 over a name of 4", false, 23, {3}, 10359},
        {"key scope size 0", true, 19, {0, 0, 0, 0}, 30320},
        {"key table size 258", true, 24, {2, 1, 0, 0}, 30322},
        {"key target size -1", true, 29, {0xFF, 0xFF, 0xFF, 0xFF}, 30324},
        {"negative key column count", true, 34, {0xFF, 0xFF, 0xFF, 0xFF}, 30408},
        {"key column count past the stream", true, 34, {2, 0, 0, 0}, 30408},
        {"key column name size 2 over a name of 2", true, 42, {2, 0, 0, 0}, 30410},
    };
    for (const auto& c : cases) {
        auto bytes = c.isUnique ? uniqueBytes : notNullBytes;
        std::copy(c.patch.begin(), c.patch.end(), bytes.begin() + static_cast<ptrdiff_t>(c.offset));
        auto stream = streamOf(bytes);
        auto loaded = ConstraintDefs::create(c.isUnique ? ConstraintType::Unique : ConstraintType::NotNull);
        const Exception e = test::thrown([&] { loaded->loadFromStream(stream); });
        EXPECT_EQ(e.code(), c.code) << c.what;
        // Every one of these refusals has a message beginning with "Invalid ".
        EXPECT_EQ(e.text().rfind("Invalid ", 0), 0u) << c.what << ": " << e.text();
    }

    ConstraintDefs constraints;
    constraints.addNotNull();
    auto bytes = savedBytes(constraints);
    // The count claims two constraints where one is stored, so the read runs out and fails with
    // 10241.
    bytes[0] = 2;
    auto stream = streamOf(bytes);
    EXPECT_EQ(errorCodeOf([&] { ConstraintDefs().loadFromStream(stream); }), 10241);

    // A 255-character table name is accepted in fillEveryKind, but the setter itself refuses 256.
    EXPECT_EQ(errorCodeOf([&] { notNull.setTableName(std::string(256, 't')); }), 30610);
    // Assigning the column name is not checked, so the 256-character name is only refused at save
    // time, before any byte reaches the stream.
    unique.columns()[0].name = std::string(256, 'c');
    MemoryStream refused;
    EXPECT_EQ(errorCodeOf([&] { unique.saveToStream(refused); }), 30610);
    EXPECT_EQ(refused.size(), 0);
}

}  // namespace
}  // namespace rk
