// Sessions and cursors for tests of the local cursor: a new database file (or "MEMORY") with a
// connected session, the catalogue-like table Movies, and a cursor with a record buffer of its
// own that reads and writes fields by name.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/disk/disk_database_data.h"
#include "engine/session/local_cursor.h"
#include "engine/session/local_session.h"
#include "support/temp_dir.h"
#include "support/thrown.h"
#include "table/table_fixture.h"

namespace rk::test {

inline Variant textValue(const std::string& text) {
    Variant value;
    value.setAsString(text);
    return value;
}

inline Variant intValue(int32_t number) {
    Variant value;
    value.setAsInteger(number);
    return value;
}

// Short waits for the locks of a shared table, so that refusals come quickly.
inline CursorLockBudgets shortBudgets() {
    CursorLockBudgets budgets;
    budgets.editTable = RetryBudget(3, 10);
    budgets.postTable = RetryBudget(3, 10);
    budgets.deleteTable = RetryBudget(3, 10);
    budgets.record = RetryBudget(3, 10);
    budgets.blobRead = RetryBudget(3, 10);
    return budgets;
}

// An open cursor on a table with a record buffer of its own.
class TestTable {
public:
    TestTable(LocalSession& session, const std::string& table, const std::string& index = {}) : cursor(session, table) {
        cursor.open();
        cursor.loadFieldDefs();
        if (!index.empty())
            cursor.setIndexName(index);
        buffer = cursor.allocRecordBuffer();
        cursor.setRecordBuffer(buffer.bytes());
    }
    ~TestTable() { cursor.freeRecordBuffer(buffer); }
    TestTable(const TestTable&) = delete;
    TestTable& operator=(const TestTable&) = delete;

    int32_t field(const std::string& name) const {
        const int index = cursor.visibleFields().indexOfName(name);
        EXPECT_GE(index, 0) << name;
        return index;
    }
    void set(const std::string& name, const Variant& value) { cursor.setFieldValue(value, field(name), {}, false); }
    void setNull(const std::string& name) { set(name, Variant()); }
    Variant get(const std::string& name) {
        Variant value;
        cursor.getFieldValue(value, field(name), false);
        return value;
    }
    std::string text(const std::string& name) {
        const Variant value = get(name);
        return value.isNull() ? std::string("<null>") : value.asString();
    }
    int64_t number(const std::string& name) {
        const Variant value = get(name);
        return value.isNull() ? -1 : value.asLargeInt();
    }

    // A new record from `values`, posted: the result code.
    EditResult insert(const std::vector<std::pair<std::string, Variant>>& values) {
        cursor.initRecord(buffer.bytes(), true);
        cursor.beginInsert();
        for (const auto& [name, value] : values)
            set(name, value);
        cursor.post(true);
        return cursor.resultCode();
    }
    // Every record's `name` in the cursor's order, forward or backward.
    std::vector<std::string> walk(const std::string& name, bool forward = true) {
        std::vector<std::string> seen;
        if (forward)
            cursor.first();
        else
            cursor.last();
        const NavigationDirection direction = forward ? NavigationDirection::Next : NavigationDirection::Prior;
        while (cursor.getRecord(direction) == NavigationResult::Found)
            seen.push_back(text(name));
        return seen;
    }
    // Moves to the first record whose `name` is `value`; false when there is none.
    bool go(const std::string& name, const std::string& value) {
        const Variant key = textValue(value);
        return cursor.locate(name, std::span<const Variant>(&key, 1), false, false);
    }

    LocalCursor cursor;
    MemoryBlock buffer;
};

// Movies: Id (autoincrement), Title (string 30, required), Category (string 20), Released (integer
// from 1900 to 2100), Summary (memo). Indexes ByTitle (Title) and ByCategory (Category, Title).
inline void moviesDefinitions(FieldDefs& fields, IndexDefs& indexes, ConstraintDefs& constraints) {
    addField(fields, "Id", ColumnType::AutoIncInteger);
    addField(fields, "Title", ColumnType::String, 30);
    addField(fields, "Category", ColumnType::String, 20);
    addField(fields, "Released", ColumnType::Integer);
    addField(fields, "Summary", ColumnType::Memo);
    fields.calculateOffsets();
    IndexDef& byTitle = indexes.createAndAdd();
    byTitle.setName("ByTitle");
    byTitle.setColumns({"Title"}, {"ASC"}, {"CASE"});
    IndexDef& byCategory = indexes.createAndAdd();
    byCategory.setName("ByCategory");
    byCategory.setColumns({"Category", "Title"}, {"ASC", "ASC"}, {"CASE", "CASE"});
    NotNullConstraintDef& required = constraints.addNotNull();
    required.setName("TitleRequired");
    required.setTargetName("Title");
    CheckConstraintDef& years = constraints.addCheck();
    years.setName("YearRange");
    years.setTargetName("Released");
    years.setMinValue(intValue(1900));
    years.setMaxValue(intValue(2100));
}

// A new database file with a connected session (or the session on "MEMORY").
class CursorTest : public ::testing::Test {
protected:
    explicit CursorTest(bool memory = false) {
        session = makeSession(memory);
        if (!memory)
            session->createDatabase();
        session->setConnected(true);
    }
    ~CursorTest() override {
        if (memory())
            dropMemoryTables();
    }

    bool memory() const { return session->isProcessDatabase(); }
    std::unique_ptr<LocalSession> makeSession(bool inMemory, bool shared = false) const {
        auto made = std::make_unique<LocalSession>();
        made->setDatabaseName(inMemory ? "MEMORY" : "videos");
        made->setDatabaseFileName(path);
        made->setMaxConnections(8);
        made->setMultiUser(shared);
        return made;
    }
    // Creates Movies (or `name` with the Movies definitions) through a cursor left closed.
    void createMovies(const std::string& name = "Movies") {
        FieldDefs fields;
        IndexDefs indexes;
        ConstraintDefs constraints;
        moviesDefinitions(fields, indexes, constraints);
        LocalCursor creator(*session, name);
        creator.createTable(fields, indexes, constraints);
    }
    // Inserts (title, category, year) rows.
    void fill(TestTable& table, const std::vector<std::tuple<std::string, std::string, int32_t>>& rows) {
        for (const auto& [title, category, year] : rows)
            ASSERT_EQ(
                table.insert(
                    {{"Title", textValue(title)}, {"Category", textValue(category)}, {"Released", intValue(year)}}),
                EditResult::Ok);
    }
    // The tables a test made in "MEMORY" go with it.
    void dropMemoryTables() {
        for (const std::string& name : session->tableNames()) {
            LocalCursor dropper(*session, name);
            try {
                dropper.deleteTable();
            } catch (...) {
            }
        }
    }

    TempDir dir;
    std::string path = dir.file("videos.rkdb");
    std::unique_ptr<LocalSession> session;
};

}  // namespace rk::test
