// rkdb sql: the rows of the last statement as tab-separated lines in the engine's text form, and
// the engine's message with a failing exit code for a statement that fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/session/local_cursor.h"
#include "engine/session/local_session.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/terminal_session.h"
#include "table/table_fixture.h"

namespace rk {
namespace {

using test::ProgramResult;

// A file with Films: Id, Title (with a tab, a line break and a backslash in one of them), Price
// (floats that need every digit), Added (a date), Shown (a date-time), Seen (a truth value).
class RkdbSqlTest : public ::testing::Test {
protected:
    // Each test gets a fresh file at `path` inside its own temporary folder.
    RkdbSqlTest() { createFilms(path); }

    // The file `file` with Films, encrypted with cipher 0 when a password is given.
    static void createFilms(const std::string& file, const std::string& password = {}) {
        LocalSession session;
        session.setDatabaseName("videos");
        session.setDatabaseFileName(file);
        if (!password.empty())
            session.setPassword(Password{password, 0});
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
        // The buffer is bound to the cursor before any field is set, and it is freed once all rows
        // are posted.
        cursor.setRecordBuffer(buffer.bytes());
        const std::vector<std::vector<std::string>> rows = {
            {"1", "Heat", "0.1", "1995-12-15", "2024-03-01 20:15:30", "True"},
            {"2", "Tab\there\nand \\ back", "1e+300", "2000-02-29", "", "False"},
            {"3", "", "-2.5", "", "1999-12-31 23:59:59", ""},
        };
        for (const auto& row : rows) {
            // For each row, the record is initialised, insert mode is begun, every field is set by
            // position and the row is posted; each post must report Ok.
            cursor.initRecord(buffer.bytes(), true);
            cursor.beginInsert();
            for (size_t i = 0; i < row.size(); ++i) {
                Variant value;
                // Empty text leaves the Variant unset, so the field is null; the outputs below
                // show those cells through --null, as NULL.
                if (!row[i].empty())
                    value.setAsString(row[i]);
                // The field index is the value's position in the row, so each row must list its
                // values in field order.
                cursor.setFieldValue(value, static_cast<int32_t>(i), {}, false);
            }
            cursor.post(true);
            EXPECT_EQ(cursor.resultCode(), EditResult::Ok);
        }
        cursor.freeRecordBuffer(buffer);
    }

    ProgramResult rkdb(const std::vector<std::string>& args) { return test::runProgram(RKDB_PROGRAM, args, {}); }
    // rkdb with standard input read from the file `input`.
    ProgramResult rkdbReading(const std::string& input, const std::vector<std::string>& args) {
        // sh -c runs the script with $0 set to RKDB_PROGRAM and the remaining arguments as "$@".
        // exec puts rkdb in the shell's place, so the exit code is rkdb's own. The quoted "$INPUT"
        // keeps a path with spaces whole.
        std::vector<std::string> shellArgs = {"-c", "exec \"$0\" \"$@\" < \"$INPUT\"", RKDB_PROGRAM};
        shellArgs.insert(shellArgs.end(), args.begin(), args.end());
        return test::runProgram("/bin/sh", shellArgs, {{"INPUT", input}});
    }
    // Writes the text unchanged in binary mode. The temporary stream is closed at the end of the
    // statement, so the file is complete before its path is returned.
    std::string writeFile(const std::string& name, const std::string& text) {
        const std::string file = dir.file(name);
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

    test::TempDir dir;
    // Initialised from `dir`, which works only because `dir` is declared first and so is
    // constructed first.
    std::string path = dir.file("videos.rkdb");
};

// The first statement matches no row, and only the second one's rows are printed. TSV output
// writes a tab, line break and backslash inside a value as \t, \n and \\, and a null as the --null
// text. Doubles are printed with just the digits they need, for example 0.1.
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

    const ProgramResult bare = rkdb(
        {"sql", path, "-c", "select id, price * 3 from films where seen = true", "--format", "tsv", "--no-header"});
    EXPECT_EQ(bare.exitCode, 0) << bare.err;
    EXPECT_EQ(bare.out, "1\t0.30000000000000004\n");
}

// Each failure exits 1 with empty standard output. In the last case the first statement succeeds,
// yet its rows are not printed because a later statement fails; only that message is checked, and
// only for the missing table's name.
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
        // args[3] is the SQL text passed to -c.
        SCOPED_TRACE(c.args[3]);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        if (c.err != nullptr)
            EXPECT_EQ(result.err, c.err);
        else
            EXPECT_NE(result.err.find("nowhere"), std::string::npos) << result.err;
    }
    // csv is not an accepted --format, and a missing database file also fails.
    EXPECT_EQ(rkdb({"sql", path, "--format", "csv", "-c", "select * from films"}).exitCode, 1);
    EXPECT_EQ(rkdb({"sql", dir.file("missing.rkdb"), "-c", "select * from films"}).exitCode, 1);
}

// The default table format pads each column to its widest cell or header and separates columns by
// two spaces. Numbers are right-aligned and other values left-aligned, with a dash rule under the
// header. For example, price is 6 wide because of "1e+300", so 0.1 prints as "   0.1". Headers use
// the names as written in the select list.
TEST_F(RkdbSqlTest, TablesAlignTheirColumnsUnderAHeader) {
    const ProgramResult table =
        rkdb({"sql", path, "-c", "select id, title, price, seen from films order by id", "--null", "NULL"});
    EXPECT_EQ(table.exitCode, 0) << table.err;
    EXPECT_EQ(table.out,
              "id  title                   price   seen\n"
              "--  ----------------------  ------  -----\n"
              " 1  Heat                       0.1  True\n"
              " 2  Tab\\there\\nand \\\\ back  1e+300  False\n"
              " 3  NULL                      -2.5  NULL\n");

    const ProgramResult bare = rkdb({"sql", path, "-c", "select title, id from films where id < 3 order by id desc",
                                     "--format", "table", "--no-header"});
    EXPECT_EQ(bare.exitCode, 0) << bare.err;
    EXPECT_EQ(bare.out,
              "Tab\\there\\nand \\\\ back  2\n"
              "Heat                    1\n");

    // A result with no rows still prints the header and its rule.
    const ProgramResult empty = rkdb({"sql", path, "-c", "select id, title from films where id > 5"});
    EXPECT_EQ(empty.out, "id  title\n--  -----\n");
}

TEST_F(RkdbSqlTest, AScriptRunsStatementByStatementAndStopsAtTheFirstError) {
    const std::string script = writeFile("films.sql",
                                         "select id from films where id < 3 order by id;\n"
                                         "-- a remark; it ends no statement\n"
                                         "select title from films\n"
                                         "  where title = 'a;b' or id = 1;;\n"
                                         "\n"
                                         "select nothing from films;\n"
                                         "select id from films\n");
    // In tsv, each statement's header and rows follow the last ones with no blank line between.
    const std::string expectedOut = "id\n1\n2\ntitle\nHeat\n";
    const struct {
        const char* how;
        ProgramResult result;
    } runs[] = {
        {"-f FILE", rkdb({"sql", path, "-f", script, "--format", "tsv"})},
        {"standard input", rkdbReading(script, {"sql", path, "--format", "tsv"})},
        {"-f -", rkdbReading(script, {"sql", "-f", "-", path, "--format", "tsv"})},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.how);
        EXPECT_EQ(run.result.exitCode, 1);
        EXPECT_EQ(run.result.out, expectedOut);
        // The error message starts with the line where the failing statement begins.
        EXPECT_EQ(run.result.err.rfind("line 6: Cannot find field nothing in table ", 0), 0u) << run.result.err;
    }

    // A statement's position in the engine's messages is its position in the script.
    const ProgramResult parse =
        rkdb({"sql", path, "-f", writeFile("bad.sql", "select id from films;\n\n  select * from films order")});
    EXPECT_EQ(parse.exitCode, 1);
    // No --format is given here, so the first statement's rows use the table form.
    EXPECT_EQ(parse.out, "id\n--\n 1\n 2\n 3\n");
    EXPECT_EQ(parse.err.rfind("line 3: ", 0), 0u) << parse.err;
    EXPECT_NE(parse.err.find(" at line 3, column "), std::string::npos) << parse.err;

    // Results of a table script are a blank line apart; a script without statements prints nothing.
    const ProgramResult two =
        rkdb({"sql", path, "-f",
              writeFile("two.sql", "select id from films where id = 2; select id from films where id = 3")});
    EXPECT_EQ(two.exitCode, 0) << two.err;
    EXPECT_EQ(two.out, "id\n--\n 2\n\nid\n--\n 3\n");
    // Remarks and empty statements alone run nothing: the exit code is 0 and nothing is printed.
    const ProgramResult none = rkdb({"sql", path, "-f", writeFile("none.sql", "-- nothing;\n ; /* ; */")});
    EXPECT_EQ(none.exitCode, 0) << none.err;
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(rkdb({"sql", path, "-f", dir.file("missing.sql")}).exitCode, 1);
}

TEST_F(RkdbSqlTest, AStatementWithoutRowsTellsHowManyRowsItChanged) {
    const ProgramResult one = rkdb({"sql", path, "-c", "insert into films (id, title) values (4, 'Ran')"});
    // The test is skipped when the engine reports INSERT as unsupported, rather than failing.
    if (one.err.find("is not supported") != std::string::npos)
        GTEST_SKIP() << "this build cannot run INSERT yet: " << one.err;
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(one.out, "1 row affected\n");

    const ProgramResult script = rkdb({"sql", path, "--format", "tsv", "-f",
                                       writeFile("more.sql",
                                                 "insert into films (id) values (5);\n"
                                                 "update films set seen = true where id > 3;\n"
                                                 "select id, seen from films where id > 3 order by id")});
    EXPECT_EQ(script.exitCode, 0) << script.err;
    // The count says "row" for 1 and "rows" otherwise, and it comes before any rows the script
    // prints later.
    EXPECT_EQ(script.out, "1 row affected\n2 rows affected\nid\tseen\n4\tTrue\n5\tTrue\n");
}

TEST_F(RkdbSqlTest, ParametersTakeTheirValuesFromTheCommandLine) {
    const struct {
        std::vector<std::string> args;
        const char* out;
    } cases[] = {
        // A number written as the engine writes it compares as a number ("-2.5" < "-3" as texts).
        {{"-c", "select id from films where price > :p order by id", "--param", "p=-3"}, "1\n2\n3\n"},
        {{"-c", "select id from films where price > :p order by id", "--param", "p:VARCHAR=-3"}, "1\n2\n"},
        {{"-c", "select id from films where added = :d", "--param", "d:DATE=2000-02-29"}, "2\n"},
        // NULL equals NULL in the engine's comparisons.
        {{"-c", "select id from films where added = :d", "--param", "d:DATE="}, "3\n"},
        {{"-c", "select id from films where title = :t or title = :T", "--param", "t=Heat"}, "1\n"},
        {{"-c", "select id from films where seen = :s order by id", "--param", "s:LOGICAL=False"}, "2\n"},
    };
    for (const auto& c : cases) {
        // c.args[1] is the SQL and c.args[3] the --param argument.
        SCOPED_TRACE(c.args[1] + " " + c.args[3]);
        std::vector<std::string> args = {"sql", path, "--format", "tsv", "--no-header"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult result = rkdb(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
    }

    // A parameter with no value stops the run before any rows are printed, and the message names
    // that parameter.
    const ProgramResult missing =
        rkdb({"sql", path, "-c", "select id from films where id = :id or id = :other", "--param", "id=1"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("no value for the parameter 'other': give --param other=VALUE"), std::string::npos)
        << missing.err;
    // An argument with no '=', an empty name, an unknown type or the same name given twice is a
    // usage error, and the usage text is printed.
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"--param", "x"},
                                                  {"--param", "=1"},
                                                  {"--param", "x:NOTYPE=1"},
                                                  {"--param", "x=1", "--param", "X=2"}}) {
        SCOPED_TRACE(wrong[1]);
        std::vector<std::string> args = {"sql", path, "-c", "select :x from films"};
        args.insert(args.end(), wrong.begin(), wrong.end());
        const ProgramResult result = rkdb(args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find("Usage: rkdb sql FILE"), std::string::npos) << result.err;
    }
}

TEST_F(RkdbSqlTest, ThePasswordComesFromTheEnvironmentOrTheTerminal) {
    const std::string secret = dir.file("secret.rkdb");
    createFilms(secret, "open sesame");
    const std::vector<std::string> args = {"sql",      secret, "-c", "select title from films where id = 1",
                                           "--format", "tsv"};
    const ProgramResult good = test::runProgram(RKDB_PROGRAM, args, {{"RKDB_PASSWORD", "open sesame"}});
    EXPECT_EQ(good.exitCode, 0) << good.err;
    EXPECT_EQ(good.out, "title\nHeat\n");
    const ProgramResult wrong = test::runProgram(RKDB_PROGRAM, args, {{"RKDB_PASSWORD", "open sesame!"}});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(wrong.err, "Cannot open database because incorrect password - Native error: 30445\n");
    // The fourth argument of runProgram lists variables to remove, so RKDB_PASSWORD is absent.
    // With no terminal attached, rkdb gives its own message rather than the engine's.
    const ProgramResult none = test::runProgram(RKDB_PROGRAM, args, {}, {"RKDB_PASSWORD"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, "rkdb sql: a password is needed: set RKDB_PASSWORD or run from a terminal\n");
    EXPECT_EQ(none.out, "");
}

TEST_F(RkdbSqlTest, HelpListsEveryOption) {
    // Help is shown both for --help alone and for -h after other arguments, and it exits 0 in both
    // cases.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"sql", "--help"}, {"sql", path, "-c", "select 1 from films", "-h"}}) {
        const ProgramResult help = rkdb(args);
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.out.rfind("Usage: rkdb sql FILE", 0), 0u) << help.out;
        for (const char* text :
             {"-c SQL", "-f SCRIPT", "standard input", "--param NAME=VALUE", "--param NAME:TYPE=VALUE",
              "--format FORMAT", "table (the default)", "tsv", "--no-header", "--null TEXT", "--wait SECONDS",
              "RKDB_PASSWORD", "rows affected", "line N"}) {
            EXPECT_NE(help.out.find(text), std::string::npos) << text;
        }
    }
    EXPECT_NE(rkdb({"--help"}).out.find("rkdb sql FILE [-c SQL | -f SCRIPT]"), std::string::npos);
}

// The terminal session: rkdb sql on a pseudo-terminal, its history in a state folder of the test's
// own, the editor's settings file of a home folder of its own.
class RkdbSqlShellTest : public RkdbSqlTest {
protected:
    // HOME and, unless listed in `unset`, XDG_STATE_HOME point into the test's folder.
    // RKDB_PASSWORD is always removed. The first prompt is read before returning, so each type()
    // call sees only the output of its own line.
    std::unique_ptr<test::TerminalSession> startShell(std::vector<std::pair<std::string, std::string>> env = {},
                                                      std::vector<std::string> unset = {}) {
        env.emplace_back("TERM", "dumb");
        env.emplace_back("HOME", dir.path());
        if (std::find(unset.begin(), unset.end(), "XDG_STATE_HOME") == unset.end())
            env.emplace_back("XDG_STATE_HOME", dir.file("state"));
        unset.push_back("RKDB_PASSWORD");
        auto shell = std::make_unique<test::TerminalSession>(
            RKDB_PROGRAM, std::vector<std::string>{"sql", path, "--null", "NULL"}, env, unset);
        shell->readUntil(kPrompt);
        return shell;
    }

    // What the shell shows for `line` up to its next prompt (`prompt`), without the line's echo.
    static std::string type(test::TerminalSession& shell, const std::string& line, const char* prompt = kPrompt) {
        shell.send(line + "\r");
        std::string shown = shell.readUntil(prompt);
        const std::size_t echo = shown.find(line + "\n");
        if (echo != std::string::npos)
            shown.erase(0, echo + line.size() + 1);
        return shown.substr(0, shown.size() - std::string(prompt).size());
    }

    // Returns the whole file as bytes, or an empty string if the file cannot be opened.
    static std::string slurp(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static constexpr const char* kPrompt = "sql> ";
    static constexpr const char* kContinuation = "...> ";
};

TEST_F(RkdbSqlShellTest, RunsEachStatementWhenItsSemicolonIsTyped) {
    auto shell = startShell();
    // Without a semicolon, nothing runs and the shell shows the continuation prompt.
    EXPECT_EQ(type(*shell, "select id, title, price", kContinuation), "");
    EXPECT_EQ(type(*shell, "  from films order by id;"),
              "id  title                   price\n"
              "--  ----------------------  ------\n"
              " 1  Heat                       0.1\n"
              " 2  Tab\\there\\nand \\\\ back  1e+300\n"
              " 3  NULL                      -2.5\n");
    // Two statements on one line, a ';' inside a literal and a comment left open over a line.
    EXPECT_EQ(type(*shell, "select id from films where id = 1; select title from films where title = 'a;b' /* ;",
                   kContinuation),
              "id\n--\n 1\n");
    // Closing the remark and typing ';' runs the second statement. It matches no row, so only the
    // header and rule are shown.
    EXPECT_EQ(type(*shell, "*/;"), "title\n-----\n");
    EXPECT_EQ(type(*shell, "-- only a remark;"), "");
    shell->send(".quit\r");
    // .quit ends the session with exit code 0.
    EXPECT_EQ(shell->wait(), 0) << shell->rest();
}

// No error ends the session. The update that fails to parse changes nothing, since row 1 still
// reads Heat afterwards, and the select typed after it on the same line never runs.
TEST_F(RkdbSqlShellTest, AnErrorShowsTheEnginesMessageAndTheNextPrompt) {
    auto shell = startShell();
    const struct {
        const char* line;
        const char* shown;
    } cases[] = {
        {"select nothing from films;", "Cannot find field nothing in table films - Native error: 10341\n"},
        {"select id from films where id = :x;", "no value for the parameter 'x': give --param x=VALUE\n"},
        // A statement that fails to parse changes nothing, and what was typed after it is dropped.
        {"update films set title = 'Changed' where id = 1 and; select 1 from films;",
         "Boolean expression expected, but '' found at line 1, column 49 - Native error: 30069\n"},
        {"select title from films where id = 1;", "title\n-----\nHeat\n"},
        {".schema", ".schema needs a table name\n"},
        {".schema nowhere", "no table 'nowhere'\n"},
        {".frobnicate", "unknown command .frobnicate (.help lists them)\n"},
        {"select id from films where id = 2;", "id\n--\n 2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(type(*shell, c.line), c.shown);
    }
    // Ctrl-D at the prompt also ends the session with exit code 0.
    shell->send("\x04");
    EXPECT_EQ(shell->wait(), 0) << shell->rest();
}

// The shell's .tables and .schema output must match the tables and schema commands exactly. The
// table name "films" is matched regardless of case.
TEST_F(RkdbSqlShellTest, TablesAndSchemaAreShownAsTheirCommandsShowThem) {
    const ProgramResult tables = rkdb({"tables", path});
    const ProgramResult schema = rkdb({"schema", path, "Films"});
    ASSERT_EQ(schema.exitCode, 0) << schema.err;
    auto shell = startShell();
    EXPECT_EQ(type(*shell, ".tables"), tables.out);
    EXPECT_EQ(tables.out, "Films: 3 records\n");
    EXPECT_EQ(type(*shell, ".schema films"), schema.out);
    const std::string help = type(*shell, ".help");
    for (const char* command : {".tables", ".schema TABLE", ".help", ".quit"})
        EXPECT_NE(help.find(command), std::string::npos) << command;
}

TEST_F(RkdbSqlShellTest, TheHistoryIsKeptForTheNextSession) {
    {
        auto first = startShell();
        type(*first, "select title from films", kContinuation);
        type(*first, "  where id = 1;");
        first->send(".quit\r");
        EXPECT_EQ(first->wait(), 0) << first->rest();
    }
    // The history file goes in reelkeep/rkdb_history under XDG_STATE_HOME. Finding "where" shows
    // that the continued line of the statement was saved.
    const std::string history = slurp(dir.file("state/reelkeep/rkdb_history"));
    EXPECT_NE(history.find("where"), std::string::npos) << history;

    // Ctrl-P three times goes back past .quit and the second line to the first; then, the first
    // line run again and .quit behind it, three times to the second.
    auto second = startShell();
    // 0x10 is Ctrl-P; each press moves one entry back in the history.
    second->send("\x10\x10\x10\r");
    second->readUntil(kContinuation);
    second->send("\x10\x10\x10\r");
    const std::string shown = second->readUntil(kPrompt);
    EXPECT_NE(shown.find("title\n-----\nHeat\n"), std::string::npos) << shown;
    second->send("\x04");
    EXPECT_EQ(second->wait(), 0);

    // Without XDG_STATE_HOME the history goes under the home folder.
    auto third = startShell({}, {"XDG_STATE_HOME"});
    type(*third, ".help");
    third->send(".quit\r");
    EXPECT_EQ(third->wait(), 0);
    EXPECT_NE(slurp(dir.file(".local/state/reelkeep/rkdb_history")).find(".help"), std::string::npos);
}

}  // namespace
}  // namespace rk
