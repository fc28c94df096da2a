// The local cursor's tables, definitions and field values, on a database file and in "MEMORY".
#include "engine/session/local_cursor.h"

#include <gtest/gtest.h>

#include "session/cursor_fixture.h"

namespace rk {
namespace {

using test::errorCodeOf;
using test::intValue;
using test::TestTable;
using test::textValue;

// Every test runs on a database file (false) and on "MEMORY" (true).
class StorageCursorTest : public test::CursorTest, public ::testing::WithParamInterface<bool> {
protected:
    // The parameter reaches the base constructor, so the fixture has chosen its storage before any
    // test body runs.
    StorageCursorTest() : CursorTest(GetParam()) {}
};

// Every test runs once per value, and the name lambda tags each run "File" or "Memory" so that a
// failure shows which storage it came from.
INSTANTIATE_TEST_SUITE_P(Storages, StorageCursorTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Memory" : "File"; });

TEST_P(StorageCursorTest, OpensWithCopiesOfTheDefinitionsAndBufferSizes) {
    createMovies();
    TestTable movies(*session, "Movies");
    const FieldDefs& fields = movies.cursor.tableFields();
    ASSERT_EQ(fields.count(), 5);
    const FieldDef& last = fields[4];
    // The end of the last field is taken as the end of the field image, which holds only while
    // fields are laid out in table order.
    const int32_t image = last.memoryOffset() + last.memoryDataSize();
    EXPECT_EQ(image, fields.memoryRecordSize());
    EXPECT_EQ(movies.cursor.bookmarkOffset(), image);
    // Each size is checked against that image end, so each can be traced from it. If image were
    // 100, the bookmark and key info would start at 100, the record size, record buffer and
    // calculated fields would sit at 107, and the key buffer would be 106.
    EXPECT_EQ(movies.cursor.recordSize(), image + 7);
    EXPECT_EQ(movies.cursor.recordBufferSize(), image + 7);
    EXPECT_EQ(movies.cursor.calcFieldsOffset(), image + 7);
    EXPECT_EQ(movies.cursor.keyBufferSize(), image + 6);
    EXPECT_EQ(movies.cursor.keyInfoOffset(), image);
    EXPECT_EQ(movies.buffer.size(), image + 7);
    // With no projection, visible field i is table field i.
    for (int i = 0; i < fields.count(); ++i)
        EXPECT_EQ(movies.cursor.visibleFields()[i].sourceFieldNo(), i);
    // The two index definitions and two constraints of the Movies table made by createMovies are
    // visible through the cursor.
    EXPECT_EQ(movies.cursor.indexDefs().count(), 2);
    EXPECT_EQ(movies.cursor.constraints().count(), 2);
    // A freshly opened cursor stands before the first record.
    EXPECT_TRUE(movies.cursor.bof());

    // A table that is not there leaves the cursor closed.
    LocalCursor missing(*session, "Nothing");
    // Each storage reports a missing table with a nonzero code, but only the MEMORY code is
    // pinned.
    EXPECT_NE(errorCodeOf([&] { missing.open(); }), 0);
    EXPECT_FALSE(missing.opened());
    if (memory()) {
        EXPECT_EQ(errorCodeOf([&] { missing.open(); }), 10028);
    }
}

// The cases run in order and each starts from the name the one before left. After the first case
// the table is MOVIES, and by the last it is Films.
TEST_P(StorageCursorTest, RenameTableCases) {
    createMovies();
    createMovies("Series");
    struct Case {
        const char* from;
        const char* to;
        int error;
    };
    const Case cases[] = {
        {"Movies", "MOVIES", 0},      // letter case only: renamed
        {"MOVIES", "MOVIES", 30452},  // into itself
        {"MOVIES", "series", 30451},  // another table's name, ignoring case
        {"Nothing", "Other", 20134},  // no such table
        {"MOVIES", "Films", 0},
    };
    for (const Case& c : cases) {
        LocalCursor renamer(*session, c.from);
        EXPECT_EQ(errorCodeOf([&] { renamer.renameTable(c.to); }), c.error) << c.from << " -> " << c.to;
        // Success or failure, renaming never leaves the cursor open.
        EXPECT_FALSE(renamer.opened());
        if (c.error == 0) {
            // On success the cursor's own table name follows the new name.
            EXPECT_EQ(renamer.tableName(), c.to);
        }
    }
    // The names are sorted because tableNames gives no order this test relies on.
    std::vector<std::string> names = session->tableNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Films", "Series"}));

    // Not while another cursor has the table open.
    TestTable open(*session, "Films");
    // The TestTable above keeps Films open, so this rename from a second cursor is refused with
    // 10150.
    LocalCursor renamer(*session, "Films");
    EXPECT_EQ(errorCodeOf([&] { renamer.renameTable("Other"); }), 10150);
}

TEST_P(StorageCursorTest, CreateTableReplacesOnlyWithDefinitionsTheStorageAccepts) {
    createMovies();
    {
        TestTable movies(*session, "Movies");
        fill(movies, {{"Alien", "SciFi", 1979}, {"Heat", "Crime", 1995}});
    }
    // The creator is never opened; createTable works on the name it was built with.
    LocalCursor creator(*session, "Movies");
    // No fields: refused before the old table is touched.
    EXPECT_NE(errorCodeOf([&] { creator.createTable(FieldDefs(), IndexDefs(), ConstraintDefs()); }), 0);
    {
        TestTable movies(*session, "Movies");
        // The refused call with no fields left both rows in place.
        EXPECT_EQ(movies.cursor.getRecordCount(), 2);
        // Replacing a table another cursor has open.
        FieldDefs fields;
        test::addField(fields, "Name", ColumnType::String, 10);
        // Offsets are laid out before the definitions are handed to createTable, as every
        // createTable call in these tests does.
        fields.calculateOffsets();
        // With movies open in this scope, the replacement is refused with 20017 and, as the next
        // line checks, the rows stay.
        EXPECT_EQ(errorCodeOf([&] { creator.createTable(fields, IndexDefs(), ConstraintDefs()); }), 20017);
        EXPECT_EQ(movies.cursor.getRecordCount(), 2);
    }
    // Neither refused attempt added or dropped a table.
    EXPECT_EQ(session->tableNames().size(), 1u);
    FieldDefs fields;
    test::addField(fields, "Name", ColumnType::String, 10);
    fields.calculateOffsets();
    // Once the scope has closed movies, the replacement goes through, and the creator is still
    // closed afterwards.
    creator.createTable(fields, IndexDefs(), ConstraintDefs());
    EXPECT_FALSE(creator.opened());
    EXPECT_EQ(session->tableNames(), std::vector<std::string>{"Movies"});
    TestTable replaced(*session, "Movies");
    // The replacement starts empty, with only its one new field.
    EXPECT_EQ(replaced.cursor.getRecordCount(), 0);
    EXPECT_EQ(replaced.cursor.tableFields().count(), 1);
}

TEST_P(StorageCursorTest, DeleteAndEmptyTable) {
    createMovies();
    int32_t idField = -1;
    {
        TestTable movies(*session, "Movies");
        fill(movies, {{"Alien", "SciFi", 1979}});
        // The first field's object id is the key under which the session keeps the field's last
        // autoincrement value, 1 after one insert.
        idField = movies.cursor.tableFields()[0].objectId();
        EXPECT_EQ(session->lastValue(idField), 1);
        EXPECT_EQ(movies.cursor.getLastAutoincValue(0), 1);

        LocalCursor deleter(*session, "Movies");
        // Deleting the table is refused while movies has it open. Emptying it differs by storage:
        // MEMORY allows it and a file refuses it with 20242.
        EXPECT_EQ(errorCodeOf([&] { deleter.deleteTable(); }), 20017);
        EXPECT_EQ(errorCodeOf([&] { deleter.emptyTable(); }), memory() ? 0 : 20242);
    }
    LocalCursor emptier(*session, "Movies");
    // With no other cursor open, emptying succeeds on either storage.
    emptier.emptyTable();
    {
        TestTable movies(*session, "Movies");
        EXPECT_EQ(movies.cursor.getRecordCount(), 0);
    }
    LocalCursor deleter(*session, "Movies");
    deleter.deleteTable();
    // Deleting the table also drops the session's last value for its autoincrement field.
    EXPECT_FALSE(session->lastValue(idField).has_value());
    EXPECT_TRUE(session->tableNames().empty());
    // Once the table is gone, a second delete and an empty each fail with their own code.
    EXPECT_EQ(errorCodeOf([&] { deleter.deleteTable(); }), 20132);
    EXPECT_EQ(errorCodeOf([&] { deleter.emptyTable(); }), 20133);
}

TEST_P(StorageCursorTest, IndexesOfTheTableThroughTheCursor) {
    createMovies();
    TestTable movies(*session, "Movies");
    fill(movies, {{"Heat", "Crime", 1995}, {"Alien", "SciFi", 1979}, {"Brazil", "SciFi", 1985}});

    IndexDef byYear;
    byYear.setName("ByYear");
    byYear.setColumns({"Released"}, {"DESC"}, {"CASE"});
    // The added index is a third one beside the two the table already had.
    movies.cursor.addIndex(byYear);
    EXPECT_EQ(movies.cursor.getIndexDefs().count(), 3);
    IndexDef again;
    again.setName("byyear");
    again.setColumns({"Title"}, {"ASC"}, {"CASE"});
    // Index names clash ignoring case, so "byyear" is refused against "ByYear".
    EXPECT_EQ(errorCodeOf([&] { movies.cursor.addIndex(again); }), 20022);

    // The index is looked up ignoring case, and the cursor's index id becomes that definition's
    // object id.
    movies.cursor.setIndexName("BYYEAR");
    EXPECT_EQ(movies.cursor.indexId(), movies.cursor.indexDefs().findByName("ByYear")->objectId());
    // Released descending is 1995, 1985, 1979, which gives Heat, Brazil, Alien.
    EXPECT_EQ(movies.walk("Title"), (std::vector<std::string>{"Heat", "Brazil", "Alien"}));

    EXPECT_EQ(errorCodeOf([&] { movies.cursor.deleteIndex("NoSuch"); }), 20021);
    // Removal also matches ignoring case. Dropping the current index resets indexId to -1, and the
    // table keeps its own two indexes.
    movies.cursor.deleteIndex("byYear");
    EXPECT_EQ(movies.cursor.indexDefs().count(), 2);
    EXPECT_EQ(movies.cursor.indexId(), -1);

    // Sorting by a visible name that stands for a table field.
    movies.cursor.setProjection({"Title", "Released"}, {"Name", ""});
    movies.cursor.setProjected(true);
    const SortFields byName{{"Name"}, {"ASC"}, {"CASE"}};
    // Name is traced back to the table field Title, so the existing ByTitle index serves and
    // nothing is created.
    EXPECT_TRUE(movies.cursor.findIndexForFields(byName));
    const SortIndex found = movies.cursor.createIndexForFields(byName);
    EXPECT_EQ(found.name, "ByTitle");
    EXPECT_FALSE(found.created);
    const SortFields byYearDesc{{"Released"}, {"DESC"}, {"CASE"}};
    // No index sorts Released descending, so createIndexForFields makes one. Its name is not fixed
    // and is used only through made.name.
    EXPECT_FALSE(movies.cursor.findIndexForFields(byYearDesc));
    const SortIndex made = movies.cursor.createIndexForFields(byYearDesc);
    EXPECT_TRUE(made.created);
    movies.cursor.setIndexName(made.name);
    EXPECT_EQ(movies.walk("Name"), (std::vector<std::string>{"Heat", "Brazil", "Alien"}));

    // All indexes go, including the table's own two.
    movies.cursor.deleteAllIndexes();
    EXPECT_EQ(movies.cursor.getIndexDefs().count(), 0);
}

TEST_P(StorageCursorTest, ProjectionNamesItsFieldsAndSurvivesReloads) {
    createMovies();
    TestTable movies(*session, "Movies");
    fill(movies, {{"Alien", "SciFi", 1979}, {"Heat", "Crime", 1995}});
    LocalCursor& cursor = movies.cursor;
    // One field with two names is refused, as are an empty list and a field the table lacks.
    EXPECT_EQ(errorCodeOf([&] { cursor.setProjection({"Title"}, {"A", "B"}); }), 10321);
    EXPECT_EQ(errorCodeOf([&] { cursor.setProjection({}, {}); }), 10322);
    EXPECT_EQ(errorCodeOf([&] { cursor.setProjection({"Title", "Plot"}, {"", ""}); }), 10323);

    // "released" matches table field 3 ignoring case. Both fields are asked to be X, so the second
    // becomes X_1, and an empty alias keeps the field's name.
    cursor.setProjection({"released", "Title", "Category"}, {"X", "X", ""});
    cursor.setProjected(true);
    const auto names = [&] {
        std::vector<std::string> seen;
        for (int i = 0; i < cursor.visibleFields().count(); ++i)
            seen.push_back(cursor.visibleFields()[i].name() + "=" +
                           std::to_string(cursor.visibleFields()[i].sourceFieldNo()));
        return seen;
    };
    const std::vector<std::string> expected{"X=3", "X_1=1", "Category=2"};
    EXPECT_EQ(names(), expected);
    // Reloading the field definitions rebuilds the same projected names and source numbers.
    cursor.loadFieldDefs();
    EXPECT_EQ(names(), expected);

    // Values and filters go by the visible names.
    cursor.setFilter("X_1 = 'Heat'", false, false);
    EXPECT_EQ(movies.walk("X"), std::vector<std::string>{"1995"});
}

TEST_P(StorageCursorTest, FieldValuesByTableAndVisibleNumbering) {
    createMovies();
    TestTable movies(*session, "Movies");
    LocalCursor& cursor = movies.cursor;
    // Visible field 0 is table field 3 (Released), and visible field 1 is table field 1 (Title).
    cursor.setProjection({"Released", "Title"}, {"", ""});
    cursor.setProjected(true);
    cursor.initRecord(movies.buffer.bytes(), true);
    Variant value;
    struct BadNumber {
        std::function<void()> call;
        int error;
    };
    // Getting and setting by table numbering (true) allows 0..4 and by visible numbering (false)
    // allows 0..1. Numbers outside those ranges fail, each call with its own code.
    const BadNumber bad[] = {
        {[&] { cursor.getFieldValue(value, 5, true); }, 20191},
        {[&] { cursor.getFieldValue(value, 2, false); }, 10317},
        {[&] { cursor.setFieldValue(value, -1, {}, true); }, 20192},
        {[&] { cursor.setFieldValue(value, 2, {}, false); }, 20193},
        {[&] { cursor.getFieldData(2, nullptr, movies.buffer.bytes()); }, 10005},
        {[&] { cursor.setFieldData(7, nullptr, movies.buffer.bytes()); }, 10006},
    };
    for (const BadNumber& b : bad)
        EXPECT_EQ(errorCodeOf(b.call), b.error);

    // Visible 1 is table field 1 (Title); visible 0 is table field 3 (Year).
    cursor.setFieldValue(textValue("Brazil"), 1, {}, false);
    // The text "1985" written into the integer field Released reads back as the integer 1985.
    cursor.setFieldValue(textValue("1985"), 0, {}, false);
    cursor.getFieldValue(value, 3, true);
    EXPECT_EQ(value.asInteger(), 1985);
    cursor.getFieldValue(value, 1, true);
    EXPECT_EQ(value.asString(), "Brazil");
    // Category is not in the projection and was never set, so it reads as NULL.
    cursor.getFieldValue(value, 2, true);
    EXPECT_TRUE(value.isNull());
    // Forty characters are more than Title holds here, so the value is refused with 20056.
    EXPECT_EQ(errorCodeOf([&] { cursor.setFieldValue(textValue(std::string(40, 'x')), 1, {}, false); }), 20056);
    // An empty Variant writes NULL.
    cursor.setFieldValue(Variant(), 1, {}, false);
    cursor.getFieldValue(value, 1, true);
    EXPECT_TRUE(value.isNull());
}

TEST_P(StorageCursorTest, CopyFieldBetweenCursors) {
    createMovies();
    FieldDefs fields;
    test::addField(fields, "Name", ColumnType::String, 30);
    test::addField(fields, "Made", ColumnType::SmallInt);
    test::addField(fields, "Notes", ColumnType::Memo);
    test::addField(fields, "Kind", ColumnType::String, 20);
    test::addField(fields, "Short", ColumnType::String, 8);
    // Compressed in blocks of 16 bytes: a plain value copied in must be stored compressed.
    FieldDef& packed = test::addField(fields, "Packed", ColumnType::Memo);
    packed.setBlobCompressionAlgorithm(static_cast<uint8_t>(CompressionAlgorithm::Zlib));
    packed.setBlobCompressionMode(6);
    packed.setBlobBlockSize(16);
    fields.calculateOffsets();
    // The cursor is a temporary that only creates the table; it is never opened.
    LocalCursor(*session, "Copies").createTable(fields, IndexDefs(), ConstraintDefs());

    TestTable movies(*session, "Movies");
    // Only Title and Released are given, so Category stays NULL.
    ASSERT_EQ(movies.insert({{"Title", textValue("Alien")}, {"Released", intValue(1979)}}), EditResult::Ok);
    LocalBlobStream* summary =
        movies.cursor.openBlob(false, true, movies.field("Summary"), BlobStreamMode::Write, false);
    const std::string plot = "In space no one can hear you scream.";
    summary->write(plot.data(), static_cast<int64_t>(plot.size()));
    movies.cursor.closeBlob(movies.field("Summary"));

    TestTable copies(*session, "Copies");
    // The destination record must be initialised before fields are copied into it.
    copies.cursor.initRecord(copies.buffer.bytes(), true);
    // Same type and size; another type (through a value); a BLOB; a NULL; a text into a narrower
    // column that holds it.
    movies.cursor.copyField(1, true, copies.cursor, 0);
    // Passing false gives Released's visible number, and the value is converted into the SmallInt
    // Made.
    movies.cursor.copyField(movies.field("Released"), false, copies.cursor, 1);
    movies.cursor.copyField(4, true, copies.cursor, 2);
    // Kind is set first so the next copy visibly overwrites it with Category's NULL.
    copies.set("Kind", textValue("x"));
    movies.cursor.copyField(2, true, copies.cursor, 3);
    // Title goes into the 8-wide Short column, which "Alien" fits.
    movies.cursor.copyField(1, true, copies.cursor, 4);
    // Summary, a plain BLOB, goes into the compressed Packed column.
    movies.cursor.copyField(4, true, copies.cursor, 5);
    // Source field 5 and destination field 6 are each out of range, and each side reports its own
    // code.
    EXPECT_EQ(errorCodeOf([&] { movies.cursor.copyField(5, true, copies.cursor, 0); }), 10501);
    EXPECT_EQ(errorCodeOf([&] { movies.cursor.copyField(0, true, copies.cursor, 6); }), 10502);
    copies.cursor.post(true);
    ASSERT_EQ(copies.cursor.resultCode(), EditResult::Ok);

    copies.cursor.first();
    // first() places the cursor before the first record, and getRecord(Next) lands on the single
    // copied row.
    ASSERT_EQ(copies.cursor.getRecord(NavigationDirection::Next), NavigationResult::Found);
    EXPECT_EQ(copies.text("Name"), "Alien");
    EXPECT_EQ(copies.number("Made"), 1979);
    EXPECT_EQ(copies.text("Kind"), "<null>");
    EXPECT_EQ(copies.text("Short"), "Alien");
    LocalBlobStream* notes = copies.cursor.openBlob(false, false, 2, BlobStreamMode::Read, true);
    ASSERT_NE(notes, nullptr);
    // The buffer is sized from the stream so that the whole BLOB is read in one call.
    std::string read(static_cast<size_t>(notes->size()), '\0');
    notes->read(read.data(), static_cast<int64_t>(read.size()));
    EXPECT_EQ(read, plot);
    LocalBlobStream* compressed = copies.cursor.openBlob(false, false, 5, BlobStreamMode::Read, true);
    ASSERT_NE(compressed, nullptr);
    std::string unpacked(static_cast<size_t>(compressed->size()), '\0');
    compressed->read(unpacked.data(), static_cast<int64_t>(unpacked.size()));
    // Packed reads back as the original text, so the copied value was stored compressed and is
    // unpacked on read.
    EXPECT_EQ(unpacked, plot);
    copies.cursor.closeBlobs(false);
}

TEST_P(StorageCursorTest, NewRecordsTakeTheFieldDefaults) {
    FieldDefs fields;
    test::addField(fields, "Name", ColumnType::String, 10).setDefaultValue(textValue("none"));
    test::addField(fields, "Count", ColumnType::Integer).setDefaultValue(intValue(7));
    test::addField(fields, "Other", ColumnType::Integer);
    fields.calculateOffsets();
    LocalCursor(*session, "Defaults").createTable(fields, IndexDefs(), ConstraintDefs());
    TestTable table(*session, "Defaults");
    // With false, no defaults are applied, so Name is NULL.
    table.cursor.initRecord(table.buffer.bytes(), false);
    EXPECT_EQ(table.text("Name"), "<null>");
    table.cursor.initRecord(table.buffer.bytes(), true);
    EXPECT_EQ(table.text("Name"), "none");
    EXPECT_EQ(table.number("Count"), 7);
    // Other has no default, and number() gives -1 for it.
    EXPECT_EQ(table.number("Other"), -1);
}

TEST_P(StorageCursorTest, AClosedCursorRefusesRecordOperations) {
    createMovies();
    LocalCursor closed(*session, "Movies");
    struct Call {
        std::function<void()> call;
        int error;
    };
    // Each record operation on a cursor that was never opened fails with its own code rather than
    // opening it.
    const Call calls[] = {
        {[&] { closed.lock(); }, 10260},
        {[&] { closed.unlock(); }, 10261},
        {[&] { closed.lockTable(TableLockKind::Read, 1, false, 0); }, 20221},
        {[&] { closed.unlockTable(TableLockKind::Read, true); }, 20222},
        {[&] { closed.openBlob(false, false, 0, BlobStreamMode::Read, false); }, 10113},
        {[&] { closed.closeBlob(0); }, 10114},
        {[&] { closed.getRecord(NavigationDirection::Next); }, 10015},
    };
    for (const Call& c : calls)
        EXPECT_EQ(errorCodeOf(c.call), c.error);
}

TEST_P(StorageCursorTest, RenameFieldAndOpenOnATable) {
    createMovies();
    TestTable movies(*session, "Movies");
    fill(movies, {{"Alien", "SciFi", 1979}});
    // Renaming a field that is not there is refused with 30343, and renaming onto another field's
    // name with 30344.
    EXPECT_EQ(errorCodeOf([&] { movies.cursor.renameField("Plot", "Story"); }), 30343);
    EXPECT_EQ(errorCodeOf([&] { movies.cursor.renameField("Title", "Category"); }), 30344);
    movies.cursor.renameField("Category", "Genre");
    EXPECT_EQ(movies.cursor.visibleFields()[2].name(), "Genre");
    // The table's own index follows the name.
    EXPECT_EQ(movies.cursor.indexDefs().findByName("ByCategory")->column(0).fieldName, "Genre");

    // A second cursor on the same table object, without looking it up.
    LocalCursor second(*session, "Movies");
    // openOnTable binds to the first cursor's table object directly, so it sees the rename without
    // a lookup by name.
    second.openOnTable(*movies.cursor.tableData());
    EXPECT_EQ(second.tableFields()[2].name(), "Genre");
    // The second cursor needs its own record buffer before it can navigate, and the buffer is
    // freed at the end through the same cursor.
    MemoryBlock buffer = second.allocRecordBuffer();
    second.setRecordBuffer(buffer.bytes());
    second.first();
    ASSERT_EQ(second.getRecord(NavigationDirection::Next), NavigationResult::Found);
    Variant genre;
    second.getFieldValue(genre, 2, true);
    EXPECT_EQ(genre.asString(), "SciFi");
    second.freeRecordBuffer(buffer);

    // Within its own copy, the base renames: 30345 / 30346.
    Cursor& base = second;
    // The qualified call skips LocalCursor's override and renames only within this cursor's copy
    // of the definitions. Its codes differ, and Genre already exists after the earlier rename.
    EXPECT_EQ(errorCodeOf([&] { base.Cursor::renameField("Plot", "Story"); }), 30345);
    EXPECT_EQ(errorCodeOf([&] { base.Cursor::renameField("Title", "Genre"); }), 30346);
}

}  // namespace
}  // namespace rk
