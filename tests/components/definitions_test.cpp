// The components' field and index definitions and their conversions to and from the framework's
// and the engine's forms, over a table of every column type read back from a database file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/adv_field_defs.h"
#include "components/adv_index_defs.h"
#include "components/definition_conversions.h"
#include "engine/base/exception.h"
#include "session/cursor_fixture.h"
#include "support/thrown.h"

namespace rk::test {
namespace {

// Every column type, named after it; text and byte types 12 long.
AdvFieldDefs everyColumnType() {
    // Walks every column type value from 1 up to Guid. The names are "C" plus the type name, such
    // as CINTEGER and CAUTOINC, which the tests look up later.
    AdvFieldDefs fields;
    for (int type = 1; type <= static_cast<int>(ColumnType::Guid); ++type) {
        const auto columnType = static_cast<ColumnType>(type);
        AdvFieldDef& field = fields.add();
        field.name = "C" + std::string(columnTypeName(columnType));
        field.columnType = columnType;
        // Only sized types get 12. Every other type gets 0.
        field.size = isSizedColumnType(columnType) ? 12 : 0;
    }
    return fields;
}

// Maps null to -1, so a null bound and a set bound can be compared in one EXPECT.
int32_t intOf(const Variant& value) {
    return value.isNull() ? -1 : value.asInteger();
}

// Uses the session that CursorTest provides to create and read the table Everything.
class DefinitionsTest : public CursorTest {
protected:
    // Creates `name` from component definitions and reads them back through a cursor.
    void createAndReadBack(const AdvFieldDefs& fields, const AdvIndexDefs& indexes, AdvFieldDefs& readFields,
                           AdvIndexDefs& readIndexes, data::FieldDefs& frameworkFields) {
        // The framework form is built first because advIndexesToEngine resolves index columns
        // through it.
        data::FieldDefs frameworkDefs;
        advToFieldDefs(fields, frameworkDefs);
        FieldDefs engineFields;
        IndexDefs engineIndexes;
        ConstraintDefs constraints;
        // Indexes are converted before the fields because advToEngine takes the engine indexes and
        // derives key constraints from them, as the KeyAndRange test shows.
        advIndexesToEngine(indexes, frameworkDefs, engineIndexes);
        advToEngine(fields, engineFields, engineIndexes, constraints, false);
        LocalCursor creator(*session, "Everything");
        creator.createTable(engineFields, engineIndexes, constraints);

        // A separate cursor opens the created table, so everything compared afterwards comes from
        // the database file and not from the definitions in memory.
        LocalCursor reader(*session, "Everything");
        reader.open();
        reader.loadFieldDefs();
        // The same table is read into three forms: component fields, component indexes and
        // framework fields.
        engineToAdv(reader.tableFields(), reader.indexDefs(), reader.constraints(), readFields);
        engineIndexesToAdv(reader.getIndexDefs(), readIndexes);
        engineToFieldDefs(reader.tableFields(), reader.constraints(), frameworkFields);
    }
};

TEST_F(DefinitionsTest, EveryColumnTypeComesBackFromTheEngineAsItWasGiven) {
    AdvFieldDefs fields = everyColumnType();
    // Each setting made here, on NOT NULL, defaults, bounds, autoincrement and BLOB storage, is
    // checked to survive the round trip.
    fields.find("CINTEGER")->required = true;
    fields.find("CAUTOINC")->required = true;
    fields.find("CSTRING")->defaultValue = textValue("untitled");
    fields.find("CSMALLINT")->minValue = intValue(1);
    AdvFieldDef& autoinc = *fields.find("CAUTOINCLARGEINT");
    autoinc.autoincIncrement = 5;
    autoinc.autoincInitialValue = 100;
    autoinc.autoincCycled = true;
    AdvFieldDef& memo = *fields.find("CMEMO");
    memo.blobCompressionAlgorithm = 1;
    memo.blobCompressionMode = 6;
    memo.blobBlockSize = 4096;
    // Normalising prepares the items for create, for instance turning text defaults and bounds
    // into the column's type (see the last test).
    normalizeFieldsForCreate(fields);

    AdvIndexDefs indexes;
    AdvIndexDef& primary = indexes.add();
    primary.name = "ByInteger";
    primary.fields = "CINTEGER";
    primary.options = data::IndexOptions{data::IndexOption::Primary, data::IndexOption::Unique};
    AdvIndexDef& text = indexes.add();
    text.name = "ByText";
    text.fields = "CSTRING, CDATE";
    text.descFields = "CDATE";
    text.caseInsFields = "CSTRING";
    // In the second entry, 0 is for CDATE, and normalising replaces it with 20 while keeping the 8
    // for CSTRING.
    text.maxIndexedSizes = "8;0";
    normalizeIndexesForCreate(indexes, fields);
    EXPECT_EQ(indexes.at(1).maxIndexedSizes, "8;20");

    AdvFieldDefs read;
    AdvIndexDefs readIndexes;
    data::FieldDefs framework;
    createAndReadBack(fields, indexes, read, readIndexes, framework);

    ASSERT_EQ(read.count(), fields.count());
    for (int i = 0; i < fields.count(); ++i) {
        const AdvFieldDef& given = fields.at(i);
        const AdvFieldDef& back = read.at(i);
        SCOPED_TRACE(given.name);
        EXPECT_EQ(back.name, given.name);
        EXPECT_EQ(back.columnType, given.columnType);
        // A GUID's size, set while normalising, is not given back by the engine and reads as 0.
        EXPECT_EQ(back.size, given.columnType == ColumnType::Guid ? 0 : given.size);
        EXPECT_GE(back.objectId, 0);
        EXPECT_EQ(back.required, given.required);
        // Here only the nullness of the default is compared; the text of CSTRING's default is
        // checked after the loop.
        EXPECT_EQ(back.defaultValue.isNull(), given.defaultValue.isNull());
        EXPECT_EQ(back.autoincIncrement, given.autoincIncrement);
        EXPECT_EQ(back.autoincInitialValue, given.autoincInitialValue);
        EXPECT_EQ(back.autoincCycled, given.autoincCycled);
        EXPECT_EQ(back.blobCompressionAlgorithm, given.blobCompressionAlgorithm);
        EXPECT_EQ(back.blobCompressionMode, given.blobCompressionMode);
        EXPECT_EQ(back.blobBlockSize, given.blobBlockSize);
        EXPECT_EQ(intOf(back.minValue), intOf(given.minValue));
        // No maximum was set on any field, so only its nullness is compared.
        EXPECT_TRUE(back.maxValue.isNull() == given.maxValue.isNull());
        // The framework's form: the type of the column and its size, required from NOT NULL except
        // for the framework's autoincrement fields.
        const data::FieldDef& def = framework.at(i);
        EXPECT_EQ(def.dataType, frameworkFieldType(given.columnType));
        EXPECT_EQ(def.size, isSizedColumnType(given.columnType) ? given.size : 0);
        // The framework drops required for its AutoInc fields even when the column is NOT NULL, so
        // CAUTOINC is required in the component form but not in the framework form.
        EXPECT_EQ(def.required, given.required && def.dataType != data::FieldType::AutoInc);
    }
    EXPECT_EQ(read.find("CSTRING")->defaultValue.asString(), "untitled");
    EXPECT_EQ(read.find("CAUTOINC")->required, true);
    EXPECT_FALSE(framework.get("CAUTOINC").required);
    EXPECT_TRUE(framework.get("CINTEGER").required);

    // Back again, normalised as before a create (a GUID's size comes back as 0): the engine
    // definitions made from what was read equal the table's.
    normalizeFieldsForCreate(read);
    FieldDefs engineAgain;
    IndexDefs indexesAgain;
    ConstraintDefs constraintsAgain;
    advIndexesToEngine(readIndexes, framework, indexesAgain);
    advToEngine(read, engineAgain, indexesAgain, constraintsAgain, false);
    LocalCursor reader(*session, "Everything");
    reader.open();
    reader.loadFieldDefs();
    // Only the column type and the in-memory size of each field are compared with the stored
    // table.
    ASSERT_EQ(engineAgain.count(), reader.tableFields().count());
    for (int i = 0; i < engineAgain.count(); ++i) {
        EXPECT_EQ(engineAgain[i].columnType(), reader.tableFields()[i].columnType());
        EXPECT_EQ(engineAgain[i].memoryDataSize(), reader.tableFields()[i].memoryDataSize());
    }

    ASSERT_EQ(readIndexes.count(), 2);
    EXPECT_EQ(readIndexes.at(0).name, "ByInteger");
    // The raw bits of the Primary and Unique options given to ByInteger; ByText had no options and
    // gives 0.
    EXPECT_EQ(readIndexes.at(0).options.bits(), 3);
    // The fields were given as "CSTRING, CDATE" but come back joined with ';'.
    EXPECT_EQ(readIndexes.at(1).fields, "CSTRING;CDATE");
    EXPECT_EQ(readIndexes.at(1).descFields, "CDATE");
    EXPECT_EQ(readIndexes.at(1).caseInsFields, "CSTRING");
    EXPECT_EQ(readIndexes.at(1).maxIndexedSizes, "8;20");
    EXPECT_EQ(readIndexes.at(1).options.bits(), 0);
}

TEST(DefinitionConversions, KeyAndRangeConstraintsFollowTheItemsAndIndexes) {
    AdvFieldDefs fields;
    AdvFieldDef& id = fields.add();
    id.name = "Id";
    id.columnType = ColumnType::Integer;
    AdvFieldDef& year = fields.add();
    year.name = "Year";
    year.columnType = ColumnType::Integer;
    year.required = true;
    year.minValue = intValue(1);
    data::FieldDefs framework;
    advToFieldDefs(fields, framework);
    IndexDefs indexes;
    // This makes a primary key over Id and Year and a unique index over Year, from which
    // advToEngine must derive key constraints.
    indexPartsToEngine(indexes.createAndAdd(), "PK", "Id;Year", framework, "", "", "", false,
                       data::IndexOptions{data::IndexOption::Primary});
    indexPartsToEngine(indexes.createAndAdd(), "UYear", "Year", framework, "", "", "", false,
                       data::IndexOptions{data::IndexOption::Unique});

    FieldDefs engine;
    ConstraintDefs constraints;
    advToEngine(fields, engine, indexes, constraints, false);
    // The field constraints come first: NOT NULL on Year, then the range check from its minValue.
    // The key constraints from the two indexes follow, named after the key kind and its columns.
    ASSERT_EQ(constraints.count(), 4);
    EXPECT_EQ(constraints[0].constraintType(), ConstraintType::NotNull);
    EXPECT_EQ(constraints[0].targetName(), "Year");
    const auto& range = static_cast<const CheckConstraintDef&>(constraints[1]);
    EXPECT_EQ(range.minValue().asInteger(), 1);
    // No maxValue was set, so the range has no upper bound.
    EXPECT_TRUE(range.maxValue().isNull());
    EXPECT_EQ(constraints[2].constraintType(), ConstraintType::Primary);
    EXPECT_EQ(constraints[2].name(), "C_PK$Id$Year");
    EXPECT_EQ(constraints[2].targetName(), "PK");
    EXPECT_EQ(constraints[3].name(), "C_Unique$Year");

    // A temporary table keeps only the key constraints.
    advToEngine(fields, engine, indexes, constraints, true);
    // Two, not six: the call refills the constraint list instead of appending to what the earlier
    // call left.
    EXPECT_EQ(constraints.count(), 2);
}

TEST(DefinitionConversions, EngineConstraintsOnNoFieldOrOfNoKnownKindAreRefused) {
    FieldDefs fields;
    addField(fields, "Id", ColumnType::Integer);
    AdvFieldDefs items;
    ConstraintDefs notNull;
    // Target id 999 names no field of the one-column table. NOT NULL and check constraints are
    // refused with different codes.
    notNull.addNotNull().setTargetId(999);
    EXPECT_EQ(errorCodeOf([&] { engineToAdv(fields, {}, notNull, items); }), 30032);
    ConstraintDefs check;
    check.addCheck().setTargetId(999);
    EXPECT_EQ(errorCodeOf([&] { engineToAdv(fields, {}, check, items); }), 30031);
}

TEST(DefinitionConversions, FrameworkFormsRoundTrip) {
    data::FieldDefs framework;
    // Title is the only required field, with size 40; the other sizes are left at their default.
    framework.add("Title", data::FieldType::String, 40, true);
    framework.add("Year", data::FieldType::SmallInt);
    framework.add("Added", data::FieldType::DateTime);
    framework.add("Notes", data::FieldType::Memo);
    AdvFieldDefs items;
    fieldDefsToAdv(framework, items);
    EXPECT_EQ(items.at(0).columnType, ColumnType::String);
    EXPECT_EQ(items.at(1).columnType, ColumnType::SmallInt);
    EXPECT_EQ(items.at(3).columnType, ColumnType::Memo);
    data::FieldDefs back;
    advToFieldDefs(items, back);
    ASSERT_EQ(back.count(), framework.count());
    for (int i = 0; i < back.count(); ++i) {
        EXPECT_EQ(back.at(i).name, framework.at(i).name);
        EXPECT_EQ(back.at(i).dataType, framework.at(i).dataType);
        EXPECT_EQ(back.at(i).size, framework.at(i).size);
        EXPECT_EQ(back.at(i).required, framework.at(i).required);
    }
    FieldDefs engine;
    // The conversion to the engine keeps the string size of 40 and maps DateTime to the engine's
    // DateTime column.
    fieldDefsToEngine(framework, engine);
    EXPECT_EQ(engine[0].columnType(), ColumnType::String);
    EXPECT_EQ(engine[0].size(), 40);
    EXPECT_EQ(engine[2].columnType(), ColumnType::DateTime);

    data::IndexDefs indexes;
    // The descending and case-insensitive field lists and the Unique option must all survive the
    // trip to component indexes and back.
    data::IndexDef& byTitle = indexes.add("ByTitle", "Title;Year", data::IndexOptions{data::IndexOption::Unique});
    byTitle.descFields = "Year";
    byTitle.caseInsFields = "Title";
    AdvIndexDefs advIndexes;
    indexDefsToAdvIndexes(indexes, advIndexes);
    data::IndexDefs indexesBack;
    advIndexesToIndexDefs(advIndexes, indexesBack);
    ASSERT_EQ(indexesBack.count(), 1);
    EXPECT_EQ(indexesBack.at(0).name, "ByTitle");
    EXPECT_EQ(indexesBack.at(0).fields, "Title;Year");
    EXPECT_EQ(indexesBack.at(0).descFields, "Year");
    EXPECT_EQ(indexesBack.at(0).caseInsFields, "Title");
    EXPECT_EQ(indexesBack.at(0).options, byTitle.options);
}

TEST(DefinitionConversions, FieldListsAndIndexParts) {
    const struct {
        const char* text;
        std::vector<std::string> names;
    } lists[] = {
        {"", {}},
        {"Title", {"Title"}},
        {"Title, Category", {"Title", "Category"}},
        {" Title ;Category,Year ", {"Title", "Category", "Year"}},
        {";,", {}},
    };
    // Both ',' and ';' separate names. Spaces are trimmed and empty entries dropped, so ";," gives
    // no names.
    for (const auto& list : lists)
        EXPECT_EQ(parseFieldList(list.text), list.names) << list.text;

    data::FieldDefs framework;
    framework.add("Title", data::FieldType::String, 40);
    framework.add("Category", data::FieldType::String, 20);
    IndexDef index;
    // The sizes "10" cover only Title, so Category falls back to its field size 20. "Category" in
    // the desc list makes column 1 descending, and the CaseInsensitive option applies to both
    // columns.
    indexPartsToEngine(index, "ByBoth", "Title, Category", framework, "10", "", "Category", false,
                       data::IndexOptions{data::IndexOption::CaseInsensitive});
    ASSERT_EQ(index.columnCount(), 2);
    EXPECT_EQ(index.column(0).fieldName, "Title");
    EXPECT_EQ(index.column(1).fieldName, "Category");
    EXPECT_EQ(index.column(0).maxIndexedSize, 10);
    EXPECT_EQ(index.column(1).maxIndexedSize, 20);
    EXPECT_FALSE(index.column(0).descending);
    EXPECT_TRUE(index.column(1).descending);
    EXPECT_TRUE(index.column(0).caseInsensitive && index.column(1).caseInsensitive);

    // Three refusals, each with its own code: an empty index name, a field list with no names, and
    // Year, which the framework definitions lack.
    EXPECT_EQ(errorCodeOf([&] { indexPartsToEngine(index, "", "Title", framework, "", "", "", false, {}); }), 20048);
    EXPECT_EQ(errorCodeOf([&] { indexPartsToEngine(index, "X", " , ", framework, "", "", "", false, {}); }), 20049);
    EXPECT_EQ(errorCodeOf([&] { indexPartsToEngine(index, "X", "Title;Year", framework, "", "", "", false, {}); }),
              20050);
}

// Skipping drops items flagged temporary and names of TEMPORARY_INDEX_ followed only by digits, in
// any case. A missing or non-numeric suffix keeps the name.
TEST(AdvIndexDefs, SkippingTemporaryIndexesLeavesOutOnlyTemporaryOnes) {
    const struct {
        const char* name;
        bool temporary;
        bool kept;
    } cases[] = {
        {"ByTitle", false, true},
        {"NonTemporaryTitle", false, true},
        {"temporary", false, true},
        {"TEMPORARY_INDEX_", false, true},
        {"TEMPORARY_INDEX_12x", false, true},
        {"TEMPORARY_INDEX_4711", false, false},
        {"temporary_index_7", false, false},
        {"BySort", true, false},
    };
    AdvIndexDefs source;
    for (const auto& c : cases) {
        AdvIndexDef& item = source.add();
        item.name = c.name;
        item.temporary = c.temporary;
    }
    AdvIndexDefs copy;
    copy.assign(source, true);
    std::vector<std::string> kept;
    for (int i = 0; i < copy.count(); ++i)
        kept.push_back(copy.at(i).name);
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        if (c.kept)
            expected.push_back(c.name);
    }
    EXPECT_EQ(kept, expected);
    // Without the flag, assign copies every item.
    copy.assign(source);
    EXPECT_EQ(copy.count(), source.count());
}

TEST(AdvFieldDefs, ItemsAreFoundRemovedAndCopiedByValue) {
    AdvFieldDefs fields;
    AdvFieldDef& title = fields.add();
    title.name = "Title";
    title.defaultValue = textValue("none");
    // A new item starts with a BLOB block size of 102400 and an autoincrement maximum of
    // INT64_MAX.
    EXPECT_EQ(title.blobBlockSize, 102400);
    EXPECT_EQ(title.autoincMaxValue, INT64_MAX);
    // find ignores case; remove does too, since "title" removes Title below.
    EXPECT_EQ(fields.find("TITLE"), &title);
    EXPECT_EQ(fields.find("Year"), nullptr);

    // The copy holds its own items: changing its default leaves the original's "none".
    AdvFieldDefs copy(fields);
    copy.at(0).defaultValue = textValue("changed");
    EXPECT_EQ(fields.at(0).defaultValue.asString(), "none");

    const Exception error = thrown([&] { fields.remove("Year"); });
    EXPECT_EQ(error.code(), 30349);
    EXPECT_EQ(error.text(), "Field 'Year' not found");
    fields.remove("title");
    EXPECT_EQ(fields.count(), 0);
}

TEST(DefinitionConversions, NormalisingTypesDefaultsBoundsAndSizes) {
    AdvFieldDefs fields;
    AdvFieldDef& year = fields.add();
    year.name = "Year";
    year.columnType = ColumnType::Integer;
    year.size = 7;
    year.defaultValue = textValue("1999");
    year.minValue = textValue("1900");
    year.maxValue = textValue("");
    AdvFieldDef& title = fields.add();
    title.name = "Title";
    title.columnType = ColumnType::String;
    title.size = 30;
    title.defaultValue = textValue("");
    AdvFieldDef& added = fields.add();
    added.name = "Added";
    added.columnType = ColumnType::Integer;
    added.defaultValue = textValue("2 + 3");
    AdvFieldDef& key = fields.add();
    key.name = "Key";
    key.columnType = ColumnType::Guid;

    normalizeFieldsForCreate(fields);
    // Integer is not a sized type, so its 7 becomes 0. The text default and bounds become Integer
    // values, and the empty maximum becomes a null that is still typed Integer.
    EXPECT_EQ(year.size, 0);
    EXPECT_EQ(year.defaultValue.dataType(), StorageType::Integer);
    EXPECT_EQ(year.defaultValue.asInteger(), 1999);
    EXPECT_EQ(year.minValue.asInteger(), 1900);
    EXPECT_TRUE(year.maxValue.isNull());
    EXPECT_EQ(year.maxValue.dataType(), StorageType::Integer);
    EXPECT_EQ(title.size, 30);
    EXPECT_TRUE(title.defaultValue.isNull());
    EXPECT_EQ(title.defaultValue.dataType(), StorageType::String);
    // "2 + 3" is not a number, so it stays text instead of being converted.
    EXPECT_TRUE(added.defaultValue.isString());
    EXPECT_EQ(added.defaultValue.asString(), "2 + 3");
    // Normalising gives a GUID column a size of 38.
    EXPECT_EQ(key.size, 38);

    AdvIndexDefs indexes;
    AdvIndexDef& index = indexes.add();
    index.name = "ByYearTitle";
    index.fields = "Year;Title";
    index.maxIndexedSizes = "8;-1";
    normalizeIndexesForCreate(indexes, fields);
    // For Year and Title, the given "8;-1" both become 20.
    EXPECT_EQ(index.maxIndexedSizes, "20;20");
}

}  // namespace
}  // namespace rk::test
