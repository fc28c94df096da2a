// Repairing and copying a database file through its component: the copy into FILE.tmp put in the
// file's place, what a repair that lost records keeps, a stop, a stale copy, the file steps
// failing one by one, copying into a file of other settings and giving free space back.
#include "components/copying_repairer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "components/database_copier.h"
#include "components/database_error.h"
#include "components/table.h"
#include "dataset_fixture.h"
#include "engine/disk/disk_database_data.h"
#include "engine/disk/disk_table_data.h"
#include "engine/os/faulty_file_system.h"
#include "support/file_bytes.h"
#include "support/thrown.h"
#include "table/test_cursor.h"

namespace rk::test {
namespace {

constexpr int kMovieCount = 400;

// The catalogue file with kMovieCount movies (Released 1000 + i, a summary on every tenth) and two
// categories, whose last commit was cut off after its first page write: the file needs repair.
class DatabaseRepairTest : public DataSetTest {
protected:
    DatabaseRepairTest() {
        Table movies;
        movies.setDatabaseName("videos");
        movies.setTableName("Movies");
        movies.open();
        for (int i = 0; i < kMovieCount; ++i) {
            movies.append();
            movies.fieldByName("Title").setAsString("Film " + std::to_string(i));
            movies.fieldByName("Released").setAsInteger(1900 + i % 200);
            movies.fieldByName("Rating").setAsInteger(i % 10);
            if (i % 10 == 0)
                movies.fieldByName("Summary").setAsString(std::string(3000, static_cast<char>('a' + i % 26)));
            movies.post();
        }
        movies.close();
        Table categories;
        categories.setDatabaseName("videos");
        categories.setTableName("Categories");
        categories.open();
        for (const char* code : {"CR", "HO"}) {
            categories.append();
            categories.fieldByName("Code").setAsString(code);
            categories.post();
        }
        categories.close();
        database.close();
        database.setSilentMode(true);
    }

    void interruptACommit() {
        os::FaultyFileSystem faulty;
        TestSession writer;
        DiskDatabaseData failing(file, faulty);
        failing.addSession(writer);
        {
            TestCursor cursor(writer);
            cursor.open(failing, "Movies");
            writer.transaction = true;
            for (int i = 0; i < 200; ++i) {
                std::vector<uint8_t> record = cursor.newRecord();
                setTextField(cursor.table->fieldDefs(), record, 1, "Uncommitted");
                EXPECT_TRUE(cursor.insert(record));
            }
            faulty.failAt(os::FaultyFileSystem::Op::Write, 3, EIO, true);
            EXPECT_NE(errorCodeOf([&] { failing.applyChanges(writer.sessionId(), false); }), 0);
            faulty.clearFaults();
            failing.cancelChanges(writer.sessionId());
        }
        failing.removeSession(writer);
    }

    // The ids of the Movies records, and the file's tables with their record counts, read through
    // the components; the database is closed again.
    std::set<std::int64_t> movieIds() {
        std::set<std::int64_t> ids;
        Table movies;
        movies.setDatabaseName("videos");
        movies.setTableName("Movies");
        movies.open();
        for (movies.first(); !movies.eof(); movies.next()) {
            ids.insert(movies.fieldByName("Id").asLargeInt());
            const int64_t id = movies.fieldByName("Id").asLargeInt();
            EXPECT_EQ(movies.fieldByName("Title").asString(), "Film " + std::to_string(id - 1));
            if ((id - 1) % 10 == 0) {
                EXPECT_EQ(movies.fieldByName("Summary").asString().size(), 3000u) << id;
            }
        }
        // The indexes were made anew: the title order reaches every record.
        movies.close();
        movies.setIndexName("ByTitle");
        movies.open();
        EXPECT_EQ(movies.recordCount(), static_cast<std::int64_t>(ids.size()));
        std::size_t inOrder = 0;
        for (movies.first(); !movies.eof(); movies.next())
            ++inOrder;
        EXPECT_EQ(inOrder, ids.size());
        movies.close();
        database.close();
        return ids;
    }
    static std::set<std::int64_t> allIds() {
        std::set<std::int64_t> ids;
        for (int i = 1; i <= kMovieCount; ++i)
            ids.insert(i);
        return ids;
    }
    bool needsRepair() {
        database.open();
        const bool needs = database.engineSession()->needsRepair();
        database.close();
        return needs;
    }
    // Overwrites record page `which` (in page-index order) of Movies with garbage; returns the
    // records that page held.
    int damageMoviePage(std::size_t which) {
        TestSession reader;
        PageNo pageNo = kNoPage;
        int held = 0;
        int64_t pageSize = 0;
        int64_t position = 0;
        {
            DiskDatabaseData data(file);
            data.addSession(reader);
            {
                TestCursor cursor(reader);
                cursor.open(data, "Movies");
                auto& records = static_cast<DiskTableData&>(*cursor.table).diskRecords().pageIndex();
                const std::vector<PageNo> pages = records.indexedPages(reader.sessionId());
                EXPECT_GT(pages.size(), which);
                pageNo = pages.at(which);
                held = records.counterOf(reader.sessionId(), pageNo);
            }
            pageSize = data.pageSize();
            position = data.manager().fileStore().pagePosition(pageNo);
            data.removeSession(reader);
        }
        Bytes bytes = readFile(file);
        std::fill_n(bytes.begin() + position, pageSize, uint8_t{0x5a});
        writeFile(file, bytes);
        return held;
    }

    const std::string copy = file + ".tmp";
};

TEST_F(DatabaseRepairTest, AFileNotClosedCleanlyIsRepairedWhenOpenedWithEveryCommittedRecord) {
    interruptACommit();
    ASSERT_TRUE(needsRepair());
    database.setSilentMode(false);
    int asked = 0;
    database.onNeedRepair = [&](Database&) { return ++asked > 0; };
    std::vector<std::string> events;
    std::vector<int> percents;
    database.beforeRepair = [&](Database&) { events.push_back("before"); };
    database.onRepairProgress = [&](Database&, int percent) {
        percents.push_back(percent);
        return true;
    };
    database.afterRepair = [&](Database&) { events.push_back("after"); };
    std::vector<std::string> notices;
    database.onNotice = [&](Database&, NoticeKind kind, std::string_view text) {
        EXPECT_EQ(kind, NoticeKind::Warning);
        notices.emplace_back(text);
    };
    const Bytes before = readFile(file);
    database.open();
    EXPECT_EQ(asked, 1);
    // The records of the commit that was cut off are counted, not found; the file as it was is
    // kept.
    EXPECT_EQ(
        notices,
        (std::vector<std::string>{"Error copying table \"Movies\". 200 records the table counted were not found on its "
                                  "pages\nThe database file as it was before the repair is kept as '" +
                                  file + ".damaged'.\n"}));
    EXPECT_EQ(readFile(file + ".damaged"), before);
    EXPECT_FALSE(database.engineSession()->needsRepair());
    EXPECT_EQ(database.tableNames(), (std::vector<std::string>{"Movies", "Categories"}));
    database.close();
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
    ASSERT_FALSE(percents.empty());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(movieIds(), allIds());
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp-source"));
}

TEST_F(DatabaseRepairTest, ADamagedPageLosesOnlyItsRecordsAndTheOriginalIsKept) {
    const int lost = damageMoviePage(1);
    ASSERT_GT(lost, 0);
    const Bytes damaged = readFile(file);

    const std::string messages = database.repairDatabase();
    EXPECT_EQ(messages, "Error copying table \"Movies\". " + std::to_string(lost) +
                            " records the table counted were not found on its pages\n"
                            "The database file as it was before the repair is kept as '" +
                            file + ".damaged'.\n");
    EXPECT_EQ(readFile(file + ".damaged"), damaged);
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_FALSE(needsRepair());
    const std::set<std::int64_t> ids = movieIds();
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kMovieCount - lost));
    // The records lost are those of one page: ids in one run.
    std::vector<std::int64_t> missing;
    const std::set<std::int64_t> all = allIds();
    std::set_difference(all.begin(), all.end(), ids.begin(), ids.end(), std::back_inserter(missing));
    ASSERT_EQ(missing.size(), static_cast<std::size_t>(lost));
    EXPECT_EQ(missing.back() - missing.front() + 1, lost);

    // A second repair of a damaged file keeps its original under the next free name.
    damageMoviePage(0);
    const std::string again = database.repairDatabase();
    EXPECT_NE(again.find("kept as '" + file + ".damaged2'"), std::string::npos) << again;
}

TEST_F(DatabaseRepairTest, AStoppedRepairLeavesTheFileAsItWas) {
    const Bytes before = readFile(file);
    database.onRepairProgress = [](Database&, int percent) { return percent < 30; };
    EXPECT_EQ(database.repairDatabase(), "Terminated by User.\n");
    EXPECT_EQ(readFile(file), before);
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_FALSE(database.connected());
    EXPECT_TRUE(database.silentMode());
    EXPECT_FALSE(database.exclusive());
}

TEST_F(DatabaseRepairTest, AStaleCopyIsReplacedNotOpened) {
    writeFile(copy, Bytes(5000, 0x33));
    EXPECT_EQ(database.repairDatabase(), "");
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(movieIds(), allIds());
}

// Every file step of the repair failing in turn: the repair raises an engine error, the original
// is as it was (or, when only the folder's sync failed, already replaced by the whole copy), and
// no copy is left behind.
TEST_F(DatabaseRepairTest, AFailingStepLeavesTheOriginalFileWhole) {
    using Op = os::FaultyFileSystem::Op;
    const Bytes original = readFile(file);
    struct Step {
        Op op;
        int nth;
    };
    std::vector<Step> steps;
    for (int nth = 1; nth < 4000; nth = nth * 3 / 2 + 1)
        steps.push_back({Op::Write, nth});
    for (int nth = 1; nth <= 40; nth += 3)
        steps.push_back({Op::Sync, nth});
    for (int nth = 1; nth < 400; nth = nth * 2 + 1)
        steps.push_back({Op::Read, nth});
    steps.push_back({Op::Rename, 1});
    steps.push_back({Op::Open, 2});
    int failures = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(static_cast<int>(step.op)) + " #" + std::to_string(step.nth));
        writeFile(file, original);
        std::filesystem::remove(file + ".damaged");
        os::FaultyFileSystem faulty;
        database.setFileSystem(faulty);
        faulty.failAt(step.op, step.nth, EIO);
        bool failed = false;
        std::string messages;
        try {
            messages = database.repairDatabase();
        } catch (const Exception& error) {
            failed = true;
            EXPECT_NE(error.code(), 0);
            EXPECT_FALSE(error.text().empty());
        }
        database.setFileSystem(os::FileSystem::native());
        EXPECT_FALSE(database.connected());
        EXPECT_FALSE(std::filesystem::exists(copy));
        if (failed) {
            ++failures;
            if (readFile(file) == original)
                continue;
            // Only a failure after the copy took the file's place leaves it changed.
            EXPECT_EQ(step.op, Op::Sync);
        }
        EXPECT_FALSE(needsRepair());
        if (messages.empty()) {
            EXPECT_EQ(movieIds(), allIds());
        } else {
            // A read of the original that failed counts its page as damaged: what the copy lost
            // stays in the original, kept beside it.
            EXPECT_EQ(step.op, Op::Read);
            EXPECT_EQ(readFile(file + ".damaged"), original);
        }
    }
    EXPECT_GT(failures, 10);

    // Keeping the original of a repair that lost records: its second name cannot be made.
    writeFile(file, original);
    damageMoviePage(0);
    const Bytes damaged = readFile(file);
    os::FaultyFileSystem faulty;
    database.setFileSystem(faulty);
    faulty.failAt(Op::Link, 1, EIO);
    const Exception refused = thrown([&] { database.repairDatabase(); });
    database.setFileSystem(os::FileSystem::native());
    EXPECT_EQ(refused.code(), 30562);
    EXPECT_EQ(refused.text(),
              "Cannot keep the damaged database file as '" + file + ".damaged'. link: Input/output error");
    EXPECT_EQ(readFile(file), damaged);
    EXPECT_FALSE(std::filesystem::exists(file + ".damaged"));
    EXPECT_FALSE(std::filesystem::exists(copy));
}

TEST_F(DatabaseRepairTest, ACopyTakesTheSettingsGivenAndTruncatingGivesFreePagesBack) {
    const std::string target = dir.file("copy.rkdb");
    DatabaseCopySettings settings;
    settings.targetFileName = target;
    settings.pageSize = 8192;
    settings.cryptoAlgorithm = 1;
    settings.password = "secret";
    std::string messages;
    EXPECT_TRUE(database.copyDatabase(settings, messages));
    EXPECT_EQ(messages, "");

    Database copied;
    copied.setDatabaseName("copied");
    copied.setDatabaseFileName(target);
    copied.setPassword("secret");
    copied.open();
    EXPECT_EQ(copied.pageSize(), 8192);
    EXPECT_EQ(copied.cryptoAlgorithm(), 1);
    EXPECT_FALSE(copied.engineSession()->needsRepair());
    EXPECT_EQ(copied.tableNames(), (std::vector<std::string>{"Movies", "Categories"}));
    copied.close();
    Table movies;
    movies.setDatabaseName("copied");
    movies.setTableName("Movies");
    movies.open();
    EXPECT_EQ(movies.recordCount(), kMovieCount);
    movies.close();
    // The table copied last lies at the end of the file.
    Table categories;
    categories.setDatabaseName("copied");
    categories.setTableName("Categories");
    categories.deleteTable();
    copied.close();

    const auto before = std::filesystem::file_size(target);
    copied.truncateFreeSpace();
    EXPECT_LT(std::filesystem::file_size(target), before);
    EXPECT_FALSE(copied.connected());
    EXPECT_FALSE(copied.exclusive());
    copied.open();
    EXPECT_EQ(copied.tableNames(), (std::vector<std::string>{"Movies"}));
    try {
        copied.truncateFreeSpace();
        FAIL() << "truncated an open database";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.text(), "Cannot perform this operation on an open database");
    }
}

}  // namespace
}  // namespace rk::test
