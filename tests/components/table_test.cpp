// The table component over the catalogue file of dataset_fixture.h: choosing the index, following
// a master, editing keys, and the operations on the table itself.
#include "components/table.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "components/database_error.h"
#include "data/data_errors.h"
#include "data/data_source.h"
#include "dataset_fixture.h"
#include "engine/base/exception.h"
#include "engine/session/local_cursor.h"
#include "support/child_process.h"

namespace rk::test {
namespace {

// Fixture with two unopened table components on the "videos" database, one on Movies and one on
// Categories, so each test chooses when to open them. The records added by addMovies and the
// titles, database and file members all come from DataSetTest.
class TableTest : public DataSetTest {
protected:
    TableTest() {
        movies.setDatabaseName("videos");
        movies.setTableName("Movies");
        categories.setDatabaseName("videos");
        categories.setTableName("Categories");
    }

    // Appends and posts one record per call. Repeated codes therefore become separate records,
    // which MasterDetailTest relies on for its two "Horror" categories.
    static void addCategory(Table& table, const std::string& code, const std::string& name) {
        table.append();
        table.fieldByName("Code").setAsString(code);
        table.fieldByName("Name").setAsString(name);
        table.post();
    }
    // Names of the table's indexes as the engine stores them.
    std::vector<std::string> indexNames(const std::string& tableName) {
        Table probe;
        probe.setDatabaseName("videos");
        probe.setTableName(tableName);
        // Reads the stored index definitions through a separate probe component, so the result
        // shows what the engine holds and leaves the tested component's own definitions and state
        // untouched.
        probe.updateIndexDefs();
        std::vector<std::string> names;
        for (const data::IndexDef& index : probe.indexDefs())
            names.push_back(index.name);
        return names;
    }
    std::vector<std::string> fieldNames(const std::string& tableName) {
        // A separate probe is used, as in indexNames, so the stored field list can be read without
        // opening or altering movies or categories.
        Table probe;
        probe.setDatabaseName("videos");
        probe.setTableName(tableName);
        std::vector<std::string> names;
        for (const data::FieldDef& field : probe.fieldDefs())
            names.push_back(field.name);
        return names;
    }

    Table movies;
    Table categories;
};

// Runs twice. With a component name the message is prefixed with "tblMovies: ", and with an empty
// name it stands alone. Either way the failed open must leave the table inactive.
TEST_F(TableTest, OpeningWithoutATableNameNamesTheComponent) {
    for (const auto& [componentName, expected] : std::vector<std::pair<std::string, std::string>>{
             {"tblMovies", "tblMovies: Missing TableName property"}, {"", "Missing TableName property"}}) {
        Table table;
        table.setName(componentName);
        table.setDatabaseName("videos");
        // A name of blanks counts as missing, just as an empty one does.
        table.setTableName("  ");
        try {
            table.open();
            FAIL() << "opened without a table name";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.what(), expected);
        }
        EXPECT_FALSE(table.active());
    }
}

TEST_F(TableTest, IndexFieldNamesChooseTheIndexByItsFirstField) {
    movies.open();
    addMovies(movies, {{"Heat", "Crime", 1995}, {"Alien", "Horror", 1979}, {"Brazil", "Comedy", 1985}});
    // Choosing by field list makes the table look for an index whose first field is Title.
    // indexName stays empty while the cursor reports the index actually used, ByTitle.
    movies.setIndexFieldNames("Title");
    EXPECT_EQ(movies.indexName(), "");
    EXPECT_EQ(movies.indexFieldNames(), "Title");
    EXPECT_EQ(movies.cursor()->indexName(), "ByTitle");
    EXPECT_EQ(titles(movies), (std::vector<std::string>{"Alien", "Brazil", "Heat"}));

    // Clearing the index name also clears indexFieldNames, and the rows return to insertion order:
    // Heat, Alien, Brazil.
    movies.setIndexName("");
    EXPECT_EQ(movies.indexFieldNames(), "");
    EXPECT_EQ(titles(movies), (std::vector<std::string>{"Heat", "Alien", "Brazil"}));
    movies.setIndexName("ByTitle");
    EXPECT_EQ(movies.indexName(), "ByTitle");
    EXPECT_EQ(titles(movies), (std::vector<std::string>{"Alien", "Brazil", "Heat"}));

    // An index change needs browse mode: a modified record is posted first.
    movies.first();
    movies.edit();
    movies.fieldByName("Title").setAsString("Zulu");
    // The pending edit is posted before the index is switched, so the state is Browse again. The
    // natural order then shows "Zulu" stored in place of Alien.
    movies.setIndexFieldNames("Title");
    EXPECT_EQ(movies.state(), data::DataSetState::Browse);
    movies.setIndexName("");
    EXPECT_EQ(titles(movies), (std::vector<std::string>{"Heat", "Zulu", "Brazil"}));
}

// setKey starts a key buffer and post keeps it as the search key. editKey reopens that same key,
// cancel throws away the change to "Brazil" so "Alien" is kept, and a fresh setKey starts with
// null key fields.
TEST_F(TableTest, KeyEditingKeepsThePostedKeyAndCancelRestoresIt) {
    movies.setIndexName("ByTitle");
    movies.open();
    movies.setKey();
    movies.fieldByName("Title").setAsString("Alien");
    movies.post();
    EXPECT_EQ(movies.state(), data::DataSetState::Browse);
    movies.editKey();
    EXPECT_EQ(movies.fieldByName("Title").asString(), "Alien");
    movies.fieldByName("Title").setAsString("Brazil");
    movies.cancel();
    movies.editKey();
    EXPECT_EQ(movies.fieldByName("Title").asString(), "Alien");
    movies.cancel();
    movies.setKey();
    EXPECT_TRUE(movies.fieldByName("Title").isNull());
    movies.cancel();
}

// Categories holds Crime, Horror, Horror and Comedy, and no movie has the Comedy category. Movies
// is closed again before the link is set, so the master range takes effect when a test opens it,
// with categories standing on Crime.
class MasterDetailTest : public TableTest {
protected:
    MasterDetailTest() {
        // The index is added while movies is still closed; the ordering and range tests need it to
        // exist before the link is set.
        movies.addIndex("ByCategory", "Category");
        categories.open();
        addCategory(categories, "Crime", "Crime films");
        addCategory(categories, "Horror", "Horror films");
        addCategory(categories, "Horror", "Horror again");
        addCategory(categories, "Comedy", "Comedies");
        movies.open();
        addMovies(
            movies,
            {{"Heat", "Crime", 1995}, {"Alien", "Horror", 1979}, {"Psycho", "Horror", 1960}, {"Fargo", "Crime", 1996}});
        movies.close();
        categories.first();
        movies.setIndexFieldNames("Category");
        movies.setMasterSource(&master);
        movies.setMasterFields("Code");
    }

    // Constructed before the constructor body runs, so it already wraps categories when
    // setMasterSource is called.
    data::DataSource master{&categories};
};

TEST_F(MasterDetailTest, TheDetailFollowsTheMastersRecord) {
    movies.open();
    // Crime gives Heat and Fargo. Comedy, the last category, has no movies, so the detail is empty
    // there.
    EXPECT_EQ(titles(movies), (std::vector<std::string>{"Heat", "Fargo"}));
    categories.next();
    EXPECT_EQ(titles(movies), (std::vector<std::string>{"Alien", "Psycho"}));
    categories.last();
    EXPECT_TRUE(movies.isEmpty());
    // Without a master the whole table shows again.
    movies.setMasterSource(nullptr);
    // Dropping the master removes the range, and all four movies count again.
    EXPECT_EQ(movies.recordCount(), 4);
}

// Traces the master: Horror(1) when movies opens on Psycho, then next to Horror(2) with the same
// key. Editing Name leaves Code alone. The first prior returns to Horror(1), still the same key,
// and the second reaches Crime. Only that last step resets the range, giving one afterScroll and
// the detail moving to Heat.
TEST_F(MasterDetailTest, TheRangeIsSetOnlyWhenTheMastersKeyChanged) {
    categories.next();
    movies.open();
    movies.last();
    ASSERT_EQ(movies.fieldByName("Title").asString(), "Psycho");
    int moves = 0;
    // Counts every scroll of the detail, so a range reset shows up as a move.
    movies.afterScroll = [&moves](data::DataSet&) { ++moves; };

    // The next master record has the same key, and a change of another master field keeps it.
    categories.next();
    categories.edit();
    categories.fieldByName("Name").setAsString("Horror, once more");
    categories.post();
    EXPECT_EQ(moves, 0);
    EXPECT_EQ(movies.fieldByName("Title").asString(), "Psycho");

    categories.prior();
    categories.prior();
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(movies.fieldByName("Title").asString(), "Heat");
}

TEST_F(MasterDetailTest, ADetailRecordGetsTheMasterValues) {
    categories.next();
    movies.open();
    std::string categoryAtNewRecord;
    // The master's Code is copied into Category before onNewRecord runs, so the handler already
    // sees "Horror" without the test setting it.
    movies.onNewRecord = [&categoryAtNewRecord](data::DataSet& detail) {
        categoryAtNewRecord = detail.fieldByName("Category").asString();
    };
    movies.append();
    movies.fieldByName("Title").setAsString("The Thing");
    movies.post();
    EXPECT_EQ(categoryAtNewRecord, "Horror");
    EXPECT_EQ(titles(movies), (std::vector<std::string>{"Alien", "Psycho", "The Thing"}));
}

TEST_F(MasterDetailTest, LinksThatTheIndexCannotServeAreRefused) {
    // More master fields than the index has, and an index field without a field object.
    movies.setMasterFields("Code;Name");
    EXPECT_THROW(movies.open(), data::DataError);
    EXPECT_FALSE(movies.active());
    try {
        movies.open();
    } catch (const data::DataError& error) {
        EXPECT_STREQ(error.what(), "Field index out of range");
    }

    Table detail;
    detail.setName("tblDetail");
    detail.setDatabaseName("videos");
    detail.setTableName("Movies");
    // The persistent field list holds only Title. The index field Category then has no field
    // object, and the refusal names the component.
    detail.createField(data::FieldType::String, "Title", 30);
    detail.setIndexFieldNames("Category");
    detail.setMasterSource(&master);
    detail.setMasterFields("Code");
    try {
        detail.open();
        FAIL() << "opened with an index field that has no field object";
    } catch (const DatabaseError& error) {
        EXPECT_STREQ(error.what(), "tblDetail: Cannot access index field 'Category'");
    }
}

// Categories is already the master of movies, and detailSource shows movies. Letting categories
// follow detailSource would close a loop, so the call throws and the master source stays null.
TEST_F(MasterDetailTest, CircularLinksAreRefused) {
    data::DataSource detailSource(&movies);
    categories.setName("tblCategories");
    try {
        categories.setMasterSource(&detailSource);
        FAIL() << "a master that follows its own detail was accepted";
    } catch (const data::DataError& error) {
        EXPECT_STREQ(error.what(), "tblCategories: Circular datalinks are not allowed");
    }
    EXPECT_EQ(categories.masterSource(), nullptr);
    // Movies may not follow the source that shows movies itself. The refusal keeps its previous
    // master.
    EXPECT_THROW(movies.setMasterSource(&detailSource), data::DataError);
    EXPECT_EQ(movies.masterSource(), &master);
}

TEST_F(TableTest, TableOperationsAreRefusedInsideATransaction) {
    // ByYear is created before the transaction. DeleteIndex then fails only because of the
    // transaction, not because the index is missing.
    movies.addIndex("ByYear", "Released");
    struct Case {
        std::string operation;
        int code;
        std::function<void(Table&)> run;
    };
    const std::vector<Case> cases = {
        {"CreateTable", 20182, [](Table& t) { t.createTable(); }},
        {"DeleteTable", 20183, [](Table& t) { t.deleteTable(); }},
        {"RenameTable", 20181, [](Table& t) { t.renameTable("Films"); }},
        {"RenameField", 20179, [](Table& t) { t.renameField("Title", "Name"); }},
        {"AddIndex", 20175, [](Table& t) { t.addIndex("ByRating", "Rating"); }},
        {"DeleteIndex", 20177, [](Table& t) { t.deleteIndex("ByYear"); }},
    };
    // Taken before the transaction, so the comparisons after rollback show that no refused
    // operation left a trace.
    const std::vector<std::string> fieldsBefore = fieldNames("Movies");
    const std::vector<std::string> indexesBefore = indexNames("Movies");
    database.startTransaction();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        try {
            c.run(movies);
            FAIL() << "ran inside a transaction";
        } catch (const Exception& error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.text(), "Cannot perform '" + c.operation + "' operation on a database in transaction");
        }
        // A refused RenameTable must not change the component's table name either.
        EXPECT_EQ(movies.tableName(), "Movies");
    }
    database.rollback();
    EXPECT_EQ(database.tableNames(), (std::vector<std::string>{"Movies", "Categories"}));
    EXPECT_EQ(fieldNames("Movies"), fieldsBefore);
    EXPECT_EQ(indexNames("Movies"), indexesBefore);
}

TEST_F(TableTest, TableOperationsChangeTheTable) {
    movies.open();
    addMovies(movies, {{"Heat", "Crime", 1995}, {"Alien", "Horror", 1979}});
    movies.close();

    // The order the test expects, Heat (1995) before Alien (1979), means this index sorts by
    // falling year when Released is also given as the third argument.
    movies.addIndex("ByYear", "Released", "Released");
    EXPECT_EQ(indexNames("Movies"), (std::vector<std::string>{"ByTitle", "ByYear"}));
    movies.setIndexName("ByYear");
    movies.open();
    EXPECT_EQ(titles(movies), (std::vector<std::string>{"Heat", "Alien"}));
    // An index can be deleted while the table is open.
    movies.deleteIndex("ByTitle");
    EXPECT_EQ(movies.indexDefs().count(), 1);
    movies.close();

    // Title is the second stored field, hence at(1). The operation does not leave the component in
    // exclusive mode afterwards.
    movies.renameField("Title", "Name");
    EXPECT_FALSE(movies.exclusive());
    EXPECT_EQ(fieldNames("Movies").at(1), "Name");
    // The component follows the rename, so later operations address Films.
    movies.renameTable("Films");
    EXPECT_EQ(movies.tableName(), "Films");
    EXPECT_TRUE(movies.exists());
    // emptyTable removes the records but keeps the table. deleteTable then closes the component
    // and removes the table from the database.
    movies.emptyTable();
    movies.open();
    EXPECT_TRUE(movies.isEmpty());
    movies.deleteTable();
    EXPECT_FALSE(movies.active());
    EXPECT_FALSE(movies.exists());
    EXPECT_EQ(database.tableNames(), (std::vector<std::string>{"Categories"}));
}

TEST_F(TableTest, AddIndexChecksItsArguments) {
    struct Case {
        std::string name;
        std::string fields;
        int code;
        std::string text;
    };
    // One check each: an empty name, a field list of only blanks and separators, and a name
    // already taken by ByTitle. After all three, ByTitle is still the only index.
    for (const Case& c :
         std::vector<Case>{{"", "Title", 20046, "Invalid index name ''"},
                           {"ByNothing", " ; ", 20047, "Cannot find index field ' ; '"},
                           {"ByTitle", "Title", 20022, "Cannot create index 'ByTitle'. Index already exists"}}) {
        SCOPED_TRACE(c.name);
        try {
            movies.addIndex(c.name, c.fields);
            FAIL() << "index accepted";
        } catch (const Exception& error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.text(), c.text);
        }
    }
    EXPECT_EQ(indexNames("Movies"), (std::vector<std::string>{"ByTitle"}));
}

TEST_F(TableTest, CreateTableBuildsTheDefinitionsAndRefusesBadOnes) {
    struct Case {
        std::string label;
        std::function<void(AdvFieldDefs&)> spoil;
        int code;
        std::string text;
    };
    // FieldNo in the message counts from one, so spoiling at(1) reports FieldNo=2. Mode 10 lies
    // outside the allowed 1..9 range.
    const std::vector<Case> cases = {
        {"no name", [](AdvFieldDefs& f) { f.at(1).name = ""; }, 30499, "Missing field name. FieldNo=2, table 'Shelf'"},
        {"no size", [](AdvFieldDefs& f) { f.at(1).size = 0; }, 30453,
         "Cannot create table 'Shelf' with field: Label STRING(0)"},
        {"compression level",
         [](AdvFieldDefs& f) {
             f.at(2).blobCompressionAlgorithm = 1;
             f.at(2).blobCompressionMode = 10;
         },
         20257,
         "Invalid BlobCompressionMode (must be in 1..9 range) for blob field 'Notes'. Cannot create table 'Shelf'"},
    };
    Table shelf;
    shelf.setDatabaseName("videos");
    shelf.setTableName("Shelf");
    // Rebuilds every definition from scratch before each attempt. A spoil and a successful
    // createTable both change the definitions, and the latter rewrites sizes (see below).
    auto define = [&shelf] {
        AdvFieldDefs& fields = shelf.advFieldDefs();
        fields.clear();
        AdvFieldDef& id = fields.add();
        id.name = "Id";
        id.columnType = ColumnType::Guid;
        AdvFieldDef& label = fields.add();
        label.name = "Label";
        label.columnType = ColumnType::String;
        label.size = 20;
        AdvFieldDef& notes = fields.add();
        notes.name = "Notes";
        notes.columnType = ColumnType::Memo;
        notes.size = 5;
        shelf.advIndexDefs().clear();
        AdvIndexDef& byLabel = shelf.advIndexDefs().add();
        byLabel.name = "ByLabel";
        byLabel.fields = "Label";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        define();
        c.spoil(shelf.advFieldDefs());
        try {
            shelf.createTable();
            FAIL() << "table created";
        } catch (const Exception& error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.text(), c.text);
        }
        // A refused definition must not leave a partly created table behind.
        EXPECT_FALSE(shelf.exists());
    }

    define();
    shelf.createTable();
    // createTable writes sizes back into the definitions: 38 for the Guid field, and the 5 given
    // for the memo becomes 0.
    EXPECT_EQ(shelf.advFieldDefs().at(0).size, 38);
    EXPECT_EQ(shelf.advFieldDefs().at(2).size, 0);
    shelf.open();
    EXPECT_EQ(shelf.fieldDefs().count(), 3);
    EXPECT_EQ(shelf.fieldDefs().at(1).size, 20);
    EXPECT_EQ(shelf.indexDefs().count(), 1);
    EXPECT_EQ(shelf.indexDefs().at(0).name, "ByLabel");
}

TEST_F(TableTest, CreateTableFromFrameworkDefinitions) {
    Table shelf;
    shelf.setDatabaseName("videos");
    shelf.setTableName("Shelf");
    EXPECT_FALSE(shelf.exists());
    // The fourth argument marks Code as required, and the flag survives into the stored table.
    shelf.fieldDefs().add("Code", data::FieldType::String, 10, true);
    shelf.fieldDefs().add("Count", data::FieldType::Integer);
    shelf.indexDefs().add("ByCode", "Code", data::IndexOptions{data::IndexOption::Primary});
    shelf.createTable();
    // The table is created first and opened afterwards; the field list Code then selects the
    // primary index ByCode.
    shelf.setIndexFieldNames("Code");
    shelf.open();
    EXPECT_EQ(shelf.cursor()->indexName(), "ByCode");
    EXPECT_TRUE(shelf.fieldDefs().at(0).required);
}

TEST_F(TableTest, SortStateNeedsACursor) {
    // Without an open cursor the question itself is refused with code 20300.
    try {
        (void)movies.isSortedByFields();
        FAIL() << "answered without a cursor";
    } catch (const Exception& error) {
        EXPECT_EQ(error.code(), 20300);
    }
    movies.open();
    EXPECT_FALSE(movies.isSortedByFields());
    // Three parallel lists of one entry each. The sort is served through an index, so indexName is
    // no longer empty.
    movies.sortByFields({{"Category"}, {"ASC"}, {"CASE"}});
    EXPECT_TRUE(movies.isSortedByFields());
    EXPECT_FALSE(movies.indexName().empty());
}

TEST_F(TableTest, LastAutoIncAndRepairOnTheCatalogueTable) {
    movies.open();
    addMovies(movies, {{"Heat", "Crime", 1995}, {"Alien", "Horror", 1979}});
    movies.last();
    // The last appended record carries the highest Id, which matches lastAutoInc.
    EXPECT_EQ(movies.lastAutoInc("Id"), movies.fieldByName("Id").asInteger());
    movies.close();
    // Repair runs on the closed table and keeps both records in their order.
    movies.repairTable();
    movies.open();
    EXPECT_EQ(titles(movies), (std::vector<std::string>{"Heat", "Alien"}));
}

TEST_F(TableTest, AnInMemoryTableIsCreatedAndOpenedLikeAStoredOne) {
    Table shelf;
    // No database name is set. Creating, indexing, opening and deleting still work as with a
    // stored table.
    shelf.setInMemory(true);
    shelf.setTableName("Shelf");
    shelf.fieldDefs().add("Code", data::FieldType::String, 10);
    shelf.indexDefs().add("ByCode", "Code");
    shelf.createTable();
    shelf.setIndexFieldNames("Code");
    shelf.open();
    for (const char* code : {"b", "a"}) {
        shelf.append();
        shelf.fieldByName("Code").setAsString(code);
        shelf.post();
    }
    shelf.first();
    // "a" was appended second but comes first, because ByCode orders the rows.
    EXPECT_EQ(shelf.fieldByName("Code").asString(), "a");
    shelf.deleteTable();
    EXPECT_FALSE(shelf.exists());
}

TEST_F(TableTest, AddIndexNeedsTheTableToItself) {
    // Nothing of this process may be open while the other program forks.
    database.close();
    const std::string path = file;
    ChildWorker other([path](const std::string&) {
        // Statics keep the session and cursor alive after the lambda returns, so the other process
        // holds Movies open while this one tries its operation.
        static std::unique_ptr<LocalSession> session;
        static std::unique_ptr<LocalCursor> cursor;
        session = std::make_unique<LocalSession>();
        session->setDatabaseName("videos");
        session->setDatabaseFileName(path);
        session->setSessionName("other");
        // Multi-user mode on both sides lets both processes open the file. Only the exclusive
        // access that addIndex needs is then refused.
        session->setMultiUser(true);
        session->setConnected(true);
        cursor = std::make_unique<LocalCursor>(*session, "Movies");
        cursor->open();
        return 0;
    });
    ASSERT_EQ(other.call("open"), 0);

    database.setMultiUser(true);
    database.open();
    movies.open();
    try {
        movies.addIndex("ByYear", "Released");
        FAIL() << "index added while another program has the table open";
    } catch (const Exception& error) {
        EXPECT_EQ(error.code(), 20228);
        EXPECT_EQ(error.text(),
                  "Cannot access table 'Movies' in exclusive mode. Probably the table is open by another user");
    }
    // The refused index leaves the component's definitions at their single index.
    EXPECT_EQ(movies.indexDefs().count(), 1);
}

}  // namespace
}  // namespace rk::test
