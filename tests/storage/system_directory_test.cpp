/*
 * Checks the system files that a database keeps: a directory on page 2, an active-sessions file
 * and a table list, each listed in the directory by kind. The fixture creates a fresh database
 * file, and reopen closes it and opens it again multi-user, so each test can check that committed
 * state survives on disk. createSystemFiles builds the three files in the system session and
 * applies its changes. The tests read entries and page types back, grow the table list over two
 * pages, check name rules, and check that SystemFiles creates and opens the whole set and that a
 * directory lacking its entries fails to open.
 */
#include "engine/storage/system_directory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/exception.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/system_files.h"
#include "support/temp_dir.h"
#include "support/thrown.h"

namespace rk {
namespace {

class SystemDirectoryTest : public ::testing::Test {
protected:
    SystemDirectoryTest() { manager.createDatabaseFile(path, {}, 8, 4096); }

    void reopen() {
        manager.closeDatabaseFile();
        Password password;
        OpenOptions options{.multiUser = true};
        bool needsRepair = false;
        // needsRepair is an output of the open, and the tests do not read it.
        manager.openDatabaseFile(path, password, options, needsRepair);
    }

    // The system files of a new database: the directory, a sessions file and the table list.
    void createSystemFiles() {
        SystemDirectory directory(manager);
        directory.create();
        TransactedInternalFile sessions(manager, PageType::ActiveSessionList);
        sessions.createFile(kSystemSession);
        // The directory stores only each file's start page, so a file must exist before its entry
        // is added.
        directory.addEntry(SystemFileKind::ActiveSessions, sessions.startPageNo());
        TableListFile tables(manager);
        directory.addEntry(SystemFileKind::TableList, tables.createFile());
        tables.save();
        directory.save();
        // Applying the system session writes every change to the file, so the files survive
        // reopen.
        manager.applyChanges(kSystemSession);
    }

    // Follows nextPageNo links from start and counts pages until kNoPage, stopping at 100 so that
    // a looping chain cannot hang the test; a two-page chain gives 2.
    size_t chainLength(PageNo start) {
        size_t count = 0;
        for (PageNo pageNo = start; pageNo != kNoPage && count < 100; ++count)
            pageNo = manager.getPage(kSystemSession, pageNo, true, kAnyPageType)->nextPageNo();
        return count;
    }

    test::TempDir dir;
    std::string path = dir.file("videos.rkdb");
    DiskPageManager manager;
};

TEST_F(SystemDirectoryTest, NewDatabaseFindsItsSystemFilesAfterReopening) {
    createSystemFiles();
    reopen();
    SystemDirectory directory(manager);
    directory.load();
    ASSERT_EQ(directory.entries().size(), 2u);
    const PageNo tableList = directory.findEntry(SystemFileKind::TableList);
    const PageNo sessions = directory.findEntry(SystemFileKind::ActiveSessions);
    EXPECT_NE(tableList, kNoPage);
    EXPECT_NE(sessions, kNoPage);
    EXPECT_NE(tableList, sessions);
    // The directory must sit on page 2, and each entry must lead to a page of the matching type.
    EXPECT_EQ(manager.getPage(kSystemSession, 2, true, kAnyPageType)->pageType(),
              static_cast<uint16_t>(PageType::FileSystemDirectory));
    EXPECT_EQ(manager.getPage(kSystemSession, tableList, true, kAnyPageType)->pageType(),
              static_cast<uint16_t>(PageType::TableList));
    EXPECT_EQ(manager.getPage(kSystemSession, sessions, true, kAnyPageType)->pageType(),
              static_cast<uint16_t>(PageType::ActiveSessionList));

    TableListFile tables(manager);
    tables.open(tableList);
    tables.load();
    // getTableNames clears its output first, so the stale name is gone from an empty table list.
    std::vector<std::string> names{"stale"};
    tables.getTableNames(names);
    EXPECT_TRUE(names.empty());
    // Opening a table list that is already open throws 30393.
    EXPECT_EQ(test::errorCodeOf([&] { tables.open(tableList); }), 30393);
}

TEST_F(SystemDirectoryTest, DirectoryMustStartAtPageTwo) {
    {
        // The scope ends the guard before applyChanges, so the extra page is committed and takes
        // page 2 ahead of the directory.
        PageGuard page = manager.addPage(kSystemSession, PageType::TableRecord);
        page->setDirty(true);
    }
    manager.applyChanges(kSystemSession);
    SystemDirectory directory(manager);
    // The directory would land on page 3, so create refuses with 30392 and names both page
    // numbers.
    const Exception e = test::thrown([&] { directory.create(); });
    EXPECT_EQ(e.code(), 30392);
    EXPECT_EQ(e.text(), "Error Creating SystemDirectory. SystemDirectoryPageNo=3. Real PageNo=2.");
    manager.cancelChanges(kSystemSession);
}

TEST_F(SystemDirectoryTest, TableListKeepsItsTablesAcrossReopening) {
    createSystemFiles();
    SystemDirectory directory(manager);
    directory.load();
    const PageNo start = directory.findEntry(SystemFileKind::TableList);
    {
        TableListFile tables(manager);
        tables.open(start);
        tables.load();
        for (int i = 0; i < 15; ++i)
            tables.addTable(i == 0 ? "Details" : "Table" + std::to_string(i), 100 + i, 10 + i, 20 + i, 30 + i);
        tables.save();
        manager.applyChanges(kSystemSession);
    }
    // 15 entries of 272 bytes and the file header do not fit one page of 4096 bytes.
    EXPECT_EQ(chainLength(start), 2u);
    reopen();

    TableListFile tables(manager);
    tables.open(start);
    tables.load();
    // The lookup ignores case: "details" finds the table stored as "Details".
    const TableFiles details = tables.getTableInfo("details");
    EXPECT_EQ(details.tableId, 100);
    EXPECT_EQ(details.metaDataStart, 10);
    EXPECT_EQ(details.mostUpdatedStart, 20);
    EXPECT_EQ(details.locksStart, 30);
    EXPECT_TRUE(tables.tableExists("TABLE14"));
    EXPECT_FALSE(tables.tableExists("Table15"));

    const Exception exists = test::thrown([&] { tables.addTable("DETAILS", 1, 1, 1, 1); });
    EXPECT_EQ(exists.code(), 30395);
    EXPECT_EQ(exists.text(), "Cannot create table. Table 'DETAILS' already exists");
    const Exception missing = test::thrown([&] { tables.getTableInfo("Nothing"); });
    EXPECT_EQ(missing.code(), 30396);
    EXPECT_EQ(missing.text(), "Table 'Nothing' not exists.");
    EXPECT_EQ(test::errorCodeOf([&] { tables.deleteTable("Nothing"); }), 30405);
    EXPECT_EQ(test::errorCodeOf([&] { tables.renameTable("Nothing", "Other"); }), 30397);
    // Renaming onto an existing name that differs only in case is refused with the same 30395 as a
    // duplicate add.
    EXPECT_EQ(test::errorCodeOf([&] { tables.renameTable("Table1", "details"); }), 30395);

    tables.deleteTable("table1");
    // A 300-character name is cut to 255 characters when stored.
    tables.renameTable("Table2", std::string(300, 'x'));
    tables.save();
    manager.applyChanges(kSystemSession);
    reopen();

    TableListFile again(manager);
    again.open(start);
    std::vector<std::string> names;
    again.getTableNames(names);
    // Names come back in stored order: the renamed Table2 keeps its place after Details, and
    // deleted Table1 is gone.
    ASSERT_EQ(names.size(), 14u);
    EXPECT_EQ(names[0], "Details");
    EXPECT_EQ(names[1], std::string(255, 'x'));
    EXPECT_EQ(names[2], "Table3");
    EXPECT_EQ(again.getTableInfo("Table3").tableId, 103);
    // The cut name is found in capitals and still carries Table2's id, 102.
    EXPECT_EQ(again.getTableInfo(std::string(255, 'X')).tableId, 102);
}

TEST_F(SystemDirectoryTest, SystemFilesOfANewDatabaseOpenWithIt) {
    const int32_t maxConnections = 5000;
    {
        SystemFiles files(manager);
        files.create(maxConnections);
        // create commits its own work, leaving no pending changes in the system session.
        EXPECT_FALSE(manager.hasChanges(kSystemSession));
    }
    reopen();
    SystemFiles files(manager);
    files.open();
    EXPECT_EQ(files.directory().entries().size(), 2u);
    // The sessions file gets one slot per allowed connection, 5000 here.
    EXPECT_EQ(files.sessions().slotCount(), maxConnections);
    EXPECT_EQ(files.sessions().startPageNo(), files.directory().findEntry(SystemFileKind::ActiveSessions));
    EXPECT_EQ(files.tableList().startPageNo(), files.directory().findEntry(SystemFileKind::TableList));
    std::vector<std::string> names;
    files.tableList().getTableNames(names);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(files.sessions().countActiveSlots(), 0);

    // Creating them again in a database that has them is refused and leaves nothing in the session.
    SystemFiles second(manager);
    // Creation fails at the directory's page-2 check with 30392 and leaves the system session
    // without pending changes.
    EXPECT_EQ(test::errorCodeOf([&] { second.create(10); }), 30392);
    EXPECT_FALSE(manager.hasChanges(kSystemSession));
}

TEST_F(SystemDirectoryTest, DirectoryWithoutItsEntriesIsRefused) {
    SystemDirectory directory(manager);
    directory.create();
    directory.save();
    manager.applyChanges(kSystemSession);
    SystemFiles files(manager);
    // A committed directory with no entries cannot be opened as system files and throws 20237.
    EXPECT_EQ(test::errorCodeOf([&] { files.open(); }), 20237);
}

}  // namespace
}  // namespace rk
