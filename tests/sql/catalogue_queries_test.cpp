// The catalogue program's own queries run end to end over a table shaped like its Details: live
// results that are the table itself, private copies, parameters, the quick title search, the Find
// dialog's search over the four star columns, and the column Year.
#include <gtest/gtest.h>

#include "sql/sql_fixture.h"

namespace rk::test {
namespace {

// The 32 columns of Details in table order: texts of their sizes, the memo Summary and the
// logical Marked.
std::vector<ColumnSpec> detailsColumns() {
    // The positions matter to the rows built below: Summary is 12, Star1 to Star4 are 13 to 16,
    // Year is 17, Marked is 23 and ID is 31.
    std::vector<ColumnSpec> columns = {
        {"Title", ColumnType::String, 50},     {"Category", ColumnType::String, 30},
        {"Director", ColumnType::String, 20},  {"Producer", ColumnType::String, 20},
        {"Format", ColumnType::String, 20},    {"Runtime", ColumnType::String, 20},
        {"User1", ColumnType::String, 30},     {"User2", ColumnType::String, 30},
        {"User3", ColumnType::String, 30},     {"User4", ColumnType::String, 30},
        {"Rated", ColumnType::String, 20},     {"Rating", ColumnType::String, 20},
        {"Summary", ColumnType::Memo},         {"Star1", ColumnType::String, 30},
        {"Star2", ColumnType::String, 30},     {"Star3", ColumnType::String, 30},
        {"Star4", ColumnType::String, 30},     {"Year", ColumnType::String, 20},
        {"Speed", ColumnType::String, 20},     {"Sound", ColumnType::String, 20},
        {"Close_cap", ColumnType::String, 20}, {"Content", ColumnType::String, 20},
        {"Price", ColumnType::String, 20},     {"Marked", ColumnType::Logical},
        {"Multiset", ColumnType::String, 20},  {"Tapes", ColumnType::String, 20},
        {"Av_clip", ColumnType::String, 20},   {"Picture", ColumnType::String, 20},
        {"Surround", ColumnType::String, 20},  {"Clipfile", ColumnType::String, 100},
        {"Display", ColumnType::String, 20},   {"ID", ColumnType::String, 20},
    };
    return columns;
}

// A null star is left NULL in its column, and marked may itself be kNull.
struct Entry {
    const char* title;
    const char* category;
    const char* stars[4];
    const char* year;
    Cell marked;
};

class CatalogueQueriesTest : public SqlTest {
protected:
    CatalogueQueriesTest() {
        // ByTitle indexes Title.
        createTable("Details", detailsColumns(), {{"ByTitle", {"Title"}}});
        const Entry entries[] = {
            {"The Thing", "Horror", {"Kurt Russell", "Wilford Brimley", nullptr, nullptr}, "1982", true},
            {"Alien", "Horror", {"Sigourney Weaver", "Tom Skerritt", "John Hurt", nullptr}, "1979", false},
            {"the Birds", "Horror", {"Tippi Hedren", "Rod Taylor", nullptr, nullptr}, "1963", kNull},
            {"Heat", "Crime", {"Al Pacino", "Robert De Niro", "Val Kilmer", "Jon Voight"}, "1995", true},
            {"Brazil", "Comedy", {"Jonathan Pryce", nullptr, nullptr, "Robert De Niro"}, "1985", false},
            {"THE General", "Comedy", {"Buster Keaton", nullptr, nullptr, nullptr}, "1926", true},
        };
        std::vector<std::vector<Cell>> rows;
        for (const Entry& entry : entries) {
            // Every row starts as 32 NULLs, and only the columns below are filled.
            std::vector<Cell> row(32, kNull);
            row[0] = std::string(entry.title);
            row[1] = std::string(entry.category);
            for (int i = 0; i < 4; ++i) {
                if (entry.stars[i] != nullptr)
                    row[13 + i] = std::string(entry.stars[i]);
            }
            // Summary is "About " followed by the title, and ID is "id-" followed by the year.
            row[12] = std::string("About ") + entry.title;
            row[17] = std::string(entry.year);
            row[23] = entry.marked;
            row[31] = std::string("id-") + entry.year;
            rows.push_back(std::move(row));
        }
        insert("Details", rows);
    }

    // The titles of the last result.
    std::vector<std::string> titles(const std::string& sql) {
        std::vector<std::string> seen;
        // Column 0 of each row is Title, because every query here selects * or title first.
        for (const auto& row : run(sql))
            seen.push_back(row.at(0));
        return seen;
    }
};

TEST_F(CatalogueQueriesTest, LiveViewsAreTheTableItselfInTheirOrder) {
    query.live = true;
    query.setTextParam("theCat", "Horror");
    const struct {
        const char* sql;
        std::vector<std::string> titles;
    } cases[] = {
        {"select * from details", {"The Thing", "Alien", "the Birds", "Heat", "Brazil", "THE General"}},
        // Titles sort by the user's collation: letters before case.
        {"select * from details ORDER BY title", {"Alien", "Brazil", "Heat", "the Birds", "THE General", "The Thing"}},
        {"select * from details WHERE Marked = True", {"The Thing", "Heat", "THE General"}},
        {"select * from details WHERE Category=:theCat ORDER BY title", {"Alien", "the Birds", "The Thing"}},
        {"select * from details WHERE Title LIKE 'The%' ORDER BY Title", {"The Thing"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(titles(c.sql), c.titles);
        // In live mode the result is the details table itself. It is writable, not temporary, and
        // has all 32 columns.
        Table& result = *processor.resultTable();
        EXPECT_FALSE(processor.readOnly());
        EXPECT_EQ(result.tableName(), "details");
        EXPECT_FALSE(result.temporary());
        EXPECT_EQ(result.fieldCount(), 32);
        EXPECT_EQ(columnNames().at(17), "Year");
    }
}

TEST_F(CatalogueQueriesTest, EditingALiveResultEditsTheTable) {
    query.live = true;
    run("select * from details WHERE Marked = True ORDER BY title");
    Table& result = *processor.resultTable();
    // The Heat row is found through the live result, so edit and post write to details.
    ASSERT_TRUE(result.locate("Title", data::Value(std::string("Heat"))));
    result.edit();
    result.fieldByName("Year").setAsString("1996");
    result.post();
    // The appended row sets only Title and Marked, so its Year comes back NULL from the table.
    result.append();
    result.fieldByName("Title").setAsString("Zardoz");
    result.fieldByName("Marked").setAsBoolean(true);
    result.post();

    // The check reads back with a non-live query, which sees the table's stored rows.
    query.live = false;
    EXPECT_EQ(run("select title, year from details where title = 'Heat' or title = 'Zardoz' order by title"),
              (Rows{{"Heat", "1996"}, {"Zardoz", "NULL"}}));
}

TEST_F(CatalogueQueriesTest, WithoutLiveRequestTheViewsArePrivateCopies) {
    for (const char* sql : {"select * from details", "select * from details ORDER BY title",
                            "select * from details WHERE Marked = True"}) {
        SCOPED_TRACE(sql);
        const Rows rows = run(sql);
        EXPECT_FALSE(rows.empty());
        Table& result = *processor.resultTable();
        EXPECT_TRUE(processor.readOnly());
        EXPECT_TRUE(result.temporary());
        // rfind with position 0 tests that the name starts with the prefix, and the next line
        // requires something after it.
        EXPECT_EQ(result.tableName().rfind("TEMPORARY_TABLE_", 0), 0u) << result.tableName();
        EXPECT_GT(result.tableName().size(), std::string("TEMPORARY_TABLE_").size());
        EXPECT_EQ(result.fieldCount(), 32);
    }
    EXPECT_EQ(titles("select * from details ORDER BY title"),
              (std::vector<std::string>{"Alien", "Brazil", "Heat", "the Birds", "THE General", "The Thing"}));
}

TEST_F(CatalogueQueriesTest, FindDialogSearchesTheFourStarColumnsWithOneParameter) {
    query.live = true;
    // One parameter, :theTxt, fills all four LIKE conditions.
    const std::string sql =
        "select * from details WHERE Star1 LIKE :theTxt OR Star2 LIKE :theTxt OR Star3 LIKE :theTxt OR Star4 LIKE "
        ":theTxt";
    const struct {
        const char* text;
        std::vector<std::string> titles;
    } cases[] = {
        {"De Niro", {"Heat", "Brazil"}},
        {"Hurt", {"Alien"}},
        {"n", {"Alien", "the Birds", "Heat", "Brazil", "THE General"}},
        {"de niro", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The text is wrapped in % on both sides, so any star column containing it matches.
        query.setTextParam("theTxt", std::string("%") + c.text + "%");
        EXPECT_EQ(titles(sql), c.titles);
    }
}

TEST_F(CatalogueQueriesTest, YearIsAColumnName) {
    // Year is a text column, so '1980' compares as text.
    EXPECT_EQ(run("select year, title from details where year > '1980' order by year"),
              (Rows{{"1982", "The Thing"}, {"1985", "Brazil"}, {"1995", "Heat"}}));
    // The text column compared with a number.
    EXPECT_EQ(run("select year, title from details where year > 1990 order by year"), (Rows{{"1995", "Heat"}}));
    // Columns are shown as the query names them.
    EXPECT_EQ(columnNames(), (std::vector<std::string>{"year", "title"}));
    // The alias d resolves to details, and descending order gives 1963 before 1926.
    EXPECT_EQ(run("select d.year from details d where d.year < '1970' order by d.year desc"),
              (Rows{{"1963"}, {"1926"}}));
}

}  // namespace
}  // namespace rk::test
