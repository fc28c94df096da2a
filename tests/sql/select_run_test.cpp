// Running SELECT statements through the processor: scripts, the edge cases of the statement and
// of its operators, names of result columns, INTO, subqueries, and failures that leave nothing
// behind.
#include <gtest/gtest.h>

#include <algorithm>

#include "components/session.h"
#include "components/session_list.h"
#include "engine/session/local_session.h"
#include "sql/sql_fixture.h"

namespace rk::test {
namespace {

// T (id, g, r), indexed on g; U (id, t, fee): two rows for T 1, one for T 3, none for T 2;
// W (x) apart from both.
class SelectRunTest : public SqlTest {
protected:
    SelectRunTest() {
        createTable("T", {{"id", ColumnType::Integer}, {"g", ColumnType::String, 10}, {"r", ColumnType::Integer}},
                    {{"ByG", {"g"}}});
        createTable("U", {{"id", ColumnType::Integer}, {"t", ColumnType::Integer}, {"fee", ColumnType::Integer}});
        createTable("W", {{"x", ColumnType::Integer}});
        insert("T", {{int64_t(1), std::string("a"), int64_t(5)},
                     {int64_t(2), std::string("b"), int64_t(7)},
                     {int64_t(3), kNull, int64_t(9)},
                     {int64_t(4), std::string("a"), int64_t(11)},
                     {int64_t(5), std::string("c"), kNull},
                     {int64_t(6), std::string("b"), int64_t(2)}});
        insert("U", {{int64_t(1), int64_t(1), int64_t(100)},
                     {int64_t(2), int64_t(1), int64_t(50)},
                     {int64_t(3), int64_t(3), int64_t(70)}});
        insert("W", {{int64_t(1)}});
        tablesBefore = database.tableNames();
    }
    ~SelectRunTest() override {
        // The last result may be an in-memory table: the statement that holds it goes first.
        run("select x from w");
        LocalSession memory;
        memory.setDatabaseName("MEMORY");
        memory.setConnected(true);
        for (const std::string& name : memory.tableNames())
            LocalCursor(memory, name).deleteTable();
    }

    static std::vector<std::string> temporaryTables() {
        LocalSession temporary;
        temporary.setDatabaseName("TEMP");
        temporary.setConnected(true);
        return temporary.databaseData()->tableNames();
    }

    std::vector<std::string> tablesBefore;
};

TEST_F(SelectRunTest, AScriptRunsEveryStatementAndKeepsTheLastResult) {
    EXPECT_EQ(run("select 1 from t; select id from u"), (Rows{{"1"}, {"2"}, {"3"}}));
    EXPECT_EQ(processor.rowsAffected(), 0);

    // The rows an INTO target receives are the rows a statement affected; the run sums them.
    EXPECT_EQ(run("select * into c1 from t where g = 'a'; select id, fee into c2 from u; select * from c2 where "
                  "fee > 60"),
              (Rows{{"1", "100"}, {"3", "70"}}));
    EXPECT_EQ(processor.rowsAffected(), 5);
    EXPECT_EQ(run("select * from c1"), (Rows{{"1", "a", "5"}, {"4", "a", "11"}}));

    // A failing statement stops the script; those before it stay done.
    const Exception error = failure("select * into c3 from w; select * from nowhere; select * into c4 from w");
    EXPECT_EQ(error.code(), 10303) << error.message();
    std::vector<std::string> names = database.tableNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "c3"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "c4"), names.end());
}

TEST_F(SelectRunTest, EdgeCasesOfTheStatementAndItsOperators) {
    const struct {
        const char* sql;
        Rows rows;
    } cases[] = {
        // A qualifier may be the alias or the table name.
        {"select id from t d where d.g = 'b'", {{"2"}, {"6"}}},
        {"select id from t d where t.g = 'b'", {{"2"}, {"6"}}},
        // ORDER BY a column number; set operations ordered as a whole.
        {"select id, r from t where r is not null order by 2",
         {{"6", "2"}, {"1", "5"}, {"2", "7"}, {"3", "9"}, {"4", "11"}}},
        {"(select id from t where id < 3) union (select t from u) order by 1 desc", {{"3"}, {"2"}, {"1"}}},
        // TOP n, m: at most n rows from the m-th; with ORDER BY the ordered rows are limited.
        {"select top 2, 3 id from t", {{"3"}, {"4"}}},
        {"select top 10, 5 id from t", {{"5"}, {"6"}}},
        {"select top 2 id from t where r is not null order by r desc", {{"4"}, {"3"}}},
        // A left row without partner has NULL in every right column.
        {"select t.id, u.id, u.fee from t left join u on t.id = u.t where t.id < 4",
         {{"1", "1", "100"}, {"1", "2", "50"}, {"2", "NULL", "NULL"}, {"3", "3", "70"}}},
        // Grouping over no rows: no group; without GROUP BY one row, COUNT 0.
        {"select g, count(*) from t where id > 10 group by g", {}},
        {"select count(*), sum(r), min(g) from t where id > 10", {{"0", "NULL", "NULL"}}},
        // Live results: a correlated subquery read through the table's own filter.
        {"select id from t where exists (select * from u where u.t = t.id)", {{"1"}, {"3"}}},
        {"select id, (select count(*) from u where u.t = t.id) from t where id < 4",
         {{"1", "2"}, {"2", "0"}, {"3", "1"}}},
        {"select id from t where r > all (select fee / 10 from u) order by id", {{"4"}}},
        {"select id from t where g in (select g from t where r > 8)", {{"1"}, {"4"}}},
    };
    for (const bool live : {false, true}) {
        query.live = live;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.sql) + (live ? " (live)" : ""));
            Rows rows = run(c.sql);
            const std::string sql(c.sql);
            if (sql.find("order by") == std::string::npos && sql.find("top") == std::string::npos)
                std::sort(rows.begin(), rows.end());
            EXPECT_EQ(rows, c.rows);
        }
    }
}

TEST_F(SelectRunTest, ResultColumnsAreNamedUniquely) {
    const struct {
        const char* sql;
        std::vector<std::string> names;
    } cases[] = {
        {"select g, g from t", {"g", "g_1"}},
        {"select t.id, u.id, u.fee from t join u on t.id = u.t", {"id", "id_1", "fee"}},
        {"select id as x, r as x from t", {"x", "x_1"}},
        {"select r * 2 as twice, g from t", {"twice", "g"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        run(c.sql);
        EXPECT_EQ(columnNames(), c.names);
    }
}

TEST_F(SelectRunTest, IntoCopiesTheRowsIntoATable) {
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live ? "live" : "copy");
        query.live = live;
        run("select id, g into kept from t where r > 6");
        EXPECT_EQ(processor.rowsAffected(), 3);
        EXPECT_EQ(run("select * from kept order by id"), (Rows{{"2", "b"}, {"3", "NULL"}, {"4", "a"}}));
        EXPECT_EQ(columnNames(), (std::vector<std::string>{"id", "g"}));
        run("select g, r * 2 as twice into memory doubled from t where id = 4");
        EXPECT_EQ(run("select * from memory doubled"), (Rows{{"a", "22"}}));
    }
}

TEST_F(SelectRunTest, AFailureLeavesNoTableBehindAndChangesNothing) {
    const struct {
        const char* sql;
        int code;
    } cases[] = {
        {"select * from t where", 30161},
        {"select * from t extra more", 20260},
        {"select id into x from t union select t from u", 20272},
        {"select nothing from t", 10341},
        {"select * from t where nothing = 1", 30144},
        {"select * from t, u join w on w.x = t.id", 20270},
        {"select g, count(*) from t group by g having nothing > 1", 20244},
        {"select * from t order by nothing", 30195},
        {"select * from t order by 99", 20243},
        {"select (select r from t) from u", 20247},
        {"select (select id, r from t where id = 1) from u", 20246},
        {"select (select r from t where id = 9) from u", 20249},
        {"select r / 0 from t", 30128},
        {"select * from t where r / 0 > 1", 30128},
        {"select * into kept from t where id = 1; select * from nowhere", 10303},
    };
    for (const bool live : {false, true}) {
        query.live = live;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.sql) + (live ? " (live)" : ""));
            const Exception error = failure(c.sql);
            EXPECT_EQ(error.code(), c.code) << error.message();
            EXPECT_EQ(processor.resultTable(), nullptr);
            EXPECT_EQ(temporaryTables(), std::vector<std::string>());
        }
    }
    std::vector<std::string> expected = tablesBefore;
    expected.push_back("kept");
    EXPECT_EQ(database.tableNames(), expected);
    EXPECT_EQ(run("select count(*) from t"), (Rows{{"6"}}));
    // A private result lives as long as the statement that made it.
    query.live = false;
    run("select * from t");
    EXPECT_EQ(temporaryTables().size(), 1u);
    run("select * from u");
    EXPECT_EQ(temporaryTables().size(), 1u);
}

TEST_F(SelectRunTest, ATableOfAnotherFileIsOpenedThroughADatabaseOfItsOwn) {
    const std::string other = dir.file("other.rkdb");
    {
        Database second;
        second.setDatabaseName("second");
        second.setDatabaseFileName(other);
        second.setPassword("secret");
        second.setCryptoAlgorithm(0);
        second.createDatabase();
        second.open();
        FieldDefs fields;
        addField(fields, "film", ColumnType::Integer);
        addField(fields, "who", ColumnType::String, 10);
        fields.calculateOffsets();
        LocalCursor(*second.engineSession(), "Loans").createTable(fields, {}, {});
    }
    query.params = {{"file", Variant()}};
    query.params[0].second.setAsString("\"" + other + "\".Loans");
    for (const std::string& sql :
         {"select t.id, l.who from t left join \"" + other +
              "\".loans l password 'secret' on l.film = t.id where t.id = 2",
          std::string(
              "select t.id, l.who from t left join :file l password 'secret' on l.film = t.id where t.id = 2")}) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(run(sql), (Rows{{"2", "NULL"}}));
    }
    EXPECT_NE(failure("select * from \"" + other + "\".loans password 'wrong'").code(), 0);
    // The database components made for the other file go with their statements.
    run("select x from w");
    for (Database* database : SessionList::instance().defaultSession().databases())
        EXPECT_EQ(database->databaseName().rfind("TEMP_DB", 0), std::string::npos) << database->databaseName();
}

TEST_F(SelectRunTest, AProcessorMadeWithoutAQueryOnlyParses) {
    SqlProcessor parser;
    parser.setSql("select * from t");
    parser.parseScript();
    const Exception error = thrown([&] { parser.execute(); });
    EXPECT_EQ(error.code(), 30644);
}

}  // namespace
}  // namespace rk::test
