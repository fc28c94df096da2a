/*
 * Tests table data on disk through cursors from the shared disk-table fixture. The fixture
 * supplies the session, the database, table creation, reopen, detach and attach, and the file
 * check. Most tests fill a table through a cursor, then close and reopen it or repair it. They
 * then check what navigation, the indexes, the record counts and the file's page counts show.
 * Errors are compared by the code that test::errorCodeOf captures from the thrown exception.
 * Several tests drive random writes against a std::map model. Others damage the file on purpose or
 * fail a write through a faulty file system, and then expect repair on open to recover what was
 * committed.
 */
#include "engine/disk/disk_table_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "disk/disk_table_fixture.h"
#include "engine/os/faulty_file_system.h"
#include "support/thrown.h"

namespace rk {
namespace {

using test::intField;
using test::setIntField;
using test::setTextField;
using test::TestCursor;
using test::textField;
using DiskTableTest = test::DiskTableTest;

// Titles: Id (autoincrement), Title (40 bytes), Year; an index on Title and one on Year.
class TitlesTest : public test::DiskTableTest {
protected:
    // Fields and indexes are members declared before cursor, and the base fixture's session
    // already exists, so the table can be created and opened here.
    TitlesTest() {
        test::addField(fields, "Id", ColumnType::AutoIncInteger);
        test::addField(fields, "Title", ColumnType::String, 40);
        test::addField(fields, "Year", ColumnType::Integer);
        fields.calculateOffsets();
        addIndex("ByTitle", {"Title"});
        addIndex("ByYear", {"Year"});
        create("Titles", fields, indexes);
        cursor.open(*database, "Titles");
    }

    // Every column is ascending with the same "CASE" setting; unique defaults to false.
    void addIndex(const std::string& name, const std::vector<std::string>& columns, bool unique = false) {
        IndexDef& index = indexes.createAndAdd();
        index.setName(name);
        index.setColumns(columns, std::vector<std::string>(columns.size(), "ASC"),
                         std::vector<std::string>(columns.size(), "CASE"));
        index.setUnique(unique);
    }
    // The cursor is closed around the fixture's reopen and then opened again by table name.
    void reopenTitles() {
        cursor.close();
        reopen();
        cursor.open(*database, "Titles");
    }
    std::vector<uint8_t> title(const std::string& text, int32_t year) {
        std::vector<uint8_t> record = cursor.newRecord();
        setTextField(fields, record, 1, text);
        setIntField(fields, record, 2, year);
        return record;
    }
    int32_t indexId(const std::string& name) { return cursor.table->indexDefs().findByName(name)->objectId(); }
    std::vector<std::string> titlesBy(const std::string& index) {
        // An empty name sets indexId to -1, which reads in physical order; the id is reset to -1
        // afterwards so later calls are not affected.
        cursor.state().indexId = index.empty() ? -1 : indexId(index);
        std::vector<std::string> titles;
        for (const auto& record : cursor.all())
            titles.push_back(textField(*cursor.table, record, 1));
        cursor.state().indexId = -1;
        return titles;
    }

    FieldDefs fields;
    IndexDefs indexes;
    TestCursor cursor{*session};
};

TEST_F(TitlesTest, RecordsIndexesAndCountersSurviveReopen) {
    ASSERT_TRUE(cursor.insert(title("Stalker", 1979)));
    ASSERT_TRUE(cursor.insert(title("Solaris", 1972)));
    ASSERT_TRUE(cursor.insert(title("Mirror", 1975)));
    reopenTitles();

    // Title order is alphabetical; year order is 1972, 1975, 1979.
    EXPECT_EQ(titlesBy("ByTitle"), (std::vector<std::string>{"Mirror", "Solaris", "Stalker"}));
    EXPECT_EQ(titlesBy("ByYear"), (std::vector<std::string>{"Solaris", "Mirror", "Stalker"}));
    EXPECT_EQ(cursor.table->getRecordCount(cursor), 3);
    // The autoincrement counter went on from where it was.
    ASSERT_TRUE(cursor.insert(title("Nostalgia", 1983)));
    // Ids 1 to 3 went to the first inserts, so the first insert after reopen gets 4.
    EXPECT_EQ(intField(*cursor.table, cursor.buffer, 0), 4);
    EXPECT_TRUE(checkFile().ok());
}

TEST_F(TitlesTest, UpdateMovesIndexEntriesAndDeleteMovesToTheNeighbour) {
    ASSERT_TRUE(cursor.insert(title("Alien", 1979)));
    ASSERT_TRUE(cursor.insert(title("Brazil", 1985)));
    ASSERT_TRUE(cursor.insert(title("Cube", 1997)));

    // Brazil becomes Zardoz, 1974: both indexes follow.
    cursor.state().indexId = indexId("ByTitle");
    // first() places the cursor before Alien: the first Next reaches Alien and the second reaches
    // Brazil.
    cursor.first();
    ASSERT_EQ(cursor.move(NavigationDirection::Next), NavigationResult::Found);
    ASSERT_EQ(cursor.move(NavigationDirection::Next), NavigationResult::Found);
    ASSERT_EQ(textField(*cursor.table, cursor.buffer, 1), "Brazil");
    std::vector<uint8_t> edited = cursor.buffer;
    setTextField(fields, edited, 1, "Zardoz");
    setIntField(fields, edited, 2, 1974);
    ASSERT_TRUE(cursor.update(edited));
    EXPECT_EQ(titlesBy("ByTitle"), (std::vector<std::string>{"Alien", "Cube", "Zardoz"}));
    // In year order Zardoz (1974) now comes before Alien (1979) and Cube (1997).
    EXPECT_EQ(titlesBy("ByYear"), (std::vector<std::string>{"Zardoz", "Alien", "Cube"}));

    // Deleting Cube in title order leaves the cursor on Zardoz; deleting the last one on the prior.
    cursor.state().indexId = indexId("ByTitle");
    cursor.first();
    cursor.move(NavigationDirection::Next);
    cursor.move(NavigationDirection::Next);
    ASSERT_EQ(textField(*cursor.table, cursor.buffer, 1), "Cube");
    // In title order Alien, Cube, Zardoz, deleting Cube moves the cursor to the next record.
    ASSERT_TRUE(cursor.table->deleteRecord(cursor));
    ASSERT_EQ(cursor.move(NavigationDirection::Current), NavigationResult::Found);
    EXPECT_EQ(textField(*cursor.table, cursor.buffer, 1), "Zardoz");
    // Zardoz is now the last record, so deleting it moves the cursor back to Alien.
    ASSERT_TRUE(cursor.table->deleteRecord(cursor));
    ASSERT_EQ(cursor.move(NavigationDirection::Current), NavigationResult::Found);
    EXPECT_EQ(textField(*cursor.table, cursor.buffer, 1), "Alien");
    // With the table empty, the delete leaves the cursor at bof, and Next reports AfterLast.
    ASSERT_TRUE(cursor.table->deleteRecord(cursor));
    EXPECT_TRUE(cursor.state().bof);
    EXPECT_EQ(cursor.move(NavigationDirection::Next), NavigationResult::AfterLast);
    EXPECT_EQ(titlesBy("ByYear"), std::vector<std::string>{});
}

TEST_F(TitlesTest, NonAsciiTitlesStoreWholeAndTooLongOnesAreRefused) {
    const std::string title40 = "Amélie – Le Fabuleux Destin d’A";  // 38 bytes with its multi-byte letters
    // The limit counts bytes, not letters, so the multi-byte characters must still total under 40.
    ASSERT_LT(title40.size(), 40u);
    ASSERT_TRUE(cursor.insert(title(title40, 2001)));
    std::vector<uint8_t> record = cursor.newRecord();
    const std::string tooLong = "Дерсу Узала – the film of the taiga";  // 40 bytes and more
    ASSERT_GE(tooLong.size(), 40u);
    // Setting an over-long text throws and leaves the field NULL, as the next check shows.
    EXPECT_EQ(test::errorCodeOf([&] { setTextField(fields, record, 1, tooLong); }), 20056);
    EXPECT_TRUE(isFieldNull(record, 1));
    reopenTitles();
    // After reopen, the physical scan returns the one stored title byte for byte.
    EXPECT_EQ(titlesBy(""), std::vector<std::string>{title40});
}

TEST_F(TitlesTest, RestrictedCursorSkipsRecordsThatDoNotPass) {
    for (int year = 1970; year < 1980; ++year)
        ASSERT_TRUE(cursor.insert(title("T" + std::to_string(year), year)));
    cursor.setCallback(
        [&](std::span<const uint8_t> record, const RecordId&) { return intField(*cursor.table, record, 2) % 3 == 0; });
    EXPECT_EQ(titlesBy("ByYear"), (std::vector<std::string>{"T1971", "T1974", "T1977"}));
    cursor.state().indexId = indexId("ByYear");
    // Placing the cursor at eof and moving Prior skips 1979 and 1978, which fail the filter, and
    // lands on T1977.
    cursor.state().bof = false;
    cursor.state().eof = true;
    ASSERT_EQ(cursor.move(NavigationDirection::Prior), NavigationResult::Found);
    EXPECT_EQ(textField(*cursor.table, cursor.buffer, 1), "T1977");
}

// Each violated constraint gives its error and leaves the table as it was.
TEST_F(DiskTableTest, ConstraintViolationsLeaveTheTableUnchanged) {
    FieldDefs fields;
    test::addField(fields, "Code", ColumnType::Integer);
    test::addField(fields, "Name", ColumnType::String, 20);
    test::addField(fields, "Rating", ColumnType::Integer);
    fields.calculateOffsets();
    IndexDefs indexes;
    IndexDef& primary = indexes.createAndAdd();
    primary.setName("PK");
    primary.setColumns({"Code"}, {"ASC"}, {"CASE"});
    primary.setPrimary(true);
    primary.setUnique(true);
    IndexDef& unique = indexes.createAndAdd();
    unique.setName("UName");
    unique.setColumns({"Name"}, {"ASC"}, {"CASE"});
    unique.setUnique(true);
    ConstraintDefs constraints;
    PrimaryConstraintDef& pk = constraints.addPrimary();
    pk.setName("PK_Code");
    pk.setTargetName("PK");
    pk.columns().push_back({"Code", 0});
    UniqueConstraintDef& uq = constraints.addUnique();
    uq.setName("U_Name");
    uq.setTargetName("UName");
    uq.columns().push_back({"Name", 0});
    NotNullConstraintDef& notNull = constraints.addNotNull();
    notNull.setName("NN_Name");
    notNull.setTargetName("Name");
    CheckConstraintDef& check = constraints.addCheck();
    check.setName("Range");
    check.setTargetName("Rating");
    Variant low;
    low.setAsInteger(1);
    Variant high;
    high.setAsInteger(10);
    check.setMinValue(low);
    check.setMaxValue(high);
    create("Ratings", fields, indexes, constraints);

    TestCursor cursor(*session);
    cursor.open(*database, "Ratings");
    // A negative code or rating, or a null name, leaves that field NULL, so each case can leave
    // out exactly one value.
    const auto row = [&](int32_t code, const char* name, int32_t rating) {
        std::vector<uint8_t> record = cursor.newRecord();
        if (code >= 0)
            setIntField(fields, record, 0, code);
        if (name != nullptr)
            setTextField(fields, record, 1, name);
        if (rating >= 0)
            setIntField(fields, record, 2, rating);
        return record;
    };
    ASSERT_TRUE(cursor.insert(row(1, "Alpha", 5)));
    // Each refused insert must leave the table's change count at this value.
    const int32_t changes = cursor.table->changeCount();
    const struct {
        std::vector<uint8_t> record;
        int code;
    } cases[] = {
        {row(-1, "Beta", 5), 30330},  // every key field NULL
        {row(1, "Beta", 5), 30319},   // duplicate primary key
        {row(2, "Alpha", 5), 30320},  // duplicate unique name
        {row(2, nullptr, 5), 30026},  // name NULL
        {row(2, "Beta", 0), 30029},   // below the minimum
        {row(2, "Beta", 11), 30030},  // above the maximum
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::errorCodeOf([&] { cursor.insert(c.record); }), c.code);
        EXPECT_EQ(cursor.table->changeCount(), changes);
    }
    // Rating -1 leaves the field NULL, and the range check lets a NULL through.
    EXPECT_TRUE(cursor.insert(row(2, "Beta", -1)));  // a NULL passes the check
    EXPECT_EQ(cursor.all().size(), 2u);
}

TEST_F(DiskTableTest, CreateFailuresLeaveNothingBehind) {
    const FileCheckResult before = checkFile();
    FieldDefs none;
    // A table with no fields is refused.
    EXPECT_EQ(test::errorCodeOf([&] { create("Empty", none); }), 20128);

    FieldDefs huge;
    test::addField(huge, "Text", ColumnType::String, 5000);
    huge.calculateOffsets();
    // A single 5000-byte text field is refused with its own error.
    EXPECT_EQ(test::errorCodeOf([&] { create("Huge", huge); }), 20174);

    FieldDefs fields;
    test::addField(fields, "Id", ColumnType::Integer);
    fields.calculateOffsets();
    create("Films", fields);
    const FileCheckResult withFilms = checkFile();
    // "FILMS" is refused because the names compare without regard to case, and only "Films"
    // exists.
    EXPECT_EQ(test::errorCodeOf([&] { create("FILMS", fields); }), 30395);
    EXPECT_EQ(database->tableNames(), std::vector<std::string>{"Films"});

    const FileCheckResult after = checkFile();
    EXPECT_TRUE(after.ok());
    // The failed creates used no pages, so the count still matches the file with Films alone.
    EXPECT_EQ(after.usedPages, withFilms.usedPages);
    EXPECT_GT(withFilms.usedPages, before.usedPages);
}

TEST_F(TitlesTest, EmptyingRenamingAndDeletingGiveThePagesBack) {
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(cursor.insert(title("Title " + std::to_string(i), 1900 + i % 100)));
    const FileCheckResult full = checkFile();
    // 500 records span more than three record pages, so the empty below has something to free.
    ASSERT_GT(pagesOfType(full, PageType::TableRecord), 3);
    cursor.close();

    TestCursor admin(*session);
    // Emptying goes through a fresh admin cursor because the test's cursor is closed.
    database->getTableData("Titles").emptyTable(admin);
    FileCheckResult check = checkFile();
    EXPECT_TRUE(check.ok());
    EXPECT_EQ(pagesOfType(check, PageType::TableRecord), 0);

    database->getTableData("Titles").renameTable("Films", admin);
    EXPECT_EQ(database->tableNames(), std::vector<std::string>{"Films"});
    cursor.open(*database, "Films");
    EXPECT_EQ(cursor.all().size(), 0u);
    ASSERT_TRUE(cursor.insert(title("Again", 2000)));
    cursor.close();

    // After this call the table is gone from tableNames, and the check below finds no page of any
    // per-table type left.
    database->getTableData("Films").checkCanDelete(admin, false);
    EXPECT_TRUE(database->tableNames().empty());
    check = checkFile();
    EXPECT_TRUE(check.ok());
    for (PageType type : {PageType::TableRecord, PageType::TableIndex, PageType::TableMetaData,
                          PageType::TableMostUpdated, PageType::TableLocks})
        EXPECT_EQ(pagesOfType(check, type), 0) << static_cast<int>(type);

    // The free tail goes back to the file system, and the name can be used again at once.
    const auto sizeBefore = std::filesystem::file_size(path);
    // Truncation only shrinks the file when its free pages are at the end, and after the delete
    // the file must get smaller.
    database->truncateFreeSpace();
    EXPECT_LT(std::filesystem::file_size(path), sizeBefore);
    create("Titles", fields, indexes);
    EXPECT_TRUE(checkFile().ok());
}

TEST_F(TitlesTest, ExclusiveOpenIsRefusedWhileAnotherCursorHasTheTable) {
    TestCursor second(*session);
    second.state().exclusive = true;
    // The fixture's cursor still has Titles open, so the exclusive open, the delete and the rename
    // are each refused with their own code.
    EXPECT_EQ(test::errorCodeOf([&] { second.open(*database, "Titles"); }), 20242);
    TestCursor admin(*session);
    EXPECT_EQ(test::errorCodeOf([&] { database->getTableData("Titles").checkCanDelete(admin, false); }), 20017);
    EXPECT_EQ(test::errorCodeOf([&] { database->getTableData("Titles").renameTable("X", admin); }), 10150);
}

TEST_F(TitlesTest, RepairOnOpenRebuildsThePageIndexFromTheTablesPages) {
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(cursor.insert(title("Title " + std::to_string(i), 1950)));
    // Counters that lie about the records.
    auto& table = static_cast<DiskTableData&>(*cursor.table);
    // Keeps the change count but sets the record count to 17. It saves that into the table's state
    // and commits it, so the next open reads a wrong count.
    table.diskRecords().setCounters(table.diskRecords().changeCount(), 17);
    table.saveMostUpdated(session->sessionId());
    database->applyChanges(session->sessionId(), false);
    cursor.close();
    reopen();

    TestCursor repairing(*session);
    // repairOnOpen rebuilds from the table's pages, so the count goes back to the 300 records
    // actually stored.
    repairing.state().repairOnOpen = true;
    repairing.open(*database, "Titles");
    EXPECT_EQ(repairing.table->getRecordCount(repairing), 300);
    EXPECT_EQ(repairing.all().size(), 300u);
    repairing.close();
    reopen();
    cursor.open(*database, "Titles");
    // The repaired count was written to the file: a plain open after reopen still sees 300.
    EXPECT_EQ(cursor.table->getRecordCount(cursor), 300);
}

TEST_F(TitlesTest, RepairOnOpenDropsARecordPageThatCannotBeReadAndKeepsTheOthers) {
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(cursor.insert(title("Title " + std::to_string(i), 1950 + i)));
    auto& table = static_cast<DiskTableData&>(*cursor.table);
    const std::vector<PageNo> pages = table.diskRecords().pageIndex().indexedPages(session->sessionId());
    ASSERT_GE(pages.size(), 3u);
    // The second indexed page is damaged, and its counter gives the number of records that will be
    // lost with it.
    const PageNo damaged = pages[1];
    const int32_t lost = table.diskRecords().pageIndex().counterOf(session->sessionId(), damaged);
    const int64_t pageSize = database->pageSize();
    cursor.close();
    // The fixture lets go of the file so it can be rewritten directly; attach picks it up again.
    detach();
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        // The page's file offset is 380 bytes plus its number times the page size. A whole page of
        // one repeated byte is written there.
        file.seekp(380 + damaged * pageSize);
        const std::string garbage(static_cast<size_t>(pageSize), '\x5a');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    attach();

    // Read as it is, the table stumbles on the page.
    cursor.open(*database, "Titles");
    // Without repair, the full scan throws when it reaches the damaged page.
    EXPECT_ANY_THROW(cursor.all());
    cursor.close();
    reopen();
    database->setRepairMode(true);
    TestCursor repairing(*session);
    repairing.state().repairOnOpen = true;
    repairing.open(*database, "Titles");
    std::set<int32_t> years;
    for (const auto& record : repairing.all())
        years.insert(static_cast<int32_t>(intField(*repairing.table, record, 2)));
    EXPECT_EQ(static_cast<int64_t>(years.size()), 300 - lost);
    EXPECT_EQ(repairing.table->getRecordCount(repairing), 300 - lost);
    repairing.state().indexId = repairing.table->indexDefs().findByName("ByYear")->objectId();
    // The ByYear index was rebuilt to match: it yields the same number of records as the scan.
    EXPECT_EQ(repairing.all().size(), years.size());
    repairing.close();
    database->setRepairMode(false);
}

// Random inserts, updates and deletes against a model, then every record found through both
// indexes and a full scan after reopening, and the file checks clean.
TEST_F(TitlesTest, RandomWritesAgreeWithAModelAfterReopen) {
    std::mt19937 random(20261215);
    std::map<int64_t, std::pair<std::string, int32_t>> model;  // Id -> (Title, Year)
    const auto randomTitle = [&] {
        // Titles are 1 to 30 lowercase letters, always under the 40-byte field.
        std::string text(1 + random() % 30, 'a');
        for (char& c : text)
            c = static_cast<char>('a' + random() % 26);
        return text;
    };
    // Finds a record by Id with a full physical scan and leaves the cursor on it, ready for update
    // or delete.
    const auto gotoId = [&](int64_t id) {
        cursor.state().indexId = -1;
        cursor.first();
        while (cursor.move(NavigationDirection::Next) == NavigationResult::Found) {
            if (intField(*cursor.table, cursor.buffer, 0) == id)
                return true;
        }
        return false;
    };
    for (int step = 0; step < 1500; ++step) {
        const int action = static_cast<int>(random() % 10);
        // Inserts 60% of the time, always when the model is empty, and stores the autoincrement Id
        // the insert assigned as the model key.
        if (action < 6 || model.empty()) {
            const std::string text = randomTitle();
            const auto year = static_cast<int32_t>(1900 + random() % 120);
            ASSERT_TRUE(cursor.insert(title(text, year)));
            model[intField(*cursor.table, cursor.buffer, 0)] = {text, year};
            continue;
        }
        auto it = model.begin();
        std::advance(it, static_cast<long>(random() % model.size()));
        ASSERT_TRUE(gotoId(it->first));
        // Values 6–7 update title and year; 8–9 delete.
        if (action < 8) {
            std::vector<uint8_t> edited = cursor.buffer;
            it->second = {randomTitle(), static_cast<int32_t>(1900 + random() % 120)};
            setTextField(fields, edited, 1, it->second.first);
            setIntField(fields, edited, 2, it->second.second);
            ASSERT_TRUE(cursor.update(edited));
        } else {
            ASSERT_TRUE(cursor.table->deleteRecord(cursor));
            model.erase(it);
        }
    }
    reopenTitles();

    // Pairing each key with its Id keeps duplicate titles and years apart. Only the first member
    // of each pair is compared below, so the order among equal keys does not matter.
    std::multiset<std::pair<std::string, int64_t>> byTitle;
    std::multiset<std::pair<int32_t, int64_t>> byYear;
    for (const auto& [id, value] : model) {
        byTitle.insert({value.first, id});
        byYear.insert({value.second, id});
    }
    cursor.state().indexId = indexId("ByTitle");
    std::vector<std::string> titles;
    for (const auto& record : cursor.all())
        titles.push_back(textField(*cursor.table, record, 1));
    std::vector<std::string> expectedTitles;
    for (const auto& entry : byTitle)
        expectedTitles.push_back(entry.first);
    EXPECT_EQ(titles, expectedTitles);
    cursor.state().indexId = indexId("ByYear");
    std::vector<int32_t> years;
    for (const auto& record : cursor.all())
        years.push_back(static_cast<int32_t>(intField(*cursor.table, record, 2)));
    std::vector<int32_t> expectedYears;
    for (const auto& entry : byYear)
        expectedYears.push_back(entry.first);
    EXPECT_EQ(years, expectedYears);
    cursor.state().indexId = -1;
    std::map<int64_t, std::pair<std::string, int32_t>> scanned;
    for (const auto& record : cursor.all()) {
        // The Id read from each record rebuilds the whole model, so any missing, extra or changed
        // record makes the maps differ.
        scanned[intField(*cursor.table, record, 0)] = {textField(*cursor.table, record, 1),
                                                       static_cast<int32_t>(intField(*cursor.table, record, 2))};
    }
    EXPECT_EQ(scanned, model);
    EXPECT_EQ(cursor.table->getRecordCount(cursor), static_cast<int64_t>(model.size()));
    // The record count and the file check must also agree after all the writes.
    EXPECT_TRUE(checkFile().ok());
}

}  // namespace
}  // namespace rk

namespace rk {
namespace {

// A summary memo written through the table's BLOB path is stored with the record, read back
// after reopening, and its pages go with the record.
TEST_F(DiskTableTest, BlobValuesTravelWithTheirRecords) {
    FieldDefs fields;
    test::addField(fields, "Title", ColumnType::String, 40);
    test::addField(fields, "Summary", ColumnType::Memo);
    // The Summary field gets compression settings 1 and 1 so that the memo is written through that
    // path.
    fields[1].setBlobCompressionAlgorithm(1);
    fields[1].setBlobCompressionMode(1);
    fields.calculateOffsets();
    create("Notes", fields);
    TestCursor cursor(*session);
    cursor.open(*database, "Notes");
    auto& table = static_cast<DiskTableData&>(*cursor.table);

    std::string summary;
    // Repeats a numbered sentence until the summary reaches at least 300000 bytes, so it needs
    // pages of its own.
    for (int i = 0; summary.size() < 300000; ++i)
        summary += "A stranger arrives in town, scene " + std::to_string(i) + ". ";
    std::vector<uint8_t> record = cursor.newRecord();
    setTextField(fields, record, 0, "Shane");
    {
        // The text is written into a write stream for field 1, and readBlob puts that stream into
        // the record. The block closes the stream before the insert.
        OpenedBlobStream writer = table.openBlobStream(cursor, BlobStreamMode::Write, 1);
        writer.stream->write(summary.data(), static_cast<int64_t>(summary.size()));
        table.readBlob(record, 1, *writer.stream);
    }
    ASSERT_TRUE(cursor.insert(record));
    // Blob pages exist once the record is stored.
    EXPECT_GT(pagesOfType(checkFile(), PageType::TableBlob), 0);
    cursor.close();
    reopen();

    cursor.open(*database, "Notes");
    auto& reopened = static_cast<DiskTableData&>(*cursor.table);
    ASSERT_EQ(cursor.move(NavigationDirection::Next), NavigationResult::Found);
    {
        OpenedBlobStream reader = reopened.openBlobStream(cursor, BlobStreamMode::Read, 1);
        std::string back(summary.size(), '\0');
        // After reopen, the whole text must come back through a read stream in one read.
        ASSERT_EQ(reader.stream->read(back.data(), static_cast<int64_t>(back.size())),
                  static_cast<int64_t>(back.size()));
        EXPECT_EQ(back, summary);
    }
    // beforeWrite is called on the record buffer before the delete, and the delete must then leave
    // no TableBlob page behind.
    reopened.beforeWrite(cursor.buffer);
    ASSERT_TRUE(reopened.deleteRecord(cursor));
    const FileCheckResult check = checkFile();
    EXPECT_TRUE(check.ok());
    EXPECT_EQ(pagesOfType(check, PageType::TableBlob), 0);
}

}  // namespace
}  // namespace rk

namespace rk {
namespace {

// A commit cut off by an I/O failure leaves the file needing repair; no commit goes into it
// until it is repaired, and repairing the table recovers every committed record.
TEST_F(DiskTableTest, ATableRepairedAfterAnInterruptedCommitKeepsItsCommittedRecords) {
    FieldDefs fields;
    test::addField(fields, "Id", ColumnType::Integer);
    test::addField(fields, "Title", ColumnType::String, 60);
    fields.calculateOffsets();
    IndexDefs indexes;
    IndexDef& byId = indexes.createAndAdd();
    byId.setName("ById");
    byId.setColumns({"Id"}, {"ASC"}, {"CASE"});
    create("Films", fields, indexes);
    // The fixture lets go of the file so a second database object on a faulty file system can
    // write to it.
    detach();

    os::FaultyFileSystem faulty;
    {
        test::TestSession writer;
        // This database and its session live only inside the block, so the fixture can attach
        // again once the block ends.
        DiskDatabaseData failing(path, faulty);
        failing.addSession(writer);
        TestCursor cursor(writer);
        cursor.open(failing, "Films");
        // These 300 inserts run outside a transaction and are expected to be committed when the
        // commit fails later.
        for (int32_t i = 0; i < 300; ++i) {
            std::vector<uint8_t> record = cursor.newRecord();
            setIntField(fields, record, 0, i);
            setTextField(fields, record, 1, "Committed " + std::to_string(i));
            ASSERT_TRUE(cursor.insert(record));
        }
        // The next commit fails after its first page write: State 1 stays on disk.
        writer.transaction = true;
        for (int32_t i = 300; i < 600; ++i) {
            std::vector<uint8_t> record = cursor.newRecord();
            setIntField(fields, record, 0, i);
            setTextField(fields, record, 1, "Lost " + std::to_string(i));
            ASSERT_TRUE(cursor.insert(record));
        }
        // The third write call after this point fails with EIO.
        faulty.failAt(os::FaultyFileSystem::Op::Write, 3, EIO, true);
        EXPECT_NE(test::errorCodeOf([&] { failing.applyChanges(writer.sessionId(), false); }), 0);
        faulty.clearFaults();
        // The failed commit's pending changes are dropped, and the session is removed before the
        // database object goes away.
        failing.cancelChanges(writer.sessionId());
        cursor.close();
        failing.removeSession(writer);
    }

    attach();
    // Opening the file after the interrupted commit reports that it needs repair.
    EXPECT_TRUE(session->needsRepair);
    TestCursor cursor(*session);
    cursor.open(*database, "Films");
    std::vector<uint8_t> record = cursor.newRecord();
    setIntField(fields, record, 0, 1000);
    setTextField(fields, record, 1, "Refused");
    // Until the repair, any write is refused with this code, and the pending change is cancelled.
    EXPECT_EQ(test::errorCodeOf([&] { cursor.insert(record); }), 20239);
    database->cancelChanges(session->sessionId());
    cursor.close();

    database->setRepairMode(true);
    TestCursor repairing(*session);
    repairing.state().repairOnOpen = true;
    repairing.open(*database, "Films");
    std::set<int64_t> ids;
    // The ById index is read after the repair, so ids found there also show that the index was
    // rebuilt.
    repairing.state().indexId = repairing.table->indexDefs().findByName("ById")->objectId();
    for (const auto& found : repairing.all())
        ids.insert(intField(*repairing.table, found, 0));
    for (int64_t i = 0; i < 300; ++i)
        EXPECT_EQ(ids.count(i), 1u) << i;
    EXPECT_EQ(repairing.table->getRecordCount(repairing), static_cast<int64_t>(ids.size()));
    repairing.close();
    database->setRepairMode(false);
    // The repair's commit made the file consistent again.
    reopen();
    EXPECT_FALSE(session->needsRepair);
    EXPECT_TRUE(checkFile().ok());
}

}  // namespace
}  // namespace rk

namespace rk {
namespace {

// One field of every column type that is not a BLOB, each filled with a value of its own, read
// back byte for byte after reopening; a second record has every field NULL but the autoincrement
// ones.
TEST_F(DiskTableTest, EveryColumnTypeStoresAndReadsBack) {
    FieldDefs fields;
    // Walks each column type from Char through Guid and skips BLOB types. The text and byte types
    // get 12-byte slots, and the rest use their own fixed sizes.
    for (int type = static_cast<int>(ColumnType::Char); type <= static_cast<int>(ColumnType::Guid); ++type) {
        const auto column = static_cast<ColumnType>(type);
        if (isBlobColumnType(column))
            continue;
        const bool sized = column == ColumnType::Char || column == ColumnType::String ||
                           column == ColumnType::WideChar || column == ColumnType::WideString ||
                           column == ColumnType::Bytes || column == ColumnType::VarBytes;
        test::addField(fields, "F" + std::to_string(type), column, sized ? 12 : 0);
    }
    fields.calculateOffsets();
    create("Types", fields);
    TestCursor cursor(*session);
    cursor.open(*database, "Types");

    std::vector<uint8_t> full = cursor.newRecord();
    // Every field is marked non-NULL and filled in place in its slot of the record buffer.
    for (int i = 0; i < fields.count(); ++i) {
        const FieldDef& field = fields[i];
        setFieldNull(full, i, false);
        const std::span<uint8_t> slot = fieldSlot(std::span(full), field, i);
        if (isTextColumnType(field.columnType())) {
            // A text of its own, shorter than the slot, zero-terminated.
            const size_t unit = isWideStorageType(field.dataType()) ? 2 : 1;
            // Writes up to 8 letters of one or two bytes each and stops while at least one unit is
            // left for the terminator; in a wide unit the second byte is zero.
            for (size_t b = 0; b + unit < slot.size() && b < 8 * unit; ++b)
                slot[b] = (b % unit == 0) ? static_cast<uint8_t>('a' + (i + b) % 26) : 0;
        } else {
            // Any other type gets a pattern that differs by field and by byte, (i·31 + b·7 + 1)
            // mod 256, so a swapped or shifted slot would show.
            for (size_t b = 0; b < slot.size(); ++b)
                slot[b] = static_cast<uint8_t>(i * 31 + b * 7 + 1);
        }
    }
    ASSERT_TRUE(cursor.insert(full));
    // The second record is a new record left entirely NULL, and only the insert fills in its
    // autoincrement fields.
    ASSERT_TRUE(cursor.insert(cursor.newRecord()));
    cursor.close();
    reopen();

    cursor.open(*database, "Types");
    const auto records = cursor.all();
    ASSERT_EQ(records.size(), 2u);
    // The full record must read back identical to the buffer that was inserted.
    EXPECT_EQ(records[0], full);
    // Autoincrement fields got their next values; every other field stayed NULL.
    for (int i = 0; i < fields.count(); ++i)
        EXPECT_EQ(isFieldNull(records[1], i), !isAutoIncColumnType(fields[i].columnType())) << fields[i].name();
}

}  // namespace
}  // namespace rk
