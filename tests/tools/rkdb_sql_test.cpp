// rkdb sql: the rows of the last statement as tab-separated lines in the engine's text form, and
// the engine's message with a failing exit code for a statement that fails.
#include <gtest/gtest.h>

#include "engine/session/local_cursor.h"
#include "engine/session/local_session.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "table/table_fixture.h"

namespace rk {
namespace {

using test::ProgramResult;

// A file with Films: Id, Title (with a tab, a line break and a backslash in one of them), Price
// (floats that need every digit), Added (a date), Shown (a date-time), Seen (a truth value).
class RkdbSqlTest : public ::testing::Test {
protected:
    RkdbSqlTest() {
        LocalSession session;
        session.setDatabaseName("videos");
        session.setDatabaseFileName(path);
        session.createDatabase();
        session.setConnected(true);
        FieldDefs fields;
        test::addField(fields, "Id", ColumnType::Integer);
        test::addField(fields, "Title", ColumnType::String, 30);
        test::addField(fields, "Price", ColumnType::Double);
        test::addField(fields, "Added", ColumnType::Date);
        test::addField(fields, "Shown", ColumnType::DateTime);
        test::addField(fields, "Seen", ColumnType::Logical);
        fields.calculateOffsets();
        LocalCursor cursor(session, "Films");
        cursor.createTable(fields, {}, {});
        cursor.open();
        cursor.loadFieldDefs();
        MemoryBlock buffer = cursor.allocRecordBuffer();
        cursor.setRecordBuffer(buffer.bytes());
        const std::vector<std::vector<std::string>> rows = {
            {"1", "Heat", "0.1", "1995-12-15", "2024-03-01 20:15:30", "True"},
            {"2", "Tab\there\nand \\ back", "1e+300", "2000-02-29", "", "False"},
            {"3", "", "-2.5", "", "1999-12-31 23:59:59", ""},
        };
        for (const auto& row : rows) {
            cursor.initRecord(buffer.bytes(), true);
            cursor.beginInsert();
            for (size_t i = 0; i < row.size(); ++i) {
                Variant value;
                if (!row[i].empty())
                    value.setAsString(row[i]);
                cursor.setFieldValue(value, static_cast<int32_t>(i), {}, false);
            }
            cursor.post(true);
            EXPECT_EQ(cursor.resultCode(), EditResult::Ok);
        }
        cursor.freeRecordBuffer(buffer);
    }

    ProgramResult rkdb(const std::vector<std::string>& args) { return test::runProgram(RKDB_PROGRAM, args, {}); }

    test::TempDir dir;
    std::string path = dir.file("videos.rkdb");
};

TEST_F(RkdbSqlTest, PrintsTheRowsOfTheLastStatementInTheEnginesTextForm) {
    const ProgramResult all =
        rkdb({"sql", path, "-c", "select * from films where id > 5; select * from films order by id", "--format", "tsv",
              "--null", "NULL"});
    EXPECT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(all.out,
              "Id\tTitle\tPrice\tAdded\tShown\tSeen\n"
              "1\tHeat\t0.1\t1995-12-15\t2024-03-01 20:15:30\tTrue\n"
              "2\tTab\\there\\nand \\\\ back\t1e+300\t2000-02-29\tNULL\tFalse\n"
              "3\tNULL\t-2.5\tNULL\t1999-12-31 23:59:59\tNULL\n");
    EXPECT_EQ(all.err, "");

    const ProgramResult bare =
        rkdb({"sql", path, "-c", "select id, price * 3 from films where seen = true", "--no-header"});
    EXPECT_EQ(bare.exitCode, 0) << bare.err;
    EXPECT_EQ(bare.out, "1\t0.30000000000000004\n");
}

TEST_F(RkdbSqlTest, AFailureGivesTheEnginesMessageAndNothingElse) {
    const struct {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"sql", path, "-c", "select nothing from films"},
         "Cannot find field nothing in table films - Native error: 10341\n"},
        {{"sql", path, "-c", "select * from films order by 9"},
         "Invalid field number in ORDER BY clause: 9 - Native error: 20243\n"},
        {{"sql", path, "-c", "select * from films where"},
         "Unexpected end of SQL command found at line 1, column 21 - Native error: 30161\n"},
        {{"sql", path, "-c", "select * from films; select * from nowhere"}, nullptr},
    };
    for (const auto& c : cases) {
        const ProgramResult result = rkdb(c.args);
        SCOPED_TRACE(c.args[3]);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        if (c.err != nullptr)
            EXPECT_EQ(result.err, c.err);
        else
            EXPECT_NE(result.err.find("nowhere"), std::string::npos) << result.err;
    }
    EXPECT_EQ(rkdb({"sql", path, "--format", "csv", "-c", "select * from films"}).exitCode, 1);
    EXPECT_EQ(rkdb({"sql", dir.file("missing.rkdb"), "-c", "select * from films"}).exitCode, 1);
}

}  // namespace
}  // namespace rk
