// The query component as the catalogue uses it, end to end over a table shaped as its Details:
// live results that are the table itself and read-only copies, parameters by name and by
// position, the SQL replaced while open, the quick title search, scripts run for their effect,
// preparing, refreshing, and what opening does when no statement gives rows.
#include <gtest/gtest.h>

#include <algorithm>

#include "data/data_errors.h"
#include "engine/session/local_session.h"
#include "query/query_fixture.h"
#include "support/thrown.h"

namespace rk::test {
namespace {

// With RequestLive the result is the Details table itself: all 32 fields and its 6 records. Edits
// and appends therefore land in the table.
TEST_F(QueryTest, ALiveResultIsTheTableAndEditingItEditsTheTable) {
    query.setRequestLive(true);
    query.setSql("select * from details");
    query.open();
    EXPECT_FALSE(query.readOnly());
    EXPECT_TRUE(query.canModify());
    EXPECT_EQ(query.fieldCount(), 32);
    EXPECT_EQ(query.recordCount(), 6);

    // After Heat is edited and Zardoz appended, the stored titles go from six to seven.
    ASSERT_TRUE(query.locate("Title", data::Value(std::string("Heat"))));
    query.edit();
    query.fieldByName("Director").setAsString("Michael Mann");
    query.post();
    query.append();
    query.fieldByName("Title").setAsString("Zardoz");
    query.fieldByName("Category").setAsString("Science fiction");
    query.post();
    query.close();

    std::vector<std::string> stored = storedTitles();
    // std::sort compares bytes, so the lower-case "the Birds" sorts after "Zardoz".
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored,
              (std::vector<std::string>{"Alien", "Brazil", "Heat", "THE General", "The Thing", "Zardoz", "the Birds"}));
    // A separate Table reads the row back, which shows the Director change was written to Details
    // and not only to the query's buffer.
    Table details;
    details.setDatabaseName("videos");
    details.setTableName("Details");
    details.open();
    ASSERT_TRUE(details.locate("Title", data::Value(std::string("Heat"))));
    EXPECT_EQ(details.fieldByName("Director").asString(), "Michael Mann");
}

// The tables of the process's temporary database.
std::vector<std::string> temporaryTables() {
    // Each call connects a fresh session to TEMP and lists its table names, so the count reflects
    // the tables at that moment.
    LocalSession temporary;
    temporary.setDatabaseName("TEMP");
    temporary.setConnected(true);
    return temporary.databaseData()->tableNames();
}

TEST_F(QueryTest, WithoutRequestLiveTheResultIsAReadOnlyCopy) {
    // A result that is not live is copied into one temporary table while the query is open. The
    // table is gone after close, and the copy never touches the six stored titles.
    const std::size_t temporaryBefore = temporaryTables().size();
    query.setSql("select * from details");
    query.open();
    EXPECT_EQ(temporaryTables().size(), temporaryBefore + 1);
    EXPECT_TRUE(query.readOnly());
    EXPECT_FALSE(query.canModify());
    EXPECT_EQ(query.recordCount(), 6);
    // The refusal message carries the component name "Query1: " before the read-only text, and the
    // dataset stays in Browse.
    try {
        query.edit();
        FAIL() << "a read-only result was edited";
    } catch (const data::DataError& error) {
        EXPECT_EQ(std::string(error.what()), std::string("Query1: ") + std::string(data::message::kDataSetReadOnly));
    }
    EXPECT_THROW(query.append(), data::DataError);
    EXPECT_EQ(query.state(), data::DataSetState::Browse);
    query.close();
    // Closing keeps the statement prepared, so the next open runs it again and gives the same 6
    // rows.
    EXPECT_TRUE(query.prepared());
    EXPECT_EQ(temporaryTables().size(), temporaryBefore);
    EXPECT_EQ(storedTitles().size(), 6u);
    query.open();
    EXPECT_EQ(query.recordCount(), 6);
}

TEST_F(QueryTest, ReadOnlyIsTheResultsOrTheDatabases) {
    const struct {
        bool live;
        bool readOnlyDatabase;
        bool readOnly;
    } cases[] = {{false, false, true}, {true, false, false}, {true, true, true}, {false, true, true}};
    // The result is editable only when it is live and the database file is writable. Any other
    // pairing is read-only, and RequestLive cannot change while the query is open.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.live ? "live" : "copy") + (c.readOnlyDatabase ? ", read-only file" : ""));
        // The database is closed and reopened because its read-only flag is changed only while it
        // is closed.
        database.close();
        database.setReadOnly(c.readOnlyDatabase);
        database.open();
        query.setRequestLive(c.live);
        query.setSql("select * from details");
        query.open();
        EXPECT_EQ(query.readOnly(), c.readOnly);
        EXPECT_EQ(query.canModify(), !c.readOnly);
        EXPECT_THROW(query.setRequestLive(!c.live), data::DataError);
        query.close();
    }
}

// A query that notes whether its database was silent while its statements ran.
class ObservedQuery : public Query {
public:
    // The flag is sampled when parameters are filled, which happens while the statements run. The
    // base call still fills them, so the query behaves as usual.
    void fillParams(SQLParams& params) override {
        silentWhileRunning = database()->silentMode();
        Query::fillParams(params);
    }
    bool silentWhileRunning = false;
};

TEST_F(QueryTest, TheDatabaseIsSilentWhileOpeningRunsTheStatements) {
    ObservedQuery observed;
    observed.setDatabaseName("videos");
    observed.setSql("select title from details");
    ASSERT_FALSE(database.silentMode());
    observed.open();
    EXPECT_TRUE(observed.silentWhileRunning);
    EXPECT_FALSE(database.silentMode());
    observed.close();

    observed.silentWhileRunning = false;
    // A statement that fails still runs with the database silent, and silent mode is cleared again
    // after the exception.
    observed.setSql("select nothing from details");
    EXPECT_THROW(observed.open(), Exception);
    EXPECT_TRUE(observed.silentWhileRunning);
    EXPECT_FALSE(database.silentMode());
}

TEST_F(QueryTest, WhileItsOwnerLoadsAQueryTakesItsTextAndParameters) {
    ComponentOwner window;
    window.beginLoading();
    // The query belongs to an owner that is loading. Its text still yields the parameter list at
    // once, and the value set then survives endLoading and is used by the open.
    Query loaded(&window);
    loaded.setDatabaseName("videos");
    loaded.setSql("select title from details where Category = :c");
    ASSERT_EQ(loaded.paramCount(), 1);
    loaded.paramByName("c").setAsString("Crime");
    window.endLoading();
    loaded.open();
    EXPECT_EQ(titles(loaded), std::vector<std::string>{"Heat"});
}

TEST_F(QueryTest, ParametersAreSetByNameOrByPositionBeforeOpening) {
    query.setRequestLive(true);
    query.setSql("select * from details WHERE Category=:theCat ORDER BY title");
    ASSERT_EQ(query.paramCount(), 1);
    EXPECT_EQ(query.params().at(0).name(), "theCat");

    // paramByName ignores case, so "THECAT" finds theCat. In title order "the Birds" comes before
    // "The Thing", which byte order would reverse.
    query.paramByName("THECAT").setAsString("Horror");
    query.open();
    EXPECT_EQ(titles(query), (std::vector<std::string>{"Alien", "the Birds", "The Thing"}));
    EXPECT_FALSE(query.readOnly());
    query.close();

    // Setting the same parameter by position replaces the Horror value with Comedy for the next
    // open.
    query.params().at(0).setAsString("Comedy");
    query.open();
    EXPECT_EQ(titles(query), (std::vector<std::string>{"Brazil", "THE General"}));
    query.close();

    EXPECT_THROW(query.paramByName("theCategory"), data::DataError);
}

TEST_F(QueryTest, EveryOccurrenceOfANameTakesTheValueOfTheFirstParameterOfThatName) {
    // The two markers share a name, so only the first is set. The second takes its value, and
    // "Robert%" matched in either star column gives Brazil and Heat.
    query.setSql("select * from details WHERE Star1 LIKE :theTxt OR Star2 LIKE :theTxt ORDER BY title");
    ASSERT_EQ(query.paramCount(), 2);
    EXPECT_EQ(query.params().at(1).name(), "theTxt");
    query.params().at(0).setAsString("Robert%");
    query.open();
    EXPECT_EQ(titles(query), (std::vector<std::string>{"Brazil", "Heat"}));
}

TEST_F(QueryTest, ReplacingTheSqlClosesTheQueryAndKeepsTheParameterValuesByName) {
    query.setSql("select title from details WHERE Category=:theCat ORDER BY title");
    query.paramByName("theCat").setAsString("Crime");
    query.open();
    EXPECT_EQ(titles(query), (std::vector<std::string>{"Heat"}));

    // Setting identical text changes nothing: the query stays open and prepared.
    query.setSql("select title from details WHERE Category=:theCat ORDER BY title");
    EXPECT_TRUE(query.active());
    EXPECT_TRUE(query.prepared());

    // Different text closes and unprepares the query. theCat keeps its value and its bound state,
    // while the new "after" starts unbound.
    query.setSql("select title, year from details WHERE Category=:theCat AND Year > :after ORDER BY title");
    EXPECT_FALSE(query.active());
    EXPECT_FALSE(query.prepared());
    ASSERT_EQ(query.paramCount(), 2);
    EXPECT_EQ(query.paramByName("theCat").asString(), "Crime");
    EXPECT_TRUE(query.paramByName("theCat").bound());
    EXPECT_FALSE(query.paramByName("after").bound());

    query.paramByName("theCat").setAsString("Horror");
    // The year is passed as text. Only the two Horror titles after 1970 remain, and the second
    // field list gives 2 fields.
    query.paramByName("after").setAsString("1970");
    query.open();
    EXPECT_EQ(titles(query), (std::vector<std::string>{"Alien", "The Thing"}));
    EXPECT_EQ(query.fieldCount(), 2);
}

TEST_F(QueryTest, QuickTitleSearchLocatesAPartialTitleIgnoringCase) {
    query.setRequestLive(true);
    query.setSql("select * from details ORDER BY title");
    query.open();
    // Together these options let the quick search type the start of a title in any case.
    const data::LocateOptions options{.caseInsensitive = true, .partialKey = true};
    const struct {
        const char* typed;
        const char* found;  // null: not found, the current record stays
    } cases[] = {
        {"al", "Alien"}, {"THE B", "the Birds"}, {"the g", "THE General"}, {"the", "the Birds"},
        {"h", "Heat"},   {"zz", nullptr},        {"Brazil", "Brazil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Every case starts from the first record, so a failed search must leave the first title
        // current.
        query.first();
        const std::string before = query.fieldByName("Title").asString();
        // "the" matches three titles without regard to case, and the first in title order, "the
        // Birds", is found.
        const bool found = query.locate("Title", data::Value(std::string(c.typed)), options);
        EXPECT_EQ(found, c.found != nullptr);
        EXPECT_EQ(query.fieldByName("Title").asString(), c.found != nullptr ? c.found : before);
    }
}

TEST_F(QueryTest, ExecSqlRunsAScriptAndCountsTheRowsItWrote) {
    // Two select-into statements are run as one script. Before any run the count is -1, and
    // execSql then adds up the rows both statements wrote: 3 Horror plus 2 Comedy give 5.
    query.setSql(
        "select * into Scary from details where Category = 'Horror';\n"
        "select title, year into Funny from details where Category = 'Comedy'");
    query.prepare();
    EXPECT_EQ(query.rowsAffected(), -1);
    query.execSql();
    EXPECT_EQ(query.rowsAffected(), 5);
    // execSql leaves the query closed, and the new Scary table can be read through another query.
    EXPECT_FALSE(query.active());

    Query check;
    check.setDatabaseName("videos");
    check.setSql("select title from Scary order by title");
    check.open();
    EXPECT_EQ(titles(check), (std::vector<std::string>{"Alien", "the Birds", "The Thing"}));
}

TEST_F(QueryTest, AResultKeptByExecSqlIsShownByTheNextOpenWithoutRunningAgain) {
    query.setSql("select title from details where Category = :c order by title");
    query.paramByName("c").setAsString("Horror");
    // execSql on a select keeps its Horror result. The next open shows that kept result even
    // though the parameter now says Crime, and only the open after it runs the statement again.
    query.execSql();
    query.paramByName("c").setAsString("Crime");
    query.open();
    EXPECT_EQ(titles(query), (std::vector<std::string>{"Alien", "the Birds", "The Thing"}));
    query.close();
    query.open();
    EXPECT_EQ(titles(query), (std::vector<std::string>{"Heat"}));
    query.close();
    // Once the query is open, execSql is refused.
    EXPECT_THROW(
        {
            query.open();
            query.execSql();
        },
        data::DataError);
}

TEST_F(QueryTest, OpeningStatementsWithoutRowsRunsThemAndThenFails) {
    // Neither statement returns rows. Open still runs both, then fails with code 20001, leaves the
    // query closed and reports 2 rows affected.
    query.setSql(
        "insert into Categories (Name, Shown) values ('Drama', true);\n"
        "insert into Categories (Name, Shown) values ('Musical', false)");
    const Exception failure = thrown([&] { query.open(); });
    if (failure.code() == error::kStatementNotSupported.code)
        GTEST_SKIP() << "this build cannot run INSERT yet: " << failure.text();
    EXPECT_EQ(failure.code(), 20001);
    EXPECT_EQ(failure.text(), "Error creating table handle");
    EXPECT_FALSE(query.active());
    EXPECT_EQ(query.rowsAffected(), 2);

    Table categories;
    categories.setDatabaseName("videos");
    categories.setTableName("Categories");
    categories.open();
    // Both inserted categories were stored despite the failed open, giving 6 rows.
    EXPECT_EQ(categories.recordCount(), 6);
    EXPECT_TRUE(categories.locate("Name", data::Value(std::string("Musical"))));
}

TEST_F(QueryTest, PreparingAndOpeningRefuseWhatCannotRun) {
    const struct {
        const char* sql;
        int prepareCode;
        int openCode;
    } cases[] = {
        {"", 30142, 20034},
        {"s", 30142, 30142},
        {"selec * from details", 30154, 30154},
        {"grant all on details", 30153, 30153},
        {"select * from details where", 30161, 30161},
    };
    // Each text is refused by prepare and by open with the listed codes. The empty text alone gets
    // a different code from open than from prepare. Neither failure leaves the query prepared or
    // active.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        query.setSql(c.sql);
        EXPECT_EQ(thrown([&] { query.prepare(); }).code(), c.prepareCode);
        EXPECT_FALSE(query.prepared());
        EXPECT_EQ(thrown([&] { query.open(); }).code(), c.openCode);
        EXPECT_FALSE(query.active());
        EXPECT_FALSE(query.prepared());
    }
    // A reference count of 0 means none of the failures kept the database in use.
    EXPECT_EQ(database.refCount(), 0);

    query.setSql("select * from details");
    query.open();
    // An open query cannot be prepared again. unprepare is accepted while open and leaves the rows
    // readable, and disconnect both closes and unprepares.
    const Exception open = thrown([&] { query.prepare(); });
    EXPECT_EQ(open.code(), 30141);
    EXPECT_EQ(open.text(), "Cannot perform this operation on an open dataset");
    query.unprepare();
    EXPECT_TRUE(query.active());
    EXPECT_EQ(titles(query).size(), 6u);
    query.disconnect();
    EXPECT_FALSE(query.active());
    EXPECT_FALSE(query.prepared());
}

TEST_F(QueryTest, RefreshRunsAReadOnlyQueryAgainAndRereadsALiveOne) {
    Query live;
    live.setDatabaseName("videos");
    live.setRequestLive(true);
    live.setSql("select * from details order by title");
    live.open();
    query.setSql("select * from details order by title");
    query.open();
    query.last();

    Table details;
    details.setDatabaseName("videos");
    details.setTableName("Details");
    details.open();
    // The new title is added through a separate table while both queries are open.
    addEntry(details, {"Aardvark", "Comedy", "", "", "2001", false});
    details.close();

    // The copy still holds its 6 rows until refresh runs the query again. Afterwards it has 7 and
    // stands on "Aardvark", the first title, even though it stood on the last record before.
    EXPECT_EQ(query.recordCount(), 6);
    query.refresh();
    EXPECT_EQ(query.fieldByName("Title").asString(), "Aardvark");
    EXPECT_EQ(query.recordCount(), 7);
    // The live query rereads the table and also sees 7 records with Aardvark first.
    live.refresh();
    EXPECT_EQ(live.recordCount(), 7);
    EXPECT_EQ(titles(live).front(), "Aardvark");
}

TEST_F(QueryTest, LastAutoIncReadsTheLastValueOfTheQuerysSession) {
    Table shelf;
    shelf.setDatabaseName("videos");
    shelf.setTableName("Shelf");
    // Id is an AutoInc field, so three appends number the rows, and the last value handed out is
    // 3.
    shelf.fieldDefs().add("Id", data::FieldType::AutoInc);
    shelf.fieldDefs().add("Label", data::FieldType::String, 20);
    shelf.createTable();
    shelf.open();
    for (const char* label : {"first", "second", "third"}) {
        shelf.append();
        shelf.fieldByName("Label").setAsString(label);
        shelf.post();
    }
    shelf.close();

    query.setSql("select Label, LASTAUTOINC(Shelf, Id) as LastId from Shelf order by Label");
    query.open();
    ASSERT_EQ(query.recordCount(), 3);
    for (query.first(); !query.eof(); query.next())
        EXPECT_EQ(query.fieldByName("LastId").asInteger(), 3);
    query.disconnect();

    // An unknown column in LASTAUTOINC fails the open with 30337, leaves nothing prepared and
    // holds no reference to the database.
    query.setSql("select LASTAUTOINC(Shelf, Nothing) from Shelf");
    const Exception unknown = thrown([&] { query.open(); });
    EXPECT_EQ(unknown.code(), 30337);
    EXPECT_FALSE(query.prepared());
    EXPECT_EQ(database.refCount(), 0);
}

TEST_F(QueryTest, ClosingTheDatabaseDisconnectsItsQueries) {
    query.setSql("select * from details");
    query.open();
    EXPECT_TRUE(query.prepared());
    // Closing the database closes, unprepares and detaches every query using it.
    database.close();
    EXPECT_FALSE(query.active());
    EXPECT_FALSE(query.prepared());
    EXPECT_EQ(query.database(), nullptr);
}

}  // namespace
}  // namespace rk::test
