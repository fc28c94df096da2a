/*
 * Tests DiskTableFiles directly over a new database file, with no database object above it. The
 * fixture creates the table's files, commits them through the page manager and opens their locks.
 * Each test saves a header or counters, commits with applyChanges, and then reads them back, some
 * after reopen() closes and reopens the whole file. Writes reach the file only at applyChanges,
 * and the start pages kept in `starts` are how a reopened DiskTableFiles finds the same files
 * again.
 */
#include "engine/disk/disk_table_files.h"

#include <gtest/gtest.h>

#include "engine/storage/file_checker.h"
#include "support/temp_dir.h"
#include "support/thrown.h"
#include "table/table_fixture.h"

namespace rk {
namespace {

class DiskTableFilesTest : public ::testing::Test {
protected:
    DiskTableFilesTest() {
        pages.createDatabaseFile(path, {}, 8, 512);
        // The start pages returned here are what reopen() hands back to open(); the 20 given here
        // is the session count the first test reads back from locks() after reopening.
        starts = files->createFiles(20);
        // The creation is committed before openLocks runs, so the locks are opened on files that
        // are already in the file.
        pages.applyChanges(kSystemSession);
        files->openLocks();
    }
    void reopen() {
        // The files object is built over `pages`, so it is destroyed before the page manager
        // closes the file it reads through.
        files.reset();
        pages.closeDatabaseFile();
        Password password;
        OpenOptions options{.multiUser = true};
        bool needsRepair = false;
        pages.openDatabaseFile(path, password, options, needsRepair);
        files = std::make_unique<DiskTableFiles>(pages);
        files->open(starts);
    }
    // Counts pages of one type by checking the whole file through `pages`, so only changes already
    // applied are counted.
    int pagesOf(PageType type) { return checkDatabaseFile(pages).pagesByType[static_cast<int>(type)]; }

    test::TempDir dir;
    std::string path = dir.file("videos.rkdb");
    DiskPageManager pages;
    std::unique_ptr<DiskTableFiles> files = std::make_unique<DiskTableFiles>(pages);
    TableFiles starts;
};

TEST_F(DiskTableFilesTest, HeaderAndCountersReadBackAfterReopening) {
    TableHeader header;
    test::addField(header.fields, "Id", ColumnType::AutoInc);
    // Id plus these 30 columns gives 31 fields, so the last one, at index 30, is Column29.
    for (int i = 0; i < 30; ++i)  // enough definitions for the header to span pages
        test::addField(header.fields, "Column" + std::to_string(i), ColumnType::String, 40);
    header.fields.calculateOffsets();
    IndexDef& byId = header.indexes.createAndAdd();
    byId.setName("ById");
    byId.setPrimary(true);
    byId.setColumns({"Id"}, {"ASC"}, {"CASE"});
    IndexDef& sorting = header.indexes.createAndAdd();
    sorting.setName("TEMPORARY_INDEX_1");
    sorting.setTemporary(true);
    sorting.setColumns({"Column1"}, {"ASC"}, {"CASE"});
    header.constraints.addNotNull().setTargetName("Column2");
    // blobIndexRoot is left at its default here, and the test expects it to load back as kNoPage.
    header.recordIndexRoot = 17;
    files->saveHeader(header);
    // lastValues {5, 0, 0}, changeCount 12 and recordCount 34, which the asserts below read back
    // field by field.
    files->saveMostUpdated(kSystemSession, MostUpdated{{5, 0, 0}, 12, 34});
    pages.applyChanges(kSystemSession);

    reopen();
    TableHeader loaded;
    files->loadHeader(kSystemSession, loaded);
    ASSERT_EQ(loaded.fields.count(), 31);
    EXPECT_EQ(loaded.fields[30].name(), "Column29");
    EXPECT_EQ(loaded.fields[0].columnType(), ColumnType::AutoInc);
    ASSERT_EQ(loaded.indexes.count(), 1);  // temporary indexes are never stored
    EXPECT_EQ(loaded.indexes[0].name(), "ById");
    EXPECT_EQ(loaded.constraints.count(), 1);
    EXPECT_EQ(loaded.recordIndexRoot, 17);
    EXPECT_EQ(loaded.blobIndexRoot, kNoPage);
    const MostUpdated counters = files->loadMostUpdated(kSystemSession);
    EXPECT_EQ(counters.lastValues, (std::vector<int64_t>{5, 0, 0}));
    EXPECT_EQ(counters.changeCount, 12);
    EXPECT_EQ(counters.recordCount, 34);
    EXPECT_EQ(files->locks().sessionCount(), 20);
}

TEST_F(DiskTableFilesTest, CountersThatLieAreRefused) {
    // A counter count far beyond the file's few bytes.
    std::vector<uint8_t> bytes(20, 0);
    bytes[0] = 0xFF;
    bytes[1] = 0xFF;
    bytes[2] = 0xFF;
    bytes[3] = 0x0F;
    // Opens the counters file by its start page and writes the bytes as they are, without going
    // through saveMostUpdated.
    TransactedInternalFile raw(pages, PageType::TableMostUpdated);
    raw.open(starts.mostUpdatedStart);
    raw.writeFile(kSystemSession, bytes.data(), 0, CompressionAlgorithm::None, static_cast<int32_t>(bytes.size()));
    pages.applyChanges(kSystemSession);
    // errorCodeOf runs the call and yields the code of the error it threw.
    EXPECT_EQ(test::errorCodeOf([&] { files->loadMostUpdated(kSystemSession); }), 20164);
    // An empty metadata file is no header.
    TableHeader header;
    // Any error will do here; no particular code is required.
    EXPECT_NE(test::errorCodeOf([&] { files->loadHeader(kSystemSession, header); }), 0);
}

TEST_F(DiskTableFilesTest, DeletingFreesEveryFile) {
    // Counters are saved and committed first, so the counts below are taken over a file whose
    // table files are all in place.
    files->saveMostUpdated(kSystemSession, MostUpdated{{1}, 1, 1});
    pages.applyChanges(kSystemSession);
    EXPECT_EQ(pagesOf(PageType::TableLocks), 1);
    files->deleteFiles();
    // The deletion must be committed before pagesOf can see the freed pages.
    pages.applyChanges(kSystemSession);
    EXPECT_EQ(pagesOf(PageType::TableLocks), 0);
    EXPECT_EQ(pagesOf(PageType::TableMetaData), 0);
    EXPECT_EQ(pagesOf(PageType::TableMostUpdated), 0);
}

}  // namespace
}  // namespace rk
