/*
 * Tests the Database component against real files that the fixture creates. The tests cover the
 * open-time checks, the password and repair callbacks, how components share an engine session's
 * per-file data, transactions, table listing, and creating and deleting the file. RepairTest
 * builds a file whose last commit broke off partway, using a fault-injecting file system. It then
 * installs InPlaceRepairer as the process-wide repairer and restores the previous repairer when
 * the fixture is destroyed. Most tests follow an open, check, close pattern on one component.
 * State is shared between components through the session list and the installed repairer.
 */
#include "components/database.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>

#include "components/database_fixture.h"
#include "components/session.h"
#include "components/session_list.h"
#include "engine/disk/disk_database_data.h"
#include "engine/os/faulty_file_system.h"
#include "support/thrown.h"

namespace rk {
namespace {

using test::databaseErrorOf;
using test::DatabaseTest;
using test::SessionCursor;

// The checks run in a fixed order: name, then file, then session name. Each step here fixes only
// the error just raised, so the next check is reached. The component's name prefixes every
// message.
TEST_F(DatabaseTest, OpeningChecksNameFileAndSessionAndLeavesTheComponentClosed) {
    auto named = component();
    named->setDatabaseName("");
    EXPECT_EQ(databaseErrorOf([&] { named->open(); }), "dbVideos: Database name missing");

    named->setDatabaseName("videos");
    EXPECT_EQ(databaseErrorOf([&] { named->open(); }), "dbVideos: Database file '" + file + "' does not exist");
    EXPECT_FALSE(named->connected());

    // A component without a name raises the bare message.
    named->setName("");
    // setConnected(true) reaches the same file check as open().
    EXPECT_EQ(databaseErrorOf([&] { named->setConnected(true); }), "Database file '" + file + "' does not exist");

    createFile();
    named->setSessionName("Nowhere");
    // test::thrown returns the caught Exception, so its code and its text can both be checked.
    const Exception unknown = test::thrown([&] { named->open(); });
    EXPECT_EQ(unknown.code(), 20002);
    EXPECT_EQ(unknown.text(), "Invalid session name 'Nowhere'");
    EXPECT_FALSE(named->connected());

    named->setSessionName("default");
    named->open();
    EXPECT_TRUE(named->connected());
    // The trailing space is part of the stored version string and is compared exactly.
    EXPECT_EQ(named->currentVersion(), "5.12 ");
    // What the file has is read back after opening.
    EXPECT_EQ(named->pageSize(), 4096);
    EXPECT_EQ(named->maxConnections(), 500);
    // Renaming an open database is refused with the same message as creating one.
    EXPECT_EQ(databaseErrorOf([&] { named->setDatabaseName("other"); }),
              "Cannot perform this operation on an open database");
    EXPECT_EQ(databaseErrorOf([&] { named->createDatabase(); }), "Cannot perform this operation on an open database");
    named->setDatabaseFileName(dir.file("elsewhere.rkdb"));  // closes first
    EXPECT_FALSE(named->connected());
}

// Each failed attempt calls onPassword again until it returns false. In "the callback gives up",
// the first call sets "guess" and returns true, and that attempt fails. The second call finds
// calls (1) equal to answers.size() (1), so it counts itself and returns false. Open then fails
// with 30445 and calls ends at 2.
TEST_F(DatabaseTest, AWrongPasswordIsAskedForAgainUntilTheCallbackGivesUp) {
    // The file is created with password "secret", and it later reports crypto algorithm 4.
    createFile("secret", 4);
    struct Case {
        const char* what;
        bool silent;
        std::vector<std::string> answers;  // what the callback sets, one call each; then it gives up
        bool withCallback;
        bool opens;
        size_t calls;
    };
    const Case cases[] = {
        {"the second answer is right", false, {"guess", "secret"}, true, true, 2},
        {"silent mode still asks the callback", true, {"secret"}, true, true, 1},
        {"the callback gives up", false, {"guess"}, true, false, 2},
        {"silent, nobody to ask", true, {}, false, false, 0},
        {"no callback, nobody to ask", false, {}, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The component starts with a wrong password, so the first open attempt always fails.
        auto database = component("videos", "wrong");
        database->setSilentMode(c.silent);
        size_t calls = 0;
        if (c.withCallback) {
            database->onPassword = [&](Database& asking) {
                EXPECT_EQ(&asking, database.get());
                // Once the answers run out, the call still counts before returning false, which
                // ends the retries.
                if (calls >= c.answers.size()) {
                    ++calls;
                    return false;
                }
                asking.setPassword(c.answers[calls++]);
                return true;
            };
        }
        if (c.opens) {
            database->open();
            EXPECT_TRUE(database->connected());
            EXPECT_EQ(database->cryptoAlgorithm(), 4);
        } else {
            // Silent mode alone does not suppress the callback; only the absence of a callback
            // ends the open at the first failure.
            EXPECT_EQ(test::errorCodeOf([&] { database->open(); }), 30445);
            EXPECT_FALSE(database->connected());
        }
        EXPECT_EQ(calls, c.calls);
    }
}

// A file whose last commit was cut off after its first page write: Films keeps 300 committed rows.
class RepairTest : public DatabaseTest {
protected:
    // Films gets 300 rows that are committed normally. A second engine instance then inserts 300
    // more through a faulty file system whose write fails with EIO, so applyChanges throws partway
    // through the commit. The writer session is removed at the end so that the component can later
    // open the file cleanly.
    RepairTest() {
        createFile();
        createFilms(300);
        os::FaultyFileSystem faulty;
        test::TestSession writer;
        DiskDatabaseData failing(file, faulty);
        failing.addSession(writer);
        {
            test::TestCursor cursor(writer);
            cursor.open(failing, "Films");
            writer.transaction = true;
            for (int32_t i = 300; i < 600; ++i) {
                std::vector<uint8_t> record = cursor.newRecord();
                test::setIntField(cursor.table->fieldDefs(), record, 0, i);
                EXPECT_TRUE(cursor.insert(record));
            }
            faulty.failAt(os::FaultyFileSystem::Op::Write, 3, EIO, true);
            EXPECT_NE(test::errorCodeOf([&] { failing.applyChanges(writer.sessionId(), false); }), 0);
            // Faults are cleared before cancelChanges so the cleanup itself is not disturbed; the
            // pending inserts are dropped.
            faulty.clearFaults();
            failing.cancelChanges(writer.sessionId());
        }
        failing.removeSession(writer);
    }
    // Database::setRepairer is process-wide, so the previous repairer must be put back or later
    // tests would call a destroyed object.
    ~RepairTest() override { Database::setRepairer(m_installed); }

private:
    // The process's repairer before the test put its own.
    DatabaseRepairer* m_installed = Database::repairer();

public:
    // Writes `version` into the file header.
    void setFileVersion(double version) {
        // The stream is opened in in/out mode so the file is not truncated. It overwrites eight
        // bytes at offset 18 with the double's raw bytes, in host byte order.
        std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
        char bytes[sizeof version];
        std::memcpy(bytes, &version, sizeof version);
        stream.seekp(18);
        stream.write(bytes, sizeof bytes);
    }
};

// Repairs in place: the engine's repair mode gathers each table's pages again, and a conversion
// writes the current version.
class InPlaceRepairer final : public DatabaseRepairer {
public:
    explicit InPlaceRepairer(RepairTest& test) : m_test(test) {}
    // The component calls this while it is closed. If a version is set, it is written first. The
    // file is then reopened with its own engine data in repair mode, and Films is opened with
    // repairOnOpen so the engine gathers that table's pages again. The returned message reaches
    // onNotice as a Warning.
    std::string repairDatabase(Database& database) override {
        EXPECT_FALSE(database.connected());
        ++calls;
        if (fail)
            throw std::runtime_error("the copy failed");
        if (version)
            m_test.setFileVersion(*version);
        test::TestSession session;
        DiskDatabaseData data(database.databaseFileName());
        data.addSession(session);
        // Repair mode must be on before the cursor opens and off again before the session is
        // removed.
        data.setRepairMode(true);
        {
            test::TestCursor cursor(session);
            cursor.state().repairOnOpen = true;
            cursor.open(data, "Films");
        }
        data.setRepairMode(false);
        data.removeSession(session);
        return message;
    }

    // calls counts invocations, fail makes the next call throw, version is written into the header
    // before repairing, and message is returned to the component.
    int calls = 0;
    bool fail = false;
    std::optional<double> version;
    std::string message;

private:
    RepairTest& m_test;
};

// In silent mode onNeedRepair is never called and the file opens as it is. Only a "yes" answer
// runs the repairer and clears needsRepair.
TEST_F(RepairTest, AFileNotClosedCleanlyAsksTheRepairCallbackUnlessSilent) {
    struct Case {
        const char* what;
        bool silent;
        bool answer;
        bool repairer;
        int asked;
        bool needsRepairAfter;
    };
    const Case cases[] = {
        {"silent: opened as it is without asking", true, true, true, 0, true},
        {"answered no: opened as it is", false, false, true, 1, true},
        {"answered yes: repaired, then opened", false, true, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InPlaceRepairer repairer(*this);
        repairer.message = "2 records could not be copied";
        Database::setRepairer(&repairer);
        auto database = component();
        database->setSilentMode(c.silent);
        int asked = 0;
        database->onNeedRepair = [&](Database&) {
            ++asked;
            return c.answer;
        };
        std::vector<std::pair<NoticeKind, std::string>> notices;
        database->onNotice = [&](Database&, NoticeKind kind, std::string_view text) {
            notices.emplace_back(kind, std::string(text));
        };
        database->open();
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(database->engineSession()->needsRepair(), c.needsRepairAfter);
        if (!c.needsRepairAfter) {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].first, NoticeKind::Warning);
            EXPECT_EQ(notices[0].second, "2 records could not be copied");
            std::vector<int64_t> ids = filmIds(*database);
            // After repair the 300 committed ids remain distinct, and none of the cut-off commit's
            // rows appear.
            EXPECT_EQ(std::set<int64_t>(ids.begin(), ids.end()).size(), 300u);
        } else {
            EXPECT_TRUE(notices.empty());
        }
    }
}

// A throwing repairer and no repairer at all both end in error 20238 with the component closed.
TEST_F(RepairTest, ARepairThatFailsLeavesTheComponentClosedWithItsError) {
    InPlaceRepairer repairer(*this);
    repairer.fail = true;
    for (DatabaseRepairer* installed :
         {static_cast<DatabaseRepairer*>(&repairer), static_cast<DatabaseRepairer*>(nullptr)}) {
        Database::setRepairer(installed);
        auto database = component();
        database->onNeedRepair = [](Database&) { return true; };
        const Exception error = test::thrown([&] { database->open(); });
        EXPECT_EQ(error.code(), 20238);
        EXPECT_EQ(error.text(),
                  "Cannot convert database to the new format. Please contact Reelkeep support with this issue");
        EXPECT_FALSE(database->connected());
    }
    // Only the first pass had a repairer installed, so it was called once.
    EXPECT_EQ(repairer.calls, 1);
    // The file is as it was: it still needs repair.
    auto database = component();
    // Silent mode opens without asking, which shows that the failed repair left the file
    // untouched.
    database->setSilentMode(true);
    database->open();
    EXPECT_TRUE(database->engineSession()->needsRepair());
}

TEST_F(RepairTest, AnOldFileIsConvertedAfterTheNoticeWithoutAsking) {
    // An older header version makes open convert the file rather than ask. The repairer writes
    // 5.12 back, so afterwards nothing needs repair.
    setFileVersion(2.5);
    InPlaceRepairer repairer(*this);
    repairer.version = 5.12;
    Database::setRepairer(&repairer);
    auto database = component();
    bool asked = false;
    // The assignment records whether the callback was ever reached.
    database->onNeedRepair = [&](Database&) { return asked = true; };
    std::vector<std::pair<NoticeKind, std::string>> notices;
    database->onNotice = [&](Database&, NoticeKind kind, std::string_view text) {
        notices.emplace_back(kind, std::string(text));
    };
    database->open();
    EXPECT_FALSE(asked);
    EXPECT_EQ(repairer.calls, 1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, NoticeKind::Information);
    EXPECT_EQ(notices[0].second,
              "Database file you are opening is of old format. It will be converted to the current Reelkeep "
              "database format now. It is recommended to make a backup of the database before continuing.");
    EXPECT_FALSE(database->engineSession()->needsRepair());
}

// One engine database object exists per file and session. A component in session "Other" gets its
// own object even for the same file, and its database name is checked only within that session.
TEST_F(DatabaseTest, ComponentsOfOneSessionShareTheFilesDatabaseObjectAndOtherSessionsDoNot) {
    createFile();
    auto first = component("videos");
    auto second = component("films");
    Session other;
    other.setSessionName("Other");
    auto elsewhere = component("");
    elsewhere->setSessionName("Other");
    elsewhere->setDatabaseName("videos");  // a name of another session's database
    first->open();
    second->open();
    elsewhere->open();
    EXPECT_EQ(first->engineSession()->databaseData(), second->engineSession()->databaseData());
    EXPECT_NE(first->engineSession()->databaseData(), elsewhere->engineSession()->databaseData());
    // The session is found by name in the session list, which yields `other`.
    EXPECT_EQ(&elsewhere->session(), &other);

    // One name once in a session, unless both share their handle.
    auto clash = component("");
    // Database names are compared without regard to case within a session.
    EXPECT_EQ(databaseErrorOf([&] { clash->setDatabaseName("VIDEOS"); }), "dbVideos: Duplicate database name 'VIDEOS'");
    clash->setDatabaseName("Films2");
    auto otherFilms = component("");
    otherFilms->setSessionName("Other");
    otherFilms->setDatabaseName("films2");
    // Moving to "Other" would clash with "films2" there, so the move is refused and clash stays in
    // the default session.
    EXPECT_EQ(databaseErrorOf([&] { clash->setSessionName("Other"); }), "dbVideos: Duplicate database name 'Films2'");
    EXPECT_EQ(&clash->session(), &SessionList::instance().defaultSession());
    auto sharing = component("");
    // Handle sharing can only be changed while closed, so second is closed and reopened.
    second->close();
    second->setHandleShared(true);
    second->open();
    sharing->setHandleShared(true);
    sharing->setDatabaseName("Films");
    sharing->open();
    EXPECT_EQ(sharing->engineSession(), second->engineSession());
    // The owner of the engine session takes its sharers along when it closes.
    second->close();
    EXPECT_FALSE(sharing->connected());
}

// Transaction calls on a closed component raise the component error. Once open, commit or rollback
// without a transaction raise code 20229.
TEST_F(DatabaseTest, RolledBackChangesAreGoneAfterReopeningAndCommittedOnesStay) {
    createFile();
    createFilms(2);
    auto database = component();
    const std::string closed = "dbVideos: Cannot perform this operation on a closed database";
    EXPECT_EQ(databaseErrorOf([&] { database->startTransaction(); }), closed);
    EXPECT_EQ(databaseErrorOf([&] { database->commit(false); }), closed);
    EXPECT_EQ(databaseErrorOf([&] { database->rollback(); }), closed);
    EXPECT_FALSE(database->inTransaction());

    database->open();
    EXPECT_EQ(test::errorCodeOf([&] { database->commit(false); }), 20229);
    EXPECT_EQ(test::errorCodeOf([&] { database->rollback(); }), 20229);
    {
        // The cursor is opened on the component's engine session, so its inserts join the
        // component's transaction.
        SessionCursor cursor(*database->engineSession());
        cursor.open("Films");
        database->startTransaction();
        EXPECT_EQ(databaseErrorOf([&] { database->startTransaction(); }), "dbVideos: Database already in transaction");
        EXPECT_TRUE(cursor.insert(film(cursor, 10)));
        EXPECT_TRUE(cursor.insert(film(cursor, 11)));
        database->commit(true);
        EXPECT_FALSE(database->inTransaction());

        database->startTransaction();
        EXPECT_TRUE(cursor.insert(film(cursor, 20)));
        EXPECT_TRUE(cursor.insert(film(cursor, 21)));
        // The count is 2 rows from createFilms, plus ids 10 and 11, plus the uncommitted 20 and
        // 21, giving 6.
        EXPECT_EQ(filmIds(*database).size(), 6u);  // the session sees its own changes
        database->rollback();
        EXPECT_FALSE(database->inTransaction());
    }
    database->close();
    database->open();
    std::vector<int64_t> ids = filmIds(*database);
    std::sort(ids.begin(), ids.end());
    // Ids 0 and 1 come from createFilms(2) and 10 and 11 were committed; 20 and 21 were rolled
    // back.
    EXPECT_EQ(ids, (std::vector<int64_t>{0, 1, 10, 11}));
}

// tableNames opens a closed component only for the call and closes it again. tableExists leaves
// the component open and matches names regardless of case.
TEST_F(DatabaseTest, TableNamesAndTableExists) {
    auto database = component();
    EXPECT_TRUE(database->tableNames().empty());  // no file: nothing, and no error
    createFile();
    createFilms(1);
    EXPECT_EQ(database->tableNames(), std::vector<std::string>{"Films"});
    EXPECT_FALSE(database->connected());  // closed again, as it was
    EXPECT_TRUE(database->tableExists("FILMS"));
    EXPECT_TRUE(database->connected());  // it stays open
    EXPECT_FALSE(database->tableExists("Actors"));
    EXPECT_EQ(database->tableNames(), std::vector<std::string>{"Films"});
    EXPECT_TRUE(database->connected());
}

// The page size and connection limit are written into the file by createDatabase and read back
// after open.
TEST_F(DatabaseTest, CreatingAndDeletingTheFile) {
    auto database = component();
    database->setMaxConnections(12);
    database->setPageSize(1024);
    database->createDatabase();
    database->open();
    EXPECT_EQ(database->maxConnections(), 12);
    EXPECT_EQ(database->pageSize(), 1024);
    // The file is open in this process under this session name.
    auto again = component("again");
    // While this session holds the file open, another component cannot create it (code 20092).
    EXPECT_EQ(test::errorCodeOf([&] { again->createDatabase(); }), 20092);
    EXPECT_EQ(databaseErrorOf([&] { database->deleteDatabase(); }),
              "dbVideos: Cannot perform this operation on an open database");
    database->close();
    // deleteDatabase returns true when it removed the file and false when there was none.
    EXPECT_TRUE(database->deleteDatabase());
    EXPECT_FALSE(database->deleteDatabase());
    EXPECT_EQ(databaseErrorOf([&] { database->open(); }), "dbVideos: Database file '" + file + "' does not exist");
}

}  // namespace
}  // namespace rk
