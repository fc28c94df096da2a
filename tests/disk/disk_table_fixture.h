// A database file with a session for tests of disk tables (cursors: table/test_cursor.h).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/disk/disk_database_data.h"
#include "engine/disk/disk_table_data.h"
#include "engine/disk/table_check.h"
#include "engine/storage/file_checker.h"
#include "support/temp_dir.h"
#include "table/table_fixture.h"
#include "table/test_cursor.h"

namespace rk::test {

// A new database file with one session attached.
class DiskTableTest : public ::testing::Test {
protected:
    DiskTableTest() {
        // The creating object lives only in the constructor; attach then opens a separate
        // DiskDatabaseData on the same path.
        DiskDatabaseData maker(path);
        maker.setMaxConnections(8);
        maker.createDatabase();
        attach();
    }
    ~DiskTableTest() override { detach(); }

    // The session's multi-user mode is set before the database object is built, so each attach can
    // open the file in either mode.
    void attach(bool shared = false) {
        session->setMultiUser(shared);
        database = std::make_unique<DiskDatabaseData>(path);
        database->addSession(*session);
    }
    void detach() {
        // The guard lets detach run more than once, for example in a test and again in the
        // destructor, after the database has been reset.
        if (database && session)
            database->removeSession(*session);
        database.reset();
    }
    void reopen() {
        detach();
        attach();
    }

    // Creates a table through a cursor that is left closed.
    void create(const std::string& name, const FieldDefs& fields, const IndexDefs& indexes = {},
                const ConstraintDefs& constraints = {}) {
        TestCursor creator(*session);
        database->getTableData(name).createTable(creator, fields, indexes, constraints);
    }

    FileCheckResult checkFile() {
        // Opens its own read-only page manager, so the check reads the file itself rather than
        // going through `database`.
        DiskPageManager checker;
        Password password;
        OpenOptions options;
        options.readOnly = true;
        bool needsRepair = false;
        checker.openDatabaseFile(path, password, options, needsRepair);
        FileCheckResult result = checkDatabaseFile(checker);
        // The tables as well: records against their indexes, BLOB values, pages of no table.
        if (result.systemFiles == SystemFilesState::Readable) {
            SystemFiles system(checker);
            system.open();
            const TablesCheckResult tables = checkTables(checker, system.tableList(), 0);
            result.problems.insert(result.problems.end(), tables.problems.begin(), tables.problems.end());
        }
        // Each problem is added as a failure that does not stop the test, so the caller still gets
        // the result and can assert ok().
        for (const std::string& problem : result.problems)
            ADD_FAILURE() << problem;
        checker.closeDatabaseFile();
        return result;
    }
    int32_t pagesOfType(const FileCheckResult& check, PageType type) const {
        return check.pagesByType[static_cast<size_t>(type)];
    }

    TempDir dir;
    std::string path = dir.file("videos.rkdb");
    std::unique_ptr<TestSession> session = std::make_unique<TestSession>();
    std::unique_ptr<DiskDatabaseData> database;
};

}  // namespace rk::test
