// Leaves over base tables and the single-input operators above them: live results, copies into
// temporary tables, select lists, ordering, DISTINCT, TOP and the names of result columns.
#include <gtest/gtest.h>

#include <map>

#include "operator_fixture.h"
#include "sql/operators/join_operator.h"
#include "sql/operators/table_expr_operator.h"
#include "sql/operators/top_row_count_operator.h"
#include "support/child_process.h"

namespace rk::test {
namespace {

class TableOperatorsTest : public OperatorTest {
protected:
    TableOperatorsTest() { fillMovies(); }
};

// A leaf copies nothing: its result is the base table Movies itself, so the filter keeps alien
// 1979, Brazil 1985 and Ran 1985, and the second argument of setOrderBy names Title as descending,
// giving Ran, Brazil, alien under the user's collation.
TEST_F(TableOperatorsTest, ALeafIsTheLiveBaseTableWithFilterOrderAndVisibleColumns) {
    auto movies = leaf("Movies", "m");
    auto list = items(column("m.Title", "Name"), column("Released"));
    movies->setSelectList(list, false);
    movies->filter().andWith(*condition("Released < 1990"));
    movies->setOrderBy("Title", "Title", "");
    run(*movies);

    Table& result = movies->resultTable();
    EXPECT_EQ(result.tableName(), "Movies");
    EXPECT_FALSE(result.temporary());
    EXPECT_EQ(fieldNames(*movies), (std::vector<std::string>{"Name", "Released"}));
    EXPECT_EQ(rows(*movies), (std::vector<std::string>{"Ran|1985", "Brazil|1985", "alien|1979"}));

    // Editing the result edits the table.
    result.first();
    result.edit();
    result.fieldByName("Name").setAsString("Kagemusha");
    result.post();
    movies.reset();
    // The change is read back through a separate Table object opened on the same database, so it
    // is checked in the stored table and not in the operator's cursor.
    Table base;
    base.setDatabaseName("videos");
    base.setTableName("Movies");
    base.open();
    ASSERT_TRUE(base.locate("Id", data::Value(int32_t{4})));
    EXPECT_EQ(base.fieldByName("Title").asString(), "Kagemusha");
}

// The qualifier x matches neither the table name Movies nor its alias m, so binding the select
// list throws, and the message lists all three names.
TEST_F(TableOperatorsTest, ALeafRefusesAQualifierThatNamesAnotherTable) {
    auto movies = leaf("Movies", "m");
    auto list = items(column("x.Title"));
    const Exception error = thrown([&] { movies->setSelectList(list, false); });
    EXPECT_EQ(error.code(), 30327);
    EXPECT_EQ(error.text(), "Invalid table name in reference. Table name = Movies, table alias = m, tname = x");
}

// The TableOperator constructor opens the table at once, so the failure comes from construction.
// Only the start of the text is compared, because the cause follows the colon.
TEST_F(TableOperatorsTest, AnUnopenableTableNamesItselfAndTheCause) {
    auto table = std::make_unique<Table>();
    table->setDatabaseName("videos");
    table->setTableName("Missing");
    const Exception error = thrown([&] { TableOperator(std::move(table), ""); });
    EXPECT_EQ(error.code(), 10303);
    EXPECT_EQ(error.text().rfind("Error on opening table \"Missing\" (InMemory = 0) in SQL query: ", 0), 0u)
        << error.text();
}

// A TableExprOperator over a leaf writes its rows into a temporary table. With no ORDER BY, the
// rows keep the table's stored order, and the computed column adds one year to each, for example
// Heat 1995 becomes 1996.
TEST_F(TableOperatorsTest, ACopyIsATemporaryTableThatVanishesWithTheTree) {
    auto copy = std::make_unique<TableExprOperator>(leaf("Movies"));
    auto list = items(column("Title"), computed("Released + 1", "Next"));
    copy->setSelectList(list, false);
    run(*copy);

    const std::string name = copy->resultTable().tableName();
    // std::min keeps substr from throwing on a name shorter than the prefix; digits is then empty
    // and the check below fails instead of aborting the test.
    const std::string digits = name.substr(std::min(name.size(), std::string("TEMPORARY_TABLE_").size()));
    EXPECT_EQ(name.rfind("TEMPORARY_TABLE_", 0), 0u) << name;
    EXPECT_TRUE(!digits.empty() && digits.size() <= 6 && digits.find_first_not_of("0123456789") == std::string::npos)
        << name;
    EXPECT_TRUE(copy->resultTable().temporary());
    EXPECT_EQ(fieldNames(*copy), (std::vector<std::string>{"Title", "Next"}));
    EXPECT_EQ(rows(*copy),
              (std::vector<std::string>{"Heat|1996", "alien|1980", "Brazil|1986", "Ran|1986", "heat|2002"}));
    // Exactly one temporary table exists while the copy is alive, and resetting the copy removes
    // it.
    EXPECT_EQ(temporaryTables(), (std::vector<std::string>{name}));
    // The computed column was bound before it existed: the item now refers to it.
    EXPECT_FALSE(list[1].isExpression);
    EXPECT_EQ(list[1].columnName, "Next");

    copy.reset();
    EXPECT_TRUE(temporaryTables().empty());
}

TEST_F(TableOperatorsTest, AnErrorWhileCopyingLeavesNoTemporaryTable) {
    // The condition divides by zero on the row of 1985.
    auto copy = std::make_unique<TableExprOperator>(leaf("Movies"));
    auto list = items(column("Title"));
    copy->setSelectList(list, false);
    copy->filter().andWith(*condition("10 / (Released - 1985) > 0"));
    // The run must fail. Afterwards neither the partly written temporary table nor a materialised
    // state is left behind.
    EXPECT_NE(errorCodeOf([&] { run(*copy); }), 0);
    EXPECT_TRUE(temporaryTables().empty());
    EXPECT_FALSE(copy->materialised());
}

// Each case gives the ORDER BY columns separated by ';', the columns sorted descending, and the
// columns compared without case. Every case runs on the bare leaf and on a copy, and both must
// give the same titles.
TEST_F(TableOperatorsTest, OrderingByDescendingAndCaseInsensitiveColumns) {
    struct Case {
        const char* columns;
        const char* descending;
        const char* caseless;
        std::vector<std::string> titles;
    };
    // Titles compare by the user's collation; "heat" and "Heat" differ only in case.
    const std::vector<Case> cases = {
        {"Title;Released", "Released", "", {"alien", "Brazil", "heat", "Heat", "Ran"}},
        {"Title;Released", "Released", "Title", {"alien", "Brazil", "heat", "Heat", "Ran"}},
        {"Title;Released", "", "Title", {"alien", "Brazil", "Heat", "heat", "Ran"}},
        {"Title", "Title", "", {"Ran", "Heat", "heat", "Brazil", "alien"}},
        {"Released;Title", "Released", "", {"heat", "Heat", "Brazil", "Ran", "alien"}},
    };
    for (const Case& c : cases) {
        for (const bool copied : {false, true}) {
            std::unique_ptr<RelationalOperator> top = leaf("Movies");
            if (copied)
                top = std::make_unique<TableExprOperator>(std::move(top));
            auto list = items(column("Title"), column("Released"));
            top->setSelectList(list, false);
            top->setOrderBy(c.columns, c.descending, c.caseless);
            run(*top);
            std::vector<std::string> titles;
            for (const std::string& row : rows(*top))
                titles.push_back(row.substr(0, row.find('|')));
            EXPECT_EQ(titles, c.titles) << c.columns << " desc " << c.descending << " nocase " << c.caseless
                                        << (copied ? " (copy)" : " (leaf)");
        }
    }
}

// Passing true to setSelectList asks for DISTINCT, so the five movies collapse to their four
// categories, ordered descending.
TEST_F(TableOperatorsTest, DistinctRowsOfALeafAndOfACopy) {
    for (const bool copied : {false, true}) {
        std::unique_ptr<RelationalOperator> top = leaf("Movies");
        if (copied)
            top = std::make_unique<TableExprOperator>(std::move(top));
        auto list = items(column("Category"));
        top->setSelectList(list, true);
        top->setOrderBy("Category", "Category", "");
        run(*top);
        EXPECT_EQ(rows(*top), (std::vector<std::string>{"Horror", "Drama", "Crime", "Comedy"}))
            << (copied ? "copy" : "leaf");
    }
}

TEST_F(TableOperatorsTest, TopLimitsTheOrderedRowsFromTheFirstRow) {
    struct Case {
        int64_t firstRow;
        int64_t rowCount;
        std::vector<std::string> titles;
    };
    // The titles in order are alien, Brazil, heat, Heat, Ran, and firstRow counts from 1. For
    // example, {2, 2} starts at the second title and takes two, giving Brazil and heat. A count
    // that runs past the end stops at the last row, a firstRow beyond the end gives nothing, and a
    // count of 0 gives nothing.
    for (const Case& c : std::vector<Case>{{-1, 2, {"alien", "Brazil"}},
                                           {2, 2, {"Brazil", "heat"}},
                                           {4, 10, {"Heat", "Ran"}},
                                           {9, 3, {}},
                                           {1, 0, {}}}) {
        auto movies = leaf("Movies");
        auto list = items(column("Title"));
        movies->setSelectList(list, false);
        movies->setOrderBy("Title", "", "");
        // The order is the leaf's; TOP is not applied to an ordered operator.
        movies->setTop(1, 1);
        EXPECT_EQ(movies->topRowCount(), -1);
        // The limit is applied by a TopRowCountOperator placed above the ordered leaf.
        auto top = std::make_unique<TopRowCountOperator>(std::move(movies));
        top->setTop(c.firstRow, c.rowCount);
        run(*top);
        EXPECT_EQ(rows(*top), c.titles) << c.firstRow << ", " << c.rowCount;
    }
}

// Result column names are compared without case. The computed Title becomes Title_1, TITLE_1
// clashes with Title_1 and becomes TITLE_1_1, and the last Title, finding Title and Title_1 taken,
// comes out as Title_12.
TEST_F(TableOperatorsTest, RepeatedNamesAreMadeUnique) {
    auto copy = std::make_unique<TableExprOperator>(leaf("Movies"));
    auto list = items(column("Title"), computed("Title", "Title"), computed("Category", "TITLE_1"),
                      computed("Released", "Title"));
    copy->setSelectList(list, false);
    run(*copy);
    EXPECT_EQ(fieldNames(*copy), (std::vector<std::string>{"Title", "Title_1", "TITLE_1_1", "Title_12"}));
}

// Before the run, each accessor checks its column number and throws its own code for a number out
// of range. Column 1 is the first projected column, so asking for the name of column 2 fails, with
// a text that speaks of ORDER BY.
TEST_F(TableOperatorsTest, ValueAccessChecksColumnNumbersLinksAndHiddenColumns) {
    auto copy = std::make_unique<TableExprOperator>(leaf("Movies"));
    auto list = items(column("Title"));
    copy->setSelectList(list, false);
    Variant value;
    EXPECT_EQ(errorCodeOf([&] { copy->getValue(99, value); }), 10307);
    EXPECT_EQ(errorCodeOf([&] { copy->getValue(0, value, false); }), 10312);
    EXPECT_EQ(errorCodeOf([&] { (void)copy->columnType(-1); }), 10376);
    EXPECT_EQ(errorCodeOf([&] { (void)copy->columnSize(99); }), 10377);
    EXPECT_EQ(errorCodeOf([&] { (void)copy->columnPrecision(99); }), 10378);
    EXPECT_EQ(copy->projectedColumnName(1), "Title");
    const Exception beyond = thrown([&] { (void)copy->projectedColumnName(2); });
    EXPECT_EQ(beyond.code(), 20243);
    EXPECT_EQ(beyond.text(), "Invalid field number in ORDER BY clause: 2");
    run(*copy);
    // After materialisation only the result's columns have a field behind them.
    EXPECT_EQ(errorCodeOf([&] { copy->getValue(0, value); }), 10309);
    // Without ORDER BY, the copy keeps the stored order, whose first row is Heat.
    copy->goFirst();
    ASSERT_FALSE(copy->isEof());
    copy->getValue(1, value);
    EXPECT_EQ(value.asString(), "Heat");
    // Stepping the cursor from first to end must visit as many rows as getRecordCount reports,
    // five here.
    int count = 0;
    for (copy->goFirst(); !copy->isEof(); copy->goNext())
        ++count;
    EXPECT_EQ(count, 5);
    EXPECT_EQ(copy->getRecordCount(), 5);
}

TEST_F(TableOperatorsTest, ProjectingAHiddenColumnIsRefused) {
    auto copy = std::make_unique<TableExprOperator>(leaf("Movies"));
    auto list = items(column("Title"));
    copy->setSelectList(list, false);
    // The projected column is marked hidden after the select list is bound. The refusal comes only
    // when the copy runs, and it leaves no temporary table.
    copy->column(copy->projection().front()).hidden = true;
    const Exception error = thrown([&] { run(*copy); });
    EXPECT_EQ(error.code(), 10314);
    EXPECT_TRUE(temporaryTables().empty());
}

TEST_F(TableOperatorsTest, BlobValuesAreCopiedWithTheRows) {
    auto copy = std::make_unique<TableExprOperator>(leaf("Movies"));
    auto list = items(column("Title"), column("Summary"));
    copy->setSelectList(list, false);
    copy->setOrderBy("Title", "", "");
    run(*copy);
    // The Summary blob travels with each row into the copy; only Brazil and Heat have summaries,
    // and the rows without one show "-".
    EXPECT_EQ(rows(*copy), (std::vector<std::string>{"alien|-", "Brazil|Forms", "heat|-", "Heat|A heist", "Ran|-"}));
}

// setInto gives the copy a fixed name, so its result is an ordinary table that outlives the
// operator and is not listed among the temporary tables.
TEST_F(TableOperatorsTest, IntoWritesTheRowsIntoANamedTableThatStays) {
    auto copy = std::make_unique<TableExprOperator>(leaf("Movies"));
    auto list = items(column("Id"), column("Title", "Name"));
    copy->setSelectList(list, false);
    copy->setOrderBy("Name", "", "");
    copy->setInto({"Shelf", "", false, false});
    run(*copy);
    EXPECT_EQ(copy->resultTable().tableName(), "Shelf");
    EXPECT_FALSE(copy->resultTable().temporary());
    copy.reset();
    EXPECT_TRUE(temporaryTables().empty());

    auto shelf = leaf("Shelf");
    // An empty select list stands for every column of the table, as the field names checked below
    // show.
    std::vector<SelectListItem> all;
    shelf->setSelectList(all, false);
    shelf->setOrderBy("Id", "", "");
    run(*shelf);
    EXPECT_EQ(fieldNames(*shelf), (std::vector<std::string>{"Id", "Name"}));
    // Each Id still carries the title it had in Movies under the column's new name Name, whatever
    // order the rows were copied in.
    EXPECT_EQ(rows(*shelf), (std::vector<std::string>{"1|Heat", "2|alien", "3|Brazil", "4|Ran", "5|heat"}));
}

// The ORDER BY set on the inner leaf (Released descending, then Title) is taken over by the copy,
// which reports it and sorts its own result. The two 1985 rows are ordered by Title.
TEST_F(TableOperatorsTest, ACopyOfALeafOrdersItsOwnResultWhenNoIndexGivesTheOrder) {
    auto movies = leaf("Movies");
    auto list = items(column("Title"), column("Released"));
    movies->setSelectList(list, false);
    movies->setOrderBy("Released;Title", "Released", "");
    auto copy = std::make_unique<TableExprOperator>(std::move(movies));
    auto again = items(column("Title"), column("Released"));
    copy->setSelectList(again, false);
    run(*copy);
    EXPECT_EQ(copy->orderByColumns(), (std::vector<std::string>{"Released", "Title"}));
    EXPECT_EQ(rows(*copy),
              (std::vector<std::string>{"heat|2001", "Heat|1995", "Brazil|1985", "Ran|1985", "alien|1979"}));

    // An order an index of the table gives stays with the leaf.
    auto byTitle = leaf("Movies");
    byTitle->setOrderBy("Title", "", "");
    auto copied = std::make_unique<TableExprOperator>(std::move(byTitle));
    std::vector<SelectListItem> all;
    copied->setSelectList(all, false);
    run(*copied);
    // The copy holds no ORDER BY of its own; the leaf delivers the rows by Title, so alien, Id 2,
    // comes first.
    EXPECT_FALSE(copied->hasOrderBy());
    // Only the Id and the five letters of the title are compared.
    EXPECT_EQ(rows(*copied).front().substr(0, 7), "2|alien");
}

TEST_F(TableOperatorsTest, TopOverACopySkipsTheRowsBeforeTheFirstRowOnce) {
    // TOP 2, 2 over a copy of the table in its physical order: rows 2 and 3.
    auto copy = std::make_unique<TableExprOperator>(leaf("Movies"));
    auto list = items(column("Title"));
    copy->setSelectList(list, false);
    auto top = std::make_unique<TopRowCountOperator>(std::move(copy));
    top->setTop(2, 2);
    run(*top);
    EXPECT_EQ(rows(*top), (std::vector<std::string>{"alien", "Brazil"}));

    // A condition at the top sees every row of the input before the limits apply.
    auto filtered = std::make_unique<TopRowCountOperator>(std::make_unique<TableExprOperator>(leaf("Movies")));
    auto again = items(column("Title"), column("Released"));
    filtered->setSelectList(again, false);
    filtered->filter().andWith(*condition("Released >= 1985"));
    filtered->setTop(2, 2);
    run(*filtered);
    // The filter leaves Heat, Brazil, Ran and heat. The first row skipped is Heat, and the next
    // two rows are Brazil and Ran.
    EXPECT_EQ(rows(*filtered), (std::vector<std::string>{"Brazil|1985", "Ran|1985"}));
}

// ROWNUM counts the rows written to the copy and not the rows read. alien 1979 fails the first
// condition and is not counted, so Heat and Brazil are numbered 1 and 2, and every later row fails
// the second condition.
TEST_F(TableOperatorsTest, RowNumbersOfACopyCountTheRowsWritten) {
    auto copy = std::make_unique<TableExprOperator>(leaf("Movies"));
    auto list = items(column("Title"), column("Released"));
    copy->setSelectList(list, false);
    copy->filter().andWith(*condition("Released > 1980 AND ROWNUM <= 2"));
    run(*copy);
    EXPECT_EQ(rows(*copy), (std::vector<std::string>{"Heat|1995", "Brazil|1985"}));
}

// The copy of L is materialised beneath a cross join whose condition divides by zero once R.K is
// 2, so the run fails after the temporary table exists. Only freeing the whole tree has to remove
// it.
TEST_F(TableOperatorsTest, AnErrorAboveACopiedInputLeavesNoTemporaryTableOnceTheTreeIsFreed) {
    fill("L", {{"1", "a", "l1"}, {"2", "b", "l2"}});
    fill("R", {{"1", "a", "r1"}, {"2", "b", "r2"}});
    auto copied = std::make_unique<TableExprOperator>(leaf("L"));
    auto list = items(column("K"), column("V"));
    copied->setSelectList(list, false);
    auto join = std::make_unique<JoinOperator>(std::move(copied), leaf("R"), nullptr, std::vector<ColumnName>{},
                                               std::vector<ColumnName>{}, false, JoinType::Cross);
    join->filter().andWith(*condition("10 / (R.K - 2) > 0"));
    std::vector<SelectListItem> all;
    join->setSelectList(all, false);
    EXPECT_NE(errorCodeOf([&] { run(*join); }), 0);
    join.reset();
    EXPECT_TRUE(temporaryTables().empty());
}

TEST_F(TableOperatorsTest, AnAutoincrementColumnIsCopiedAsItsBaseIntegerType) {
    FieldDefs fields;
    addField(fields, "Id", ColumnType::AutoIncSmallInt);
    addField(fields, "Name", ColumnType::String, 10);
    fields.calculateOffsets();
    LocalCursor(*database.engineSession(), "Counters").createTable(fields, {}, {});
    // The null Ids are filled in by the autoincrement column as 1 and 2. The copy keeps these
    // values but declares the column as a plain SmallInt.
    fill("Counters", {{null, "one"}, {null, "two"}});
    auto copy = std::make_unique<TableExprOperator>(leaf("Counters"));
    std::vector<SelectListItem> all;
    copy->setSelectList(all, false);
    run(*copy);
    EXPECT_EQ(copy->resultCursor()->tableFields()[0].columnType(), ColumnType::SmallInt);
    EXPECT_EQ(rows(*copy), (std::vector<std::string>{"1|one", "2|two"}));
}

TEST_F(TableOperatorsTest, TablesLockedByAnotherProgramExhaustTheLockBudget) {
    // Nothing of this process may be open while the other program forks.
    database.close();
    // The path is copied into a local so the lambda can capture it by value for the other process.
    const std::string path = file;
    // Requests: "open", then "lock T" / "unlock T" for a write lock on table T.
    ChildWorker other([path](const std::string& request) {
        // The statics keep the other program's session and cursors alive from one request to the
        // next, since each request is a fresh call of the lambda.
        static std::unique_ptr<LocalSession> session;
        static std::map<std::string, std::unique_ptr<LocalCursor>> cursors;
        if (request == "open") {
            session = std::make_unique<LocalSession>();
            session->setDatabaseName("videos");
            session->setDatabaseFileName(path);
            session->setSessionName("other");
            session->setMultiUser(true);
            session->setConnected(true);
            for (const char* name : {"L", "R"}) {
                cursors[name] = std::make_unique<LocalCursor>(*session, name);
                cursors[name]->open();
            }
            return 0;
        }
        // The table name is the text after the first space; at() throws for a table that "open"
        // did not create a cursor for.
        LocalCursor& cursor = *cursors.at(request.substr(request.find(' ') + 1));
        if (request.rfind("lock", 0) == 0)
            return cursor.lockTable(TableLockKind::Write, 1, false, 0) ? 0 : 1;
        return cursor.unlockTable(TableLockKind::Write, false) ? 0 : 1;
    });
    ASSERT_EQ(other.call("open"), 0);

    // This process reopens the database in multi-user mode, so its table locks meet those of the
    // other program.
    database.setMultiUser(true);
    database.open();
    auto join = std::make_unique<JoinOperator>(leaf("L"), leaf("R"), nullptr, std::vector<ColumnName>{},
                                               std::vector<ColumnName>{}, false, JoinType::Cross);
    ASSERT_TRUE(join->openTables());
    // The other program writes to R: a query of R must wait.
    ASSERT_EQ(other.call("lock R"), 0);
    int waits = 0;
    // The callback runs on each wait. Exactly one wait must happen before lockTables gives up and
    // throws.
    const Exception error = thrown([&] { join->lockTables(RetryBudget(3, 1, [&] { ++waits; })); });
    EXPECT_EQ(error.code(), 20225);
    EXPECT_EQ(error.text(), "Table is locked");
    EXPECT_EQ(waits, 1);
    // The lock on L taken before R refused was given back: the other program can write to L.
    EXPECT_EQ(other.call("lock L"), 0);
    EXPECT_EQ(other.call("unlock L"), 0);
    join.reset();

    // With R released, a fresh join over the same tables runs to completion and returns no rows.
    ASSERT_EQ(other.call("unlock R"), 0);
    auto again = std::make_unique<JoinOperator>(leaf("L"), leaf("R"), nullptr, std::vector<ColumnName>{},
                                                std::vector<ColumnName>{}, false, JoinType::Cross);
    std::vector<SelectListItem> all;
    again->setSelectList(all, false);
    run(*again);
    EXPECT_TRUE(rows(*again).empty());
}

}  // namespace
}  // namespace rk::test
