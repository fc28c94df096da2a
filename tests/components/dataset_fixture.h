// A concrete dataset for the tests of the dataset base: it opens a local cursor on a named table
// of the database its DatabaseName names, and a database file with the table Movies reached
// through a Database component.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "components/database.h"
#include "components/dataset.h"
#include "data/field.h"
#include "engine/session/local_cursor.h"
#include "support/temp_dir.h"
#include "table/table_fixture.h"

namespace rk::test {

// A dataset over the table `tableName` (index `indexName` when given).
class TableDataSet final : public DataSet {
public:
    explicit TableDataSet(std::string table, std::string databaseName = "videos") : tableName(std::move(table)) {
        setDatabaseName(std::move(databaseName));
    }
    ~TableDataSet() override { close(); }

    // The framework's protected operations the tests drive directly.
    void addActiveRecord() { internalAddRecord(activeBuffer(), true); }
    void deleteDirectly() { internalDelete(); }
    void postDirectly() { internalPost(); }

    std::string tableName;
    std::string indexName;
    // Applied to the cursor made at open.
    CursorLockBudgets budgets;

protected:
    // Keys are edited in the lookup key buffer.
    void beginKeyEdit(bool clear) override {
        setCurrentKeyBuffer(KeyBuffer::Lookup);
        if (clear)
            cursor()->initKeyBuffer({keyBuffer(), static_cast<size_t>(cursor()->keyBufferSize())});
    }
    std::unique_ptr<Cursor> createHandle() override {
        auto cursor = std::make_unique<LocalCursor>(*database()->engineSession(), tableName);
        cursor->setLockBudgets(budgets);
        cursor->open();
        if (!indexName.empty())
            cursor->setIndexName(indexName);
        return cursor;
    }
};

// Short waits for the locks of a shared table.
inline CursorLockBudgets shortLockBudgets() {
    CursorLockBudgets budgets;
    budgets.editTable = RetryBudget(3, 10);
    budgets.postTable = RetryBudget(3, 10);
    budgets.deleteTable = RetryBudget(3, 10);
    budgets.record = RetryBudget(3, 10);
    budgets.blobRead = RetryBudget(3, 10);
    return budgets;
}

// Movies: Id (autoincrement), Title (string 30, NOT NULL), Category (string 10), Released
// (integer from 1900 to 2100), Rating (byte), Added (date), Shown (date-time), Length (time),
// Summary (memo); index ByTitle. Categories: Code (string 10), Name (string 30).
inline void createCatalogueTables(LocalSession& session) {
    FieldDefs fields;
    addField(fields, "Id", ColumnType::AutoIncInteger);
    addField(fields, "Title", ColumnType::String, 30);
    addField(fields, "Category", ColumnType::String, 10);
    addField(fields, "Released", ColumnType::Integer);
    addField(fields, "Rating", ColumnType::Byte);
    addField(fields, "Added", ColumnType::Date);
    addField(fields, "Shown", ColumnType::DateTime);
    addField(fields, "Length", ColumnType::Time);
    addField(fields, "Summary", ColumnType::Memo);
    fields.calculateOffsets();
    IndexDefs indexes;
    IndexDef& byTitle = indexes.createAndAdd();
    byTitle.setName("ByTitle");
    byTitle.setColumns({"Title"}, {"ASC"}, {"CASE"});
    ConstraintDefs constraints;
    NotNullConstraintDef& required = constraints.addNotNull();
    required.setName("TitleRequired");
    required.setTargetName("Title");
    CheckConstraintDef& years = constraints.addCheck();
    years.setName("YearRange");
    years.setTargetName("Released");
    Variant low;
    low.setAsInteger(1900);
    Variant high;
    high.setAsInteger(2100);
    years.setMinValue(low);
    years.setMaxValue(high);
    LocalCursor(session, "Movies").createTable(fields, indexes, constraints);

    FieldDefs categories;
    addField(categories, "Code", ColumnType::String, 10);
    addField(categories, "Name", ColumnType::String, 30);
    categories.calculateOffsets();
    LocalCursor(session, "Categories").createTable(categories, {}, {});
}

// A database file videos.rkdb with the catalogue tables, opened through the component dbVideos
// (database name "videos") of the default session.
class DataSetTest : public ::testing::Test {
protected:
    DataSetTest() {
        database.setName("dbVideos");
        database.setDatabaseName("videos");
        database.setDatabaseFileName(file);
        database.createDatabase();
        database.open();
        createCatalogueTables(*database.engineSession());
    }

    // Appends movies (title, category, year) through a dataset and posts each.
    static void addMovies(DataSet& movies, const std::vector<std::tuple<std::string, std::string, int>>& rows) {
        for (const auto& [title, category, year] : rows) {
            movies.append();
            movies.fieldByName("Title").setAsString(title);
            movies.fieldByName("Category").setAsString(category);
            movies.fieldByName("Released").setAsInteger(year);
            movies.post();
        }
    }
    // The titles in the dataset's order, from the first; the dataset ends on the last.
    static std::vector<std::string> titles(DataSet& movies) {
        std::vector<std::string> seen;
        for (movies.first(); !movies.eof(); movies.next())
            seen.push_back(movies.fieldByName("Title").asString());
        return seen;
    }

    TempDir dir;
    std::string file = dir.file("videos.rkdb");
    Database database;
};

}  // namespace rk::test
