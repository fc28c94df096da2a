// Moving a local cursor: filters, ranges and DISTINCT through the table's search, counts and
// record numbers, location.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "engine/expr/expression.h"
#include "engine/expr/lexer.h"
#include "session/cursor_fixture.h"

namespace rk {
namespace {

using test::errorCodeOf;
using test::intValue;
using test::TestTable;
using test::textValue;

// Inserted in this order; ByCategory orders them Zelig, Heat, Casablanca, Ran, Alien, Brazil, Jaws.
const std::vector<std::tuple<std::string, std::string, int32_t>> kMovies = {
    {"Alien", "SciFi", 1979},   {"Brazil", "SciFi", 1985}, {"Casablanca", "Drama", 1942}, {"Heat", "Crime", 1995},
    {"Jaws", "Thriller", 1975}, {"Ran", "Drama", 1985},    {"Zelig", "Comedy", 1983},
};

// Each test starts with Movies created and holding the seven rows of kMovies; the filling cursor
// goes out of scope when the constructor returns, so every test opens cursors of its own.
class CursorNavigationTest : public test::CursorTest {
protected:
    CursorNavigationTest() {
        createMovies();
        TestTable movies(*session, "Movies");
        fill(movies, kMovies);
    }

    // A key buffer of `table` holding Category and, when given, Title.
    MemoryBlock key(TestTable& table, const std::string& category, const std::string& title = {}) {
        MemoryBlock block = table.cursor.allocKeyBuffer();
        table.cursor.initKeyBuffer(block.bytes());
        // The numbers are positions in the Movies definitions (Id 0, Title 1, Category 2), and the
        // value goes into `block` rather than the record buffer; Category is always set, as the
        // first field of ByCategory.
        table.cursor.setFieldValue(textValue(category), 2, block.bytes(), true);
        // With no title only Category is filled, so the key is meant to be used with a field count
        // of 1.
        if (!title.empty())
            table.cursor.setFieldValue(textValue(title), 1, block.bytes(), true);
        return block;
    }
};

// One end of a range on ByCategory: `fields` says how many leading index fields of the key count,
// 1 for Category alone, 2 for Category and Title.
struct RangeEnd {
    std::string category;
    std::string title;
    bool exclusive = false;
    int32_t fields = 0;
};

// An empty `index` walks in physical order, an empty `filter` sets none, and an absent start or
// end leaves that side of the range open.
struct NavigationCase {
    const char* name;
    const char* index;
    const char* filter;
    std::optional<RangeEnd> start;
    std::optional<RangeEnd> end;
    // Passed to setDistinctFieldCount; 0 shows every record, 1 shows the first record of each run
    // of equal Category values.
    int32_t distinct;
    // Backward: the same records in reverse.
    std::vector<std::string> forward;
};

TEST_F(CursorNavigationTest, FiltersRangesAndDistinctCountNumberAndWalkBothWays) {
    const std::vector<NavigationCase> cases = {
        {"everything by title",
         "ByTitle",
         "",
         {},
         {},
         0,
         {"Alien", "Brazil", "Casablanca", "Heat", "Jaws", "Ran", "Zelig"}},
        {"filter, physical order", "", "Released >= 1980", {}, {}, 0, {"Brazil", "Heat", "Ran", "Zelig"}},
        {"filter ignoring case", "ByTitle", "Category = 'drama'", {}, {}, 0, {"Casablanca", "Ran"}},
        {"inclusive ends",
         "ByCategory",
         "",
         RangeEnd{"Drama", "", false, 1},
         RangeEnd{"SciFi", "", false, 1},
         0,
         {"Casablanca", "Ran", "Alien", "Brazil"}},
        {"exclusive start",
         "ByCategory",
         "",
         RangeEnd{"Drama", "", true, 1},
         RangeEnd{"SciFi", "", false, 1},
         0,
         {"Alien", "Brazil"}},
        {"exclusive end",
         "ByCategory",
         "",
         RangeEnd{"Drama", "", false, 1},
         RangeEnd{"SciFi", "", true, 1},
         0,
         {"Casablanca", "Ran"}},
        {"two-field keys",
         "ByCategory",
         "",
         RangeEnd{"Drama", "Ran", false, 2},
         RangeEnd{"SciFi", "Alien", false, 2},
         0,
         {"Ran", "Alien"}},
        {"open end", "ByCategory", "", RangeEnd{"Drama", "Ran", true, 2}, {}, 0, {"Alien", "Brazil", "Jaws"}},
        {"range and filter",
         "ByCategory",
         "Released > 1980",
         RangeEnd{"Drama", "", false, 1},
         RangeEnd{"SciFi", "", false, 1},
         0,
         {"Ran", "Brazil"}},
        // Counted, a DISTINCT cursor moves through its bitmap: the first record of each group both ways.
        {"distinct", "ByCategory", "", {}, {}, 1, {"Zelig", "Heat", "Casablanca", "Alien", "Jaws"}},
        {"distinct within a range",
         "ByCategory",
         "",
         RangeEnd{"Drama", "", false, 1},
         {},
         1,
         {"Casablanca", "Alien", "Jaws"}},
        {"nothing passes", "ByTitle", "Released > 3000", {}, {}, 0, {}},
    };
    for (const NavigationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh cursor for each case, so no range, filter or distinct count carries over from
        // the one before.
        TestTable movies(*session, "Movies", c.index);
        MemoryBlock startKey;
        MemoryBlock endKey;
        if (c.start)
            startKey = key(movies, c.start->category, c.start->title);
        if (c.end)
            endKey = key(movies, c.end->category, c.end->title);
        // setRange is called only when at least one end is given; a missing end passes an empty
        // block and a field count of 0, as in "open end".
        if (c.start || c.end)
            movies.cursor.setRange(startKey.bytes(), endKey.bytes(), c.start && c.start->exclusive,
                                   c.end && c.end->exclusive, c.start ? c.start->fields : 0, c.end ? c.end->fields : 0);
        // Every filter here is set with the second argument true, which is what lets 'drama' match
        // "Drama" in the case that ignores case.
        if (*c.filter != '\0')
            movies.cursor.setFilter(c.filter, true, false);
        movies.cursor.setDistinctFieldCount(c.distinct);
        LocalCursor& cursor = movies.cursor;

        const auto n = static_cast<int64_t>(c.forward.size());
        EXPECT_EQ(cursor.getRecordCount(), n);
        // Forward, numbering each record.
        cursor.first();
        // Record numbers start at 1; before the first record the cursor answers -1, and the first
        // getRecord(Next) makes it 1.
        EXPECT_EQ(cursor.getRecNo(), -1);
        std::vector<std::string> seen;
        while (cursor.getRecord(NavigationDirection::Next) == NavigationResult::Found) {
            seen.push_back(movies.text("Title"));
            EXPECT_EQ(cursor.getRecNo(), static_cast<int64_t>(seen.size())) << seen.back();
        }
        EXPECT_EQ(seen, c.forward);
        // A restricted walk that finds nothing more stays on its last record; after the last: -1.
        cursor.last();
        // After last() the cursor is past the last record, which also answers -1, so the backward
        // walk's first Prior step lands on record n.
        EXPECT_EQ(cursor.getRecNo(), -1);
        EXPECT_EQ(movies.walk("Title", false), std::vector<std::string>(c.forward.rbegin(), c.forward.rend()));

        // To each record number, and beyond the count to the last.
        for (int64_t number = 1; number <= n; ++number) {
            cursor.setRecNo(number);
            ASSERT_EQ(cursor.getRecord(NavigationDirection::Current), NavigationResult::Found);
            EXPECT_EQ(movies.text("Title"), c.forward[static_cast<size_t>(number - 1)]);
        }
        cursor.first();
        // A number past the count clamps to the last record: with the four titles of "inclusive
        // ends", setRecNo(9) reads Brazil and reports 4.
        cursor.setRecNo(n + 5);
        if (n > 0) {
            ASSERT_EQ(cursor.getRecord(NavigationDirection::Current), NavigationResult::Found);
            EXPECT_EQ(movies.text("Title"), c.forward.back());
            EXPECT_EQ(cursor.getRecNo(), n);
        } else {
            // Nothing to go to: the cursor stays before the first record.
            EXPECT_TRUE(cursor.bof());
            // With no records, setRecNo leaves the cursor at bof, so the record number stays -1.
            EXPECT_EQ(cursor.getRecNo(), -1);
        }
    }
}

TEST_F(CursorNavigationTest, AnEmptyTableAnswersAfterTheLastInEveryMode) {
    TestTable movies(*session, "Movies");
    movies.cursor.first();
    while (movies.cursor.getRecord(NavigationDirection::Next) == NavigationResult::Found) {
        movies.cursor.deleteRecord();
        ASSERT_EQ(movies.cursor.resultCode(), EditResult::Ok);
        // Going back to first() after each delete makes the next Next step read whatever record
        // now comes first, until none is left.
        movies.cursor.first();
    }
    EXPECT_EQ(movies.cursor.getRecordCount(), 0);
    // With no records every mode, Current included, answers AfterLast rather than Found.
    for (const NavigationDirection mode :
         {NavigationDirection::Current, NavigationDirection::Next, NavigationDirection::Prior})
        EXPECT_EQ(movies.cursor.getRecord(mode), NavigationResult::AfterLast);
    movies.cursor.setRecNo(3);
    EXPECT_EQ(movies.cursor.getRecNo(), -1);
}

// Three cursors on one session: counts and record numbers of the two ByTitle cursors must reflect
// the third one's inserts, deletes and updates without the cursors being reopened.
TEST_F(CursorNavigationTest, CountsAndNumbersFollowAnotherCursorsWrites) {
    TestTable dramas(*session, "Movies", "ByTitle");
    dramas.cursor.setFilter("Category = 'Drama'", false, false);
    TestTable all(*session, "Movies", "ByTitle");
    TestTable writer(*session, "Movies");
    // Before any writes, dramas holds Casablanca and Ran, and in all Ran is sixth after Alien,
    // Brazil, Casablanca, Heat and Jaws.
    EXPECT_EQ(dramas.cursor.getRecordCount(), 2);
    ASSERT_TRUE(dramas.go("Title", "Ran"));
    EXPECT_EQ(dramas.cursor.getRecNo(), 2);
    ASSERT_TRUE(all.go("Title", "Ran"));
    EXPECT_EQ(all.cursor.getRecNo(), 6);

    ASSERT_EQ(writer.insert({{"Title", textValue("Amadeus")}, {"Category", textValue("Drama")}}), EditResult::Ok);
    ASSERT_EQ(writer.insert({{"Title", textValue("Babe")}, {"Category", textValue("Family")}}), EditResult::Ok);
    // Amadeus sorts before Casablanca, so Ran moves to 3 in dramas; with Amadeus and Babe both
    // ahead of it, Ran moves from 6 to 8 of 9 in all.
    EXPECT_EQ(dramas.cursor.getRecordCount(), 3);
    EXPECT_EQ(dramas.cursor.getRecNo(), 3);
    EXPECT_EQ(all.cursor.getRecordCount(), 9);
    EXPECT_EQ(all.cursor.getRecNo(), 8);

    ASSERT_TRUE(writer.go("Title", "Casablanca"));
    writer.cursor.deleteRecord();
    ASSERT_EQ(writer.cursor.resultCode(), EditResult::Ok);
    // With Casablanca gone, dramas is Amadeus and Ran again and the cursor, still on Ran, reports
    // 2.
    EXPECT_EQ(dramas.cursor.getRecordCount(), 2);
    EXPECT_EQ(dramas.cursor.getRecNo(), 2);
    EXPECT_EQ(dramas.walk("Title"), (std::vector<std::string>{"Amadeus", "Ran"}));
    EXPECT_EQ(all.cursor.getRecordCount(), 8);
    ASSERT_TRUE(all.go("Title", "Ran"));
    EXPECT_EQ(all.cursor.getRecNo(), 7);

    // An update that takes a record out of the filter.
    ASSERT_TRUE(writer.go("Title", "Amadeus"));
    writer.cursor.beginEdit();
    writer.set("Category", textValue("Music"));
    writer.cursor.post(false);
    ASSERT_EQ(writer.cursor.resultCode(), EditResult::Ok);
    // Changing Category to Music takes Amadeus out of the filter, leaving only Ran.
    EXPECT_EQ(dramas.walk("Title"), std::vector<std::string>{"Ran"});
    EXPECT_EQ(dramas.cursor.getRecordCount(), 1);
}

TEST_F(CursorNavigationTest, LocateFindKeyAndFindByCondition) {
    TestTable movies(*session, "Movies", "ByTitle");
    LocalCursor& cursor = movies.cursor;
    // Ignoring case, a partial key, a miss that leaves the cursor where it was.
    ASSERT_TRUE(movies.go("Title", "Jaws"));
    const Variant prefix = textValue("ca");
    // The two trues make the search ignore case and accept a partial key, so "ca" finds
    // Casablanca, third in ByTitle.
    EXPECT_TRUE(cursor.locate("Title", std::span<const Variant>(&prefix, 1), true, true));
    EXPECT_EQ(movies.text("Title"), "Casablanca");
    EXPECT_EQ(cursor.getRecNo(), 3);
    const Variant missing = textValue("Psycho");
    EXPECT_FALSE(cursor.locate("Title", std::span<const Variant>(&missing, 1), false, false));
    EXPECT_EQ(cursor.getRecNo(), 3);
    // Two fields.
    const std::vector<Variant> both{textValue("SciFi"), intValue(1985)};
    // Several fields are named in one string separated by semicolons, with the values in the same
    // order: SciFi and 1985 match only Brazil.
    EXPECT_TRUE(cursor.locate("Category;Released", both, false, false));
    EXPECT_EQ(movies.text("Title"), "Brazil");
    // Within the cursor's restrictions only.
    cursor.setFilter("Released < 1980", false, false);
    const Variant heat = textValue("Heat");
    // Heat was released in 1995, so the filter hides it and locate fails even though the record
    // exists.
    EXPECT_FALSE(cursor.locate("Title", std::span<const Variant>(&heat, 1), false, false));
    cursor.clearFilter();

    // Only Heat has Released above 1990.
    EXPECT_TRUE(cursor.findByCondition("Released", ExprOperator::Greater, intValue(1990)));
    EXPECT_EQ(movies.text("Title"), "Heat");

    // By key in index order: the first title from "D" on; the record is not read.
    MemoryBlock search = cursor.allocKeyBuffer();
    cursor.initKeyBuffer(search.bytes());
    cursor.setFieldValue(textValue("D"), 1, search.bytes(), true);
    // A search on the first index field only; in ByTitle the first title from "D" on is Heat,
    // after Casablanca.
    cursor.setSearchKey(search.bytes(), 1);
    ASSERT_TRUE(cursor.findKey(ScanKind::GreaterOrEqual));
    // Because findKey only positions the cursor, this getRecord(Current) is what loads Heat into
    // the buffer before the Title is read.
    ASSERT_EQ(cursor.getRecord(NavigationDirection::Current), NavigationResult::Found);
    EXPECT_EQ(movies.text("Title"), "Heat");
    cursor.setFieldValue(textValue("Zz"), 1, search.bytes(), true);
    // No title sorts after "Zz" (Zelig's 'e' is below 'z'), so the search fails and the buffer
    // keeps Heat.
    EXPECT_FALSE(cursor.findKey(ScanKind::Greater));
    EXPECT_EQ(movies.text("Title"), "Heat");
    cursor.setIndexName("");
    // With no index set, findKey throws, and errorCodeOf returns the code of what was thrown.
    EXPECT_EQ(errorCodeOf([&] { cursor.findKey(ScanKind::Equal); }), 20258);
}

TEST_F(CursorNavigationTest, ACallbackAndAnSqlFilterRestrictWithTheTextFilter) {
    TestTable movies(*session, "Movies", "ByTitle");
    LocalCursor& cursor = movies.cursor;
    const int32_t year = movies.field("Released");
    // The callback gets the raw record, so to read Released it points the cursor at a copy and
    // then restores the caller's buffer; without the restore, later reads of the walk would go to
    // the copy, which is gone once the callback returns.
    cursor.setFilterCallback([&](std::span<const uint8_t> record, const RecordId&) {
        Variant value;
        std::vector<uint8_t> copy(record.begin(), record.end());
        const std::span<uint8_t> caller = cursor.recordBuffer();
        cursor.setRecordBuffer(copy);
        cursor.getFieldValue(value, year, false);
        cursor.setRecordBuffer(caller);
        return !value.isNull() && value.asInteger() % 2 == 1;
    });
    // Only Casablanca has an even year, 1942, so it alone drops out.
    EXPECT_EQ(movies.walk("Title"), (std::vector<std::string>{"Alien", "Brazil", "Heat", "Jaws", "Ran", "Zelig"}));
    // The SQL layer's condition, bound to the cursor as it is handed over.
    Expression sql;
    Lexer lexer{"Category <> 'SciFi'", nullptr};
    ASSERT_TRUE(lexer.nextCommand());
    sql.parseCondition(lexer);
    cursor.setSqlFilter(&sql);
    // The SQL filter and the callback combine: of the odd-year records, Alien and Brazil are
    // SciFi, leaving Heat, Jaws, Ran and Zelig.
    EXPECT_EQ(cursor.getRecordCount(), 4);
    cursor.setFilter("Title < 'R'", false, false);
    // All three restrictions apply together: of those four, only Heat and Jaws have titles before
    // 'R'.
    EXPECT_EQ(movies.walk("Title"), (std::vector<std::string>{"Heat", "Jaws"}));
    cursor.setFilterCallback({});
    cursor.setSqlFilter(nullptr);
    cursor.clearFilter();
    EXPECT_EQ(cursor.getRecordCount(), 7);
}

// An unrestricted key search seeks the index at once; a restricted one goes through the search
// with its other conditions. With a restriction that passes everything both find the same record.
TEST_F(CursorNavigationTest, KeySearchesFindTheSameRecordRestrictedOrNot) {
    // The same cursor setup twice; the always-true callback counts as a restriction, so
    // `restricted` takes the search path while `plain` seeks the index directly.
    TestTable plain(*session, "Movies", "ByCategory");
    TestTable restricted(*session, "Movies", "ByCategory");
    restricted.cursor.setFilterCallback([](std::span<const uint8_t>, const RecordId&) { return true; });
    struct Case {
        ScanKind kind;
        std::string category;
        std::string title;
        int32_t fields;
        const char* expected;  // its title, or null for none
    };
    // Expected titles follow ByCategory order; Greater on Drama skips both Dramas to Alien, and
    // Less than Crime finds Zelig, the only Comedy.
    const Case cases[] = {
        {ScanKind::Equal, "Drama", "", 1, "Casablanca"},
        {ScanKind::Equal, "Drama", "Ran", 2, "Ran"},
        {ScanKind::Equal, "Drama", "Psycho", 2, nullptr},
        {ScanKind::Equal, "Horror", "", 1, nullptr},
        {ScanKind::Greater, "Drama", "", 1, "Alien"},
        {ScanKind::GreaterOrEqual, "Drama", "Heat", 2, "Ran"},
        {ScanKind::GreaterOrEqual, "Western", "", 1, nullptr},
        {ScanKind::Less, "Crime", "", 1, "Zelig"},
        {ScanKind::Less, "Comedy", "", 1, nullptr},
        {ScanKind::LessOrEqual, "Comedy", "", 1, "Zelig"},
    };
    for (const Case& c : cases) {
        for (TestTable* table : {&plain, &restricted}) {
            SCOPED_TRACE(c.category + "/" + c.title + (table == &plain ? " plain" : " restricted"));
            LocalCursor& cursor = table->cursor;
            MemoryBlock search = key(*table, c.category, c.title);
            cursor.setSearchKey(search.bytes(), c.fields);
            // Starting from first() puts a failed search's cursor at a known place, bof, which the
            // miss branch checks.
            cursor.first();
            const bool found = cursor.findKey(c.kind);
            ASSERT_EQ(found, c.expected != nullptr);
            if (!found) {
                EXPECT_TRUE(cursor.bof());
                continue;
            }
            ASSERT_EQ(cursor.getRecord(NavigationDirection::Current), NavigationResult::Found);
            EXPECT_EQ(table->text("Title"), c.expected);
        }
    }
}

TEST_F(CursorNavigationTest, RownumIsTheRecordNumberInTheCursorsOrder) {
    TestTable movies(*session, "Movies", "ByTitle");
    movies.cursor.setFilter("Category = 'SciFi' OR Category = 'Drama'", false, false);
    Expression rownum;
    // ROWNUM is evaluated against this cursor's current position, so it has to be bound before
    // parsing.
    rownum.bindToCursor(movies.cursor.binding());
    Lexer lexer{"ROWNUM", nullptr};
    ASSERT_TRUE(lexer.nextCommand());
    rownum.parseValue(lexer);
    std::vector<int64_t> numbers;
    movies.cursor.first();
    while (movies.cursor.getRecord(NavigationDirection::Next) == NavigationResult::Found)
        numbers.push_back(rownum.getValue().asLargeInt());
    // The filter leaves Alien, Brazil, Casablanca and Ran, numbered 1 to 4 in ByTitle order.
    EXPECT_EQ(numbers, (std::vector<int64_t>{1, 2, 3, 4}));
    movies.cursor.last();
    // After last() ROWNUM gives 0, where getRecNo gives -1 in the same place.
    EXPECT_EQ(rownum.getValue().asLargeInt(), 0);
}

TEST_F(CursorNavigationTest, SortByFieldsShowsOneRecordPerDistinctValue) {
    TestTable movies(*session, "Movies");
    // Sorting by fields also sets a distinct count of 1, so equal Released values show as one
    // record.
    movies.cursor.sortByFields(SortFields{{"Released"}, {"ASC"}, {"CASE"}});
    EXPECT_EQ(movies.cursor.distinctFieldCount(), 1);
    // Seven records but six years: Brazil and Ran are both from 1985.
    EXPECT_EQ(movies.cursor.getRecordCount(), 6);
    std::vector<std::string> years = movies.walk("Released");
    // text() reads the integer Released as its decimal string, in ascending order.
    EXPECT_EQ(years, (std::vector<std::string>{"1942", "1975", "1979", "1983", "1985", "1995"}));
}

}  // namespace
}  // namespace rk
