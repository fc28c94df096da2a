// The dataset base's records: an empty dataset, record numbers, bookmarks, Locate and Lookup,
// filters (text, handler, the Filtered switch) and the find operations.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset_fixture.h"
#include "engine/base/exception.h"
#include "support/thrown.h"

namespace rk::test {
namespace {

using data::Value;

// Fixture that opens Movies with four posted rows in insertion order Alien, Heat, Brazil, Fargo.
// It counts scroll events so a test can tell whether an operation moved the cursor.
class DataSetRecordsTest : public DataSetTest {
protected:
    DataSetRecordsTest() {
        movies.open();
        addMovies(
            movies,
            {{"Alien", "SciFi", 1979}, {"Heat", "Crime", 1995}, {"Brazil", "SciFi", 1985}, {"Fargo", "Crime", 1996}});
        // The handlers are attached after the rows are added, so the setup's appends and posts are
        // not counted. Tests still reset both counters just before the step they measure.
        movies.beforeScroll = [this](data::DataSet&) { ++beforeScrolls; };
        movies.afterScroll = [this](data::DataSet&) { ++afterScrolls; };
    }

    // Title of the current record, which the tests use as the cursor position.
    std::string current() { return movies.fieldByName("Title").asString(); }

    // Built as a member, so it opens on the database "videos" that the DataSetTest constructor has
    // already created and opened. The TableDataSet destructor closes it.
    TableDataSet movies{"Movies"};
    int beforeScrolls = 0;
    int afterScrolls = 0;
};

// On the fresh empty table there is no current record: recNo is -1, every field reads null and the
// bookmark is empty.
TEST_F(DataSetTest, AnEmptyDatasetHasNoValuesAndNoRecordNumber) {
    TableDataSet movies("Movies");
    movies.open();
    EXPECT_TRUE(movies.isEmpty());
    EXPECT_EQ(movies.recordCount(), 0);
    EXPECT_EQ(movies.recNo(), -1);
    EXPECT_TRUE(movies.fieldByName("Title").isNull());
    EXPECT_TRUE(movies.fieldByName("Released").value().isNull());
    EXPECT_TRUE(movies.bookmark().empty());
}

// With no index the cursor follows insertion order, so records 1 to 4 are Alien, Heat, Brazil and
// Fargo.
TEST_F(DataSetRecordsTest, RecordNumbersFollowTheCursorOrder) {
    EXPECT_EQ(movies.recordCount(), 4);
    movies.first();
    std::vector<int64_t> numbers;
    for (; !movies.eof(); movies.next())
        numbers.push_back(movies.recNo());
    EXPECT_EQ(numbers, (std::vector<int64_t>{1, 2, 3, 4}));

    beforeScrolls = afterScrolls = 0;
    // Record 3 is Brazil, and the jump fires exactly one beforeScroll and one afterScroll.
    movies.setRecNo(3);
    EXPECT_EQ(current(), "Brazil");
    EXPECT_EQ(movies.recNo(), 3);
    EXPECT_EQ(beforeScrolls, 1);
    EXPECT_EQ(afterScrolls, 1);
    // A number past the count (9 > 4) throws nothing and leaves the cursor on Brazil.
    movies.setRecNo(9);
    EXPECT_EQ(current(), "Brazil");
    // A record being inserted has no number yet, so recNo gives -1. Cancel then drops it, so the
    // table keeps four rows.
    movies.insert();
    EXPECT_EQ(movies.recNo(), -1);
    movies.cancel();
}

TEST_F(DataSetRecordsTest, LocateMovesOnlyWhenItFinds) {
    movies.first();
    movies.next();
    beforeScrolls = afterScrolls = 0;
    EXPECT_FALSE(movies.locate("Title", Value("Nowhere")));
    EXPECT_EQ(current(), "Heat");
    EXPECT_EQ(beforeScrolls, 0);
    EXPECT_EQ(afterScrolls, 0);

    // Each case starts from Alien. Going by the results, the first option flag lets "fargo" match
    // Fargo and the second lets the prefix "Bra" match Brazil. A semicolon list takes a vector of
    // keys that must all match: Crime with 1996 is Fargo, while Crime with 1979 matches nothing
    // because Alien is SciFi.
    const struct {
        const char* fields;
        Value keys;
        data::LocateOptions options;
        const char* found;
    } cases[] = {
        {"Title", Value("Fargo"), {}, "Fargo"},
        {"Title", Value("fargo"), {}, nullptr},
        {"Title", Value("fargo"), {true, false}, "Fargo"},
        {"Title", Value("Bra"), {false, true}, "Brazil"},
        {"Category;Released", Value(std::vector<Value>{Value("Crime"), Value(1996)}), {}, "Fargo"},
        {"Category;Released", Value(std::vector<Value>{Value("Crime"), Value(1979)}), {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        movies.first();
        EXPECT_EQ(movies.locate(c.fields, c.keys, c.options), c.found != nullptr);
        // On a miss the cursor stays on Alien, where first() put it.
        EXPECT_EQ(current(), c.found != nullptr ? c.found : "Alien");
    }

    // A dataset that was never opened raises an error code from locate instead of returning false.
    TableDataSet closed("Movies");
    EXPECT_EQ(errorCodeOf([&] { closed.locate("Title", Value("Heat")); }), 10271);
}

TEST_F(DataSetRecordsTest, LookupAnswersWithoutMoving) {
    movies.last();
    beforeScrolls = afterScrolls = 0;
    // Lookup gives the result field of the matching row, here Heat's 1995. A semicolon list of
    // result fields gives a vector, and a miss gives null.
    EXPECT_EQ(movies.lookup("Title", Value("Heat"), "Released"), Value(1995));
    EXPECT_EQ(movies.lookup("Title", Value("Heat"), "Category;Released"),
              Value(std::vector<Value>{Value("Crime"), Value(1995)}));
    EXPECT_TRUE(movies.lookup("Title", Value("Nowhere"), "Released").isNull());
    // Still on Fargo from last(), with no scroll event. prior() then reaching Brazil shows the
    // position was left intact.
    EXPECT_EQ(current(), "Fargo");
    EXPECT_EQ(beforeScrolls, 0);
    movies.prior();
    EXPECT_EQ(current(), "Brazil");
}

TEST_F(DataSetRecordsTest, BookmarksCompareByRecordNumber) {
    movies.first();
    const data::Bookmark alien = movies.bookmark();
    movies.next();
    const data::Bookmark heat = movies.bookmark();
    ASSERT_EQ(alien.size(), 7u);
    const struct {
        data::Bookmark a;
        data::Bookmark b;
        int order;
    } cases[] = {
        {{}, {}, 0}, {{}, heat, 1}, {alien, {}, -1}, {alien, heat, -1}, {heat, alien, 1}, {heat, heat, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(movies.compareBookmarks(c.a, c.b), c.order);
    EXPECT_EQ(current(), "Heat");

    movies.last();
    EXPECT_TRUE(movies.bookmarkValid(alien));
    movies.gotoBookmark(alien);
    EXPECT_EQ(current(), "Alien");
    // Deleting Alien invalidates its bookmark, but the bookmark still compares before Heat. The
    // cursor lands on the next record, Heat.
    movies.deleteRecord();
    EXPECT_FALSE(movies.bookmarkValid(alien));
    EXPECT_EQ(movies.compareBookmarks(alien, heat), -1);
    EXPECT_EQ(current(), "Heat");
}

TEST_F(DataSetRecordsTest, FiltersOfTextAndHandler) {
    // Filter text alone changes nothing until Filtered is switched on. Then Alien (1979) drops
    // out, and recordCount counts only the accepted rows.
    movies.setFilterText("Released > 1980");
    EXPECT_EQ(titles(movies).size(), 4u);
    movies.setFiltered(true);
    EXPECT_EQ(titles(movies), (std::vector<std::string>{"Heat", "Brazil", "Fargo"}));
    EXPECT_EQ(movies.recordCount(), 3);

    // By default the text compares case-sensitively, so 'crime' matches no row until the first
    // option flag is set.
    movies.setFilterText("Category = 'crime'");
    EXPECT_TRUE(titles(movies).empty());
    movies.setFilterOptions({true, false});
    EXPECT_EQ(titles(movies), (std::vector<std::string>{"Heat", "Fargo"}));

    // The handler sees each candidate's fields; both restrictions apply.
    std::vector<std::string> asked;
    // The text keeps Heat and Fargo, and the handler keeps only rows after 1995, so Fargo (1996)
    // is the single row left.
    movies.setOnFilterRecord([&](data::DataSet& dataSet, bool& accept) {
        asked.push_back(dataSet.fieldByName("Title").asString());
        accept = dataSet.fieldByName("Released").asInteger() > 1995;
    });
    EXPECT_EQ(titles(movies), (std::vector<std::string>{"Fargo"}));
    EXPECT_FALSE(asked.empty());

    // Setting Filtered to its current value still moves to the first record.
    movies.setOnFilterRecord({});
    // Both restrictions are now cleared, while Filtered stays on with nothing to exclude.
    movies.setFilterText("");
    movies.last();
    EXPECT_EQ(current(), "Fargo");
    movies.prior();
    ASSERT_EQ(current(), "Brazil");
    movies.setFiltered(true);
    EXPECT_EQ(current(), "Alien");

    movies.setFiltered(false);
    EXPECT_EQ(titles(movies).size(), 4u);
    movies.last();
    // The same holds for false: the cursor goes from Fargo back to Alien.
    movies.setFiltered(false);
    EXPECT_EQ(current(), "Alien");

    // A filter text that does not parse is refused and the filter stays as it was.
    movies.setFiltered(true);
    movies.setOnFilterRecord({});
    movies.setFilterText("Released > 1990");
    // Because the bad text is refused, the previous text still filters the rows to Heat (1995) and
    // Fargo (1996).
    EXPECT_THROW(movies.setFilterText("Released > > 3"), Exception);
    EXPECT_EQ(movies.filter(), "Released > 1990");
    EXPECT_EQ(titles(movies), (std::vector<std::string>{"Heat", "Fargo"}));
}

TEST_F(DataSetRecordsTest, FindHonoursTheFilterOnAnUnfilteredDataset) {
    // Filtered stays off, so browsing still shows all four rows. Only the find operations consult
    // the handler.
    movies.setOnFilterRecord(
        [](data::DataSet& dataSet, bool& accept) { accept = dataSet.fieldByName("Category").asString() == "Crime"; });
    EXPECT_EQ(titles(movies).size(), 4u);
    EXPECT_TRUE(movies.findFirst());
    EXPECT_EQ(current(), "Heat");
    EXPECT_TRUE(movies.findNext());
    EXPECT_EQ(current(), "Fargo");
    // There is no Crime record after Fargo, so findNext returns false without moving.
    EXPECT_FALSE(movies.findNext());
    EXPECT_EQ(current(), "Fargo");
    EXPECT_TRUE(movies.findPrior());
    EXPECT_EQ(current(), "Heat");

    // Now the text and the handler both restrict the finds. Crime after 1995 leaves only Fargo, so
    // there is no prior match.
    movies.setFilterText("Released > 1995");
    EXPECT_TRUE(movies.findFirst());
    EXPECT_EQ(current(), "Fargo");
    EXPECT_FALSE(movies.findPrior());
    // The filter was applied for the find only.
    EXPECT_FALSE(movies.filtered());
    EXPECT_EQ(titles(movies).size(), 4u);
}

TEST_F(DataSetRecordsTest, KeyEditingWritesOnlyTheCurrentIndexsFields) {
    TableDataSet byTitle("Movies");
    byTitle.indexName = "ByTitle";
    byTitle.open();
    // Field numbers count from 1: Id is 1, and Title, the index's only column, is 2.
    EXPECT_EQ(byTitle.indexFieldNumbers(), std::vector<int>{2});
    // The ByTitle index orders rows alphabetically rather than by insertion.
    EXPECT_TRUE(titles(byTitle) == (std::vector<std::string>{"Alien", "Brazil", "Fargo", "Heat"}));
    // setKey goes through beginKeyEdit into the lookup key buffer. Only the index's columns may be
    // written there, so Category is refused.
    byTitle.setKey();
    byTitle.fieldByName("Title").setAsString("Heat");
    const Exception error = thrown([&] { byTitle.fieldByName("Category").setAsString("Crime"); });
    EXPECT_EQ(error.code(), 20019);
    EXPECT_EQ(error.text(), "Field Category is not in the current index");
    byTitle.cancel();

    TableDataSet badIndex("Movies");
    badIndex.indexName = "ByNothing";
    // createHandle sets the index only after the cursor is open, so an unknown index name fails
    // the open itself. The dataset is left inactive and without its database.
    const Exception missing = thrown([&] { badIndex.open(); });
    EXPECT_EQ(missing.code(), 10325);
    EXPECT_EQ(missing.text(), "Cannot find index ByNothing");
    EXPECT_FALSE(badIndex.active());
    EXPECT_EQ(badIndex.database(), nullptr);
}

}  // namespace
}  // namespace rk::test
