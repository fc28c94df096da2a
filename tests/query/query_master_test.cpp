// A query following a master dataset: the master's fields fill the parameters the program left
// unbound, and the query runs again when the master opens or moves to another record.
#include <gtest/gtest.h>

#include "data/data_errors.h"
#include "data/data_source.h"
#include "query/query_fixture.h"

namespace rk::test {
namespace {

// The fixture makes the Categories table the master through masterSource and points the query at
// it. detailSource wraps the query only so that its state-change notifications can be counted, and
// afterOpen counts every open of the query, including opens the master causes.
class QueryMasterTest : public QueryTest {
protected:
    QueryMasterTest() {
        categories.setDatabaseName("videos");
        categories.setTableName("Categories");
        masterSource.setDataSet(&categories);
        detailSource.setDataSet(&query);
        // stateChanges counts what controls bound to the query would be told; the tests expect
        // zero across a reopen the master causes.
        detailSource.onStateChange = [this](data::DataSource&) { ++stateChanges; };
        query.afterOpen = [this](data::DataSet&) { ++opens; };
        // The only marker, :Name, matches the master's Name field, so while the program leaves it
        // unbound it takes that field's value on every run.
        query.setSql("select title, category from details where Category = :Name order by title");
        query.setDataSource(&masterSource);
    }

    Table categories;
    data::DataSource masterSource;
    data::DataSource detailSource;
    int stateChanges = 0;
    int opens = 0;
};

TEST_F(QueryMasterTest, TheQueryRunsAgainForEachMasterRecord) {
    categories.open();
    query.open();
    // The master's first record gives the three Horror titles. The parameter still reads as
    // unbound afterwards, so a master value does not count as one the program set, and the next
    // move can replace it.
    EXPECT_EQ(titles(query), (std::vector<std::string>{"Alien", "the Birds", "The Thing"}));
    EXPECT_FALSE(query.params().at(0).bound());

    const struct {
        std::string category;
        std::vector<std::string> titles;
    } steps[] = {
        {"Crime", {"Heat"}},
        {"Comedy", {"Brazil", "THE General"}},
        {"Western", {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.category);
        opens = 0;
        stateChanges = 0;
        // Each step moves the master one record forward and expects exactly one reopen. Western
        // has no details, yet the query is still reopened and stays active with an empty result.
        categories.next();
        EXPECT_EQ(opens, 1);
        // The controls saw no close in between: the query was reopened with them disabled.
        EXPECT_EQ(stateChanges, 0);
        EXPECT_TRUE(query.active());
        EXPECT_EQ(titles(query), step.titles);
    }

    // A key being edited in the master is no record to follow.
    opens = 0;
    // setKey puts the master into key editing, and changing Name there must not reopen the query.
    categories.setKey();
    categories.fieldByName("Name").setAsString("Horror");
    EXPECT_EQ(opens, 0);
    categories.cancel();

    opens = 0;
    // Going back to the first master record reopens the query once and restores the three Horror
    // titles.
    categories.first();
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(titles(query).size(), 3u);
}

TEST_F(QueryMasterTest, AParameterTheProgramSetIsNotTakenFromTheMaster) {
    // The program binds the parameter before opening. The same two Comedy titles come back after
    // the master moves, so a bound parameter is never overwritten from the master.
    query.paramByName("Name").setAsString("Comedy");
    categories.open();
    query.open();
    EXPECT_EQ(titles(query), (std::vector<std::string>{"Brazil", "THE General"}));
    categories.next();
    EXPECT_EQ(titles(query), (std::vector<std::string>{"Brazil", "THE General"}));
}

TEST_F(QueryMasterTest, ANullMasterValueGoesAsANullInteger) {
    categories.open();
    categories.edit();
    // Posting a cleared Name makes the master value null. The parameter then goes as a null
    // Integer, which matches no detail rows, so the count is 0.
    categories.fieldByName("Name").clear();
    categories.post();
    query.open();
    EXPECT_EQ(query.params().at(0).dataType(), data::FieldType::Integer);
    EXPECT_TRUE(query.params().at(0).isNull());
    EXPECT_EQ(query.recordCount(), 0);
}

TEST_F(QueryMasterTest, OpeningTheMasterOpensTheQueryAgain) {
    categories.open();
    query.open();
    // Closing the master leaves the query active with its last result.
    categories.close();
    EXPECT_TRUE(query.active());
    opens = 0;
    categories.open();
    // The test requires at least one reopen, not exactly one, when the master opens again.
    EXPECT_GE(opens, 1);
    EXPECT_EQ(titles(query).size(), 3u);
}

TEST_F(QueryMasterTest, TheDetailLinkFieldsAreTheParametersTheMasterHasFieldsFor) {
    // There are four markers: Name twice, Shown and y. The program binds y, so it is no link, and
    // the duplicate Name yields one entry. That leaves two links, in the order their names first
    // appear.
    query.setSql(
        "select title from details where Category = :Name or Category = :Name or Marked = :Shown or Year = :y");
    categories.open();
    query.paramByName("y").setAsString("1995");
    query.open();
    const auto links = query.detailLinkFields();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].first, &categories.fieldByName("Name"));
    EXPECT_EQ(links[0].second, nullptr);
    EXPECT_EQ(links[1].first, &categories.fieldByName("Shown"));
}

TEST_F(QueryMasterTest, AMasterWithoutAFieldOfTheParametersNameIsRefused) {
    // The master has no Genre field, so opening throws and the query stays closed.
    query.setSql("select title from details where Category = :Genre");
    categories.open();
    EXPECT_THROW(query.open(), data::DataError);
    EXPECT_FALSE(query.active());
}

TEST_F(QueryMasterTest, AQueryCannotFollowItself) {
    // detailSource wraps the query itself, so following it would be a loop. The second case closes
    // the loop through another query. Both refusals leave masterSource as the data source.
    EXPECT_THROW(query.setDataSource(&detailSource), data::DataError);
    Query second;
    data::DataSource secondSource(&second);
    second.setDataSource(&detailSource);
    EXPECT_THROW(query.setDataSource(&secondSource), data::DataError);
    EXPECT_EQ(query.dataSource(), &masterSource);
}

}  // namespace
}  // namespace rk::test
