// Two processes editing one record of a shared database file through local cursors.
#include <gtest/gtest.h>

#include "engine/disk/table_check.h"
#include "engine/storage/file_checker.h"
#include "engine/storage/system_files.h"
#include "session/cursor_fixture.h"
#include "support/child_process.h"

namespace rk {
namespace {

using test::intValue;
using test::TestTable;
using test::textValue;

// A second program on the file: a shared session (named apart from the parent's) and a cursor on
// Movies, made on its first request. Requests answer 0, or an edit's result code made positive.
class OtherProgram {
public:
    explicit OtherProgram(const std::string& path) {
        m_worker = std::make_unique<test::ChildWorker>(
            [this, path](const std::string& request) { return serve(path, request); });
    }

    int call(const std::string& request) { return m_worker->call(request); }

private:
    int serve(const std::string& path, const std::string& request) {
        if (!m_session) {
            m_session = std::make_unique<LocalSession>();
            m_session->setDatabaseName("videos");
            m_session->setDatabaseFileName(path);
            m_session->setSessionName("other");
            m_session->setMultiUser(true);
            m_session->setConnected(true);
            m_movies = std::make_unique<TestTable>(*m_session, "Movies");
            m_movies->cursor.setLockBudgets(test::shortBudgets());
        }
        LocalCursor& cursor = m_movies->cursor;
        if (request == "read") {
            if (!m_movies->go("Title", "Alien"))
                return 100;
            m_read.assign(m_movies->buffer.bytes().begin(), m_movies->buffer.bytes().end());
            return 0;
        }
        if (request == "edit") {
            cursor.beginEdit();
        } else if (request == "post") {
            // An update of the record as read.
            std::copy(m_read.begin(), m_read.end(), m_movies->buffer.bytes().begin());
            cursor.setOldRecord(m_read);
            m_movies->set("Category", textValue("Horror"));
            const std::vector<uint8_t> edited(m_movies->buffer.bytes().begin(), m_movies->buffer.bytes().end());
            cursor.post(false);
            // A refused post leaves the buffer as it was handed over.
            if (cursor.resultCode() != EditResult::Ok &&
                !std::equal(edited.begin(), edited.end(), m_movies->buffer.bytes().begin()))
                return 101;
        } else if (request == "delete") {
            std::copy(m_read.begin(), m_read.end(), m_movies->buffer.bytes().begin());
            cursor.deleteRecord();
        } else if (request == "insert") {
            for (int i = 0; i < 20; ++i) {
                if (m_movies->insert({{"Title", textValue("Other " + std::to_string(i))}}) != EditResult::Ok)
                    return 102;
            }
            return 0;
        } else if (request == "summary") {
            // A new summary for Heat, posted.
            if (!m_movies->go("Title", "Heat"))
                return 100;
            cursor.beginEdit();
            LocalBlobStream* stream =
                cursor.openBlob(false, true, m_movies->field("Summary"), BlobStreamMode::Write, false);
            const std::string text = "Los Angeles, again.";
            stream->write(text.data(), static_cast<int64_t>(text.size()));
            cursor.post(false);
        } else if (request == "edit in a transaction") {
            m_session->startTransaction();
            if (!m_movies->go("Title", "Heat"))
                return 100;
            cursor.beginEdit();
        } else if (request == "rollback") {
            cursor.cancel(false);
            m_session->rollback();
            return 0;
        } else if (request == "lock read") {
            return cursor.lockTable(TableLockKind::Read, 1, false, 0) ? 0 : 104;
        } else if (request == "unlock read") {
            return cursor.unlockTable(TableLockKind::Read, false) ? 0 : 105;
        } else if (request == "close") {
            m_movies.reset();
            m_session.reset();
            return 0;
        } else {
            return 103;
        }
        return -static_cast<int>(cursor.resultCode());
    }

    std::unique_ptr<test::ChildWorker> m_worker;
    std::unique_ptr<LocalSession> m_session;
    std::unique_ptr<TestTable> m_movies;
    std::vector<uint8_t> m_read;
};

class SharedCursorTest : public test::CursorTest {
protected:
    SharedCursorTest() {
        createMovies();
        {
            TestTable movies(*session, "Movies");
            fill(movies, {{"Alien", "SciFi", 1979}, {"Heat", "Crime", 1995}});
        }
        // Nothing of this process may be open while the other program forks.
        session->setConnected(false);
        other = std::make_unique<OtherProgram>(path);
        session = makeSession(false, true);
        session->setConnected(true);
    }

    // Problems of the file and its tables, read as another program would.
    std::vector<std::string> checkFile() {
        DiskPageManager checker;
        Password password;
        OpenOptions options;
        options.readOnly = true;
        bool needsRepair = false;
        checker.openDatabaseFile(path, password, options, needsRepair);
        FileCheckResult result = checkDatabaseFile(checker);
        if (result.systemFiles == SystemFilesState::Readable) {
            SystemFiles system(checker);
            system.open();
            const TablesCheckResult tables = checkTables(checker, system.tableList(), 0);
            result.problems.insert(result.problems.end(), tables.problems.begin(), tables.problems.end());
        }
        checker.closeDatabaseFile();
        return result.problems;
    }

    std::unique_ptr<OtherProgram> other;
};

TEST_F(SharedCursorTest, OneRecordEditedByTwoPrograms) {
    auto movies = std::make_unique<TestTable>(*session, "Movies");
    movies->cursor.setLockBudgets(test::shortBudgets());
    ASSERT_EQ(other->call("read"), 0);

    // While this program edits the record, the other cannot lock it.
    ASSERT_TRUE(movies->go("Title", "Alien"));
    movies->cursor.beginEdit();
    ASSERT_EQ(movies->cursor.resultCode(), EditResult::Ok);
    EXPECT_EQ(other->call("edit"), 12);
    // A failed check keeps the edit's locks for the corrected post.
    movies->set("Released", intValue(1800));
    movies->cursor.post(false);
    ASSERT_EQ(movies->cursor.resultCode(), EditResult::CheckFailed);
    EXPECT_EQ(other->call("edit"), 12);
    movies->set("Released", intValue(1980));
    movies->cursor.post(false);
    ASSERT_EQ(movies->cursor.resultCode(), EditResult::Ok);

    // What the other program read is out of date now.
    EXPECT_EQ(other->call("post"), 4);
    EXPECT_EQ(other->call("delete"), 5);
    // It can lock the record now that the edit is over.
    EXPECT_EQ(other->call("edit"), 4);

    // Gone: neither an update nor a delete finds it.
    ASSERT_TRUE(movies->go("Title", "Alien"));
    movies->cursor.deleteRecord();
    ASSERT_EQ(movies->cursor.resultCode(), EditResult::Ok);
    EXPECT_EQ(other->call("post"), 6);
    EXPECT_EQ(other->call("delete"), 7);

    // Nothing lost: both programs' rows are there.
    EXPECT_EQ(other->call("insert"), 0);
    ASSERT_EQ(movies->insert({{"Title", textValue("Mine")}}), EditResult::Ok);
    EXPECT_EQ(movies->cursor.getRecordCount(), 22);
    ASSERT_TRUE(movies->go("Title", "Heat"));
    EXPECT_EQ(movies->number("Released"), 1995);
    EXPECT_EQ(other->call("close"), 0);
    movies.reset();
    session->setConnected(false);
    EXPECT_EQ(checkFile(), std::vector<std::string>{});
}

TEST_F(SharedCursorTest, ABrowsedRecordIsReadAgainForItsBlob) {
    TestTable movies(*session, "Movies");
    movies.cursor.setLockBudgets(test::shortBudgets());
    ASSERT_TRUE(movies.go("Title", "Heat"));
    ASSERT_EQ(other->call("summary"), 0);
    // The buffer still holds the record as read before the other program's post.
    LocalBlobStream* stream = movies.cursor.openBlob(false, false, movies.field("Summary"), BlobStreamMode::Read, true);
    ASSERT_NE(stream, nullptr);
    std::string text(static_cast<size_t>(stream->size()), '\0');
    stream->read(text.data(), static_cast<int64_t>(text.size()));
    EXPECT_EQ(text, "Los Angeles, again.");
    movies.cursor.closeBlobs(false);
    EXPECT_EQ(other->call("close"), 0);
}

TEST_F(SharedCursorTest, AnEditInAnotherProgramsTransactionHoldsOffEdits) {
    TestTable movies(*session, "Movies");
    movies.cursor.setLockBudgets(test::shortBudgets());
    // The other program's edit inside its transaction holds the table until its transaction ends.
    ASSERT_EQ(other->call("edit in a transaction"), 0);
    ASSERT_TRUE(movies.go("Title", "Alien"));
    movies.cursor.beginEdit();
    EXPECT_EQ(movies.cursor.resultCode(), EditResult::TableLocked);
    ASSERT_EQ(other->call("rollback"), 0);
    movies.cursor.beginEdit();
    EXPECT_EQ(movies.cursor.resultCode(), EditResult::Ok);
    movies.cursor.cancel(false);
    EXPECT_EQ(other->call("close"), 0);
}

TEST_F(SharedCursorTest, AReadOfTheOtherProgramHoldsOffWrites) {
    TestTable movies(*session, "Movies");
    movies.cursor.setLockBudgets(test::shortBudgets());
    ASSERT_TRUE(movies.go("Title", "Heat"));
    ASSERT_EQ(other->call("lock read"), 0);
    movies.set("Released", intValue(1996));
    movies.cursor.post(false);
    EXPECT_EQ(movies.cursor.resultCode(), EditResult::TableLocked);
    movies.cursor.deleteRecord();
    EXPECT_EQ(movies.cursor.resultCode(), EditResult::TableLocked);
    ASSERT_EQ(other->call("unlock read"), 0);
    movies.cursor.post(false);
    EXPECT_EQ(movies.cursor.resultCode(), EditResult::Ok);
    ASSERT_TRUE(movies.go("Title", "Heat"));
    EXPECT_EQ(movies.number("Released"), 1996);
    EXPECT_EQ(other->call("close"), 0);
}

}  // namespace
}  // namespace rk
