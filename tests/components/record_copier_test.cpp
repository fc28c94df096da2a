// The record-copy loop over the catalogue file of dataset_fixture.h: matching columns, progress
// steps, a stop asked for by the progress callback, and errors logged or passed on.
#include "components/record_copier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/table.h"
#include "dataset_fixture.h"

namespace rk::test {
namespace {

// Each test starts with ten records appended to Movies, record i having title "Film i", year 1990
// + i and a summary of i * 300 'x' characters, so record 3 is Film 3 from 1993 with a
// 900-character summary.
class RecordCopierTest : public DataSetTest {
protected:
    RecordCopierTest() {
        movies.setDatabaseName("videos");
        movies.setTableName("Movies");
        movies.open();
        for (int i = 1; i <= 10; ++i) {
            movies.append();
            movies.fieldByName("Title").setAsString("Film " + std::to_string(i));
            movies.fieldByName("Released").setAsInteger(1990 + i);
            movies.fieldByName("Summary").setAsString(std::string(static_cast<std::size_t>(i) * 300, 'x'));
            movies.post();
        }
    }

    // A table `name` of the videos database with the given columns (name, type, size), opened.
    std::unique_ptr<Table> target(const std::string& name,
                                  const std::vector<std::tuple<std::string, ColumnType, int>>& columns,
                                  const std::function<void(AdvFieldDefs&)>& adjust = {}) {
        auto table = std::make_unique<Table>();
        table->setDatabaseName("videos");
        table->setTableName(name);
        for (const auto& [column, type, size] : columns) {
            AdvFieldDef& def = table->advFieldDefs().add();
            def.name = column;
            def.columnType = type;
            def.size = size;
        }
        // adjust runs after the columns are listed and before createTable, so limits it sets, such
        // as minimum and maximum values, are part of the table as created.
        if (adjust)
            adjust(table->advFieldDefs());
        table->createTable();
        table->open();
        return table;
    }

    // Each record of `table` as its fields' display texts joined by "|".
    static std::vector<std::string> rows(Table& table) {
        std::vector<std::string> seen;
        // Fields are read by position, so each text follows the target's own column order, not the
        // source's.
        for (table.first(); !table.eof(); table.next()) {
            std::string row;
            for (int i = 0; i < table.fieldCount(); ++i) {
                data::Field& field = table.fields().at(i);
                // Null fields print as "<null>", which tells a column left empty by the copy apart
                // from one holding an empty string.
                row += (i > 0 ? "|" : "") + (field.isNull() ? std::string("<null>") : field.asString());
            }
            seen.push_back(row);
        }
        return seen;
    }

    Table movies;
};

TEST_F(RecordCopierTest, CopiesByNameReportsProgressInStepsAndPutsTheSourceBack) {
    struct Case {
        int start;
        int end;
        std::vector<int> reported;
    };
    // Each case gives a progress range and the exact list of percentages the callback must receive
    // over the ten records.
    const Case cases[] = {
        // 10 records over 5 points: a report every 3 records.
        {0, 5, {1, 2, 4, 5}},
        // No range: every record reports the start.
        {40, 40, std::vector<int>(10, 40)},
        {0, 100, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
    };
    // run numbers the target tables so each case copies into a new table, not one already holding
    // an earlier case's records.
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        // The columns come in a different order from the source's and include Extra, which Movies
        // lacks; the copy goes by name, so each value lands in its same-named column and Extra
        // stays null.
        auto films = target("Films" + std::to_string(run++), {{"Released", ColumnType::Integer, 0},
                                                              {"Title", ColumnType::String, 30},
                                                              {"Summary", ColumnType::Memo, 0},
                                                              {"Extra", ColumnType::Integer, 0}});
        // The source is moved to record 4 before the run so the later check shows the copier
        // returns it there.
        movies.setRecNo(4);
        std::string log;
        std::vector<int> reported;
        RecordCopier copier(movies, *films, log);
        copier.setProgress(c.start, c.end, [&](int percent) {
            reported.push_back(percent);
            return true;
        });
        EXPECT_TRUE(copier.run());
        EXPECT_EQ(log, "");
        EXPECT_EQ(reported, c.reported);
        EXPECT_EQ(copier.copied(), 10);
        EXPECT_EQ(movies.recNo(), 4);
        const std::vector<std::string> copied = rows(*films);
        ASSERT_EQ(copied.size(), 10u);
        // Record 3 in the target's column order: year 1993, title Film 3, a summary of 3 * 300 =
        // 900 characters, and a null Extra.
        EXPECT_EQ(copied[2], "1993|Film 3|" + std::string(900, 'x') + "|<null>");
    }
}

TEST_F(RecordCopierTest, AStopAnsweredByTheProgressCallbackIsLogged) {
    auto films = target("Films", {{"Title", ColumnType::String, 30}});
    std::string log = "before\n";
    RecordCopier copier(movies, *films, log);
    int calls = 0;
    // calls becomes 1 and 2 on the first two reports, answering true, then 3 answers false; the
    // third record is still in the target, so the stop comes after that record was copied.
    copier.setProgress(0, 100, [&](int) { return ++calls < 3; });
    EXPECT_FALSE(copier.run());
    EXPECT_TRUE(copier.stopped());
    // The stop message is appended to what the log already held rather than replacing it.
    EXPECT_EQ(log, "before\nTerminated by User.\n");
    EXPECT_EQ(rows(*films), (std::vector<std::string>{"Film 1", "Film 2", "Film 3"}));
}

TEST_F(RecordCopierTest, IgnoredErrorsAreLoggedPerFieldAndRecordAndTheRestIsCopied) {
    // Titles of at most 7 bytes and years from 1993 to 1998.
    auto strict = target("Strict", {{"Title", ColumnType::String, 7}, {"Released", ColumnType::Integer, 0}},
                         [](AdvFieldDefs& columns) {
                             // Index 1 is Released, the second column listed.
                             columns.at(1).minValue.setAsInteger(1993);
                             columns.at(1).maxValue.setAsInteger(1998);
                         });
    // Record 1 gets a 12-byte title, too long for the 7-byte column, and a year inside the range,
    // so only one field of an otherwise accepted record fails.
    movies.first();
    movies.edit();
    movies.fieldByName("Title").setAsString("A long title");
    movies.fieldByName("Released").setAsInteger(1995);
    movies.post();

    std::string log;
    RecordCopier copier(movies, *strict, log);
    copier.setTableName("Movies");
    copier.setIgnoreErrors(true);
    // With errors ignored the run still copies the other records, but returns false because errors
    // were logged.
    EXPECT_FALSE(copier.run());
    std::vector<std::string> lines;
    // Splits the log at each newline; text after the last newline would not be counted as a line.
    for (std::size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(log.substr(start, end - start));
    ASSERT_EQ(lines.size(), 4u) << log;
    EXPECT_EQ(lines[0].rfind("Error copying table \"Movies\". Record #1, field 'Title' was copied with Null value due "
                             "to error: ",
                             0),
              0u);
    // Records 2, 9 and 10 hold years 1992, 1999 and 2000, outside 1993 to 1998, so they are
    // refused whole; "Film 10" is exactly 7 bytes and would have fit.
    const int refused[] = {2, 9, 10};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i + 1].rfind("Error copying table \"Movies\". Record #" + std::to_string(refused[i]) +
                                         " was not imported due to error: ",
                                     0),
                  0u)
            << lines[i + 1];
    }
    // Record 1 kept with a null title plus records 3 to 8, which fit both limits: seven records.
    EXPECT_EQ(rows(*strict), (std::vector<std::string>{"<null>|1995", "Film 3|1993", "Film 4|1994", "Film 5|1995",
                                                       "Film 6|1996", "Film 7|1997", "Film 8|1998"}));
    EXPECT_EQ(copier.copied(), 7);
}

TEST_F(RecordCopierTest, AnErrorThatIsNotIgnoredIsLoggedAndPassedOn) {
    auto strict = target("Strict", {{"Title", ColumnType::String, 7}});
    movies.last();
    movies.edit();
    movies.fieldByName("Title").setAsString("A long title");
    movies.post();
    std::string log;
    RecordCopier copier(movies, *strict, log);
    copier.setTableName("Movies");
    // Without setIgnoreErrors the error on record 10 is still written to the log before the
    // exception leaves run.
    EXPECT_ANY_THROW(copier.run());
    EXPECT_EQ(log.rfind("Error copying table \"Movies\". Record #10, field 'Title' was copied with Null value", 0), 0u);
    // After the throw the target is back in browse state, not left mid-insert, and keeps the nine
    // records copied before record 10.
    EXPECT_EQ(strict->state(), data::DataSetState::Browse);
    EXPECT_EQ(rows(*strict).size(), 9u);
}

}  // namespace
}  // namespace rk::test
