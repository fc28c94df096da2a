#include "engine/session/local_session.h"

#include <gtest/gtest.h>

#include "engine/disk/disk_database_data.h"
#include "engine/session/database_list.h"
#include "support/temp_dir.h"
#include "support/thrown.h"

namespace rk {
namespace {

class LocalSessionTest : public ::testing::Test {
protected:
    // A session on `file` (made when asked), with a session name and a password.
    std::unique_ptr<LocalSession> session(const std::string& sessionName, const std::string& password = {},
                                          bool create = false) {
        auto made = std::make_unique<LocalSession>();
        made->setDatabaseName("videos");
        made->setDatabaseFileName(file);
        made->setSessionName(sessionName);
        made->setPassword(Password{password, 0});
        if (create)
            made->createDatabase();
        return made;
    }

    test::TempDir dir;
    std::string file = dir.file("videos.rkdb");
};

TEST_F(LocalSessionTest, SessionsShareADatabaseObjectByFileAndSessionName) {
    const size_t before = DatabaseList::instance().size();
    auto first = session("Default", "secret", true);
    auto second = session("default", "secret");
    auto other = session("Other", "secret");
    first->setConnected(true);
    second->setConnected(true);
    other->setConnected(true);
    EXPECT_EQ(first->databaseData(), second->databaseData());
    EXPECT_NE(first->databaseData(), other->databaseData());
    EXPECT_EQ(DatabaseList::instance().size(), before + 2);

    // An encrypted file open already: another password is refused.
    auto wrong = session("Default", "guess");
    EXPECT_EQ(test::errorCodeOf([&] { wrong->setConnected(true); }), 20298);
    wrong->setConnected(false);

    // A file in use cannot be created again.
    EXPECT_EQ(test::errorCodeOf([&] { session("Default")->createDatabase(); }), 20092);

    // The object goes with the last session of its name; connecting again opens the file again.
    first->setConnected(false);
    EXPECT_EQ(DatabaseList::instance().size(), before + 2);
    second->setConnected(false);
    other->setConnected(false);
    EXPECT_EQ(DatabaseList::instance().size(), before);
    first->setConnected(true);
    EXPECT_TRUE(first->isConnected());
    EXPECT_TRUE(first->tableNames().empty());
}

TEST_F(LocalSessionTest, ProcessDatabasesAreNamedExactly) {
    LocalSession memory;
    memory.setDatabaseName("MEMORY");
    memory.setConnected(true);
    EXPECT_EQ(memory.databaseData()->fileName(), "MEMORY");
    EXPECT_EQ(memory.sessionId(), 0);
    LocalSession temp;
    temp.setDatabaseName("TEMP");
    temp.setConnected(true);
    EXPECT_EQ(temp.databaseData()->fileName(), "TEMP");
    const size_t before = DatabaseList::instance().size();
    memory.setConnected(false);
    temp.setConnected(false);
    EXPECT_EQ(DatabaseList::instance().size(), before);  // they stay

    // Spelled in lower case, "memory" is a file name: here one that does not exist.
    LocalSession file;
    file.setDatabaseName("memory");
    file.setDatabaseFileName(dir.file("memory"));
    EXPECT_FALSE(file.isProcessDatabase());
    EXPECT_NE(test::errorCodeOf([&] { file.setConnected(true); }), 0);
    file.setConnected(false);
    EXPECT_EQ(DatabaseList::instance().size(), before);
}

TEST_F(LocalSessionTest, TransactionsAndNamedObjects) {
    auto s = session("Default", {}, true);
    s->setConnected(true);
    EXPECT_EQ(test::errorCodeOf([&] { s->commit(false); }), 20229);
    EXPECT_EQ(test::errorCodeOf([&] { s->rollback(); }), 20229);
    s->startTransaction();
    EXPECT_TRUE(s->inTransaction());
    s->commit(true);
    EXPECT_FALSE(s->inTransaction());

    // The last value of a field replaces the one before; an object without an id replaces by name.
    s->setLastValue(7, 10);
    s->setLastValue(7, 11);
    EXPECT_EQ(s->lastValue(7), 11);
    EXPECT_EQ(s->lastValue(8), std::nullopt);
    auto named = std::make_unique<SessionNamedObject>();
    named->name = "Marker";
    s->addNamedObject(std::move(named));
    auto again = std::make_unique<SessionNamedObject>();
    again->name = "MARKER";
    SessionNamedObject* kept = again.get();
    s->addNamedObject(std::move(again));
    EXPECT_EQ(s->findNamedObject("marker"), kept);
    s->removeNamedObject(7);
    EXPECT_EQ(s->lastValue(7), std::nullopt);
}

}  // namespace
}  // namespace rk
