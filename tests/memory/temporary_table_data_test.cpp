/*
 * Tests the temporary table data: records and index pages moving to temporary files past their
 * memory limits, refused updates and deletes, indexes without key constraints, emptying and
 * deleting, the error each operation raises on a table never created, and BLOB values kept in an
 * appended stream. RowsTest and ClipsTest build their tables through ProcessTableTest, which
 * attaches one session to the database for each test's lifetime. Each test reads records back
 * through cursor.all(), and the cursor state's indexId selects the order: an index's object id for
 * index order, -1 for physical order.
 */
#include "engine/memory/temporary_table_data.h"

#include <gtest/gtest.h>

#include "memory/process_table_fixture.h"
#include "support/thrown.h"

namespace rk {
namespace {

using test::intField;
using test::setIntField;
using test::setTextField;
using test::TestCursor;
using test::textField;
using TemporaryTableTest = test::ProcessTableTest<TemporaryDatabaseData, TemporaryTableData>;

// Rows: Seq, Name (30 bytes), a non-unique index on Name; made with small memory limits so that
// records and index pages move to temporary files early.
class RowsTest : public TemporaryTableTest {
protected:
    // Offsets are calculated once all fields are added and before any record is built, since the
    // record layout comes from them.
    RowsTest() {
        test::addField(fields, "Seq", ColumnType::Integer);
        test::addField(fields, "Name", ColumnType::String, 30);
        fields.calculateOffsets();
        test::addIndex(indexes, "ByName", {"Name"});
    }
    // The limits go onto the same table data that create() later looks up by name, so they are in
    // place before createTable runs.
    TemporaryTableData& createRows(int64_t maxMemoryRecords, int32_t maxMemoryPages) {
        auto& rows = static_cast<TemporaryTableData&>(database.getTableData("Rows"));
        rows.setLimits({maxMemoryRecords, maxMemoryPages});
        return create("Rows", fields, indexes);
    }
    // Field 0 is Seq and field 1 is Name, in the record layout the cursor gives.
    std::vector<uint8_t> row(int32_t seq, const std::string& name) {
        std::vector<uint8_t> record = cursor.newRecord();
        setIntField(fields, record, 0, seq);
        setTextField(fields, record, 1, name);
        return record;
    }
    // Builds a name whose order differs from seq order. For seq 1, v = 7919 % 1000 = 919, and the
    // digits are added lowest first, giving "n919-1"; seq 0 gives "n000-0". The "-seq" suffix
    // keeps every name distinct.
    static std::string nameOf(int32_t seq) {
        std::string name = "n";
        // Appends exactly three digits of v, because name starts one character long.
        for (int32_t v = (seq * 7919) % 1000; name.size() < 4; v /= 10)
            name += static_cast<char>('0' + v % 10);
        return name + "-" + std::to_string(seq);
    }

    FieldDefs fields;
    IndexDefs indexes;
    TestCursor cursor{session};
};

// Past its memory limits the table keeps its records and index pages in temporary files, and
// reads every record back, in insertion order and through the index.
TEST_F(RowsTest, RecordsPastTheMemoryLimitReadBackWhole) {
    // Allowing two records and one page in memory makes the third insert and most index pages go
    // to files.
    TemporaryTableData& table = createRows(2, 1);
    cursor.open(database, "Rows");
    constexpr int32_t kRows = 600;
    for (int32_t seq = 0; seq < kRows; ++seq) {
        ASSERT_TRUE(cursor.insert(row(seq, nameOf(seq))));
        if (seq == 2 || seq == 3) {
            // The third record goes to the file: readable before and after the fourth insert.
            table.gotoPhysicalRecNo(cursor, 3);
            // Physical number 3 holds seq 2, because numbering starts at 1.
            ASSERT_EQ(cursor.move(NavigationDirection::Current), NavigationResult::Found);
            EXPECT_EQ(intField(table, cursor.buffer, 0), 2);
            EXPECT_TRUE(table.temporaryRecords().hasFile());
        }
    }
    // The page manager is cast to reach its page store and ask whether it has a file.
    auto& pages = static_cast<TemporaryPageManager&>(*table.pageManager());
    EXPECT_TRUE(pages.pages().hasFile());
    EXPECT_EQ(table.getRecordCount(cursor), kRows);

    std::vector<int32_t> order;
    // No index is chosen yet, so records come back in physical order, which must match insertion
    // order.
    for (const auto& record : cursor.all())
        order.push_back(static_cast<int32_t>(intField(table, record, 0)));
    ASSERT_EQ(order.size(), static_cast<size_t>(kRows));
    for (int32_t seq = 0; seq < kRows; ++seq)
        ASSERT_EQ(order[static_cast<size_t>(seq)], seq);

    // Selecting the ByName index makes all() walk the index instead of the records.
    cursor.state().indexId = table.indexDefs()[0].objectId();
    std::vector<std::string> names;
    for (const auto& record : cursor.all())
        names.push_back(textField(table, record, 1));
    std::vector<std::string> expected;
    for (int32_t seq = 0; seq < kRows; ++seq)
        expected.push_back(nameOf(seq));
    // Sorting gives the exact index order, because every name is distinct and holds only lowercase
    // letters, digits and '-'.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);

    // Physical numbers are insertion order from 1.
    cursor.state().indexId = -1;
    // Record 450 holds seq 449: seq starts at 0 and physical numbers at 1.
    table.gotoPhysicalRecNo(cursor, 450);
    ASSERT_EQ(cursor.move(NavigationDirection::Current), NavigationResult::Found);
    EXPECT_EQ(intField(table, cursor.buffer, 0), 449);
    EXPECT_EQ(table.getPhysicalRecNo(cursor), 450);
    EXPECT_EQ(table.getRecNo(cursor), 450);
    // A negative number lands on the first record rather than failing.
    table.gotoPhysicalRecNo(cursor, -5);
    EXPECT_EQ(table.getPhysicalRecNo(cursor), 1);
}

TEST_F(RowsTest, UpdatesAndDeletesAreRefusedAndChangeNothing) {
    TemporaryTableData& table = createRows(-1, -1);
    cursor.open(database, "Rows");
    ASSERT_TRUE(cursor.insert(row(1, "b")));
    ASSERT_TRUE(cursor.insert(row(2, "a")));
    // The change count is taken after both inserts so that the refused calls below can be seen to
    // leave it unchanged.
    const int32_t changes = table.changeCount();
    ASSERT_EQ(cursor.move(NavigationDirection::Current), NavigationResult::Found);
    EXPECT_FALSE(cursor.update(row(3, "c")));
    EXPECT_FALSE(table.deleteRecord(cursor));
    EXPECT_EQ(table.changeCount(), changes);
    cursor.state().indexId = table.indexDefs()[0].objectId();
    std::vector<std::string> names;
    for (const auto& record : cursor.all())
        names.push_back(textField(table, record, 1));
    // Index order is "a", "b" although "b" went in first, and the refused update to "c" left no
    // trace.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

// Indexes of a temporary table carry no key constraints, whoever adds them.
TEST_F(RowsTest, IndexesCarryNoKeyConstraints) {
    TemporaryTableData& table = createRows(-1, -1);
    cursor.open(database, "Rows");
    IndexDefs more;
    test::addIndex(more, "BySeq", {"Seq"}, true);
    // The index is added as unique, yet two records with Seq 7 both go in and both are found
    // through it.
    const int32_t bySeq = table.addIndex(more[0], &cursor);
    EXPECT_EQ(table.constraintDefs().count(), 0);
    ASSERT_TRUE(cursor.insert(row(7, "x")));
    ASSERT_TRUE(cursor.insert(row(7, "y")));
    cursor.state().indexId = bySeq;
    EXPECT_EQ(cursor.all().size(), 2u);
    cursor.state().indexId = -1;
    table.dropIndex(bySeq, &cursor);
    EXPECT_EQ(table.indexDefs().count(), 1);
    // Dropping the index must leave no pending page changes for the session.
    EXPECT_FALSE(table.pageManager()->hasChanges(session.sessionId()));
}

TEST_F(RowsTest, EmptyingAndDeletingTheTable) {
    // Fifty rows against a limit of three records put them into a file, which emptying then
    // removes.
    TemporaryTableData& table = createRows(3, 1);
    cursor.open(database, "Rows");
    for (int32_t seq = 0; seq < 50; ++seq)
        ASSERT_TRUE(cursor.insert(row(seq, nameOf(seq))));
    TestCursor admin(session);
    // A separate cursor empties the table while cursor stays open on it, and cursor can still
    // insert and search afterwards.
    table.emptyTable(admin);
    EXPECT_EQ(table.getRecordCount(cursor), 0);
    EXPECT_FALSE(table.temporaryRecords().hasFile());
    ASSERT_TRUE(cursor.insert(row(1, "again")));
    cursor.state().indexId = table.indexDefs()[0].objectId();
    ASSERT_EQ(cursor.all().size(), 1u);
    cursor.state().indexId = -1;

    // Deleting is refused while cursor has the table open; once it closes, the same call removes
    // the table from the database, so reopening fails.
    EXPECT_EQ(test::errorCodeOf([&] { table.checkCanDelete(admin, false); }), 20017);
    cursor.close();
    table.checkCanDelete(admin, false);
    EXPECT_TRUE(database.tableNames().empty());
    EXPECT_EQ(test::errorCodeOf([&] { cursor.open(database, "Rows"); }), 10028);
}

// "Ghost" is looked up but not created, so each operation throws its own code, while update and
// delete return false instead.
TEST_F(TemporaryTableTest, FailuresNameTheirOperation) {
    auto& ghost = static_cast<TemporaryTableData&>(database.getTableData("Ghost"));
    TestCursor cursor(session);
    FieldDefs none;
    const struct {
        const char* what;
        std::function<void()> action;
        int code;
    } cases[] = {
        {"insert", [&] { ghost.insertRecord(cursor); }, 10134},
        {"count", [&] { ghost.getRecordCount(cursor); }, 10133},
        {"goto", [&] { ghost.gotoPhysicalRecNo(cursor, 1); }, 10136},
        {"number", [&] { ghost.getPhysicalRecNo(cursor); }, 10137},
        {"open", [&] { ghost.addCursor(cursor); }, 10028},
        {"no fields", [&] { ghost.createTable(cursor, none, {}, {}); }, 10132},
        {"open blob", [&] { ghost.openBlobStream(cursor, BlobStreamMode::Read, 0); }, 10140},
        {"get blob", [&] { ghost.getBlobData(cursor, cursor.buffer, 0); }, 10506},
        {"set blob", [&] { ghost.setBlobData(cursor.buffer, 0, {}); }, 10506},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::errorCodeOf(c.action), c.code) << c.what;
    EXPECT_FALSE(ghost.updateRecord(cursor));
    EXPECT_FALSE(ghost.deleteRecord(cursor));

    FieldDefs fields;
    test::addField(fields, "Id", ColumnType::Integer);
    fields.calculateOffsets();
    // Creating under the same name turns the looked-up data into a working table; with no BLOB
    // field it has no BLOB store.
    TemporaryTableData& table = create("Ghost", fields);
    EXPECT_EQ(table.blobStore(), nullptr);
    cursor.open(database, "Ghost");
    // A cleared record buffer makes insert fail with a code of its own.
    cursor.state().recordBuffer = {};
    EXPECT_EQ(test::errorCodeOf([&] { table.insertRecord(cursor); }), 10135);
}

// Clips: Title and a BLOB, kept in memory or allowed temporary files.
class ClipsTest : public TemporaryTableTest, public ::testing::WithParamInterface<bool> {
protected:
    // The parameter is the creating cursor's disableTempFiles, so every test runs once with
    // temporary files allowed and once without.
    ClipsTest() {
        test::addField(fields, "Title", ColumnType::String, 40);
        test::addField(fields, "Clip", ColumnType::Blob);
        fields[1].setBlobCompressionAlgorithm(1);
        fields[1].setBlobCompressionMode(1);
        fields.calculateOffsets();
        TestCursor creator(session);
        creator.state().disableTempFiles = GetParam();
        table = &static_cast<TemporaryTableData&>(database.getTableData("Clips"));
        table->createTable(creator, fields, {}, {});
        cursor.open(database, "Clips");
    }
    // The BLOB is written through a stream before the insert, and writeBlob stores its place into
    // the record.
    std::vector<uint8_t> clip(const std::string& name, const std::string& value) {
        std::vector<uint8_t> record = cursor.newRecord();
        setTextField(fields, record, 0, name);
        test::writeBlob(*table, cursor, record, 1, value);
        return record;
    }

    FieldDefs fields;
    TemporaryTableData* table = nullptr;
    TestCursor cursor{session};
};

// Two instances: false and true for disableTempFiles.
INSTANTIATE_TEST_SUITE_P(TempFiles, ClipsTest, ::testing::Values(false, true));

TEST_P(ClipsTest, ValuesOfEverySizeReadBack) {
    // An empty value, one byte and 400000 bytes test each size case.
    const std::vector<std::string> values{"", "x", test::sampleText(400000)};
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_TRUE(cursor.insert(clip("c" + std::to_string(i), values[i])));
    size_t i = 0;
    for (const auto& record : cursor.all()) {
        ASSERT_LT(i, values.size());
        // The stream is opened from the cursor's state, so the record is copied there as well as
        // into the buffer.
        cursor.buffer = record;
        cursor.state().recordBuffer = cursor.buffer;
        // An empty value is stored as a null field.
        EXPECT_EQ(isFieldNull(record, 1), values[i].empty());
        EXPECT_EQ(test::readBlob(*table, cursor, 1), values[i]);
        const BlobFieldData data = table->getBlobData(cursor, cursor.buffer, 1);
        EXPECT_EQ(data.uncompressedSize, static_cast<int64_t>(values[i].size()));
        EXPECT_EQ(data.copy.empty(), values[i].empty());
        ++i;
    }
    EXPECT_EQ(i, values.size());
}

// A value changed twice before the insert leaves two copies in the stream; the record names the
// second. Emptying the table starts a new stream.
TEST_P(ClipsTest, ChangedValuesAreAppendedAgain) {
    std::vector<uint8_t> record = cursor.newRecord();
    setTextField(fields, record, 0, "Take");
    test::writeBlob(*table, cursor, record, 1, "first take");
    // The store size after the first value is the offset where the second value starts.
    const int64_t afterFirst = table->blobStore()->size();
    test::writeBlob(*table, cursor, record, 1, "second take");
    EXPECT_GT(table->blobStore()->size(), afterFirst);
    // The field slot holds the value's stream position as a little-endian uint32, so it names the
    // second copy, starting at the old end.
    EXPECT_EQ(loadLE<uint32_t>(record.data() + fields[1].memoryOffset()), static_cast<uint32_t>(afterFirst));
    ASSERT_TRUE(cursor.insert(record));
    EXPECT_EQ(test::readBlob(*table, cursor, 1), "second take");

    TestCursor admin(session);
    table->emptyTable(admin);
    // Emptying resets the stream to size 0, and new values start at its beginning.
    EXPECT_EQ(table->blobStore()->size(), 0);
    ASSERT_TRUE(cursor.insert(clip("After", "kept")));
    EXPECT_EQ(test::readBlob(*table, cursor, 1), "kept");
}

// A position or header that cannot be right is refused, never followed.
TEST_P(ClipsTest, PositionsOutsideTheStreamAreRefused) {
    ASSERT_TRUE(cursor.insert(clip("Real", "a value")));
    std::vector<uint8_t> record = cursor.buffer;
    // The slot is overwritten below to point the field at positions the stream cannot hold.
    const size_t slot = static_cast<size_t>(fields[1].memoryOffset());
    cursor.state().recordBuffer = record;
    const struct {
        uint32_t position;
        int getCode;
        int openCode;
    } cases[] = {
        {1000000, 10509, 10141},  // past the end
        {3, 20248, 20248},        // inside a value: its "header" does not add up
    };
    // Each case is checked both by getBlobData and by opening a read stream, and the two can raise
    // different codes.
    for (const auto& c : cases) {
        storeLE<uint32_t>(record.data() + slot, c.position);
        EXPECT_EQ(test::errorCodeOf([&] { table->getBlobData(cursor, record, 1); }), c.getCode) << c.position;
        EXPECT_EQ(test::errorCodeOf([&] { table->openBlobStream(cursor, BlobStreamMode::Read, 1); }), c.openCode)
            << c.position;
    }
    // Field data whose parts disagree is refused before anything is written.
    EXPECT_EQ(test::errorCodeOf([&] { table->setBlobData(record, 1, BlobFieldData{{}, -1, 5, {}}); }), 20248);
    OpenedBlobStream writer = table->openBlobStream(cursor, BlobStreamMode::Write, 1);
    // Field 0 is the Title string, not a BLOB, so storing a stream's value into it is refused.
    EXPECT_EQ(test::errorCodeOf([&] { table->readBlob(record, 0, *writer.stream); }), 30625);
}

}  // namespace
}  // namespace rk
