// Two processes writing to one table of a shared database file.
#include <gtest/gtest.h>

#include <set>

#include "disk/disk_table_fixture.h"
#include "support/child_process.h"

namespace rk {
namespace {

using test::intField;
using test::setIntField;
using test::TestCursor;

constexpr int kRowsPerProcess = 150;

// Inserts like a cursor of a shared database does: under the table's write lock, with the
// counters other processes committed loaded first; each insert is committed on its own.
bool insertShared(TestCursor& cursor, int32_t writer, int32_t number) {
    auto& table = static_cast<DiskTableData&>(*cursor.table);
    const int32_t session = cursor.sessionId();
    if (!table.lockTable(session, TableLockKind::Write, 40, 2250))
        return false;
    bool inserted = false;
    try {
        table.loadMostUpdated(session);
        std::vector<uint8_t> record = cursor.newRecord();
        setIntField(table.fieldDefs(), record, 1, writer);
        setIntField(table.fieldDefs(), record, 2, number);
        inserted = cursor.insert(record);
    } catch (...) {
        table.unlockTable(session, TableLockKind::Write, true);
        throw;
    }
    table.unlockTable(session, TableLockKind::Write, true);
    return inserted;
}

class SharedTableTest : public test::DiskTableTest {
protected:
    SharedTableTest() {
        FieldDefs fields;
        test::addField(fields, "Id", ColumnType::AutoIncInteger);
        test::addField(fields, "Writer", ColumnType::Integer);
        test::addField(fields, "Number", ColumnType::Integer);
        fields.calculateOffsets();
        IndexDefs indexes;
        IndexDef& byNumber = indexes.createAndAdd();
        byNumber.setName("ByNumber");
        byNumber.setColumns({"Number"}, {"ASC"}, {"CASE"});
        create("Log", fields, indexes);
        // Nothing of this process may be open while the writers fork.
        detach();
    }

    // A process that opens the file shared and inserts its rows when asked.
    std::unique_ptr<test::ChildWorker> writer(int32_t id) {
        return std::make_unique<test::ChildWorker>([this, id](const std::string&) {
            test::TestSession mine(true);
            DiskDatabaseData shared(path);
            shared.addSession(mine);
            int failures = 0;
            {
                TestCursor cursor(mine);
                cursor.open(shared, "Log");
                for (int32_t n = 0; n < kRowsPerProcess; ++n)
                    failures += insertShared(cursor, id, n) ? 0 : 1;
            }
            shared.removeSession(mine);
            return failures;
        });
    }
};

TEST_F(SharedTableTest, TwoProcessesInsertIntoOneTableAtOnce) {
    auto first = writer(1);
    auto second = writer(2);
    first->send("go");
    second->send("go");
    EXPECT_EQ(first->receive(), 0);
    EXPECT_EQ(second->receive(), 0);

    attach();
    TestCursor cursor(*session);
    cursor.open(*database, "Log");
    std::set<int64_t> ids;
    std::set<std::pair<int64_t, int64_t>> rows;
    for (const auto& record : cursor.all()) {
        ids.insert(intField(*cursor.table, record, 0));
        rows.insert({intField(*cursor.table, record, 1), intField(*cursor.table, record, 2)});
    }
    EXPECT_EQ(ids.size(), 2u * kRowsPerProcess);   // every autoincrement value given once
    EXPECT_EQ(rows.size(), 2u * kRowsPerProcess);  // every row of both, once
    EXPECT_EQ(cursor.table->getRecordCount(cursor), 2 * kRowsPerProcess);
    cursor.state().indexId = cursor.table->indexDefs().findByName("ByNumber")->objectId();
    EXPECT_EQ(cursor.all().size(), 2u * kRowsPerProcess);
    cursor.close();
    detach();
    EXPECT_TRUE(checkFile().ok());
}

// A single-user opener is the only writer of the file: it keeps the header and the free-space
// map in memory between commits. What it leaves must still be the file's truth for a reader
// while it works and for the writer that comes after it.
TEST_F(SharedTableTest, ASingleUserWriterLeavesTheFileWholeForReadersAndTheNextWriter) {
    attach();
    {
        TestCursor cursor(*session);
        cursor.open(*database, "Log");
        for (int32_t n = 0; n < 200; ++n) {
            std::vector<uint8_t> record = cursor.newRecord();
            setIntField(cursor.table->fieldDefs(), record, 2, n);
            ASSERT_TRUE(cursor.insert(record));
        }
        // Rows of a transaction not yet committed take pages in memory only.
        session->transaction = true;
        for (int32_t n = 200; n < 400; ++n) {
            std::vector<uint8_t> record = cursor.newRecord();
            setIntField(cursor.table->fieldDefs(), record, 2, n);
            ASSERT_TRUE(cursor.insert(record));
        }
        // Another opener reads the last commit, whole.
        EXPECT_TRUE(checkFile().ok());
        database->applyChanges(session->sessionId(), false);
        EXPECT_TRUE(checkFile().ok());
        // Leaving with a transaction open rolls it back before the file is given up.
        for (int32_t n = 400; n < 450; ++n) {
            std::vector<uint8_t> record = cursor.newRecord();
            setIntField(cursor.table->fieldDefs(), record, 2, n);
            ASSERT_TRUE(cursor.insert(record));
        }
    }
    detach();
    session->transaction = false;
    EXPECT_TRUE(checkFile().ok());

    // A shared writer in another process allocates in the map the single-user writer left.
    auto next = writer(1);
    next->send("go");
    EXPECT_EQ(next->receive(), 0);
    attach();
    TestCursor cursor(*session);
    cursor.open(*database, "Log");
    EXPECT_EQ(cursor.table->getRecordCount(cursor), 400 + kRowsPerProcess);
    cursor.close();
    detach();
    EXPECT_TRUE(checkFile().ok());
}

}  // namespace
}  // namespace rk
