// The dataset base over a local cursor: opening on a database component, navigation, editing
// through data links, the edit checks and the engine's refusals, filters, searches, bookmarks,
// field data in the framework's native forms, calculated and lookup fields and BLOB streams.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "components/engine_error.h"
#include "data/data_link.h"
#include "data/data_source.h"
#include "database_fixture.h"
#include "dataset_fixture.h"
#include "engine/base/exception.h"
#include "support/thrown.h"

namespace rk::test {
namespace {

using data::DataSetState;
using data::Value;

TEST_F(DataSetTest, OpensOnTheDatabaseComponentAndReadsTheTableStructure) {
    TableDataSet movies("Movies");
    EXPECT_EQ(movies.currentVersion(), "5.12 ");
    movies.open();
    EXPECT_EQ(movies.database(), &database);
    ASSERT_EQ(database.datasets().size(), 1u);
    EXPECT_EQ(movies.fieldCount(), 9);
    EXPECT_TRUE(movies.fieldDefs().get("Title").required);
    EXPECT_EQ(movies.fieldByName("Rating").dataType(), data::FieldType::Word);
    EXPECT_EQ(movies.fieldByName("Summary").dataType(), data::FieldType::Memo);
    EXPECT_EQ(movies.advFieldDefs().count(), 9);
    EXPECT_TRUE(movies.advFieldDefs().find("Title")->required);
    EXPECT_EQ(movies.storedAdvIndexDefs().count(), 1);
    EXPECT_TRUE(movies.isEmpty());
    movies.close();
    EXPECT_EQ(movies.database(), nullptr);
    EXPECT_TRUE(database.datasets().empty());
    EXPECT_EQ(movies.advFieldDefs().count(), 0);
}

TEST_F(DataSetTest, OpeningNeedsADatabaseNameAndATable) {
    TableDataSet blank("Movies", "");
    blank.setName("tblMovies");
    const std::string message = databaseErrorOf([&] { blank.open(); });
    EXPECT_EQ(message, "tblMovies: DatabaseName property is blank");
    EXPECT_FALSE(blank.active());

    // The base makes no cursor of its own.
    DataSet base;
    base.setDatabaseName("videos");
    EXPECT_EQ(errorCodeOf([&] { base.open(); }), 20001);
    EXPECT_EQ(base.database(), nullptr);

    // A failed open leaves nothing behind: the next open makes its fields afresh.
    TableDataSet filtered("Movies");
    filtered.setFilterText("Released > > 3");
    filtered.setFiltered(true);
    EXPECT_THROW(filtered.open(), Exception);
    EXPECT_EQ(filtered.fieldCount(), 0);
    filtered.setFilterText("Released > 1990");
    filtered.open();
    EXPECT_EQ(filtered.fieldCount(), 9);
    filtered.close();

    TableDataSet missing("Nowhere");
    EXPECT_THROW(missing.open(), Exception);
    EXPECT_FALSE(missing.active());
    EXPECT_EQ(missing.database(), nullptr);
    EXPECT_TRUE(database.datasets().empty());
}

TEST_F(DataSetTest, InMemoryFollowsTheDatabaseName) {
    TableDataSet movies("Movies");
    EXPECT_FALSE(movies.inMemory());
    movies.setInMemory(true);
    EXPECT_EQ(movies.databaseName(), "MEMORY");
    movies.setDatabaseName("memory");
    EXPECT_TRUE(movies.inMemory());
    movies.setDatabaseName("videos");
    EXPECT_FALSE(movies.inMemory());

    // While the dataset holds its database for any reason, the name stays.
    movies.setName("tblMovies");
    movies.setDBFlag(DatabaseFlag::FieldDefs, true);
    EXPECT_EQ(movies.database(), &database);
    EXPECT_EQ(databaseErrorOf([&] { movies.setDatabaseName("other"); }),
              "tblMovies: Cannot perform this operation on an open database");
    movies.setDBFlag(DatabaseFlag::FieldDefs, false);
    EXPECT_EQ(movies.database(), nullptr);
    movies.setDatabaseName("other");
    EXPECT_EQ(movies.databaseName(), "other");
}

TEST_F(DataSetTest, AnInMemoryDatasetUsesTheProcesssMemoryDatabase) {
    LocalSession memory;
    memory.setDatabaseName("MEMORY");
    memory.setConnected(true);
    createCatalogueTables(memory);
    {
        TableDataSet movies("Movies", "");
        movies.setInMemory(true);
        movies.open();
        ASSERT_NE(movies.database(), nullptr);
        EXPECT_NE(movies.database(), &database);
        addMovies(movies, {{"Alien", "SciFi", 1979}});
        TableDataSet again("Movies", "Memory");
        again.open();
        EXPECT_EQ(again.fieldByName("Title").asString(), "Alien");
    }
    for (const char* table : {"Movies", "Categories"})
        LocalCursor(memory, table).deleteTable();
}

// A control bound to one field: it keeps a pending text until the dataset asks for it.
class TextControl {
public:
    TextControl(data::DataSource& source, const std::string& field) {
        link.setDataSource(&source);
        link.setFieldName(field);
        link.onUpdateData = [this] {
            if (pending)
                link.field()->setAsString(*pending);
            pending.reset();
        };
    }
    // The user types: the dataset enters edit state (AutoEdit) and the text waits.
    bool type(const std::string& text) {
        if (!link.editField())
            return false;
        pending = text;
        link.modified();
        return true;
    }

    data::FieldDataLink link;
    std::optional<std::string> pending;
};

TEST_F(DataSetTest, EditingThroughDataLinks) {
    TableDataSet movies("Movies");
    movies.open();
    addMovies(movies, {{"Alien", "SciFi", 1979}, {"Heat", "Crime", 1995}});
    data::DataSource source(&movies);
    TextControl title(source, "Title");
    TextControl category(source, "Category");

    // A change in a control starts the edit; the pending text is written before the post.
    movies.first();
    ASSERT_TRUE(category.type("Horror"));
    EXPECT_EQ(movies.state(), DataSetState::Edit);
    EXPECT_EQ(movies.fieldByName("Category").asString(), "SciFi");
    movies.post();
    EXPECT_EQ(movies.state(), DataSetState::Browse);
    EXPECT_EQ(movies.fieldByName("Category").asString(), "Horror");

    // Moving away posts the pending change.
    ASSERT_TRUE(title.type("Aliens"));
    movies.next();
    EXPECT_EQ(movies.state(), DataSetState::Browse);
    EXPECT_EQ(movies.fieldByName("Title").asString(), "Heat");
    EXPECT_EQ(titles(movies), (std::vector<std::string>{"Aliens", "Heat"}));

    // An empty required Title is refused at post: the record stays in edit with its values.
    movies.first();
    ASSERT_TRUE(title.type(""));
    movies.fieldByName("Released").setAsInteger(1986);
    try {
        movies.post();
        ADD_FAILURE() << "the post was accepted";
    } catch (const data::DataError& e) {
        EXPECT_EQ(std::string(e.what()), "Field 'Title' must have a value");
    }
    EXPECT_EQ(movies.state(), DataSetState::Edit);
    EXPECT_TRUE(movies.fieldByName("Title").isNull());
    EXPECT_EQ(movies.fieldByName("Released").asInteger(), 1986);
    EXPECT_EQ(movies.fieldByName("Category").asString(), "Horror");
    ASSERT_TRUE(title.type("Aliens"));
    movies.post();
    EXPECT_EQ(movies.fieldByName("Released").asInteger(), 1986);
    EXPECT_EQ(movies.recordCount(), 2);
}

TEST(EngineError, MessagesPerCode) {
    const struct {
        int32_t code;
        const char* message;
    } cases[] = {
        {-1, "Reelkeep Engine Error # -1 Error adding record"},
        {-2, "Reelkeep Engine Error # -2 Error updating record"},
        {-3, "Reelkeep Engine Error # -3 Error deleting record"},
        {-4, "Reelkeep Engine Error # -4 Error updating record - record was modified by other process"},
        {-5, "Reelkeep Engine Error # -5 Error deleting record - record was modified by other process"},
        {-6, "Reelkeep Engine Error # -6 Error updating record - record was deleted by other process"},
        {-7, "Reelkeep Engine Error # -7 Error deleting record - record was deleted by other process"},
        {-8, "Reelkeep Engine Error # -8 Constraint failed"},
        {-9, "Reelkeep Engine Error # -9 Cannot update record in temporary mode"},
        {-10, "Reelkeep Engine Error # -10 Cannot delete record in temporary mode"},
        {-11, "Reelkeep Engine Error # -11 Cannot cancel operation in temporary mode"},
        {-12, "Reelkeep Engine Error # -12 Record is locked"},
        {-13, "Reelkeep Engine Error # -13 Table is locked"},
        {-14, "Reelkeep Engine Error # -14 "},
        {3, "Reelkeep Engine Error # 3 "},
    };
    for (const auto& c : cases) {
        const EngineError error(c.code, "Constraint failed");
        EXPECT_EQ(std::string(error.what()), c.message);
        EXPECT_EQ(error.errorCode(), c.code);
        // A kind of the components' error and of the framework's.
        const DatabaseError& asComponent = error;
        const data::DataError& asFramework = error;
        EXPECT_EQ(std::string(asComponent.what()), c.message);
        EXPECT_EQ(std::string(asFramework.what()), c.message);
    }
}

}  // namespace
}  // namespace rk::test
