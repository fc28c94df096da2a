// Database components on files of a temporary folder, and a cursor that writes rows through a
// component's engine session, for the tests of the session and database components.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/database.h"
#include "components/database_error.h"
#include "engine/base/exception.h"
#include "support/temp_dir.h"
#include "table/test_cursor.h"

namespace rk::test {

// A cursor over one table of the database an engine session is connected to; rows posted
// outside a transaction commit at once, as the cursor layer's do.
class SessionCursor final : public TableCursor {
public:
    explicit SessionCursor(LocalSession& session) : m_session(session) {}
    ~SessionCursor() override { close(); }

    CursorState& state() override { return m_state; }
    int32_t sessionId() const override { return m_session.sessionId(); }
    bool inTransaction() const override { return m_session.inTransaction(); }
    SessionSequences& sequences() override { return m_session; }

    void create(const std::string& name, const FieldDefs& fields) {
        m_session.databaseData()->getTableData(name).createTable(*this, fields, {}, {});
    }
    void open(const std::string& name) {
        table = &m_session.databaseData()->getTableData(name);
        table->addCursor(*this);
        buffer = nullRecord(table->fieldDefs());
        m_state.recordBuffer = buffer;
    }
    void close() {
        if (table != nullptr)
            table->removeCursor(*this);
        table = nullptr;
    }
    bool insert(std::vector<uint8_t> record) {
        std::copy(record.begin(), record.end(), buffer.begin());
        return table->insertRecord(*this);
    }
    std::vector<std::vector<uint8_t>> all() {
        m_state.bof = true;
        m_state.eof = false;
        std::vector<std::vector<uint8_t>> records;
        while (table->getRecord(*this, NavigationDirection::Next) == NavigationResult::Found)
            records.push_back(buffer);
        return records;
    }

    TableData* table = nullptr;
    std::vector<uint8_t> buffer;

private:
    LocalSession& m_session;
    CursorState m_state;
};

// The message of the DatabaseError `action` throws; empty (and a test failure) when it throws none.
template <typename Action>
std::string databaseErrorOf(Action&& action) {
    try {
        action();
    } catch (const DatabaseError& e) {
        return e.what();
    }
    ADD_FAILURE() << "no DatabaseError was thrown";
    return {};
}

// A temporary folder with the file videos.rkdb, made through a component when asked.
class DatabaseTest : public ::testing::Test {
protected:
    // A component named dbVideos, database name "videos", on `file` in the default session.
    std::unique_ptr<Database> component(const std::string& databaseName = "videos", const std::string& password = {}) {
        auto made = std::make_unique<Database>();
        made->setName("dbVideos");
        made->setDatabaseName(databaseName);
        made->setDatabaseFileName(file);
        made->setPassword(password);
        return made;
    }
    // Makes `file` (encrypted with cipher `algorithm` when a password is given).
    void createFile(const std::string& password = {}, uint8_t algorithm = 0) {
        auto maker = component("maker", password);
        maker->setCryptoAlgorithm(algorithm);
        maker->createDatabase();
    }
    // Films (Id integer, Title string) in `file`, with `count` rows committed.
    void createFilms(int32_t count) {
        auto database = component("films");
        database->open();
        SessionCursor cursor(*database->engineSession());
        FieldDefs fields;
        addField(fields, "Id", ColumnType::Integer);
        addField(fields, "Title", ColumnType::String, 40);
        fields.calculateOffsets();
        cursor.create("Films", fields);
        cursor.open("Films");
        for (int32_t i = 0; i < count; ++i)
            ASSERT_TRUE(cursor.insert(film(cursor, i)));
    }
    static std::vector<uint8_t> film(const SessionCursor& cursor, int32_t id) {
        std::vector<uint8_t> record = nullRecord(cursor.table->fieldDefs());
        setIntField(cursor.table->fieldDefs(), record, 0, id);
        setTextField(cursor.table->fieldDefs(), record, 1, "Film " + std::to_string(id));
        return record;
    }
    // The ids of the Films rows as the database has them.
    static std::vector<int64_t> filmIds(Database& database) {
        SessionCursor cursor(*database.engineSession());
        cursor.open("Films");
        std::vector<int64_t> ids;
        for (const auto& record : cursor.all())
            ids.push_back(intField(*cursor.table, record, 0));
        return ids;
    }

    TempDir dir;
    std::string file = dir.file("videos.rkdb");
};

}  // namespace rk::test
