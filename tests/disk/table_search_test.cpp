// Searches of restricted cursors over a disk table and a memory table alike: filters, ranges,
// DISTINCT, location and key search, the plan they run, counts and record numbers.
#include "engine/table/table_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disk/disk_table_fixture.h"
#include "engine/memory/memory_database_data.h"
#include "support/thrown.h"

namespace rk {
namespace {

using test::intField;
using test::setIntField;
using test::setTextField;
using test::TestCursor;
using test::textField;

// One film of the test table, as the test knows it.
struct Film {
    int32_t id;
    std::string title;
    std::optional<int32_t> category;
    std::optional<int32_t> year;
    int32_t rating;
};

// A database file, or the in-memory database, with one session.
struct DiskStorage {
    test::TempDir dir;
    std::string path = dir.file("videos.rkdb");
    test::TestSession session;
    std::unique_ptr<DiskDatabaseData> database;
    DiskStorage() {
        DiskDatabaseData maker(path);
        maker.setMaxConnections(8);
        maker.createDatabase();
        database = std::make_unique<DiskDatabaseData>(path);
        database->addSession(session);
    }
    ~DiskStorage() { database->removeSession(session); }
    DatabaseData& data() { return *database; }
};

struct MemoryStorage {
    test::TestSession session;
    MemoryDatabaseData database;
    MemoryStorage() { database.addSession(session); }
    ~MemoryStorage() { database.removeSession(session); }
    DatabaseData& data() { return database; }
};

// Films: Id, Title, Category, Released (the year), Rating; 200 of them, some categories and years NULL. Indexes
// in this order: ByYear, ByCategory, ByCatYear (Category, Released), ByTitle, and the unique PK on Id.
template <typename Storage>
class TableSearchTest : public ::testing::Test {
protected:
    static constexpr int kFilms = 200;

    TableSearchTest() {
        test::addField(fields, "Id", ColumnType::Integer);
        test::addField(fields, "Title", ColumnType::String, 30);
        test::addField(fields, "Category", ColumnType::Integer);
        test::addField(fields, "Released", ColumnType::Integer);
        test::addField(fields, "Rating", ColumnType::Integer);
        fields.calculateOffsets();
        addIndex("ByYear", {"Released"});
        addIndex("ByCategory", {"Category"});
        addIndex("ByCatYear", {"Category", "Released"});
        addIndex("ByTitle", {"Title"});
        addIndex("PK", {"Id"}, true);
        TestCursor creator(storage.session);
        storage.data().getTableData("Films").createTable(creator, fields, indexes, {});
        cursor.open(storage.data(), "Films");
        for (int32_t i = 1; i <= kFilms; ++i) {
            Film film{i, "Film " + threeDigits(i * 37 % kFilms), std::nullopt, std::nullopt, i % 10};
            if (i % 7 != 0)
                film.category = i % 5;
            if (i % 11 != 0)
                film.year = 1950 + i * 13 % 60;
            films.push_back(film);
            EXPECT_TRUE(cursor.insert(record(film)));
        }
        cursor.first();
    }

    static std::string threeDigits(int n) {
        std::string text = std::to_string(n);
        return std::string(3 - text.size(), '0') + text;
    }
    void addIndex(const std::string& name, const std::vector<std::string>& columns, bool unique = false) {
        IndexDef& index = indexes.createAndAdd();
        index.setName(name);
        index.setColumns(columns, std::vector<std::string>(columns.size(), "ASC"),
                         std::vector<std::string>(columns.size(), "CASE"));
        index.setUnique(unique);
        index.setPrimary(unique);
    }
    std::vector<uint8_t> record(const Film& film) {
        std::vector<uint8_t> result = cursor.newRecord();
        setIntField(fields, result, 0, film.id);
        setTextField(fields, result, 1, film.title);
        if (film.category)
            setIntField(fields, result, 2, *film.category);
        if (film.year)
            setIntField(fields, result, 3, *film.year);
        setIntField(fields, result, 4, film.rating);
        return result;
    }
    // A key buffer holding `year` (NULL when absent) in the Released field.
    std::vector<uint8_t> yearKey(std::optional<int32_t> year, std::optional<int32_t> category = std::nullopt) {
        std::vector<uint8_t> key = cursor.newRecord();
        if (year)
            setIntField(fields, key, 3, *year);
        if (category)
            setIntField(fields, key, 2, *category);
        return key;
    }
    int32_t indexId(const std::string& name) {
        return name.empty() ? -1 : cursor.table->indexDefs().findByName(name)->objectId();
    }
    int32_t currentId() { return static_cast<int32_t>(intField(*cursor.table, cursor.buffer, 0)); }
    // The ids of the films the cursor visits from the start forward, or from the end backward.
    std::vector<int32_t> walk(bool forward = true) {
        std::vector<int32_t> ids;
        if (forward)
            cursor.first();
        else
            cursor.state().bof = false, cursor.state().eof = true;
        const NavigationDirection direction = forward ? NavigationDirection::Next : NavigationDirection::Prior;
        while (cursor.move(direction) == NavigationResult::Found)
            ids.push_back(currentId());
        if (!forward)
            std::reverse(ids.begin(), ids.end());
        return ids;
    }
    // The ids of the films that `passes` accepts, in the order of index `index` (physical order
    // when empty: the order of insertion).
    std::vector<int32_t> expected(const std::function<bool(const Film&)>& passes, const std::string& index) {
        std::vector<Film> chosen;
        std::copy_if(films.begin(), films.end(), std::back_inserter(chosen), passes);
        const auto key = [&](const Film& film) {
            const auto opt = [](std::optional<int32_t> v) { return v ? int64_t{*v} : INT64_MIN; };
            if (index == "ByYear")
                return std::vector<int64_t>{opt(film.year)};
            if (index == "ByCategory")
                return std::vector<int64_t>{opt(film.category)};
            if (index == "ByCatYear")
                return std::vector<int64_t>{opt(film.category), opt(film.year)};
            if (index == "ByTitle")
                return std::vector<int64_t>{std::stoll(film.title.substr(5))};
            return std::vector<int64_t>{};
        };
        std::stable_sort(chosen.begin(), chosen.end(), [&](const Film& a, const Film& b) { return key(a) < key(b); });
        std::vector<int32_t> ids;
        for (const Film& film : chosen)
            ids.push_back(film.id);
        return ids;
    }
    // A search as the next move from the start would run it, for a look at its plan.
    std::unique_ptr<TableSearch> plan(const ScanSearchCondition* keySearch = nullptr) {
        SearchOptions options;
        options.restart = true;
        options.keySearch = keySearch;
        return std::make_unique<TableSearch>(*cursor.table, cursor, options);
    }
    // The index conditions a search kept, as (index, kind) pairs.
    static std::vector<std::pair<int32_t, ScanKind>> indexConditions(const TableSearch& search) {
        std::vector<std::pair<int32_t, ScanKind>> result;
        for (int32_t i = 0; i < search.conditions().count(); ++i) {
            const ScanSearchCondition& condition = search.conditions().item(i);
            if (condition.isIndexCondition())
                result.emplace_back(condition.indexId(), condition.kind());
        }
        return result;
    }

    Storage storage;
    FieldDefs fields;
    IndexDefs indexes;
    TestCursor cursor{storage.session};
    std::vector<Film> films;
};

using Storages = ::testing::Types<DiskStorage, MemoryStorage>;
TYPED_TEST_SUITE(TableSearchTest, Storages);

// Each filter, in each cursor order, visits exactly the films it accepts, forward and backward,
// scanning and through the bitmap that counting leaves; record numbers go both ways.
TYPED_TEST(TableSearchTest, FiltersFindWhatTheyAccept) {
    struct Case {
        const char* filter;
        const char* index;
        std::function<bool(const Film&)> passes;
    };
    const auto year = [](const Film& f, auto test) { return f.year && test(*f.year); };
    const Case cases[] = {
        {"Category = 3", "", [](const Film& f) { return f.category == 3; }},
        {"Category = 3 AND Released >= 1980", "",
         [&](const Film& f) { return f.category == 3 && year(f, [](int y) { return y >= 1980; }); }},
        {"Category = 3 AND Released > 1970 AND Released < 1990", "ByTitle",
         [&](const Film& f) { return f.category == 3 && year(f, [](int y) { return y > 1970 && y < 1990; }); }},
        {"Released < 1960", "", [&](const Film& f) { return year(f, [](int y) { return y < 1960; }); }},
        {"Released < 1960", "ByYear", [&](const Film& f) { return year(f, [](int y) { return y < 1960; }); }},
        {"Released <= 1960", "ByCatYear", [&](const Film& f) { return year(f, [](int y) { return y <= 1960; }); }},
        {"Rating > 7", "ByTitle", [](const Film& f) { return f.rating > 7; }},
        {"Id = 42", "", [](const Film& f) { return f.id == 42; }},
        {"Id = 42", "ByYear", [](const Film& f) { return f.id == 42; }},
        {"Title >= 'Film 150'", "", [](const Film& f) { return f.title >= "Film 150"; }},
        {"Title LIKE 'Film 1%'", "ByCategory", [](const Film& f) { return f.title.starts_with("Film 1"); }},
        {"Category = 2 AND Category = 3", "", [](const Film&) { return false; }},
        {"Released >= 1990 AND Released <= 1990", "ByCategory", [&](const Film& f) { return f.year == 1990; }},
        {"Released > 1953 AND Released > 1990", "ByYear",
         [&](const Film& f) { return year(f, [](int y) { return y > 1990; }); }},
        {"Category IS NULL", "ByYear", [](const Film& f) { return !f.category; }},
        {"Category = 1 AND Released = 1963", "", [](const Film& f) { return f.category == 1 && f.year == 1963; }},
        {"Category = 4 AND Rating < 5", "ByCategory", [](const Film& f) { return f.category == 4 && f.rating < 5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " by '" + c.index + "'");
        this->cursor.setIndex(this->indexId(c.index));
        this->cursor.setFilter(c.filter);
        const std::vector<int32_t> want = this->expected(c.passes, c.index);
        EXPECT_EQ(this->walk(), want);
        EXPECT_EQ(this->walk(false), want);
        ASSERT_EQ(this->cursor.table->getRecordCount(this->cursor), static_cast<int64_t>(want.size()));
        EXPECT_TRUE(this->cursor.state().bitmap.valid());
        EXPECT_EQ(this->walk(), want);
        EXPECT_EQ(this->walk(false), want);
        for (size_t n = 1; n <= want.size(); n += 1 + want.size() / 4) {
            this->cursor.table->setRecNo(this->cursor, static_cast<int64_t>(n));
            ASSERT_EQ(this->cursor.move(NavigationDirection::Current), NavigationResult::Found);
            EXPECT_EQ(this->currentId(), want[n - 1]);
            EXPECT_EQ(this->cursor.table->getRecNo(this->cursor), static_cast<int64_t>(n));
        }
        this->cursor.clearFilter();
    }
}

// Conditions that contradict each other end the search before any page is lent.
TYPED_TEST(TableSearchTest, ContradictionReadsNothing) {
    this->cursor.setFilter("Category = 4 AND Category < 3");
    const PageManager& pages = *this->cursor.table->pageManager();
    const int64_t before = pages.pagesLent();
    this->cursor.first();
    EXPECT_EQ(this->cursor.move(NavigationDirection::Next), NavigationResult::AfterLast);
    EXPECT_EQ(pages.pagesLent(), before);
    EXPECT_TRUE(this->plan()->nothingToFind());
    EXPECT_EQ(this->cursor.table->getRecordCount(this->cursor), 0);
    EXPECT_EQ(pages.pagesLent(), before);
}

// Of two indexes the narrower range is walked; an equality on a one-column unique index is taken
// at once even where another index's range looks as cheap and comes first.
TYPED_TEST(TableSearchTest, PlanChoosesTheCheaperRangeAndTheUniqueEquality) {
    this->cursor.setFilter("Category = 1 AND Released >= 2005 AND Released <= 2006");
    auto search = this->plan();
    EXPECT_EQ(search->rangeIndexId(), this->indexId("ByYear"));
    EXPECT_EQ(search->rangeKind(), RangeKind::OtherIndex);
    search.reset();

    // Film 077 is the film with Id 121.
    this->cursor.setFilter("Title = 'Film 077' AND Id = 121");
    search = this->plan();
    EXPECT_EQ(search->rangeIndexId(), this->indexId("PK"));
    search.reset();
    EXPECT_EQ(this->walk(), std::vector<int32_t>{121});
}

// x >= k with x <= k over the whole key becomes x = k; x > 3 with x > 7 keeps x > 7 (conditions of
// the cursor's own range and key search, which no plan drops).
TYPED_TEST(TableSearchTest, NormalisingMergesBoundsOfOneIndex) {
    const int32_t byYear = this->indexId("ByYear");
    this->cursor.setIndex(byYear);
    std::vector<uint8_t> from = this->yearKey(1990);
    this->cursor.setRange(&from, nullptr);
    const std::vector<uint8_t> key = this->yearKey(1990);
    ScanSearchCondition atMost(ScanKind::LessOrEqual, byYear, key, 1);
    auto search = this->plan(&atMost);
    using Conditions = std::vector<std::pair<int32_t, ScanKind>>;
    EXPECT_EQ(TestFixture::indexConditions(*search), (Conditions{{byYear, ScanKind::Equal}}));
    search.reset();

    std::vector<uint8_t> above = this->yearKey(1960);
    this->cursor.setRange(&above, nullptr, true);
    const std::vector<uint8_t> later = this->yearKey(1990);
    ScanSearchCondition greater(ScanKind::Greater, byYear, later, 1);
    search = this->plan(&greater);
    ASSERT_EQ(TestFixture::indexConditions(*search), (Conditions{{byYear, ScanKind::Greater}}));
    EXPECT_EQ(intField(*this->cursor.table, search->conditions().item(0).key(), 3), 1990);
    EXPECT_EQ(search->rangeKind(), RangeKind::CursorIndex);
}

// A range whose start lies above its end holds nothing; a range on the cursor's index bounds its
// moves, counts and record numbers.
TYPED_TEST(TableSearchTest, KeyRanges) {
    this->cursor.setIndex(this->indexId("ByYear"));
    std::vector<uint8_t> high = this->yearKey(1990);
    std::vector<uint8_t> low = this->yearKey(1980);
    this->cursor.setRange(&high, &low);
    EXPECT_TRUE(this->walk().empty());
    EXPECT_EQ(this->cursor.table->getRecordCount(this->cursor), 0);
    EXPECT_EQ(this->cursor.table->getRecNo(this->cursor), -1);

    this->cursor.setRange(&low, &high, true, false);
    const auto inRange = [](const Film& f) { return f.year && *f.year > 1980 && *f.year <= 1990; };
    const std::vector<int32_t> want = this->expected(inRange, "ByYear");
    EXPECT_EQ(this->walk(), want);
    EXPECT_EQ(this->walk(false), want);
    EXPECT_EQ(this->cursor.table->getRecordCount(this->cursor), static_cast<int64_t>(want.size()));
    // A record outside the range does not pass as the current one.
    this->cursor.setRange(nullptr, nullptr);
    this->cursor.first();
    ASSERT_EQ(this->cursor.move(NavigationDirection::Next), NavigationResult::Found);
    this->cursor.setRange(&low, &high, true, false);
    EXPECT_EQ(this->cursor.move(NavigationDirection::Current), NavigationResult::NotFound);
}

// A filter on a column without an index scans the cursor's order from where it stands.
TYPED_TEST(TableSearchTest, UnindexedFilterScansFromThePosition) {
    const int32_t byTitle = this->indexId("ByTitle");
    this->cursor.setIndex(byTitle);
    const std::vector<int32_t> order = this->expected([](const Film&) { return true; }, "ByTitle");
    this->cursor.first();
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(this->cursor.move(NavigationDirection::Next), NavigationResult::Found);
    this->cursor.setFilter("Rating = 7");
    auto search = std::make_unique<TableSearch>(*this->cursor.table, this->cursor, SearchOptions{});
    EXPECT_EQ(search->rangeKind(), RangeKind::None);
    search.reset();
    std::vector<int32_t> want;
    for (size_t i = 50; i < order.size(); ++i) {
        if (order[i] % 10 == 7)
            want.push_back(order[i]);
    }
    std::vector<int32_t> got;
    while (this->cursor.move(NavigationDirection::Next) == NavigationResult::Found)
        got.push_back(this->currentId());
    EXPECT_EQ(got, want);
    EXPECT_FALSE(this->cursor.state().bitmap.valid());
}

// DISTINCT over the cursor's index: forward moves visit the first record of each group, backward
// moves the last; the count counts groups.
TYPED_TEST(TableSearchTest, DistinctCountsGroups) {
    this->cursor.setIndex(this->indexId("ByCategory"));
    this->cursor.setDistinct(1);
    const std::vector<int32_t> order = this->expected([](const Film&) { return true; }, "ByCategory");
    std::vector<int32_t> firsts;
    std::vector<int32_t> lasts;
    for (size_t i = 0; i < order.size(); ++i) {
        const auto category = this->films[static_cast<size_t>(order[i] - 1)].category;
        if (i == 0 || this->films[static_cast<size_t>(order[i - 1] - 1)].category != category)
            firsts.push_back(order[i]);
        if (i + 1 == order.size() || this->films[static_cast<size_t>(order[i + 1] - 1)].category != category)
            lasts.push_back(order[i]);
    }
    ASSERT_EQ(firsts.size(), 6u);  // NULL and 0..4
    EXPECT_EQ(this->walk(), firsts);
    EXPECT_EQ(this->walk(false), lasts);
    EXPECT_EQ(this->cursor.table->getRecordCount(this->cursor), 6);
    EXPECT_EQ(this->walk(), firsts);
    this->cursor.table->setRecNo(this->cursor, 3);
    ASSERT_EQ(this->cursor.move(NavigationDirection::Current), NavigationResult::Found);
    EXPECT_EQ(this->currentId(), firsts[2]);
    EXPECT_EQ(this->cursor.table->getRecNo(this->cursor), 3);
    // With a filter the groups are those of the records that pass.
    this->cursor.setFilter("Rating < 5 AND Category >= 2");
    EXPECT_EQ(this->cursor.table->getRecordCount(this->cursor), 3);
}

// Location by values and key search go to the first record of the cursor's order that matches,
// within the cursor's own restrictions; a failed one leaves the cursor where it was.
TYPED_TEST(TableSearchTest, LocateAndFindKey) {
    this->cursor.setIndex(this->indexId("ByTitle"));
    Variant values[2];
    values[0].setAsInteger(4);
    values[1].setAsInteger(1992);
    Expression condition;
    condition.buildKeyCondition(&this->cursor, "Category;Released", values, false, false);
    const std::vector<int32_t> matches =
        this->expected([](const Film& f) { return f.category == 4 && f.year == 1992; }, "ByTitle");
    ASSERT_FALSE(matches.empty());
    ASSERT_TRUE(this->cursor.table->findRecordByValues(this->cursor, condition));
    EXPECT_EQ(this->currentId(), matches.front());

    this->cursor.setFilter("Rating = 99");
    const RecordId position = this->cursor.state().position;
    EXPECT_FALSE(this->cursor.table->findRecordByValues(this->cursor, condition));
    EXPECT_EQ(this->cursor.state().position, position);
    this->cursor.clearFilter();

    this->cursor.setIndex(-1);
    const std::vector<uint8_t> key = this->yearKey(1975);
    EXPECT_EQ(test::errorCodeOf([&] { this->cursor.table->findKey(this->cursor, ScanKind::GreaterOrEqual, key, 1); }),
              20258);
    this->cursor.setIndex(this->indexId("ByYear"));
    ASSERT_TRUE(this->cursor.table->findKey(this->cursor, ScanKind::GreaterOrEqual, key, 1));
    ASSERT_EQ(this->cursor.move(NavigationDirection::Current), NavigationResult::Found);
    EXPECT_EQ(this->currentId(), this->expected([](const Film& f) { return f.year >= 1975; }, "ByYear").front());
    EXPECT_FALSE(this->cursor.table->findKey(this->cursor, ScanKind::Greater, this->yearKey(2100), 1));
}

// The SQL filter restricts the cursor together with the text filter, through the index its
// comparison can use.
TYPED_TEST(TableSearchTest, SqlFilterAndFilterBothRestrict) {
    Variant from;
    from.setAsInteger(2000);
    Expression sql;
    sql.buildFieldCondition(&this->cursor, "Released", from, ExprOperator::GreaterOrEqual);
    this->cursor.setSqlFilter(&sql);
    this->cursor.setFilter("Rating < 3");
    const auto passes = [](const Film& f) { return f.year >= 2000 && f.rating < 3; };
    EXPECT_EQ(this->walk(), this->expected(passes, ""));
    this->cursor.setIndex(this->indexId("ByTitle"));
    EXPECT_EQ(this->walk(false), this->expected(passes, "ByTitle"));
    EXPECT_EQ(this->cursor.table->getRecordCount(this->cursor),
              static_cast<int64_t>(this->expected(passes, "").size()));
    this->cursor.setSqlFilter(nullptr);
}

// The callback sees a copy of each candidate with its position, and decides last.
TYPED_TEST(TableSearchTest, CallbackSeesCandidatesWithTheirPositions) {
    std::vector<std::pair<RecordId, int32_t>> seen;
    this->cursor.setFilter("Category = 0");
    this->cursor.setCallback([&](std::span<const uint8_t> record, const RecordId& position) {
        const auto id = static_cast<int32_t>(intField(*this->cursor.table, record, 0));
        seen.emplace_back(position, id);
        return id % 2 == 0;
    });
    const auto passes = [](const Film& f) { return f.category == 0 && f.id % 2 == 0; };
    EXPECT_EQ(this->walk(), this->expected(passes, ""));
    ASSERT_FALSE(seen.empty());
    for (const auto& [position, id] : seen) {
        EXPECT_EQ(this->films[static_cast<size_t>(id - 1)].category, 0) << id;
        this->cursor.state().position = position;
        this->cursor.state().bof = this->cursor.state().eof = false;
        this->cursor.setCallback({});
        ASSERT_EQ(this->cursor.move(NavigationDirection::Current), NavigationResult::Found);
        EXPECT_EQ(this->currentId(), id);
    }
}

// A write keeps a valid physical bitmap in step: the count follows inserts that pass and those
// that do not.
TYPED_TEST(TableSearchTest, BitmapFollowsWrites) {
    this->cursor.setFilter("Rating = 5");
    ASSERT_EQ(this->cursor.table->getRecordCount(this->cursor), 20);
    Film passing{500, "Film 500", 1, 1999, 5};
    Film failing{501, "Film 501", 1, 1999, 6};
    ASSERT_TRUE(this->cursor.insert(this->record(passing)));
    ASSERT_TRUE(this->cursor.insert(this->record(failing)));
    EXPECT_TRUE(this->cursor.state().bitmap.valid());
    EXPECT_EQ(this->cursor.table->getRecordCount(this->cursor), 21);
}

}  // namespace
}  // namespace rk
