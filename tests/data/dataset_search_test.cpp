// Calculated and lookup fields, Locate and Lookup, filters and the Find operations, bookmarks
// and key editing.
#include <gtest/gtest.h>

#include "data/memory_dataset.h"

namespace rk::data {
namespace {

using test::Column;
using test::MemoryDataSet;

// Fixture shared by the search tests: categories holds the lookup rows keyed by Id, and movies
// holds four films whose CategoryId refers to them. Brazil has a null CategoryId, so lookups and
// Locate also meet a record with no key value. The scroll handlers capture this, so a Catalogue
// must stay where it was built; copying or moving it would leave the lambdas pointing at the old
// object.
struct Catalogue {
    MemoryDataSet categories{{{"Id", FieldType::Integer}, {"Name", FieldType::String, 20}}};
    MemoryDataSet movies{
        {{"Title", FieldType::String, 30, true}, {"Year", FieldType::Integer}, {"CategoryId", FieldType::Integer}}};
    // Bumped by the movies scroll handlers, so a test can zero them and count exactly the scroll
    // events one call raises.
    int beforeScrolls = 0;
    int afterScrolls = 0;

    Catalogue() {
        categories.addRow({Value(1), Value("Drama")});
        categories.addRow({Value(2), Value("Science fiction")});
        movies.addRow({Value("Alien"), Value(1979), Value(2)});
        movies.addRow({Value("Aliens"), Value(1986), Value(2)});
        movies.addRow({Value("Brazil"), Value(1985), Value()});
        movies.addRow({Value("Casablanca"), Value(1942), Value(1)});
        // The component name prefixes every DataError message, as the expected "Query1: ..." texts
        // show.
        movies.setComponentName("Query1");
        movies.beforeScroll = [this](DataSet&) { ++beforeScrolls; };
        movies.afterScroll = [this](DataSet&) { ++afterScrolls; };
    }

    // Reads through the field, so it follows the cursor and shows any pending edit.
    std::string title() { return movies.fieldByName("Title").asString(); }
};

TEST(DataSetSearchTest, CalculatedAndLookupFieldsAreComputedForEachRecord) {
    Catalogue c;
    // Creating fields before open makes them persistent, so open builds no default fields; that is
    // why Year has no field (checked below).
    c.movies.createField(FieldType::String, "Title", 30).setRequired(true);
    c.movies.createField(FieldType::Integer, "CategoryId");
    // TitleLength has no stored column; its value comes only from onCalcFields, which runs for
    // each record read.
    c.movies.createField(FieldType::Integer, "TitleLength", 0, FieldKind::Calculated);
    // For each movie, the value of CategoryId is matched against categories.Id and Name is the
    // result: CategoryId 2 gives "Science fiction", and Brazil's null key gives empty display
    // text.
    Field& category = c.movies.createField(FieldType::String, "Category", 20, FieldKind::Lookup);
    category.setLookupDataSet(&c.categories);
    category.setKeyFields("CategoryId");
    category.setLookupKeyFields("Id");
    category.setLookupResultField("Name");
    c.movies.onCalcFields = [](DataSet& dataSet) {
        dataSet.fieldByName("TitleLength")
            .setAsInteger(static_cast<std::int32_t>(dataSet.fieldByName("Title").asString().size()));
    };
    c.categories.open();
    // Parking categories on its last row lets the check below prove that lookups never move the
    // lookup set.
    c.categories.last();
    c.movies.open();
    EXPECT_EQ(c.movies.findField("Year"), nullptr) << "persistent fields: no default field for Year";

    std::vector<std::string> rows;
    // next on the last record sets eof, which ends the loop after four rows.
    for (; !c.movies.eof(); c.movies.next()) {
        rows.push_back(c.title() + " " + c.movies.fieldByName("TitleLength").asString() + " " +
                       c.movies.fieldByName("Category").displayText());
    }
    // Each row is title, title length and category; for example "Casablanca" has 10 characters and
    // CategoryId 1, giving "Casablanca 10 Drama".
    EXPECT_EQ(rows, (std::vector<std::string>{"Alien 5 Science fiction", "Aliens 6 Science fiction", "Brazil 6 ",
                                              "Casablanca 10 Drama"}));
    EXPECT_EQ(c.categories.fieldByName("Name").asString(), "Science fiction") << "lookups do not move the lookup set";

    // Changing a key field while editing recomputes the calculated fields at once.
    c.movies.first();
    c.movies.edit();
    // While editing, the new key is used at once: Category becomes "Drama", and the new title's 7
    // characters become TitleLength.
    c.movies.fieldByName("CategoryId").setAsInteger(1);
    c.movies.fieldByName("Title").setAsString("Alien 3");
    EXPECT_EQ(c.movies.fieldByName("Category").asString(), "Drama");
    EXPECT_EQ(c.movies.fieldByName("TitleLength").asInteger(), 7);
    // Cancel drops the pending values, so the lookup again shows the stored key's "Science
    // fiction".
    c.movies.cancel();
    EXPECT_EQ(c.movies.fieldByName("Category").asString(), "Science fiction");
}

TEST(DataSetSearchTest, LocateMatchesIgnoringCaseAndByPrefixAndLeavesTheRecordWhenNothingMatches) {
    // The first option flag compares case-insensitively and the second accepts a key that is a
    // prefix of the field value, as the cases show. Field names match in any case, a string key
    // converts to match an integer field, and a null key matches a null value.
    struct Case {
        const char* fields;
        Value keys;
        LocateOptions options;
        const char* found;  // nullptr: no match
    };
    const Case cases[] = {
        {"Title", Value("Aliens"), {}, "Aliens"},
        {"Title", Value("aliens"), {}, nullptr},
        {"Title", Value("aliens"), {true, false}, "Aliens"},
        {"title", Value("ALI"), {true, true}, "Alien"},
        {"Title", Value("ALI"), {false, true}, nullptr},
        {"Title", Value("Ali"), {}, nullptr},
        {"Title", Value("Brazil"), {false, true}, "Brazil"},
        {"Year", Value(1942), {}, "Casablanca"},
        {"Year", Value("1985"), {}, "Brazil"},
        {"CategoryId", Value(), {}, "Brazil"},
        {"Title;Year", Value(std::vector<Value>{Value("alien"), Value(1986)}), {true, true}, "Aliens"},
        {"Title;Year", Value(std::vector<Value>{Value("Alien"), Value(1942)}), {}, nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.fields) + " = " + (test.keys.isArray() ? "[...]" : test.keys.toString()));
        // A fresh fixture parked on Casablanca for each case; a failed Locate must leave it there.
        Catalogue c;
        c.movies.open();
        c.movies.last();
        // Counters are zeroed after open and last, so only Locate's own events count: one scroll
        // pair when it finds a record, none when it fails.
        c.beforeScrolls = c.afterScrolls = 0;
        const bool found = c.movies.locate(test.fields, test.keys, test.options);
        EXPECT_EQ(found, test.found != nullptr);
        EXPECT_EQ(c.title(), test.found != nullptr ? test.found : "Casablanca");
        EXPECT_EQ(c.beforeScrolls, found ? 1 : 0);
        EXPECT_EQ(c.afterScrolls, found ? 1 : 0);
    }

    Catalogue c;
    c.movies.open();
    // Two fields named with a semicolon need an array of two key values; a single value raises the
    // DataError checked below.
    try {
        c.movies.locate("Title;Year", Value("Alien"));
        ADD_FAILURE() << "a missing key value was accepted";
    } catch (const DataError& e) {
        EXPECT_STREQ(e.what(), "Query1: 2 key fields need as many key values, not 1");
    }
    // An unknown field name also raises DataError.
    EXPECT_THROW(c.movies.locate("Director", Value("Scott")), DataError);
}

TEST(DataSetSearchTest, LookupAnswersWithoutMovingAndPostsAPendingEditFirst) {
    Catalogue c;
    c.movies.open();
    // next raises one beforeScroll, and the lookups below must add none.
    c.movies.next();
    EXPECT_EQ(c.movies.lookup("Title", Value("Brazil"), "Year"), Value(1985));
    // Several result fields separated by a semicolon return an array of values in the same order.
    EXPECT_EQ(c.movies.lookup("Year", Value(1942), "Title;CategoryId"),
              Value(std::vector<Value>{Value("Casablanca"), Value(1)}));
    // A key that matches no record returns a null value.
    EXPECT_TRUE(c.movies.lookup("Title", Value("Zelig"), "Year").isNull());
    EXPECT_EQ(c.title(), "Aliens");
    EXPECT_EQ(c.beforeScrolls, 1);

    c.movies.edit();
    c.movies.fieldByName("Year").setAsInteger(2000);
    // The pending edit is posted before searching, so Lookup sees the new Year 2000 and the
    // dataset ends in Browse.
    EXPECT_EQ(c.movies.lookup("Title", Value("Aliens"), "Year"), Value(2000));
    EXPECT_EQ(c.movies.state(), DataSetState::Browse);
}

TEST(DataSetSearchTest, FiltersPassRecordsThroughTheHandlerAndTheDatasetsText) {
    Catalogue c;
    c.movies.open();
    c.movies.next();
    std::vector<std::string> seen;
    c.movies.setOnFilterRecord([&](DataSet& dataSet, bool& accept) {
        EXPECT_EQ(dataSet.state(), DataSetState::Filter);
        seen.push_back(dataSet.fieldByName("Title").asString());
        // Keeps films after 1980, so only Aliens (1986) and Brazil (1985) pass.
        accept = dataSet.fieldByName("Year").asInteger() > 1980;
    });
    EXPECT_EQ(c.title(), "Aliens") << "an unfiltered dataset does not move when the handler changes";
    c.movies.setFiltered(true);
    EXPECT_EQ(c.title(), "Aliens");
    EXPECT_EQ(c.movies.recordCount(), 2);
    c.movies.next();
    EXPECT_EQ(c.title(), "Brazil");
    // With Brazil current, turning Filtered on again returns to Aliens, the first accepted record.
    c.movies.setFiltered(true);
    EXPECT_EQ(c.title(), "Aliens") << "setting Filtered again moves to the first record";
    EXPECT_EQ(c.movies.state(), DataSetState::Browse);

    // An empty handler leaves only the filter text to decide.
    c.movies.setOnFilterRecord({});
    // Case-insensitive, with the star acting as a wildcard, so "ali*" accepts Alien and Aliens.
    c.movies.setFilterOptions({true, false});
    c.movies.setFilterText("Title=ali*");
    EXPECT_EQ(c.movies.filter(), "Title=ali*");
    EXPECT_EQ(c.movies.recordCount(), 2);
    c.movies.setFilterOptions({true, true});
    EXPECT_EQ(c.movies.recordCount(), 0) << "no partial compare: the star is a character";
    c.movies.setFiltered(false);
    EXPECT_EQ(c.movies.recordCount(), 4);

    // An exception in the handler goes to the application's handler and accepts the record.
    std::vector<std::string> reported;
    // Collects the messages of exceptions raised inside filter handlers.
    setApplicationErrorHandler([&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            reported.push_back(e.what());
        }
    });
    // Clearing the text leaves the throwing handler as the only filter, so each of the four
    // accepted records must come from the exception path.
    c.movies.setFilterText("");
    c.movies.setOnFilterRecord([](DataSet&, bool&) { throw DataError("bad handler"); });
    c.movies.setFiltered(true);
    EXPECT_EQ(c.movies.recordCount(), 4);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(std::count(reported.begin(), reported.end(), "bad handler"), std::ssize(reported));
    // Reset because the handler captures reported, a local vector that is destroyed when the test
    // ends.
    setApplicationErrorHandler({});
}

TEST(DataSetSearchTest, FindOperationsHonourTheHandlerOnAnUnfilteredDataset) {
    Catalogue c;
    c.movies.open();
    // Accepts Alien, Aliens and Casablanca (1942); only Brazil is rejected.
    c.movies.setOnFilterRecord([](DataSet& dataSet, bool& accept) {
        accept = dataSet.fieldByName("Title").asString().starts_with("Alien") ||
                 dataSet.fieldByName("Year").asInteger() < 1950;
    });
    struct Step {
        // A pointer to a DataSet member lets one table drive all four Find operations.
        bool (DataSet::*find)();
        bool found;
        const char* current;
    };
    // FindPrior skips the rejected Brazil. When no accepted record is left in that direction, Find
    // returns false and the cursor stays put.
    const Step steps[] = {
        {&DataSet::findLast, true, "Casablanca"}, {&DataSet::findPrior, true, "Aliens"},
        {&DataSet::findPrior, true, "Alien"},     {&DataSet::findPrior, false, "Alien"},
        {&DataSet::findFirst, true, "Alien"},     {&DataSet::findNext, true, "Aliens"},
        {&DataSet::findNext, true, "Casablanca"}, {&DataSet::findNext, false, "Casablanca"},
    };
    for (const Step& step : steps) {
        EXPECT_EQ((c.movies.*step.find)(), step.found);
        EXPECT_EQ(c.movies.found(), step.found);
        EXPECT_EQ(c.title(), step.current);
    }
    // The Find operations use the handler without turning Filtered on, so all four records remain.
    EXPECT_FALSE(c.movies.filtered());
    EXPECT_EQ(c.movies.recordCount(), 4);
}

TEST(DataSetSearchTest, BookmarksRoundTripAndCompareInRecordOrder) {
    Catalogue c;
    c.movies.open();
    EXPECT_EQ(c.movies.bookmarkSize(), 4);
    c.movies.next();
    const Bookmark aliens = c.movies.bookmark();
    c.movies.last();
    const Bookmark casablanca = c.movies.bookmark();
    c.beforeScrolls = c.afterScrolls = 0;
    c.movies.gotoBookmark(aliens);
    EXPECT_EQ(c.title(), "Aliens");
    // gotoBookmark raises one scroll pair, like any move.
    EXPECT_EQ(c.beforeScrolls, 1);
    EXPECT_EQ(c.afterScrolls, 1);
    EXPECT_EQ(c.movies.compareBookmarks(aliens, casablanca), -1);
    EXPECT_EQ(c.movies.compareBookmarks(casablanca, aliens), 1);
    EXPECT_EQ(c.movies.compareBookmarks(aliens, c.movies.bookmark()), 0);
    // An empty bookmark compares after a real one.
    EXPECT_EQ(c.movies.compareBookmarks({}, aliens), 1);

    c.movies.insert();
    EXPECT_TRUE(c.movies.bookmark().empty()) << "a record being inserted has no bookmark";
    // Cancel returns to Aliens, so deleteRecord removes that row and Brazil becomes current.
    c.movies.cancel();
    c.movies.deleteRecord();
    EXPECT_FALSE(c.movies.bookmarkValid(aliens));
    EXPECT_TRUE(c.movies.bookmarkValid(casablanca));
    // Going to the deleted record's bookmark throws and leaves the cursor on Brazil.
    EXPECT_THROW(c.movies.gotoBookmark(aliens), std::exception);
    EXPECT_EQ(c.title(), "Brazil");
}

TEST(DataSetSearchTest, KeyEditingWritesTheKeyBufferAndLeavesTheRecord) {
    Catalogue c;
    c.movies.open();
    // Field writes now go to the key buffer, which setKey starts empty.
    c.movies.setKey();
    Field& title = c.movies.fieldByName("Title");
    EXPECT_TRUE(title.isNull()) << "set-key starts from an empty key";
    title.setAsString("Bra");
    // Post commits the key but does not search, so the current record stays Alien.
    c.movies.post();
    EXPECT_EQ(c.title(), "Alien");
    c.movies.editKey();
    EXPECT_EQ(title.asString(), "Bra") << "edit-key starts from the last key";
    title.setAsString("Cas");
    c.movies.cancel();
    c.movies.editKey();
    EXPECT_EQ(title.asString(), "Bra") << "cancel restored the key";
    // Ends key editing and returns the dataset to Browse.
    c.movies.checkBrowseMode();
    EXPECT_EQ(c.movies.state(), DataSetState::Browse);
}

}  // namespace
}  // namespace rk::data
