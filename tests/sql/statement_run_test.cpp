// Running the statements that change rows, define tables and indexes and control transactions:
// what each changes, the rows it reports, and that a statement failing half way changes nothing.
#include <gtest/gtest.h>

#include "sql/sql_fixture.h"

namespace rk::test {
namespace {

class StatementRunTest : public SqlTest {
protected:
    // Runs `sql` and returns the rows it reports as affected.
    int64_t affected(const std::string& sql) {
        processor.setSql(sql);
        processor.execute();
        return processor.rowsAffected();
    }
    // Whether `sql` is refused, by the engine or by a record the table does not take (a
    // constraint, a key already there).
    bool refused(const std::string& sql) {
        processor.setSql(sql);
        try {
            processor.execute();
        } catch (const std::exception&) {
            return true;
        }
        return false;
    }

    void makeDetails() {
        affected(
            "create table details (Title varchar(50) not null, Category varchar(30), Marked boolean, "
            "Year varchar(20), primary key (Title))");
        EXPECT_EQ(affected("insert into details values ('Alien', 'Horror', false, '1979'), "
                           "('Heat', 'Crime', null, '1995'), ('Brazil', 'Drama', false, '1985'), "
                           "('Ran', 'Drama', true, '1985')"),
                  4);
    }
};

TEST_F(StatementRunTest, CreatedTablesTakeDefaultsCountersAndGeneratedIndexNames) {
    EXPECT_EQ(affected("create table t (id autoinc(integer, increment 2, initialvalue 10), "
                       "name varchar(40) not null default 'x', code varchar(5) unique, note memo)"),
              0);
    EXPECT_EQ(affected("insert into t (code) values ('a'), ('b'), ('c')"), 3);
    EXPECT_EQ(run("select id, name, code from t order by id"),
              (Rows{{"10", "x", "a"}, {"12", "x", "b"}, {"14", "x", "c"}}));
    // The column's UNIQUE became an index named after it, which refuses a second 'a'.
    Table table;
    table.setDatabaseName("videos");
    table.setTableName("t");
    table.updateIndexDefs();
    ASSERT_EQ(table.indexDefs().count(), 1);
    EXPECT_EQ(table.indexDefs().at(0).name, "C_Unique$code");
    EXPECT_TRUE(refused("insert into t (code) values ('a')"));

    EXPECT_EQ(failure("create table t (a int)").code(), 30247);
    EXPECT_EQ(affected("create table if not exists t (a int)"), 0);
    EXPECT_EQ(run("select count(*) from t"), (Rows{{"3"}}));
}

// A default written as NOW or as an expression is evaluated for each new record, not stored as
// its text.
TEST_F(StatementRunTest, DefaultsAreEvaluatedForEachRecord) {
    affected(
        "create table d (a integer, added datetime default now, quoted datetime default 'NOW', "
        "twice integer default 2 * 3, label varchar(10) default 'x')");
    EXPECT_EQ(affected("insert into d (a) values (1), (2)"), 2);
    EXPECT_EQ(run("select a, twice, label from d where added is not null and quoted > '2000-01-01' order by a"),
              (Rows{{"1", "6", "x"}, {"2", "6", "x"}}));
}

// A text written into a memo keeps its characters whatever the memo's encoding.
TEST_F(StatementRunTest, TextBlobsKeepTheirText) {
    affected("create table m (id integer, wide widememo, plain memo, widetext widestring(20))");
    EXPECT_EQ(affected("insert into m values (1, 'wide \xC3\xA9t\xC3\xA9', 'plain', 'w')"), 1);
    EXPECT_EQ(affected("update m set plain = widetext || '!', wide = wide || '?' where id = 1"), 1);
    EXPECT_EQ(run("select wide, plain from m"), (Rows{{"wide \xC3\xA9t\xC3\xA9?", "w!"}}));
    EXPECT_EQ(run("select length(plain) from m"), (Rows{{"2"}}));
}

TEST_F(StatementRunTest, InsertUpdateAndDeleteCountTheirRows) {
    makeDetails();
    EXPECT_EQ(failure("insert into details (Title, Category) values ('A')").code(), 20259);
    EXPECT_EQ(failure("insert into details values ('A', 'B', true, '1', 'extra')").code(), 20259);

    // Marking every drama although the change would take rows out of a filter on Marked.
    EXPECT_EQ(affected("update details set Marked = True where Category = 'Drama'"), 2);
    EXPECT_EQ(run("select Title from details where Marked = True order by Title"), (Rows{{"Brazil"}, {"Ran"}}));
    // Values computed from the row itself; a qualified column.
    EXPECT_EQ(affected("update details d set d.Year = Year || '!', Category = upper(Category) where Year > '1980'"), 3);
    EXPECT_EQ(run("select Title, Category, Year from details order by Title"), (Rows{{"Alien", "Horror", "1979"},
                                                                                     {"Brazil", "DRAMA", "1985!"},
                                                                                     {"Heat", "CRIME", "1995!"},
                                                                                     {"Ran", "DRAMA", "1985!"}}));
    // An update changing the scan's own index key neither skips nor repeats rows.
    EXPECT_EQ(affected("update details set Title = Title || 'x'"), 4);
    EXPECT_EQ(run("select Title from details order by Title"), (Rows{{"Alienx"}, {"Brazilx"}, {"Heatx"}, {"Ranx"}}));

    EXPECT_EQ(affected("delete from details where Category = 'DRAMA'"), 2);
    EXPECT_EQ(affected("delete from details"), 2);
    EXPECT_EQ(run("select count(*) from details"), (Rows{{"0"}}));
}

TEST_F(StatementRunTest, RowsComeFromQueriesAndTheRowFormOfUpdate) {
    makeDetails();
    affected("create table years (Year varchar(20), Label varchar(20), Decade varchar(10))");
    affected("insert into years values ('1979', 'late', '70s'), ('1985', 'mid', '80s')");
    // The target read by its own query: the rows are those from before the statement.
    EXPECT_EQ(affected("insert into details (Title, Category) select Title || ' 2', Category from details"), 4);
    EXPECT_EQ(run("select count(*) from details"), (Rows{{"8"}}));
    EXPECT_EQ(affected("update details set (Category, Year) = (select Label, Decade from years where Year = '1985') "
                       "where Year > '1990'"),
              1);
    EXPECT_EQ(run("select Category, Year from details where Title = 'Heat'"), (Rows{{"mid", "80s"}}));
    // A correlated row: each row takes the values of its own year (none: NULL).
    EXPECT_EQ(affected("update details set (Category, Year) = "
                       "(select Label, Decade from years where years.Year = details.Year) where Title < 'H'"),
              4);
    EXPECT_EQ(run("select Title, Category, Year from details where Title < 'H' order by Title"),
              (Rows{{"Alien", "late", "70s"},
                    {"Alien 2", "NULL", "NULL"},
                    {"Brazil", "mid", "80s"},
                    {"Brazil 2", "NULL", "NULL"}}));
}

// A statement that fails on some row leaves every row as it was: the batch is rolled back.
TEST_F(StatementRunTest, AStatementFailingHalfWayChangesNothing) {
    makeDetails();
    EXPECT_TRUE(refused("insert into details (Title) select Category from details"));
    EXPECT_EQ(run("select count(*) from details"), (Rows{{"4"}}));
    EXPECT_TRUE(refused("update details set Title = null where Category = 'Drama'"));
    EXPECT_EQ(run("select Title from details where Category = 'Drama' order by Title"), (Rows{{"Brazil"}, {"Ran"}}));
    EXPECT_TRUE(refused("update details set Title = 'Same'"));
    EXPECT_EQ(run("select count(*) from details where Title = 'Same'"), (Rows{{"0"}}));
}

// A record the table refuses stops the statement with the engine's own error (its code and
// message), not the dataset's wrapper of it, and leaves the table as it was.
TEST_F(StatementRunTest, RefusedRecordsFailWithTheEnginesError) {
    makeDetails();
    affected("create unique index ByYear on details (Year)");
    struct Case {
        const char* sql;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"insert into details (Title) values (null)", 30026,
         "Constraint 'C_NotNull$Title' violated. Value in field 'Title' cannot be null -"},
        {"insert into details (Title) values ('Alien')", 30319,
         "Primary Key constraint 'C_PK$Title' violated. Duplicate found. - Native error: 30319"},
        {"insert into details (Title, Year) values ('New', '1979')", 30320,
         "Constraint unique 'C_Unique$Year' violated. Duplicate found. - Native error: 30320"},
        {"update details set Title = null where Title = 'Heat'", 30026, "Constraint 'C_NotNull$Title' violated."},
        {"update details set Year = '1979' where Title = 'Heat'", 30320, "Constraint unique 'C_Unique$Year' violated."},
        {"insert into details (Title) select Category from details", 30320,
         "Constraint unique 'C_Unique$Year' violated."},
        {"insert into details (Title, Nosuch) values ('New', 1)", 30115,
         "Field 'Nosuch' not found - Native error: 30115"},
        {"update details set Nosuch = 1", 30115, "Field 'Nosuch' not found - Native error: 30115"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const Exception e = failure(c.sql);
        EXPECT_EQ(e.code(), c.code);
        EXPECT_EQ(e.message().rfind(c.message, 0), 0u) << e.message();
        EXPECT_EQ(e.message().find("Engine Error"), std::string::npos);
        EXPECT_EQ(run("select Title, Year from details order by Title"),
                  (Rows{{"Alien", "1979"}, {"Brazil", "1985"}, {"Heat", "1995"}, {"Ran", "1985"}}));
    }
}

// Every row of a VALUES list is checked against the column list, and the rows go in together:
// a row that fails leaves none of the rows before it.
TEST_F(StatementRunTest, ValuesRowsAreCheckedAndInsertedTogether) {
    makeDetails();
    EXPECT_EQ(failure("insert into details (Title, Category) values ('A', 'x'), ('B')").code(), 20259);
    EXPECT_EQ(failure("insert into details (Title) values ('A'), ('B'), ('Alien'), ('C')").code(), 30319);
    EXPECT_EQ(run("select count(*) from details"), (Rows{{"4"}}));
    EXPECT_EQ(affected("insert into details (Title) values ('A'), ('B')"), 2);
    EXPECT_EQ(run("select count(*) from details"), (Rows{{"6"}}));
}

TEST_F(StatementRunTest, TablesAndIndexesAreDroppedRenamedAndEmptied) {
    makeDetails();
    EXPECT_EQ(affected("drop table if exists nosuch"), 0);
    EXPECT_EQ(affected("drop table nosuch"), 0);

    affected("create index ByYear on details (Year desc, Category nocase)");
    Table table;
    table.setDatabaseName("videos");
    table.setTableName("details");
    table.updateIndexDefs();
    ASSERT_EQ(table.indexDefs().count(), 2);
    EXPECT_EQ(table.indexDefs().at(1).name, "ByYear");
    EXPECT_EQ(table.indexDefs().at(1).descFields, "Year");
    EXPECT_EQ(table.indexDefs().at(1).caseInsFields, "Category");
    affected("drop index details.ByYear");
    affected("create unique index u on details (Category)");
    affected("drop index u on details");

    affected("alter table details rename column Year to Released");
    EXPECT_EQ(run("select Released from details where Title = 'Ran'"), (Rows{{"1985"}}));
    affected("rename table details to films");
    EXPECT_EQ(run("select count(*) from films"), (Rows{{"4"}}));
    affected("truncate table films");
    EXPECT_EQ(run("select count(*) from films"), (Rows{{"0"}}));
    affected("drop table films");
    EXPECT_TRUE(refused("select * from films"));
}

// Adding, dropping and changing columns rebuilds the table with its rows: every column keeps its
// values, a new one starts empty, an index over a dropped column goes with it.
TEST_F(StatementRunTest, AlteredColumnsKeepTheirValues) {
    makeDetails();
    affected("create index ByYear on details (Year)");
    affected("alter table details add (Rating varchar(20), Seen boolean)");
    affected("alter table details modify (Category varchar(40) not null)");
    affected("alter table details drop column Year");
    EXPECT_EQ(run("select * from details order by Title"), (Rows{{"Alien", "Horror", "False", "NULL", "NULL"},
                                                                 {"Brazil", "Drama", "False", "NULL", "NULL"},
                                                                 {"Heat", "Crime", "NULL", "NULL", "NULL"},
                                                                 {"Ran", "Drama", "True", "NULL", "NULL"}}));
    EXPECT_EQ(columnNames(), (std::vector<std::string>{"Title", "Category", "Marked", "Rating", "Seen"}));
    EXPECT_EQ(failure("alter table details add (Title varchar(5))").code(), 30351);
    EXPECT_EQ(failure("alter table details drop (Nosuch)").code(), 30259);
    EXPECT_EQ(failure("alter table details modify (Nosuch int)").code(), 30259);
    affected("update details set Category = 'A very long category name here'");
    EXPECT_EQ(run("select count(*) from details where Category like 'A very%'"), (Rows{{"4"}}));
}

TEST_F(StatementRunTest, TransactionsCommitAndRollBackStatements) {
    makeDetails();
    processor.setSql(
        "start transaction; insert into details (Title) values ('New'); delete from details where Title = 'Alien'; "
        "rollback");
    processor.execute();
    EXPECT_EQ(processor.rowsAffected(), 2);
    EXPECT_EQ(run("select Title from details order by Title"), (Rows{{"Alien"}, {"Brazil"}, {"Heat"}, {"Ran"}}));
    processor.setSql("start transaction; update details set Category = 'X'; commit flush");
    processor.execute();
    EXPECT_EQ(run("select distinct Category from details"), (Rows{{"X"}}));
    EXPECT_TRUE(refused("commit"));
}

}  // namespace
}  // namespace rk::test
