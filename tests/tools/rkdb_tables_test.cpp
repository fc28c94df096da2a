/*
 * Runs rkdb tables, schema and check on a file the fixture builds with two tables. Films has a
 * descending case-blind index, a primary-key index, a primary constraint and a minimum-value
 * check; Notes holds one large compressed memo. One test compares the listing and schema output
 * text exactly and expects check to pass. The other damages the file while attached: it removes
 * one index key and adds a record page that belongs to no table. After detach it expects check to
 * fail and name both problems.
 */
#include <gtest/gtest.h>

#include "disk/disk_table_fixture.h"
#include "support/run_program.h"

namespace rk {
namespace {

using test::ProgramResult;
using test::setIntField;
using test::setTextField;
using test::TestCursor;

// A file with two tables: Films (Id, Title, Rating; an index on Title, a primary key and a check)
// with 40 rows, and Notes (Title, Summary memo) with one row.
class RkdbTablesTest : public test::DiskTableTest {
protected:
    RkdbTablesTest() {
        test::addField(films, "Id", ColumnType::Integer);
        test::addField(films, "Title", ColumnType::String, 30);
        test::addField(films, "Rating", ColumnType::SmallInt);
        films.calculateOffsets();
        IndexDefs indexes;
        IndexDef& byTitle = indexes.createAndAdd();
        byTitle.setName("ByTitle");
        byTitle.setColumns({"Title"}, {"DESC"}, {"NO_CASE"});
        IndexDef& primary = indexes.createAndAdd();
        primary.setName("PK");
        primary.setColumns({"Id"}, {"ASC"}, {"CASE"});
        primary.setPrimary(true);
        primary.setUnique(true);
        ConstraintDefs constraints;
        PrimaryConstraintDef& pk = constraints.addPrimary();
        pk.setName("C_PK$Id");
        pk.setTargetName("PK");
        pk.columns().push_back({"Id", 0});
        CheckConstraintDef& range = constraints.addCheck();
        // Only a minimum value is set and the constraint gets no name; schema shows a name built
        // from the table and field.
        range.setTargetName("Rating");
        Variant low;
        low.setAsSmallInt(1);
        range.setMinValue(low);
        create("Films", films, indexes, constraints);

        FieldDefs notes;
        test::addField(notes, "Title", ColumnType::String, 30);
        test::addField(notes, "Summary", ColumnType::Memo);
        // The memo's compression settings are set before offsets are computed and the table is
        // created.
        notes[1].setBlobCompressionAlgorithm(1);
        notes[1].setBlobCompressionMode(1);
        notes.calculateOffsets();
        create("Notes", notes);

        TestCursor cursor(*session);
        cursor.open(*database, "Films");
        // Rating is never set, so each record keeps whatever newRecord gave it.
        for (int32_t i = 1; i <= 40; ++i) {
            std::vector<uint8_t> record = cursor.newRecord();
            setIntField(films, record, 0, i);
            setTextField(films, record, 1, "Film " + std::to_string(i));
            EXPECT_TRUE(cursor.insert(record));
        }
        cursor.close();
        cursor.open(*database, "Notes");
        // The cast gives access to setBlobData, which stores the 200000 'x' characters from offset
        // 0 at their full length into the Summary field.
        auto& table = static_cast<DiskTableData&>(*cursor.table);
        std::vector<uint8_t> record = cursor.newRecord();
        setTextField(notes, record, 0, "Films");
        const std::string text(200000, 'x');
        BlobFieldData value{std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0,
                            static_cast<int64_t>(text.size())};
        table.setBlobData(record, 1, value);
        EXPECT_TRUE(cursor.insert(record));
        cursor.close();
        detach();
    }

    ProgramResult rkdb(const std::vector<std::string>& args) { return test::runProgram(RKDB_PROGRAM, args, {}); }

    FieldDefs films;
};

TEST_F(RkdbTablesTest, ListsDescribesAndChecksTheTables) {
    const ProgramResult tables = rkdb({"tables", path});
    EXPECT_EQ(tables.exitCode, 0) << tables.err;
    EXPECT_EQ(tables.out, "Films: 40 records\nNotes: 1 record\n");

    const ProgramResult schema = rkdb({"schema", path, "films"});
    EXPECT_EQ(schema.exitCode, 0) << schema.err;
    EXPECT_EQ(schema.out,
              "Table: Films\n"
              "Records: 40\n"
              "Fields: 3\n"
              "  Id INTEGER\n"
              "  Title STRING(30)\n"
              "  Rating SMALLINT\n"
              "Indexes: 2\n"
              "  ByTitle (Title DESC NO_CASE)\n"
              "  PK (Id ASC CASE) primary unique\n"
              "Constraints: 2\n"
              "  C_PK$Id PRIMARY KEY (Id) index PK\n"
              "  $C_Check$Films$Rating CHECK Rating >= 1\n");
    EXPECT_EQ(rkdb({"schema", path, "Nothing"}).exitCode, 1);

    const ProgramResult check = rkdb({"check", path});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    // 41 is the 40 Films rows plus the one Notes row.
    EXPECT_NE(check.out.find("Tables: 2 (41 records)\nok\n"), std::string::npos) << check.out;
}

TEST_F(RkdbTablesTest, CheckFindsAMissingIndexEntryAndAPageOfNoTable) {
    attach();
    {
        TestCursor cursor(*session);
        cursor.open(*database, "Films");
        TableData& table = *cursor.table;
        std::vector<uint8_t> record;
        RecordId id{};
        // The first record the scan returns supplies both the key bytes and the id whose ByTitle
        // entry is deleted.
        ASSERT_TRUE(table.scan(0)->nextRecord(record, id));
        RecordIndex& byTitle = table.indexManager().indexById(table.indexDefs().findByName("ByTitle")->objectId());
        byTitle.deleteKey(0, record.data(), id);
        {
            PageGuard stray = database->manager().addPage(0, PageType::TableRecord);
            // A non-zero first byte gives the stray page content, and check must report it as
            // belonging to no table.
            stray->data()[0] = 1;
        }
        database->applyChanges(0, false);
    }
    detach();
    const ProgramResult check = rkdb({"check", path});
    EXPECT_EQ(check.exitCode, 1) << check.out;
    EXPECT_NE(check.out.find("table 'Films': record "), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("has no entry with its key in index 'ByTitle'"), std::string::npos) << check.out;
    // Removing one key leaves 39 index entries for 40 records.
    EXPECT_NE(check.out.find("index 'ByTitle' has 39 entries for 40 records"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find(") belongs to no table"), std::string::npos) << check.out;
}

}  // namespace
}  // namespace rk
