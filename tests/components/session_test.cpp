/*
 * Checks the process-wide session registry reached through SessionList::instance(): finding
 * sessions by name regardless of case, the empty name meaning the default session, the checks made
 * before a session is renamed or activated, and automatic names numbered across owners. Sessions
 * made in one test sit in that registry beside the shared default session for as long as they
 * live. LoggingDataset attaches through openDatasetDatabase and records its name when it is
 * closed, so the database tests can follow how datasets share or get a temporary database
 * component and in what order they close. The last test shows connected and active settings held
 * back until the owner finishes loading.
 */
#include "components/session.h"

#include <gtest/gtest.h>

#include "components/database_fixture.h"
#include "components/session_list.h"
#include "support/thrown.h"

namespace rk {
namespace {

using test::databaseErrorOf;
using test::DatabaseTest;

SessionList& sessions() {
    return SessionList::instance();
}

TEST(SessionTest, SessionsAreFoundByNameAndTheEmptyNameFindsTheDefaultOne) {
    Session& fallback = sessions().defaultSession();
    EXPECT_TRUE(fallback.isDefault());
    EXPECT_EQ(fallback.sessionName(), "Default");
    Session named;
    named.setSessionName("Catalogue");
    EXPECT_FALSE(named.isDefault());
    EXPECT_EQ(sessions().findSession(""), &fallback);
    // Lookup ignores case: "CATALOGUE" finds the session named "Catalogue".
    EXPECT_EQ(sessions().findSession("CATALOGUE"), &named);
    EXPECT_EQ(sessions().findSession("Nothing"), nullptr);
    // findSession answers nullptr for an unknown name, while getSession throws, here with code
    // 20002.
    const Exception unknown = test::thrown([] { sessions().getSession("Nothing"); });
    EXPECT_EQ(unknown.code(), 20002);
    EXPECT_EQ(unknown.text(), "Invalid session name 'Nothing'");
}

TEST(SessionTest, SessionNamesAreCheckedBeforeTheyChange) {
    Session first;
    first.setName("sesFirst");
    first.setSessionName("First");
    Session second;
    second.setSessionName("Second");
    // The duplicate check ignores case, and the message quotes the name as it was asked for.
    EXPECT_EQ(databaseErrorOf([&] { second.setSessionName("FIRST"); }), "Duplicate session name 'FIRST'");

    // Activation runs the start-up callback and needs a name; the default session starts first.
    int started = 0;
    Session unnamed;
    unnamed.onStartup = [&](Session&) { ++started; };
    EXPECT_EQ(databaseErrorOf([&] { unnamed.setActive(true); }), "Session name missing");
    EXPECT_FALSE(unnamed.active());
    first.onStartup = [&](Session&) { ++started; };
    first.setActive(true);
    EXPECT_EQ(started, 2);
    // Activating a named session leaves the default session active as well.
    EXPECT_TRUE(sessions().defaultSession().active());
    // Renaming an active session is refused; the message starts with the component name, not the
    // session name.
    EXPECT_EQ(databaseErrorOf([&] { first.setSessionName("Renamed"); }),
              "sesFirst: Cannot perform this operation on an active session");
    first.setActive(false);
    first.setSessionName("Renamed");
    EXPECT_EQ(sessions().findSession("renamed"), &first);
}

TEST(SessionTest, AnAutomaticNameTakesTheLowestFreeNumberAndReachesTheOwnersDatabases) {
    ComponentOwner form;
    Database database(&form);
    database.setDatabaseName("videos");
    Session session(&form);
    session.setName("Session1");
    session.setAutoSessionName(true);
    // The automatic name is the component name, an underscore and the lowest free number, here 1.
    EXPECT_EQ(session.sessionName(), "Session1_1");
    // A database owned by the same form takes up the automatic name and so resolves to this
    // session.
    EXPECT_EQ(database.sessionName(), "Session1_1");
    EXPECT_EQ(&database.session(), &session);
    EXPECT_EQ(databaseErrorOf([&] { session.setSessionName("Mine"); }),
              "Session1: Cannot modify SessionName while AutoSessionName is enabled");
    // While one session of an owner has an automatic name, constructing another session on that
    // owner throws.
    EXPECT_EQ(databaseErrorOf([&] { Session another(&form); }),
              "Cannot add a session to the form or data-module while session 'Session1_1' has AutoSessionName enabled");

    // Renaming the component renames the session.
    session.setName("sesMain");
    // The number stays 1 when the component is renamed; only the part before the underscore
    // follows the new name.
    EXPECT_EQ(session.sessionName(), "sesMain_1");

    ComponentOwner module;
    Session next(&module);
    next.setName("sesNext");
    next.setAutoSessionName(true);
    // Number 1 is still held by sesMain, so this session on another owner gets 2.
    EXPECT_EQ(next.sessionName(), "sesNext_2");
    session.setAutoSessionName(false);  // gives its number back
    ComponentOwner dialog;
    Session third(&dialog);
    third.setName("sesThird");
    third.setAutoSessionName(true);
    // With 1 given back, third takes it again although 2 is still in use: the lowest free number,
    // not the next one.
    EXPECT_EQ(third.sessionName(), "sesThird_1");

    ComponentOwner pair;
    Session one(&pair);
    Session two(&pair);
    // The refusal leaves the flag off.
    EXPECT_EQ(databaseErrorOf([&] { one.setAutoSessionName(true); }),
              "Cannot enable AutoSessionName property with more than one session on a form or data-module");
    EXPECT_FALSE(one.autoSessionName());
}

// A dataset as the database sees it, writing its name into `log` when it closes.
class LoggingDataset final : public AttachedDataset {
public:
    // query marks the dataset as a query, which the database closes before its other datasets.
    LoggingDataset(std::vector<std::string>& log, std::string name, bool query = false)
        : m_log(log), m_name(std::move(name)), m_query(query) {}
    // Closing in the destructor detaches the dataset from its database before the object goes
    // away.
    ~LoggingDataset() override { closeDataset(); }
    bool isQuery() const override { return m_query; }
    // database is cleared before closeDatasetDatabase runs, so any nested or repeated call returns
    // at the null check and the name is logged once per close.
    void closeDataset() override {
        if (database == nullptr)
            return;
        m_log.push_back(m_name);
        Database* closing = database;
        database = nullptr;
        closeDatasetDatabase(*this, *closing);
    }
    void open(std::string_view sessionName, std::string_view databaseName) {
        // Keeps the database the session gives back for these names, so closeDataset knows which
        // one to detach from.
        database = &openDatasetDatabase(*this, sessionName, databaseName, nullptr);
    }

    Database* database = nullptr;

private:
    std::vector<std::string>& m_log;
    std::string m_name;
    bool m_query;
};

TEST_F(DatabaseTest, DatasetsShareTheComponentOfTheirDatabaseNameAndCloseWithIt) {
    createFile();
    auto database = component();
    std::vector<std::string> log;
    LoggingDataset films(log, "films");
    LoggingDataset view(log, "view", true);
    LoggingDataset actors(log, "actors");
    // "VIDEOS" and "videos", with either the empty or the "Default" session name, all reach the
    // same database component.
    films.open("", "VIDEOS");
    view.open("Default", "videos");
    actors.open("", "videos");
    EXPECT_EQ(films.database, database.get());
    EXPECT_EQ(actors.database, database.get());
    EXPECT_TRUE(database->connected());
    // The query counts as well: three attached datasets, three references.
    EXPECT_EQ(database->refCount(), 3);
    // The queries close first, then the others from the last to the first.
    database->close();
    EXPECT_EQ(log, (std::vector<std::string>{"view", "actors", "films"}));
    EXPECT_TRUE(database->datasets().empty());
    EXPECT_EQ(database->refCount(), 0);

    // Without KeepConnection the last dataset to close closes the database.
    database->setKeepConnection(false);
    // With KeepConnection off, closing the first of two datasets keeps the database connected and
    // closing the last disconnects it.
    films.open("", "videos");
    actors.open("", "videos");
    films.closeDataset();
    EXPECT_TRUE(database->connected());
    actors.closeDataset();
    EXPECT_FALSE(database->connected());
}

TEST_F(DatabaseTest, ASessionMakesATemporaryDatabaseForANameNoComponentHas) {
    std::vector<std::string> log;
    Session& fallback = sessions().defaultSession();
    LoggingDataset scratch(log, "scratch");
    // No component is named MEMORY, so the session makes a temporary, silent database whose engine
    // file name is that name.
    scratch.open("", "MEMORY");
    ASSERT_NE(scratch.database, nullptr);
    EXPECT_TRUE(scratch.database->temporary());
    EXPECT_TRUE(scratch.database->silentMode());
    EXPECT_EQ(scratch.database->engineSession()->databaseData()->fileName(), "MEMORY");
    // The default session keeps its connections.
    scratch.closeDataset();
    ASSERT_NE(fallback.findDatabase("memory"), nullptr);
    EXPECT_TRUE(fallback.findDatabase("memory")->connected());
    // Deactivating the default session removes the temporary database it had kept.
    fallback.setActive(false);  // frees what it made
    EXPECT_EQ(fallback.findDatabase("memory"), nullptr);

    Session brief;
    brief.setSessionName("Brief");
    brief.setKeepConnections(false);
    LoggingDataset temp(log, "temp");
    // "brief" finds the session named "Brief".
    temp.open("brief", "TEMP");
    EXPECT_EQ(temp.database->engineSession()->databaseData()->fileName(), "TEMP");
    // With KeepConnections off, the temporary database goes as soon as its only dataset closes.
    temp.closeDataset();
    EXPECT_EQ(brief.findDatabase("TEMP"), nullptr);

    // A name that reaches nothing leaves nothing behind.
    LoggingDataset nowhere(log, "nowhere");
    // The failed open leaves brief with no database at all.
    EXPECT_NE(test::errorCodeOf([&] { nowhere.open("Brief", "videos"); }), 0);
    EXPECT_TRUE(brief.databases().empty());
}

TEST_F(DatabaseTest, ADatabasePlacedBeforeItsSessionExistedIsFoundByItsDatasets) {
    createFile();
    auto database = component("late");
    database->setSessionName("Late");
    // Until a session named Late exists, the database resolves to the default session.
    EXPECT_EQ(&database->session(), &sessions().defaultSession());
    {
        Session late;
        late.setSessionName("Late");
        std::vector<std::string> log;
        LoggingDataset films(log, "films");
        // Opening through the new session makes it take the database over.
        films.open("Late", "late");
        EXPECT_EQ(films.database, database.get());
        EXPECT_EQ(&database->session(), &late);
    }
    // Its session is gone: the database is closed and back in the default session.
    EXPECT_FALSE(database->connected());
    EXPECT_EQ(&database->session(), &sessions().defaultSession());
}

TEST_F(DatabaseTest, ComponentsTakeUpTheirStatesWhenTheirOwnerHasLoaded) {
    createFile();
    ComponentOwner form;
    // Between beginLoading and endLoading, setConnected and setActive only record the wanted
    // state; endLoading applies them once the session name and file are also set, whatever order
    // the components were set up in.
    form.beginLoading();
    Database database(&form);
    database.setName("dbVideos");
    database.setConnected(true);
    database.setSessionName("Loaded");
    database.setDatabaseName("videos");
    database.setDatabaseFileName(file);
    Session session(&form);
    session.setActive(true);
    session.setSessionName("Loaded");
    EXPECT_FALSE(database.connected());
    EXPECT_FALSE(session.active());
    form.endLoading();
    EXPECT_TRUE(database.connected());
    EXPECT_TRUE(session.active());
    EXPECT_EQ(&database.session(), &session);
}

}  // namespace
}  // namespace rk
