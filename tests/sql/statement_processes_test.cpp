// Statements of two programs changing one database file at once: each program is a forked child
// with its own database component (multi-user) and SQL processor, so the table locks, batches and
// transactions meet as they do between two programs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sql/sql_fixture.h"
#include "support/child_process.h"

namespace rk::test {
namespace {

// The query of one program, with the lock budgets the test chooses.
class ProgramQuery final : public SqlQueryContext {
public:
    explicit ProgramQuery(Database& database) : m_database(database) {}

    std::string sessionName() const override { return m_database.sessionName(); }
    std::string databaseName() const override { return m_database.databaseName(); }
    Database* database() const override { return &m_database; }
    bool inMemory() const override { return false; }
    bool requestLive() const override { return false; }
    RetryBudget tableLockBudget() const override { return budget; }
    RetryBudget changeLockBudget() const override { return budget; }
    RetryBudget updateRetryBudget() const override { return RetryBudget{budget.attempts > 1 ? 15 : 1, 20}; }

    RetryBudget budget{1125, 20};

private:
    Database& m_database;
};

// One program: a multi-user database component on the file and a processor running statements.
struct Program {
    explicit Program(const std::string& file) {
        database.setName("dbProgram");
        database.setDatabaseName("videos");
        database.setDatabaseFileName(file);
        database.setMultiUser(true);
        database.open();
    }

    // Runs the statements; the engine's error code when they fail, else 0.
    int run(const std::string& sql) {
        processor.setSql(sql);
        try {
            processor.execute();
        } catch (const Exception& e) {
            return e.code();
        }
        return 0;
    }

    Database database;
    ProgramQuery query{database};
    SqlProcessor processor{query};
};

// A child serving statements through a program of its own: a request "short:SQL" runs SQL with a
// lock budget of two attempts, any other request runs it with the default one. The result is
// the statement's error code (0: it succeeded).
class ProgramChild {
public:
    explicit ProgramChild(const std::string& file)
        : m_worker([file](const std::string& request) {
              static std::unique_ptr<Program> program;
              if (!program)
                  program = std::make_unique<Program>(file);
              const bool shortBudget = request.rfind("short:", 0) == 0;
              program->query.budget = shortBudget ? RetryBudget{2, 10} : RetryBudget{1125, 20};
              return program->run(shortBudget ? request.substr(6) : request);
          }) {}

    int call(const std::string& sql) { return m_worker.call(sql); }
    void send(const std::string& sql) { m_worker.send(sql); }
    int receive() { return m_worker.receive(); }

private:
    ChildWorker m_worker;
};

class StatementProcessesTest : public ::testing::Test {
protected:
    StatementProcessesTest() {
        // Made and closed before any child forks: nothing of this process is open then.
        Database maker;
        maker.setName("dbMaker");
        maker.setDatabaseName("maker");
        maker.setDatabaseFileName(file);
        maker.createDatabase();
        maker.close();
    }

    // The rows of a query as this process reads them, through a program of its own.
    Rows read(const std::string& sql) {
        Program reader(file);
        reader.processor.setSql(sql);
        reader.processor.execute();
        Rows rows;
        Table& result = *reader.processor.resultTable();
        for (result.first(); !result.eof(); result.next()) {
            std::vector<std::string>& row = rows.emplace_back();
            for (int i = 0; i < result.fieldCount(); ++i) {
                Variant value;
                result.getFieldValue(i, value);
                row.push_back(cellText(value));
            }
        }
        return rows;
    }

    TempDir dir;
    std::string file = dir.file("videos.rkdb");
};

TEST_F(StatementProcessesTest, UpdatesOfTwoProgramsAtOnceAreEachAppliedOnce) {
    ProgramChild first(file);
    ProgramChild second(file);
    ASSERT_EQ(first.call("create table counter (id integer, n integer, primary key (id))"), 0);
    ASSERT_EQ(first.call("create table steps (who varchar(10), step integer)"), 0);
    ASSERT_EQ(first.call("insert into counter values (1, 0), (2, 0)"), 0);

    constexpr int kSteps = 25;
    for (int step = 0; step < kSteps; ++step) {
        const std::string s = std::to_string(step);
        first.send("update counter set n = n + 1; insert into steps values ('first', " + s + ")");
        second.send("update counter set n = n + 1 where id = 2; insert into steps values ('second', " + s + ")");
        ASSERT_EQ(first.receive(), 0) << "step " << step;
        ASSERT_EQ(second.receive(), 0) << "step " << step;
    }
    EXPECT_EQ(read("select id, n from counter order by id"),
              (Rows{{"1", std::to_string(kSteps)}, {"2", std::to_string(2 * kSteps)}}));
    EXPECT_EQ(read("select who, count(*), count(distinct step) from steps group by who order by who"),
              (Rows{{"first", "25", "25"}, {"second", "25", "25"}}));
}

TEST_F(StatementProcessesTest, ATableHeldByAnotherProgramFailsWithTheLockError) {
    ProgramChild holder(file);
    ProgramChild other(file);
    ASSERT_EQ(holder.call("create table t (id integer, name varchar(20), primary key (id))"), 0);
    ASSERT_EQ(holder.call("insert into t values (1, 'one'), (2, 'two')"), 0);
    // The holder's transaction keeps the rows it changed until it ends.
    ASSERT_EQ(holder.call("start transaction; update t set name = 'held'"), 0);

    // 20223 "Table is locked" or 20205 "Cannot lock record".
    const int update = other.call("short:update t set name = 'other' where id = 1");
    EXPECT_TRUE(update == 20223 || update == 20205) << update;
    const int remove = other.call("short:delete from t where id = 2");
    EXPECT_TRUE(remove == 20223 || remove == 20205) << remove;

    ASSERT_EQ(holder.call("rollback"), 0);
    EXPECT_EQ(other.call("short:update t set name = 'other' where id = 1"), 0);
    EXPECT_EQ(read("select id, name from t order by id"), (Rows{{"1", "other"}, {"2", "two"}}));
}

TEST_F(StatementProcessesTest, AnotherProgramSeesCommittedTransactionsOnly) {
    ProgramChild writer(file);
    ASSERT_EQ(writer.call("create table t (id integer, name varchar(20), primary key (id))"), 0);
    ASSERT_EQ(writer.call("insert into t values (1, 'one')"), 0);
    ASSERT_EQ(writer.call("start transaction; insert into t values (2, 'two'); update t set name = 'ONE'; rollback"),
              0);
    ASSERT_EQ(writer.call("start transaction; insert into t values (3, 'three'); delete from t where id = 1"), 0);
    // Not committed yet: another program reads the rows as they were.
    EXPECT_EQ(read("select id, name from t order by id"), (Rows{{"1", "one"}}));
    ASSERT_EQ(writer.call("commit"), 0);
    EXPECT_EQ(read("select id, name from t order by id"), (Rows{{"3", "three"}}));
}

}  // namespace
}  // namespace rk::test
