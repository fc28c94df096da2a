/*
 * Tests memory tables through a cursor fixture: inserts, updates and deletes kept in step with
 * their indexes, physical record numbers over slots with holes, emptying and deleting tables,
 * constraints that come and go with their indexes, errors on tables never created, and memo
 * values. TitlesTest holds three fields and two indexes and checks ordered reads through one index
 * or none; random runs compare both indexes, a full scan and the physical numbers with a map keyed
 * by Id. SummariesTest runs once without and once with compression and checks that each stored
 * value belongs to exactly one record and moves whole between memory and temporary tables.
 */
#include "engine/memory/memory_table_data.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "memory/process_table_fixture.h"
#include "support/thrown.h"

namespace rk {
namespace {

using test::intField;
using test::setIntField;
using test::setTextField;
using test::TestCursor;
using test::textField;
using MemoryTableTest = test::ProcessTableTest<MemoryDatabaseData, MemoryTableData>;

// Titles: Id (autoincrement), Title (40 bytes), Year; an index on Title and one on Year.
class TitlesTest : public MemoryTableTest {
protected:
    // The table is created before the cursor is opened on it.
    TitlesTest() {
        test::addField(fields, "Id", ColumnType::AutoIncInteger);
        test::addField(fields, "Title", ColumnType::String, 40);
        test::addField(fields, "Year", ColumnType::Integer);
        fields.calculateOffsets();
        test::addIndex(indexes, "ByTitle", {"Title"});
        test::addIndex(indexes, "ByYear", {"Year"});
        table = &create("Titles", fields, indexes);
        cursor.open(database, "Titles");
    }

    // Fields 1 and 2 are set; Id is left for the table to fill from its autoincrement counter.
    std::vector<uint8_t> title(const std::string& text, int32_t year) {
        std::vector<uint8_t> record = cursor.newRecord();
        setTextField(fields, record, 1, text);
        setIntField(fields, record, 2, year);
        return record;
    }
    int32_t indexId(const std::string& name) { return table->indexDefs().findByName(name)->objectId(); }
    std::vector<std::string> titlesBy(const std::string& index) {
        // An index id of -1 reads in physical slot order; it is set back to -1 afterwards so
        // gotoId and later scans start from physical order.
        cursor.state().indexId = index.empty() ? -1 : indexId(index);
        std::vector<std::string> titles;
        for (const auto& record : cursor.all())
            titles.push_back(textField(*table, record, 1));
        cursor.state().indexId = -1;
        return titles;
    }
    // Moves the cursor to the record of `id` in physical order.
    bool gotoId(int64_t id) {
        cursor.state().indexId = -1;
        // first places the cursor before the first record, so the first Next reads the first
        // record.
        cursor.first();
        while (cursor.move(NavigationDirection::Next) == NavigationResult::Found) {
            if (intField(*table, cursor.buffer, 0) == id)
                return true;
        }
        return false;
    }

    FieldDefs fields;
    IndexDefs indexes;
    MemoryTableData* table = nullptr;
    TestCursor cursor{session};
};

TEST_F(TitlesTest, UpdateMovesIndexEntriesAndDeleteMovesToTheNeighbour) {
    ASSERT_TRUE(cursor.insert(title("Alien", 1979)));
    ASSERT_TRUE(cursor.insert(title("Brazil", 1985)));
    ASSERT_TRUE(cursor.insert(title("Cube", 1997)));

    cursor.state().indexId = indexId("ByTitle");
    cursor.first();
    cursor.move(NavigationDirection::Next);
    // first then two Nexts reads the second title, Brazil.
    ASSERT_EQ(cursor.move(NavigationDirection::Next), NavigationResult::Found);
    ASSERT_EQ(textField(*table, cursor.buffer, 1), "Brazil");
    std::vector<uint8_t> edited = cursor.buffer;
    setTextField(fields, edited, 1, "Zardoz");
    setIntField(fields, edited, 2, 1974);
    // Both indexed fields change, so both indexes must move the entry: Zardoz is last by title
    // and, at 1974, first by year.
    ASSERT_TRUE(cursor.update(edited));
    EXPECT_EQ(titlesBy("ByTitle"), (std::vector<std::string>{"Alien", "Cube", "Zardoz"}));
    EXPECT_EQ(titlesBy("ByYear"), (std::vector<std::string>{"Zardoz", "Alien", "Cube"}));

    // In title order: deleting Cube leaves the cursor on Zardoz, deleting the last one on the prior.
    cursor.state().indexId = indexId("ByTitle");
    cursor.first();
    cursor.move(NavigationDirection::Next);
    cursor.move(NavigationDirection::Next);
    ASSERT_EQ(textField(*table, cursor.buffer, 1), "Cube");
    ASSERT_TRUE(table->deleteRecord(cursor));
    // Current re-reads the record the delete moved the cursor onto.
    ASSERT_EQ(cursor.move(NavigationDirection::Current), NavigationResult::Found);
    EXPECT_EQ(textField(*table, cursor.buffer, 1), "Zardoz");
    ASSERT_TRUE(table->deleteRecord(cursor));
    ASSERT_EQ(cursor.move(NavigationDirection::Current), NavigationResult::Found);
    EXPECT_EQ(textField(*table, cursor.buffer, 1), "Alien");
    // Deleting the only record left puts the cursor before the start, so a Next finds nothing.
    ASSERT_TRUE(table->deleteRecord(cursor));
    EXPECT_TRUE(cursor.state().bof);
    EXPECT_EQ(cursor.move(NavigationDirection::Next), NavigationResult::AfterLast);
    EXPECT_EQ(titlesBy("ByYear"), std::vector<std::string>{});
    // A record that is gone can be neither rewritten nor deleted.
    EXPECT_FALSE(cursor.update(title("Ghost", 2000)));
    EXPECT_FALSE(table->deleteRecord(cursor));
}

// Deleted records leave holes in the slots: physical record numbers still count 1, 2, ... over
// the records in use, the span covers every slot in use, and an emptied table starts at slot 0.
TEST_F(TitlesTest, PhysicalNumbersCountTheRecordsInUse) {
    // Ids 1 to 6 go into slots 0 to 5.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(cursor.insert(title("T" + std::to_string(i), 1990 + i)));
    // Ids 1, 3 and 6 are in slots 0, 2 and 5, which leaves T1, T3 and T4 in slots 1, 3 and 4.
    for (const int64_t id : {1, 3, 6}) {  // the first, a middle and the last record
        ASSERT_TRUE(gotoId(id));
        ASSERT_TRUE(table->deleteRecord(cursor));
    }
    ASSERT_EQ(table->getRecordCount(cursor), 3);
    // The highest slot in use is now 4, so the span is 5, holes included.
    EXPECT_EQ(table->physicalRecordSpan(), 5);

    cursor.first();
    ASSERT_EQ(cursor.move(NavigationDirection::Next), NavigationResult::Found);
    EXPECT_EQ(textField(*table, cursor.buffer, 1), "T1");
    EXPECT_EQ(table->getPhysicalRecNo(cursor), 1);
    EXPECT_EQ(table->getRecNo(cursor), 1);
    // Number 3 is the third record in use, T4, which sits in slot 4, as recordIdToNumber then
    // answers.
    table->gotoPhysicalRecNo(cursor, 3);
    ASSERT_EQ(cursor.move(NavigationDirection::Current), NavigationResult::Found);
    EXPECT_EQ(textField(*table, cursor.buffer, 1), "T4");
    EXPECT_EQ(table->recordIdToNumber(cursor.state().position), 4);
    // A number past the records leaves the cursor where it was.
    table->gotoPhysicalRecNo(cursor, 4);
    EXPECT_EQ(cursor.state().position, (RecordId{4, 0}));
    // Through an index the numbers follow the index order.
    cursor.state().indexId = indexId("ByYear");
    // By year the records are T1 1991, T3 1993 and T4 1994, so number 2 is T3.
    table->setRecNo(cursor, 2);
    ASSERT_EQ(cursor.move(NavigationDirection::Current), NavigationResult::Found);
    EXPECT_EQ(textField(*table, cursor.buffer, 1), "T3");
    EXPECT_EQ(table->getRecNo(cursor), 2);
    cursor.state().indexId = -1;

    // Deleting every record resets the slots; the next insert takes slot 0.
    while (table->getRecordCount(cursor) > 0) {
        // Each pass deletes the first record left, until the count reaches 0.
        cursor.first();
        ASSERT_EQ(cursor.move(NavigationDirection::Next), NavigationResult::Found);
        ASSERT_TRUE(table->deleteRecord(cursor));
    }
    ASSERT_TRUE(cursor.insert(title("Again", 2000)));
    EXPECT_EQ(cursor.state().position, (RecordId{0, 0}));
    EXPECT_EQ(table->getPhysicalRecNo(cursor), 1);
}

// Random inserts, updates and deletes against a model; then both indexes, a full scan and the
// physical record numbers agree with it.
TEST_F(TitlesTest, RandomWritesAgreeWithAModel) {
    // A fixed seed makes the run the same every time.
    std::mt19937 random(20260101);
    std::map<int64_t, std::pair<std::string, int32_t>> model;  // Id -> (Title, Year)
    const auto randomTitle = [&] {
        std::string text(1 + random() % 30, 'a');
        for (char& c : text)
            c = static_cast<char>('a' + random() % 26);
        return text;
    };
    for (int step = 0; step < 2000; ++step) {
        const int action = static_cast<int>(random() % 10);
        // Six in ten actions insert, and an empty model always inserts.
        if (action < 6 || model.empty()) {
            const std::string text = randomTitle();
            const auto year = static_cast<int32_t>(1900 + random() % 120);
            ASSERT_TRUE(cursor.insert(title(text, year)));
            // After the insert the cursor's buffer holds the record with the Id the table gave it,
            // and that Id keys the model.
            model[intField(*table, cursor.buffer, 0)] = {text, year};
            continue;
        }
        auto it = model.begin();
        std::advance(it, static_cast<long>(random() % model.size()));
        ASSERT_TRUE(gotoId(it->first));
        // The remaining actions split evenly between updates and deletes.
        if (action < 8) {
            std::vector<uint8_t> edited = cursor.buffer;
            it->second = {randomTitle(), static_cast<int32_t>(1900 + random() % 120)};
            setTextField(fields, edited, 1, it->second.first);
            setIntField(fields, edited, 2, it->second.second);
            ASSERT_TRUE(cursor.update(edited));
        } else {
            ASSERT_TRUE(table->deleteRecord(cursor));
            model.erase(it);
        }
    }

    // Titles and years can repeat, so the expected orders come from multisets; equal keys look the
    // same whichever record comes first.
    std::multiset<std::string> expectedTitles;
    std::multiset<int32_t> expectedYears;
    for (const auto& [id, value] : model) {
        expectedTitles.insert(value.first);
        expectedYears.insert(value.second);
    }
    EXPECT_EQ(titlesBy("ByTitle"), std::vector<std::string>(expectedTitles.begin(), expectedTitles.end()));
    cursor.state().indexId = indexId("ByYear");
    std::vector<int32_t> years;
    for (const auto& record : cursor.all())
        years.push_back(static_cast<int32_t>(intField(*table, record, 2)));
    EXPECT_EQ(years, std::vector<int32_t>(expectedYears.begin(), expectedYears.end()));

    cursor.state().indexId = -1;
    std::map<int64_t, std::pair<std::string, int32_t>> scanned;
    int64_t number = 0;
    cursor.first();
    while (cursor.move(NavigationDirection::Next) == NavigationResult::Found) {
        ++number;
        // Physical numbers follow the scan 1, 2, 3, ... with no gaps, whatever holes the deletes
        // left in the slots.
        ASSERT_EQ(table->getPhysicalRecNo(cursor), number);
        // Every slot in use lies below the span.
        ASSERT_LT(table->recordIdToNumber(cursor.state().position), table->physicalRecordSpan());
        scanned[intField(*table, cursor.buffer, 0)] = {textField(*table, cursor.buffer, 1),
                                                       static_cast<int32_t>(intField(*table, cursor.buffer, 2))};
    }
    EXPECT_EQ(scanned, model);
    EXPECT_EQ(table->getRecordCount(cursor), static_cast<int64_t>(model.size()));
    // Holes are not refilled, so newer records take higher slots and the last physical number
    // holds the highest Id.
    table->gotoPhysicalRecNo(cursor, number);
    ASSERT_EQ(cursor.move(NavigationDirection::Current), NavigationResult::Found);
    EXPECT_EQ(intField(*table, cursor.buffer, 0), model.rbegin()->first);
}

// The table outlives its cursors; emptying takes records, keys and the autoincrement counter;
// deleting takes the table, and the name can be used again.
TEST_F(TitlesTest, TablesStayUntilDeletedAndEmptyingStartsAfresh) {
    ASSERT_TRUE(cursor.insert(title("Stalker", 1979)));
    ASSERT_TRUE(cursor.insert(title("Solaris", 1972)));
    // Closing the only cursor leaves the table in the database.
    cursor.close();
    EXPECT_EQ(database.tableNames(), std::vector<std::string>{"Titles"});
    // Opening by name ignores case.
    cursor.open(database, "TITLES");
    EXPECT_EQ(titlesBy("ByTitle"), (std::vector<std::string>{"Solaris", "Stalker"}));

    TestCursor admin(session);
    // The other cursor is still open, so the table cannot be deleted yet and 20017 is reported.
    EXPECT_EQ(test::errorCodeOf([&] { table->checkCanDelete(admin, false); }), 20017);
    table->emptyTable(admin);
    EXPECT_EQ(table->getRecordCount(cursor), 0);
    EXPECT_EQ(titlesBy("ByYear"), std::vector<std::string>{});
    ASSERT_TRUE(cursor.insert(title("Mirror", 1975)));
    // Emptying reset the autoincrement counter, so the first new record gets Id 1 again.
    EXPECT_EQ(intField(*table, cursor.buffer, 0), 1);
    EXPECT_EQ(titlesBy("ByTitle"), std::vector<std::string>{"Mirror"});
    // Emptying and the insert after it leave no page changes pending for the session.
    EXPECT_FALSE(table->pageManager()->hasChanges(session.sessionId()));

    cursor.close();
    // With no cursor open this succeeds, and the table is gone from the database.
    table->checkCanDelete(admin, false);
    EXPECT_TRUE(database.tableNames().empty());
    EXPECT_EQ(database.findTableData("Titles"), nullptr);
    // The freed name can be given to a new table, which starts empty.
    table = &create("Titles", fields, indexes);
    cursor.open(database, "Titles");
    EXPECT_EQ(cursor.all().size(), 0u);
}

// The pages of a write are committed with it: a rollback of the session, in a transaction or a
// batch, leaves records and keys in step.
TEST_F(TitlesTest, WritesInATransactionOrABatchStandWithTheirKeys) {
    // The first insert runs in a transaction and the second also in batch mode; both stay after
    // the session's changes are cancelled.
    session.transaction = true;
    ASSERT_TRUE(cursor.insert(title("Ran", 1985)));
    cursor.state().batchMode = true;
    ASSERT_TRUE(cursor.insert(title("Ikiru", 1952)));
    database.cancelChanges(session.sessionId());
    session.transaction = false;
    cursor.state().batchMode = false;
    EXPECT_EQ(titlesBy("ByTitle"), (std::vector<std::string>{"Ikiru", "Ran"}));
    // In physical order Ran comes first, in slot order of insertion.
    EXPECT_EQ(titlesBy(""), (std::vector<std::string>{"Ran", "Ikiru"}));
    ASSERT_TRUE(gotoId(1));
    // Id 1 is Ran; deleting it takes its keys too, so the year index holds only Ikiru.
    ASSERT_TRUE(table->deleteRecord(cursor));
    EXPECT_EQ(titlesBy("ByYear"), std::vector<std::string>{"Ikiru"});
}

TEST_F(MemoryTableTest, KeyConstraintsComeWithTheirIndexes) {
    FieldDefs fields;
    test::addField(fields, "Code", ColumnType::Integer);
    test::addField(fields, "Name", ColumnType::String, 20);
    fields.calculateOffsets();
    IndexDefs indexes;
    test::addIndex(indexes, "ByCode", {"Code"}, true);
    ConstraintDefs constraints;
    // The unique constraint is tied to the ByCode index by name.
    UniqueConstraintDef& unique = constraints.addUnique();
    unique.setName("U_Code");
    unique.setTargetName("ByCode");
    unique.columns().push_back({"Code", 0});
    MemoryTableData& table = create("Codes", fields, indexes, constraints);
    TestCursor cursor(session);
    cursor.open(database, "Codes");
    const auto row = [&](int32_t code, const char* name) {
        std::vector<uint8_t> record = cursor.newRecord();
        setIntField(fields, record, 0, code);
        setTextField(fields, record, 1, name);
        return record;
    };
    ASSERT_TRUE(cursor.insert(row(1, "One")));
    // A second record with Code 1 breaks U_Code and is refused with 30320.
    EXPECT_EQ(test::errorCodeOf([&] { cursor.insert(row(1, "Uno")); }), 30320);

    // An index added later brings its constraint, and takes it along when it is dropped.
    IndexDefs more;
    test::addIndex(more, "ByName", {"Name"}, true);
    // A unique index added to the existing table brings a constraint of its own, making two.
    const int32_t byName = table.addIndex(more[0], &cursor);
    EXPECT_EQ(table.constraintDefs().count(), 2);
    EXPECT_EQ(test::errorCodeOf([&] { cursor.insert(row(2, "One")); }), 30320);
    table.dropIndex(byName, &cursor);
    EXPECT_EQ(table.constraintDefs().count(), 1);
    // Once ByName is dropped with its constraint, a second "One" is accepted.
    EXPECT_TRUE(cursor.insert(row(2, "One")));
    EXPECT_FALSE(table.pageManager()->hasChanges(session.sessionId()));
}

// What each operation answers on a table that was never created or a cursor without a buffer.
TEST_F(MemoryTableTest, FailuresNameTheirOperation) {
    // The name has an entry but no table was ever created for it.
    auto& ghost = static_cast<MemoryTableData&>(database.getTableData("Ghost"));
    TestCursor cursor(session);
    FieldDefs none;
    const struct {
        const char* what;
        std::function<void()> action;
        int code;
    } cases[] = {
        {"insert", [&] { ghost.insertRecord(cursor); }, 10010},
        {"update", [&] { ghost.updateRecord(cursor); }, 10014},
        {"delete", [&] { ghost.deleteRecord(cursor); }, 10013},
        {"count", [&] { ghost.getRecordCount(cursor); }, 10009},
        {"goto", [&] { ghost.gotoPhysicalRecNo(cursor, 1); }, 10074},
        {"number", [&] { ghost.getPhysicalRecNo(cursor); }, 10033},
        {"open", [&] { ghost.addCursor(cursor); }, 10028},
        {"empty", [&] { ghost.emptyTable(cursor); }, 10073},
        {"no fields", [&] { ghost.createTable(cursor, none, {}, {}); }, 10025},
        {"blob", [&] { ghost.getBlobData(cursor, cursor.buffer, 0); }, 10000},
    };
    // Each case names its operation, so a failed check shows which one gave the wrong code.
    for (const auto& c : cases)
        EXPECT_EQ(test::errorCodeOf(c.action), c.code) << c.what;
    EXPECT_TRUE(database.tableNames().empty());

    // A creation that fails part way leaves nothing of the table behind.
    FieldDefs fields;
    test::addField(fields, "Id", ColumnType::Integer);
    fields.calculateOffsets();
    ConstraintDefs constraints;
    UniqueConstraintDef& unique = constraints.addUnique();
    unique.setName("U_Id");
    unique.setTargetName("NoSuchIndex");
    // The constraint names an index the table does not have, so creation fails with 30326.
    EXPECT_EQ(test::errorCodeOf([&] { create("Ghost", fields, {}, constraints); }), 30326);
    EXPECT_FALSE(ghost.inUse());
    EXPECT_EQ(ghost.pageManager(), nullptr);
    EXPECT_TRUE(database.tableNames().empty());

    MemoryTableData& table = create("Ghost", fields);
    EXPECT_EQ(table.constraintDefs().count(), 0);
    // A name differing only in case counts as taken and is refused with 30395.
    EXPECT_EQ(test::errorCodeOf([&] { create("GHOST", fields); }), 30395);
    cursor.open(database, "Ghost");
    // With the record buffer emptied, insert answers 10018 and update 10017.
    cursor.state().recordBuffer = {};
    EXPECT_EQ(test::errorCodeOf([&] { table.insertRecord(cursor); }), 10018);
    EXPECT_EQ(test::errorCodeOf([&] { table.updateRecord(cursor); }), 10017);
}

// Summaries: Title and a memo, stored without compression and compressed.
class SummariesTest : public MemoryTableTest, public ::testing::WithParamInterface<uint8_t> {
protected:
    SummariesTest() {
        test::addField(fields, "Title", ColumnType::String, 40);
        test::addField(fields, "Summary", ColumnType::Memo);
        // The parameter is the compression algorithm; 0 stores values as they are, and the
        // compression mode is turned on only for a non-zero algorithm.
        fields[1].setBlobCompressionAlgorithm(GetParam());
        fields[1].setBlobCompressionMode(GetParam() == 0 ? 0 : 1);
        fields.calculateOffsets();
        table = &create("Summaries", fields);
        cursor.open(database, "Summaries");
    }
    std::vector<uint8_t> note(const std::string& name, const std::string& summary) {
        std::vector<uint8_t> record = cursor.newRecord();
        setTextField(fields, record, 0, name);
        test::writeBlob(*table, cursor, record, 1, summary);
        return record;
    }
    bool gotoTitle(const std::string& name) {
        cursor.first();
        while (cursor.move(NavigationDirection::Next) == NavigationResult::Found) {
            if (textField(*table, cursor.buffer, 0) == name)
                return true;
        }
        return false;
    }

    FieldDefs fields;
    MemoryTableData* table = nullptr;
    TestCursor cursor{session};
};

INSTANTIATE_TEST_SUITE_P(Compression, SummariesTest, ::testing::Values(uint8_t{0}, uint8_t{1}));

TEST_P(SummariesTest, ValuesOfEverySizeReadBackAndGoWithTheirRecords) {
    const std::map<std::string, std::string> values{{"empty", ""}, {"one", "x"}, {"long", test::sampleText(300000)}};
    for (const auto& [name, value] : values)
        ASSERT_TRUE(cursor.insert(note(name, value)));
    // The empty string leaves the field null, so only "x" and the long text are stored.
    EXPECT_EQ(table->blobs().storedCount(), 2u);
    for (const auto& [name, value] : values) {
        ASSERT_TRUE(gotoTitle(name));
        EXPECT_EQ(isFieldNull(cursor.buffer, 1), value.empty());
        EXPECT_EQ(test::readBlob(*table, cursor, 1), value);
        const BlobFieldData data = table->getBlobData(cursor, cursor.buffer, 1);
        EXPECT_EQ(data.uncompressedSize, static_cast<int64_t>(value.size()));
        // Blocks are used only when compressing a value that is not empty.
        EXPECT_EQ(data.blockCount > 0, GetParam() != 0 && !value.empty());
    }

    // A new value replaces the stored one at the update; the old one is freed then.
    ASSERT_TRUE(gotoTitle("one"));
    std::vector<uint8_t> edited = cursor.buffer;
    // Writing into a copy of the buffer makes a new value but does not replace the stored one;
    // that happens at the update.
    test::writeBlob(*table, cursor, edited, 1, "yz");
    EXPECT_EQ(table->blobs().storedCount(), 2u);
    ASSERT_TRUE(cursor.update(edited));
    // After the update the old value of "one" is freed, leaving two values.
    EXPECT_EQ(table->blobs().valueCount(), 2u);
    ASSERT_TRUE(gotoTitle("one"));
    EXPECT_EQ(test::readBlob(*table, cursor, 1), "yz");
    // Deleting the record frees its value; emptying frees the rest.
    ASSERT_TRUE(table->deleteRecord(cursor));
    EXPECT_EQ(table->blobs().valueCount(), 1u);
    TestCursor admin(session);
    table->emptyTable(admin);
    EXPECT_EQ(table->blobs().valueCount(), 0u);
}

// Edits that are cancelled, buffers that are copied and handles nobody made never touch a
// stored value.
TEST_P(SummariesTest, StoredValuesBelongToOneRecordEach) {
    const std::string plot = test::sampleText(5000);
    std::vector<uint8_t> record = note("Heat", plot);
    ASSERT_TRUE(cursor.insert(record));

    // A cancelled edit: the buffer's new value goes, the stored one stays.
    std::vector<uint8_t> edited = cursor.buffer;
    test::writeBlob(*table, cursor, edited, 1, "changed");
    // The record's stored value and the edit's new value are both held now.
    EXPECT_EQ(table->blobs().valueCount(), 2u);
    table->beforeWrite(edited);
    table->beforeWrite(cursor.buffer);
    // After beforeWrite on both buffers the edit's value is gone and the stored one stays.
    EXPECT_EQ(table->blobs().valueCount(), 1u);
    ASSERT_TRUE(gotoTitle("Heat"));
    EXPECT_EQ(test::readBlob(*table, cursor, 1), plot);

    // The buffer of a stored record inserted again: the second record gets its own copy.
    setTextField(fields, record, 0, "Heat again");
    // The buffer still has the first record's handle, so the insert gives the second record a copy
    // of its own.
    ASSERT_TRUE(cursor.insert(record));
    EXPECT_EQ(table->blobs().storedCount(), 2u);
    ASSERT_TRUE(gotoTitle("Heat"));
    // Deleting the first record frees only its own value; the copy stays readable.
    ASSERT_TRUE(table->deleteRecord(cursor));
    ASSERT_TRUE(gotoTitle("Heat again"));
    EXPECT_EQ(test::readBlob(*table, cursor, 1), plot);

    // A handle this table never made is no value.
    std::vector<uint8_t> forged = cursor.newRecord();
    setTextField(fields, forged, 0, "Forged");
    setFieldNull(forged, 1, false);
    // Puts a handle the table never issued into a non-null memo field.
    storeLE<uint32_t>(forged.data() + fields[1].memoryOffset() + kBlobHandleOffset, 0xFFFFFFF0);
    cursor.buffer = forged;
    cursor.state().recordBuffer = cursor.buffer;
    EXPECT_EQ(test::errorCodeOf([&] { table->getBlobData(cursor, cursor.buffer, 1); }), 10511);
    EXPECT_EQ(test::errorCodeOf([&] { table->openBlobStream(cursor, BlobStreamMode::Read, 1); }), 10112);
    EXPECT_EQ(test::errorCodeOf([&] { table->freeBlobField(cursor.buffer, 1); }), 10118);
    // The insert clears the unknown handle to null and stores nothing.
    ASSERT_TRUE(cursor.insert(forged));
    EXPECT_TRUE(isFieldNull(cursor.buffer, 1));
    EXPECT_EQ(table->blobs().storedCount(), 1u);

    // Field 0 is a string, not a blob, and is refused with 30625; field 2 does not exist and gives
    // 10000.
    EXPECT_EQ(test::errorCodeOf([&] { table->openBlobStream(cursor, BlobStreamMode::Read, 0); }), 30625);
    EXPECT_EQ(test::errorCodeOf([&] { table->openBlobStream(cursor, BlobStreamMode::Read, 2); }), 10000);
}

// A value handed between tables with getBlobData / setBlobData arrives whole, either way.
TEST_P(SummariesTest, ValuesMoveBetweenMemoryAndTemporaryTables) {
    TemporaryDatabaseData temporaryDatabase;
    test::TestSession temporarySession;
    temporaryDatabase.addSession(temporarySession);
    {
        TestCursor creator(temporarySession);
        temporaryDatabase.getTableData("Copy").createTable(creator, fields, {}, {});
    }
    TestCursor copyCursor(temporarySession);
    copyCursor.open(temporaryDatabase, "Copy");
    auto& copy = static_cast<TemporaryTableData&>(*copyCursor.table);

    const std::string plot = test::sampleText(250000);
    ASSERT_TRUE(cursor.insert(note("Ran", plot)));
    std::vector<uint8_t> record = copyCursor.newRecord();
    setTextField(fields, record, 0, "Ran");
    // The value is read out of the memory table and handed to the temporary table's record before
    // it is inserted.
    copy.setBlobData(record, 1, table->getBlobData(cursor, cursor.buffer, 1));
    ASSERT_TRUE(copyCursor.insert(record));
    EXPECT_EQ(test::readBlob(copy, copyCursor, 1), plot);

    std::vector<uint8_t> back = cursor.newRecord();
    setTextField(fields, back, 0, "Ran again");
    // The same move the other way, from the temporary table into a new memory record.
    table->setBlobData(back, 1, copy.getBlobData(copyCursor, copyCursor.buffer, 1));
    ASSERT_TRUE(cursor.insert(back));
    EXPECT_EQ(test::readBlob(*table, cursor, 1), plot);
    // The cursor is closed before its session leaves the temporary database.
    copyCursor.close();
    temporaryDatabase.removeSession(temporarySession);
}

TEST_F(MemoryTableTest, BlobStreamsNeedABlockSize) {
    FieldDefs fields;
    test::addField(fields, "Clip", ColumnType::Blob);
    fields[0].setBlobBlockSize(0);
    fields.calculateOffsets();
    MemoryTableData& table = create("Clips", fields);
    TestCursor cursor(session);
    cursor.open(database, "Clips");
    // With a block size of 0 a write stream cannot be opened, and 10420 is reported.
    EXPECT_EQ(test::errorCodeOf([&] { table.openBlobStream(cursor, BlobStreamMode::Write, 0); }), 10420);
}

}  // namespace
}  // namespace rk
