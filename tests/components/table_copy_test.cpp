// The table component's long operations over the catalogue file of dataset_fixture.h:
// restructuring, importing and copying a table.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "components/database_error.h"
#include "components/session.h"
#include "components/session_list.h"
#include "components/table.h"
#include "data/memory_dataset.h"
#include "dataset_fixture.h"
#include "engine/base/exception.h"

namespace rk::test {
namespace {

class TableCopyTest : public DataSetTest {
protected:
    // Adds Heat 1995, Alien 1979 and Up 2009 with Ids 1 to 3, gives only Heat a summary and a
    // rating of 8, and closes the table so each test starts with movies inactive.
    TableCopyTest() {
        movies.setDatabaseName("videos");
        movies.setTableName("Movies");
        movies.open();
        addMovies(movies, {{"Heat", "Crime", 1995}, {"Alien", "Horror", 1979}, {"Up", "Family", 2009}});
        movies.first();
        movies.edit();
        movies.fieldByName("Summary").setAsString("A crew of thieves.");
        movies.fieldByName("Rating").setAsInteger(8);
        movies.post();
        movies.close();
    }

    // The records of table `name` of database `databaseName`, each as "Field=value" pairs of the
    // fields given, in physical order.
    std::vector<std::string> rows(const std::string& name, const std::vector<std::string>& fields,
                                  const std::string& databaseName = "videos") {
        // A new Table per call reads the stored records, whatever position or open state movies is
        // in.
        Table table;
        table.setDatabaseName(databaseName);
        table.setTableName(name);
        table.open();
        std::vector<std::string> seen;
        for (table.first(); !table.eof(); table.next()) {
            std::string row;
            for (const std::string& field : fields) {
                const data::Field& value = table.fieldByName(field);
                row += (row.empty() ? "" : " ") + field + "=" + (value.isNull() ? "<null>" : value.asString());
            }
            seen.push_back(row);
        }
        return seen;
    }
    std::vector<std::string> indexNames(const std::string& name) {
        Table probe;
        probe.setDatabaseName("videos");
        probe.setTableName(name);
        // Index definitions are read without opening the table.
        probe.updateIndexDefs();
        std::vector<std::string> names;
        for (const data::IndexDef& index : probe.indexDefs())
            names.push_back(index.name);
        return names;
    }
    std::vector<std::string> fieldNames(const std::string& name) {
        Table probe;
        probe.setDatabaseName("videos");
        probe.setTableName(name);
        std::vector<std::string> names;
        for (const data::FieldDef& field : probe.fieldDefs())
            names.push_back(field.name + ":" + std::string(data::fieldTypeName(field.dataType)));
        return names;
    }

    // The fixture's records in the order of kMovieFields; tests that must leave Movies untouched
    // compare against these.
    const std::vector<std::string> kMovieRows = {
        "Id=1 Title=Heat Category=Crime Released=1995 Rating=8 Summary=A crew of thieves.",
        "Id=2 Title=Alien Category=Horror Released=1979 Rating=<null> Summary=<null>",
        "Id=3 Title=Up Category=Family Released=2009 Rating=<null> Summary=<null>",
    };
    const std::vector<std::string> kMovieFields = {"Id", "Title", "Category", "Released", "Rating", "Summary"};

    Table movies;
};

// ---- Restructuring ---------------------------------------------------------------------------

TEST_F(TableCopyTest, RestructuringKeepsTheValuesOfRenamedChangedAndKeptColumns) {
    // A second index lets the test see that indexes beyond ByTitle survive the rebuild.
    movies.addIndex("NonTemporaryTitle", "Title", "Title");
    // Loads the current columns into advFieldDefs, which the edits below change and
    // restructureTable then applies.
    movies.readTableDefinitions();
    AdvFieldDefs& columns = movies.advFieldDefs();
    columns.find("Category")->name = "Genre";
    columns.find("Released")->columnType = ColumnType::LargeInt;
    columns.find("Title")->size = 60;
    columns.remove("Rating");
    AdvFieldDef& studio = columns.add();
    studio.name = "Studio";
    studio.columnType = ColumnType::String;
    studio.size = 20;

    std::string log;
    int reports = 0;
    // One report per record, each at most 99, so three records give three calls.
    movies.onRestructureProgress = [&](Table&, int percent, bool&) {
        EXPECT_LE(percent, 99);
        ++reports;
    };
    EXPECT_TRUE(movies.restructureTable(log));
    EXPECT_EQ(log, "");
    EXPECT_EQ(reports, 3);
    EXPECT_EQ(movies.tableName(), "Movies");
    // Categories now comes first: Movies was made anew, while the failing restructures below leave
    // the original order.
    EXPECT_EQ(database.tableNames(), (std::vector<std::string>{"Categories", "Movies"}));
    EXPECT_EQ(fieldNames("Movies"),
              (std::vector<std::string>{"Id:AutoInc", "Title:String", "Genre:String", "Released:LargeInt", "Added:Date",
                                        "Shown:DateTime", "Length:Time", "Summary:Memo", "Studio:String"}));
    EXPECT_EQ(indexNames("Movies"), (std::vector<std::string>{"ByTitle", "NonTemporaryTitle"}));
    // Values followed their columns by name: Category's are under Genre, Released kept its years
    // as LargeInt, and the new Studio is null.
    EXPECT_EQ(rows("Movies", {"Id", "Title", "Genre", "Released", "Summary", "Studio"}),
              (std::vector<std::string>{
                  "Id=1 Title=Heat Genre=Crime Released=1995 Summary=A crew of thieves. Studio=<null>",
                  "Id=2 Title=Alien Genre=Horror Released=1979 Summary=<null> Studio=<null>",
                  "Id=3 Title=Up Genre=Family Released=2009 Summary=<null> Studio=<null>",
              }));
    // The constraints moved with their columns.
    movies.open();
    movies.append();
    movies.fieldByName("Title").setAsString(std::string(50, 't'));
    movies.fieldByName("Released").setAsInteger(1800);
    EXPECT_ANY_THROW(movies.post());
    // cancel drops the refused append so movies is not left in insert state.
    movies.cancel();
}

TEST_F(TableCopyTest, ARestructureThatFailsPutsTheOldTableBackWithItsRows) {
    struct Case {
        std::string label;
        std::function<void(AdvFieldDefs&)> change;
        std::string logStart;
    };
    // First case: "Crime" has 5 characters against a 3-character column, so record 1 fails while
    // copying; second: an empty name makes the new table impossible to create, FieldNo 3 being
    // Category's position.
    const std::vector<Case> cases = {
        {"a column too narrow for the values", [](AdvFieldDefs& columns) { columns.find("Category")->size = 3; },
         "Error copying table \"Movies\". Record #1, field 'Category' was copied with Null value due to error: "},
        {"a definition the table cannot be made of", [](AdvFieldDefs& columns) { columns.find("Category")->name = ""; },
         "Error restructuring table. Cannot create table due to error: Missing field name. FieldNo=3, table 'Movies'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Definitions are read again on each pass so the previous case's change does not carry
        // over.
        movies.readTableDefinitions();
        c.change(movies.advFieldDefs());
        std::string log;
        EXPECT_FALSE(movies.restructureTable(log));
        EXPECT_EQ(log.rfind(c.logStart, 0), 0u) << log;
        EXPECT_EQ(movies.tableName(), "Movies");
        // Movies still comes before Categories, so the old table was put back, not remade.
        EXPECT_EQ(database.tableNames(), (std::vector<std::string>{"Movies", "Categories"}));
        EXPECT_EQ(rows("Movies", kMovieFields), kMovieRows);
        EXPECT_EQ(indexNames("Movies"), (std::vector<std::string>{"ByTitle"}));
    }
}

TEST_F(TableCopyTest, ARestructureThatTheUserStopsPutsTheOldTableBack) {
    movies.readTableDefinitions();
    movies.advFieldDefs().find("Category")->name = "Genre";
    // Answering false at the first report stops the copy, and the only log line is the stop
    // message.
    movies.onRestructureProgress = [](Table&, int, bool& proceed) { proceed = false; };
    std::string log;
    EXPECT_FALSE(movies.restructureTable(log));
    EXPECT_EQ(log, "Terminated by User.\n");
    EXPECT_EQ(rows("Movies", kMovieFields), kMovieRows);
    EXPECT_EQ(database.tableNames(), (std::vector<std::string>{"Movies", "Categories"}));
}

TEST_F(TableCopyTest, RestructuringInsideATransactionIsRefusedAndChangesNothing) {
    movies.readTableDefinitions();
    movies.advFieldDefs().remove("Rating");
    // The open transaction makes restructureTable throw code 20180 before anything changes; the
    // log stays empty and the rows remain.
    database.startTransaction();
    std::string log;
    try {
        movies.restructureTable(log);
        FAIL() << "restructured inside a transaction";
    } catch (const Exception& error) {
        EXPECT_EQ(error.code(), 20180);
        EXPECT_EQ(error.text(), "Cannot perform 'RestructureTable' operation on a database in transaction");
    }
    // Ends the transaction this test started.
    database.rollback();
    EXPECT_EQ(log, "");
    EXPECT_EQ(movies.tableName(), "Movies");
    EXPECT_EQ(database.tableNames(), (std::vector<std::string>{"Movies", "Categories"}));
    EXPECT_EQ(rows("Movies", kMovieFields), kMovieRows);
}

// ---- Importing -------------------------------------------------------------------------------

TEST_F(TableCopyTest, ImportingFromATableTakesItsStructureAndRecords) {
    movies.open();
    // Moving movies to Up checks that importing leaves the source's current record alone.
    movies.last();
    Table imported;
    imported.setDatabaseName("videos");
    imported.setTableName("Imported");
    std::string log;
    int reports = 0;
    imported.onImportProgress = [&](Table&, int, bool&) { ++reports; };
    // The target is created from the source's structure and indexes, filled, and left closed.
    EXPECT_TRUE(imported.importTable(movies, log));
    EXPECT_EQ(log, "");
    EXPECT_EQ(reports, 3);
    EXPECT_FALSE(imported.active());
    EXPECT_EQ(movies.fieldByName("Title").asString(), "Up");
    EXPECT_EQ(rows("Imported", kMovieFields), kMovieRows);
    EXPECT_EQ(indexNames("Imported"), (std::vector<std::string>{"ByTitle"}));
}

TEST_F(TableCopyTest, ImportingFromAnyDatasetTakesItsFieldsAndTheGivenIndexes) {
    data::test::MemoryDataSet source({{"Code", data::FieldType::String, 4}, {"Count", data::FieldType::Integer}});
    source.addRow({data::Value("ab"), data::Value(std::int32_t{3})});
    source.addRow({data::Value("cd"), data::Value()});
    source.open();
    data::IndexDefs indexes;
    // An unnamed primary index is stored as idxPrimaryKey; "Nothing" has no fields and is skipped
    // with a log line, which makes importTable return false though the table and rows were made.
    indexes.add("", "Code", data::IndexOptions{data::IndexOption::Primary});
    indexes.add("Nothing", "");
    Table imported;
    imported.setDatabaseName("videos");
    imported.setTableName("Counts");
    std::string log;
    EXPECT_FALSE(imported.importTable(source, log, indexes));
    EXPECT_EQ(log, "Cannot import index 'Nothing'. Index type is not supported, index skipped\n");
    EXPECT_EQ(indexNames("Counts"), (std::vector<std::string>{"idxPrimaryKey"}));
    EXPECT_EQ(rows("Counts", {"Code", "Count"}), (std::vector<std::string>{"Code=ab Count=3", "Code=cd Count=<null>"}));
}

TEST_F(TableCopyTest, AnImportThatCannotCreateTheTableSaysSo) {
    movies.open();
    Table imported;
    imported.setDatabaseName("videos");
    imported.setTableName("Categories");
    std::string log;
    // Index 1 is Title; a size of 0 makes the structure impossible to create over the existing
    // Categories table.
    movies.advFieldDefs().at(1).size = 0;
    EXPECT_FALSE(imported.importTable(movies, log));
    EXPECT_EQ(log.rfind("Error importing table. Cannot create table due to error: Cannot create table 'Categories' "
                        "with field: Title STRING(0)",
                        0),
              0u)
        << log;
    // The existing Categories keeps its own two fields after the failed import.
    EXPECT_EQ(fieldNames("Categories"), (std::vector<std::string>{"Code:String", "Name:String"}));
}

// ---- Copying ---------------------------------------------------------------------------------

TEST_F(TableCopyTest, CopyingATableIntoItsOwnDatabaseOrAnotherFile) {
    Database other;
    other.setDatabaseName("other");
    // A second, empty database file that the second copy writes into by file name.
    other.setDatabaseFileName(dir.file("other.rkdb"));
    other.createDatabase();

    movies.open();
    movies.setRecNo(2);
    std::string log;
    bool proceed = false;
    std::vector<int> reported;
    movies.onCopyProgress = [&](Table&, int percent, bool&) { reported.push_back(percent); };
    Table::CopyOptions options;
    // The three records map onto 20 to 40: 20 + 20 * 1/3 ≈ 26.7 rounds to 27, 20 + 20 * 2/3 ≈ 33.3
    // to 33, then 40.
    options.progressStart = 20;
    options.progressEnd = 40;
    // proceed is an out flag, set true when the copy ran to the end.
    EXPECT_TRUE(movies.copyTable("Backup", log, options, proceed));
    EXPECT_TRUE(proceed);
    EXPECT_EQ(reported, (std::vector<int>{27, 33, 40}));
    EXPECT_TRUE(movies.active());
    // An open source stays open at the same record after the copy.
    EXPECT_EQ(movies.recNo(), 2);
    EXPECT_EQ(rows("Backup", kMovieFields), kMovieRows);
    EXPECT_EQ(indexNames("Backup"), (std::vector<std::string>{"ByTitle"}));
    movies.close();

    options.copyIndexes = false;
    // The second copy goes by file name into other under the same table name, without indexes; a
    // closed source stays closed.
    options.targetFileName = other.databaseFileName();
    EXPECT_TRUE(movies.copyTable("Movies", log, options, proceed));
    EXPECT_FALSE(movies.active());
    EXPECT_EQ(log, "");
    // rows reaches the copied table through the database name "other".
    EXPECT_EQ(rows("Movies", kMovieFields, "other"), kMovieRows);
    other.open();
    EXPECT_EQ(other.tableNames(), (std::vector<std::string>{"Movies"}));
    other.close();
}

TEST_F(TableCopyTest, ACopyThatCannotBeMadeRaisesOrWithErrorsIgnoredLogsAndStops) {
    Database locked;
    locked.setDatabaseName("locked");
    locked.setDatabaseFileName(dir.file("locked.rkdb"));
    locked.createDatabase();
    // The file is made read-only so creating a table in it fails.
    ASSERT_EQ(chmod(locked.databaseFileName().c_str(), 0444), 0);
    Table shelf;
    // An in-memory Shelf table exists so that copying onto MEMORY.Shelf meets a table already
    // there.
    shelf.setInMemory(true);
    shelf.setTableName("Shelf");
    shelf.fieldDefs().add("Code", data::FieldType::String, 10);
    shelf.createTable();

    struct Case {
        std::string label;
        std::string newName;
        std::string targetFile;
        int code;
        std::string text;
    };
    // Each case gives the expected error code and the start of its message; code 0 marks the case
    // that, unless ignored, throws DatabaseError with no code checked.
    const std::vector<Case> cases = {
        {"into itself", "MOVIES", "", 30447, "Cannot copy table 'videos.Movies' into it self"},
        {"into itself through its file", "Movies", "", 30447, "Cannot copy table 'videos.Movies' into it self"},
        {"onto a table", "Categories", "", 30448, "Table 'videos.Categories' already exists"},
        {"onto an in-memory table", "Shelf", "MEMORY", 10515, "Table 'MEMORY.Shelf' already exists"},
        {"into a file that takes no tables", "Movies", locked.databaseFileName(), 30450,
         "Create table '" + locked.databaseFileName() + ".Movies' error: '"},
        {"into a file that is not there", "Movies", dir.file("missing.rkdb"), 0,
         "Error copying table \"Movies\". Cannot open database file '" + dir.file("missing.rkdb") +
             "' due to error: Database file '" + dir.file("missing.rkdb") + "' does not exist"},
    };
    for (const Case& c : cases) {
        for (const bool ignore : {false, true}) {
            SCOPED_TRACE(c.label + (ignore ? ", errors ignored" : ""));
            Table::CopyOptions options;
            options.ignoreErrors = ignore;
            // For the case through its file, the target is the fixture's own file, so it resolves
            // to videos.Movies again.
            options.targetFileName = c.label == "into itself through its file" ? file : c.targetFile;
            std::string log;
            bool proceed = false;
            // With errors ignored copyTable returns false and puts the message in the log, ending
            // with a newline.
            if (ignore) {
                EXPECT_FALSE(movies.copyTable(c.newName, log, options, proceed));
                EXPECT_EQ(log.rfind(c.text, 0), 0u) << log;
                EXPECT_EQ(log.back(), '\n');
            } else if (c.code == 0) {
                EXPECT_THROW(movies.copyTable(c.newName, log, options, proceed), DatabaseError);
            } else {
                // Not ignored, the error leaves as an exception carrying the code and message, and
                // the log stays empty.
                try {
                    movies.copyTable(c.newName, log, options, proceed);
                    FAIL() << "copied";
                } catch (const Exception& error) {
                    EXPECT_EQ(error.code(), c.code);
                    EXPECT_EQ(error.text().rfind(c.text, 0), 0u) << error.text();
                }
                EXPECT_EQ(log, "");
            }
            // Whatever the outcome, movies ends closed, the table list is unchanged and Movies
            // keeps its rows.
            EXPECT_FALSE(movies.active());
            EXPECT_EQ(database.tableNames(), (std::vector<std::string>{"Movies", "Categories"}));
            EXPECT_EQ(rows("Movies", kMovieFields), kMovieRows);
        }
    }
    // Nothing was written into a database named by the missing file.
    EXPECT_EQ(SessionList::instance().defaultSession().findDatabase(dir.file("missing.rkdb"), nullptr), nullptr);
    // The failed attempt registered no database under the missing path and did not create the
    // file.
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.rkdb")));
    // The in-memory database outlives the test.
    shelf.deleteTable();
}

TEST_F(TableCopyTest, OverwritingReplacesTheTargetAndAStopIsReported) {
    Table::CopyOptions options;
    options.overwrite = true;
    std::string log;
    bool proceed = false;
    // overwrite allows copying onto the existing Categories, which then holds Movies' columns and
    // rows.
    EXPECT_TRUE(movies.copyTable("Categories", log, options, proceed));
    EXPECT_EQ(rows("Categories", kMovieFields), kMovieRows);

    // Every report answers false, so the copy stops at the first one.
    movies.onCopyProgress = [](Table&, int, bool& answer) { answer = false; };
    EXPECT_FALSE(movies.copyTable("Categories", log, options, proceed));
    EXPECT_FALSE(proceed);
    EXPECT_EQ(log, "Terminated by User.\n");
    // The old Categories was already replaced, and Heat, copied before the first report, stays in
    // it.
    EXPECT_EQ(rows("Categories", kMovieFields), std::vector<std::string>(kMovieRows.begin(), kMovieRows.begin() + 1));
}

}  // namespace
}  // namespace rk::test
