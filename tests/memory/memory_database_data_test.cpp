/*
 * Runs the same tests over both process databases, the memory one and the temporary one. The first
 * test checks how a database takes a session, counts object ids and lists the tables it has
 * created. The second fills two tables with records, index keys and memo values and checks that
 * destroying the database gives all the allocated memory back.
 */
#include "engine/memory/memory_database_data.h"

#include <gtest/gtest.h>

#include "engine/base/memory_manager.h"
#include "engine/storage/page_buffer_pool.h"
#include "memory/process_table_fixture.h"
#include "support/thrown.h"

namespace rk {
namespace {

using test::TestCursor;
using test::TestSession;

// Empty fixture; the test bodies name the database type through TypeParam.
template <typename Database>
class ProcessDatabaseTest : public ::testing::Test {};

using Databases = ::testing::Types<MemoryDatabaseData, TemporaryDatabaseData>;
TYPED_TEST_SUITE(ProcessDatabaseTest, Databases);

// Sessions are numbered 0 and never share the database; ids count from 1; the tables are the
// created ones.
TYPED_TEST(ProcessDatabaseTest, SessionsIdsAndTableNames) {
    TypeParam database;
    TestSession session(true);
    database.addSession(session);
    EXPECT_EQ(session.sessionId(), 0);
    EXPECT_FALSE(session.multiUser());
    EXPECT_EQ(database.nextObjectId(), 1);
    EXPECT_EQ(database.nextObjectId(), 2);

    // getTableData hands back an entry for the name but does not create a table: "Never" is
    // missing from tableNames and tableExists.
    database.getTableData("Never");
    FieldDefs fields;
    test::addField(fields, "Id", ColumnType::Integer);
    fields.calculateOffsets();
    TestCursor creator(session);
    database.getTableData("Films").createTable(creator, fields, {}, {});
    EXPECT_EQ(database.tableNames(), std::vector<std::string>{"Films"});
    // Table names are matched without regard to case.
    EXPECT_TRUE(database.tableExists("FILMS"));
    EXPECT_FALSE(database.tableExists("Never"));
    // The field got its id from the database's counter.
    EXPECT_GT(database.findTableData("Films")->fieldDefs()[0].objectId(), 2);
    database.removeSession(session);
}

// Destroying the database frees every table with its records, pages and values (page buffers
// kept for reuse aside).
TYPED_TEST(ProcessDatabaseTest, DestroyingTheDatabaseFreesEveryTable) {
    MemoryManager& memory = MemoryManager::instance();
    // Clears the pool before taking the baseline and again before the last check, so buffers kept
    // for reuse count on neither side.
    PageBufferPool::instance().clear();
    const int64_t before = memory.allocatedBytes();
    {
        TypeParam database;
        TestSession session;
        database.addSession(session);
        FieldDefs fields;
        test::addField(fields, "Title", ColumnType::String, 40);
        test::addField(fields, "Summary", ColumnType::Memo);
        fields.calculateOffsets();
        IndexDefs indexes;
        test::addIndex(indexes, "ByTitle", {"Title"});
        for (const char* name : {"A", "B"}) {
            TestCursor cursor(session);
            database.getTableData(name).createTable(cursor, fields, indexes, {});
            cursor.open(database, name);
            for (int i = 0; i < 200; ++i) {
                std::vector<uint8_t> record = cursor.newRecord();
                test::setTextField(fields, record, 0, "T" + std::to_string(i));
                // writeBlob needs the concrete table type, so the cast is chosen at compile time
                // for each database type.
                if constexpr (std::is_same_v<TypeParam, MemoryDatabaseData>)
                    test::writeBlob(static_cast<MemoryTableData&>(*cursor.table), cursor, record, 1, "summary");
                else
                    test::writeBlob(static_cast<TemporaryTableData&>(*cursor.table), cursor, record, 1, "summary");
                ASSERT_TRUE(cursor.insert(record));
            }
        }
        EXPECT_GT(memory.allocatedBytes(), before);
        // The session leaves before the database goes out of scope at the closing brace.
        database.removeSession(session);
    }
    PageBufferPool::instance().clear();
    // Every byte allocated for tables, records, pages and values has been freed with the database.
    EXPECT_EQ(memory.allocatedBytes(), before);
}

}  // namespace
}  // namespace rk
