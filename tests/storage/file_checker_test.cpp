/*
 * Tests checkDatabaseFile by building small database files through DiskPageManager, changing bytes
 * on disk with readFile and writeFile, then opening the file shared and comparing the exact list
 * of problem strings the check reports. FileCheckerTest builds a file of committed record pages
 * and runs the check on it. InternalFilesCheckTest builds a file that also holds system files and
 * two tables, and records the start pages of their internal files. Damage cases rewrite a header
 * field, a page link, a size or a table-list entry at offsets derived from those pages. Every case
 * starts from a file that checks clean, so any problem reported comes from that case's change
 * alone.
 */
#include "engine/storage/file_checker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/storage/direct_internal_file.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/system_files.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace rk {
namespace {

using test::Bytes;
using test::readFile;
using test::writeFile;

class FileCheckerTest : public ::testing::Test {
protected:
    // A file of 512-byte pages with `records` committed record pages (pages 2, 3, ...).
    void build(const Password& password = {}, int records = 3, uint16_t extent = 8, uint16_t pageSize = 512) {
        // Record pages are added in session 0 and only reach disk at applyChanges(0); the close
        // follows so the check opens a file no other manager holds.
        DiskPageManager pm;
        pm.createDatabaseFile(path, password, extent, pageSize);
        for (int i = 0; i < records; ++i) {
            PageGuard page = pm.addPage(0, PageType::TableRecord);
            // Record i is filled with byte i + 1, so pages 2, 3 and 4 hold 1, 2 and 3 when records
            // is 3.
            std::fill_n(page->data(), page->dataSize(), static_cast<uint8_t>(i + 1));
        }
        pm.applyChanges(0);
        pm.closeDatabaseFile();
    }
    // Opens the file shared, as `rkdb check` does, and checks it.
    FileCheckResult check(Password password = {}) {
        DiskPageManager pm;
        pm.setRetryBudget({3, 1});
        OpenOptions options{.multiUser = true};
        bool needsRepair = false;
        // needsRepair is ignored: the check itself is what reports damage.
        pm.openDatabaseFile(path, password, options, needsRepair);
        return checkDatabaseFile(pm);
    }
    // Assumes 512-byte pages, so it only fits files built with the default page size; e.g. page 3
    // starts at kEmptyDatabaseSize + 1536.
    int64_t pageOffset(int32_t pageNo) const { return kEmptyDatabaseSize + int64_t{pageNo} * 512; }

    test::TempDir dir;
    std::string path = dir.file("check.rkdb");
};

// What the header says must agree with the file; each disagreement is one problem.
TEST_F(FileCheckerTest, HeaderDisagreementsAreReported) {
    // damage is a plain function pointer, which the capture-free lambdas below convert to.
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
        const char* problem;
    };
    const Case cases[] = {
        {"old version", [](Bytes& b) { storeLE(&b[18], 2.5); },
         "Header: Version is 2.500000: older than 2.990000, the file needs converting"},
        {"version 0", [](Bytes& b) { storeLE(&b[18], 0.0); },
         "Header: Version is 0.000000: older than 2.990000, the file needs converting"},
        {"negative version", [](Bytes& b) { storeLE(&b[18], -3.0); },
         "Header: Version is -3.000000: older than 2.990000, the file needs converting"},
        {"version not a number", [](Bytes& b) { storeLE(&b[18], std::nan("")); },
         "Header: Version is nan: older than 2.990000, the file needs converting"},
        {"plain file naming cipher 8", [](Bytes& b) { b[78] = 8; },
         "Crypt header: the file is marked plain but the crypt header holds a password check for cipher 8"},
        {"plain file naming cipher 255", [](Bytes& b) { b[78] = 255; },
         "Crypt header: the file is marked plain but the crypt header holds a password check for cipher 255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rebuilds the file, because the previous case left it damaged.
        build();
        Bytes b = readFile(path);
        c.damage(b);
        writeFile(path, b);
        const FileCheckResult result = check();
        // Each damage must yield exactly one problem, in exactly this wording.
        EXPECT_EQ(result.problems, std::vector<std::string>{c.problem});
    }
}

// Pages in use must be pages of a known, real type.
TEST_F(FileCheckerTest, InUsePagesOfNoRealTypeAreReported) {
    // Both type codes are tried in turn on page 3; pageTypeName supplies the name the message
    // uses.
    for (const uint16_t type : {uint16_t{0}, uint16_t{1}}) {
        build();
        Bytes b = readFile(path);
        storeLE(&b[pageOffset(3) + page_header::kPageType], type);
        writeFile(path, b);
        const FileCheckResult result = check();
        EXPECT_EQ(result.problems,
                  std::vector<std::string>{"Page 3: in use but of type " + std::string(pageTypeName(type))});
    }
}

// An encrypted file whose Encrypted byte was cleared opens as plain; its pages and its crypt
// header still say what it is.
TEST_F(FileCheckerTest, EncipheredPagesInAFileMarkedPlainAreReported) {
    build(Password{"secret", 0});
    Bytes b = readFile(path);
    b[43] = 0;
    writeFile(path, b);
    const FileCheckResult result = check();
    // One crypt-header problem and one for each of the three record pages, 2 to 4, in page order.
    ASSERT_EQ(result.problems.size(), 4u);
    EXPECT_EQ(result.problems[0],
              "Crypt header: the file is marked plain but the crypt header holds a password check for cipher 0");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(result.problems[1 + i], "Page " + std::to_string(2 + i) + ": enciphered page in a file marked plain");
}

// Large extents of large pages: the check costs what the pages the file holds cost, however
// many pages the extents could hold.
TEST_F(FileCheckerTest, LargeExtentsOfLargePagesAreCheckedByThePagesTheFileHolds) {
    // Extents of 65535 pages of 65535 bytes; pageOffset would be wrong here, but no bytes are
    // changed.
    build({}, 4, 65535, 65535);
    const FileCheckResult result = check();
    // gtest streams the message only when the expectation fails.
    EXPECT_TRUE(result.ok()) << result.problems.front();
    EXPECT_EQ(result.pagesByType[static_cast<size_t>(PageType::TableRecord)], 4);
    // Every page counted is either used or free, with none left over.
    EXPECT_EQ(result.usedPages + result.freePages, result.totalPages);
}

// Allocation marks pages in use before the commit writes them: a check between the two sees a
// transaction in progress, not damage.
TEST_F(FileCheckerTest, PagesAllocatedByAnOpenTransactionAreNoDamage) {
    build();
    // A second manager opened shared, whose added pages stay uncommitted until applyChanges below.
    DiskPageManager writer;
    OpenOptions options{.multiUser = true};
    Password password;
    bool needsRepair = false;
    writer.openDatabaseFile(path, password, options, needsRepair);
    for (int i = 0; i < 5; ++i) {
        PageGuard page = writer.addPage(0, PageType::TableRecord);
        std::fill_n(page->data(), page->dataSize(), uint8_t{9});
    }
    // The check runs through its own manager while the writer still holds five allocated but
    // unwritten pages.
    const FileCheckResult during = check();
    EXPECT_TRUE(during.ok()) << during.problems.front();
    EXPECT_EQ(during.unwrittenPages, 5);
    writer.applyChanges(0);
    const FileCheckResult after = check();
    EXPECT_TRUE(after.ok()) << after.problems.front();
    EXPECT_EQ(after.unwrittenPages, 0);
    // Three record pages from build plus the five committed here.
    EXPECT_EQ(after.pagesByType[static_cast<size_t>(PageType::TableRecord)], 8);
}

// A database of 512-byte pages with its system files and two tables, each with a metadata, a
// most-updated and a locks file, as the table layer makes them:
//   Movies: metadata of three pages (plain), most-updated of one, locks of two;
//   Series: metadata compressed into one page, most-updated of one, locks of two.
// The table list (two entries, 544 bytes) takes two pages. A scratch file was made and deleted,
// so `freePage` is free; `recordPage` is a record page in use.
class InternalFilesCheckTest : public FileCheckerTest {
protected:
    // Forty connections size each locks file at 12 * 40 = 480 bytes, two pages each as expected
    // below.
    static constexpr int32_t kConnections = 40;
    // Bytes of data per 512-byte page once the page header is taken off.
    static constexpr int kData = 512 - page_header::kSize;

    struct Table {
        PageNo metaData, mostUpdated, locks;
    };

    // Every test in this fixture starts from the file with tables; a test may rebuild it with a
    // password.
    void SetUp() override { buildWithTables(); }

    // The order matters: the table list is saved only after both tables are added, and the scratch
    // file is committed, then deleted and committed again, so that freePage is a page the bitmaps
    // mark free rather than one never allocated.
    void buildWithTables(const Password& password = {}) {
        DiskPageManager pm;
        pm.createDatabaseFile(path, password, 8, 512);
        SystemFiles files(pm);
        files.create(kConnections);
        movies = addTable(pm, files, "Movies", 2 * kData, CompressionAlgorithm::None);
        series = addTable(pm, files, "Series", 2000, CompressionAlgorithm::Zlib);
        files.tableList().save();
        {
            TransactedInternalFile scratch(pm, PageType::TableMetaData);
            scratch.createFile(kSystemSession);
            freePage = scratch.startPageNo();
            PageGuard record = pm.addPage(kSystemSession, PageType::TableRecord);
            record->setDirty(true);
            // recordPage gives the damage cases a page in use whose type is not one of the
            // internal-file types.
            recordPage = record->pageNo();
        }
        pm.applyChanges(kSystemSession);
        TransactedInternalFile scratch(pm, PageType::TableMetaData);
        scratch.open(freePage);
        scratch.deleteFile(kSystemSession);
        pm.applyChanges(kSystemSession);
        sessionsPage = files.directory().findEntry(SystemFileKind::ActiveSessions);
        tableListPage = files.tableList().startPageNo();
        pm.closeDatabaseFile();
    }

    // Each table gets a direct locks file and two transacted files, and their three start pages go
    // into one table-list entry; the check reaches the files only through those entries.
    Table addTable(DiskPageManager& pm, SystemFiles& files, const std::string& name, int32_t metaDataSize,
                   CompressionAlgorithm algorithm) {
        DirectInternalFile locks(pm, PageType::TableLocks);
        locks.createFile(12 * kConnections);
        TransactedInternalFile metaData(pm, PageType::TableMetaData), mostUpdated(pm, PageType::TableMostUpdated);
        metaData.createFile(kSystemSession);
        // Movies asks for 2 * kData bytes, which the expected report puts in three pages; Series'
        // 2000 bytes are compressed into one.
        const std::vector<uint8_t> header(static_cast<size_t>(metaDataSize), uint8_t{'m'});
        metaData.writeFile(kSystemSession, header.data(), 1, algorithm, metaDataSize);
        mostUpdated.createFile(kSystemSession);
        const std::vector<uint8_t> counters(20, uint8_t{0});
        // Twenty zero bytes fit the most-updated file in one page.
        mostUpdated.writeFile(kSystemSession, counters.data(), 0, CompressionAlgorithm::None, 20);
        files.tableList().addTable(name, pm.nextObjectId(), metaData.startPageNo(), mostUpdated.startPageNo(),
                                   locks.startPageNo());
        return {metaData.startPageNo(), mostUpdated.startPageNo(), locks.startPageNo()};
    }

    int64_t at(PageNo pageNo, int offset) const { return pageOffset(pageNo) + offset; }
    int64_t dataAt(PageNo pageNo, int offset) const { return at(pageNo, page_header::kSize + offset); }
    // Reads the next-page field from the header of pageNo in a byte image, so the tests can walk a
    // chain without opening the file.
    PageNo linkOf(const Bytes& b, PageNo pageNo) const {
        return loadLE<int32_t>(&b[static_cast<size_t>(at(pageNo, page_header::kNextPageNo))]);
    }
    static void put(Bytes& b, int64_t offset, int32_t value) {
        storeLE<int32_t>(&b[static_cast<size_t>(offset)], value);
    }
    // Sets both size fields of a plain transacted file.
    void setSize(Bytes& b, PageNo start, int32_t size) const {
        put(b, dataAt(start, internal_file_header::kStoredSize), size);
        put(b, dataAt(start, internal_file_header::kUncompressed), size);
    }

    // Filled in by buildWithTables; -1 until then.
    Table movies{}, series{};
    PageNo sessionsPage = -1, tableListPage = -1, freePage = -1, recordPage = -1;
};

TEST_F(InternalFilesCheckTest, SoundFileWithTablesChecksOk) {
    FileCheckResult result = check();
    EXPECT_TRUE(result.ok()) << result.problems.front();
    EXPECT_EQ(result.systemFiles, SystemFilesState::Readable);
    EXPECT_EQ(result.maxConnections, kConnections);
    struct Expected {
        PageType type;
        std::string table;
        PageNo start;
        int32_t pages;
    };
    // The check reports the directory (always page 2) first, then the active sessions and the
    // table list, then each table's three files in table-list order.
    const std::vector<Expected> expected = {
        {PageType::FileSystemDirectory, "", 2, 1},
        {PageType::ActiveSessionList, "", sessionsPage, 1},
        {PageType::TableList, "", tableListPage, 2},
        {PageType::TableMetaData, "Movies", movies.metaData, 3},
        {PageType::TableMostUpdated, "Movies", movies.mostUpdated, 1},
        {PageType::TableLocks, "Movies", movies.locks, 2},
        {PageType::TableMetaData, "Series", series.metaData, 1},
        {PageType::TableMostUpdated, "Series", series.mostUpdated, 1},
        {PageType::TableLocks, "Series", series.locks, 2},
    };
    ASSERT_EQ(result.internalFiles.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const InternalFileReport& file = result.internalFiles[i];
        EXPECT_EQ(file.type, expected[i].type);
        EXPECT_EQ(file.table, expected[i].table);
        EXPECT_EQ(file.startPageNo, expected[i].start);
        EXPECT_EQ(file.pages, expected[i].pages);
        EXPECT_TRUE(file.sound);
    }

    // Enciphered, the directory, the table list and the metadata are read deciphered.
    buildWithTables({"secret", 2});
    // The check opens with the same secret but a different second field from the build's and must
    // still read every internal file.
    result = check({"secret", 0});
    EXPECT_TRUE(result.ok()) << result.problems.front();
    EXPECT_EQ(result.systemFiles, SystemFilesState::Readable);
    EXPECT_EQ(result.internalFiles.size(), expected.size());
}

// Each kind of damage to the internal files is reported, and nothing else is; the check never
// throws for it.
TEST_F(InternalFilesCheckTest, DamageToTheInternalFilesIsReported) {
    const Bytes sound = readFile(path);
    // The second and third pages of the Movies metadata chain and the second locks page of Series,
    // read from the sound image.
    const PageNo moviesSecond = linkOf(sound, movies.metaData);
    const PageNo moviesThird = linkOf(sound, moviesSecond);
    const PageNo locksSecond = linkOf(sound, series.locks);
    const std::string moviesMeta = "Metadata file of table 'Movies' at page " + std::to_string(movies.metaData);
    const auto n = [](PageNo pageNo) { return std::to_string(pageNo); };
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        std::vector<std::string> problems;
    };
    const std::vector<Case> cases = {
        {"a link past the end",
         [&](Bytes& b) { put(b, at(moviesSecond, page_header::kNextPageNo), 5000); },
         {moviesMeta + ": page " + n(moviesSecond) + " links to page 5000, outside the file's " +
              n(static_cast<PageNo>((sound.size() - kEmptyDatabaseSize) / 512)) + " pages",
          "Page " + n(moviesThird) + ": a TableMetaData Page not reached by any internal file"}},
        {"a link to a free page",
         [&](Bytes& b) {
             // Both branches name series.locks, so this rewrites the link in the first Series
             // locks page, cutting off locksSecond.
             put(b, at(locksSecond - 1 == series.locks ? series.locks : series.locks, page_header::kNextPageNo),
                 freePage);
         },
         {"Locks file of table 'Series' at page " + n(series.locks) + ": page " + n(series.locks) + " links to page " +
              n(freePage) + ", which is free",
          "Page " + n(locksSecond) + ": a TableLocks Page not reached by any internal file"}},
        {"a link to a page of another type",
         [&](Bytes& b) { put(b, at(movies.metaData, page_header::kNextPageNo), recordPage); },
         {moviesMeta + ": page " + n(movies.metaData) + " links to page " + n(recordPage) +
              " of type TableRecord Page, not TableMetaData Page",
          "Page " + n(moviesSecond) + ": a TableMetaData Page not reached by any internal file",
          "Page " + n(moviesThird) + ": a TableMetaData Page not reached by any internal file"}},
        {"a loop",
         [&](Bytes& b) { put(b, at(moviesThird, page_header::kNextPageNo), movies.metaData); },
         {moviesMeta + ": page " + n(moviesThird) + " links to page " + n(movies.metaData) +
          " again: the chain loops"}},
        {"a chain shorter than its size",
         [&](Bytes& b) { put(b, at(moviesSecond, page_header::kNextPageNo), kNoPage); },
         {moviesMeta + ": its size of " + n(2 * kData) + " bytes needs 3 pages but its chain has 2",
          "Page " + n(moviesThird) + ": a TableMetaData Page not reached by any internal file"}},
        {"a page claimed by two files",
         [&](Bytes& b) {
             // The first entry's most-updated file (content offset 264) is the second's.
             put(b, dataAt(tableListPage, internal_file_header::kSize + 264), series.mostUpdated);
         },
         {"Page " + n(series.mostUpdated) + ": belongs to both Most-updated file of table 'Movies' at page " +
              n(series.mostUpdated) + " and Most-updated file of table 'Series' at page " + n(series.mostUpdated),
          "Page " + n(movies.mostUpdated) + ": a TableMostUpdated Page not reached by any internal file"}},
        {"a directory entry naming a page past the end",
         [&](Bytes& b) { put(b, dataAt(2, internal_file_header::kSize + 1), 9999); },
         {"Active sessions file at page 9999: starts at page 9999, outside the file's " +
          n(static_cast<PageNo>((sound.size() - kEmptyDatabaseSize) / 512)) + " pages"}},
        {"a compressed file claiming more than its stored bytes can hold",
         [&](Bytes& b) { put(b, dataAt(series.metaData, internal_file_header::kUncompressed), 2'000'000'000); },
         {"Metadata file of table 'Series' at page " + n(series.metaData) +
          ": an uncompressed size of 2000000000 is more than " +
          n(loadLE<int32_t>(&sound[static_cast<size_t>(dataAt(series.metaData, internal_file_header::kStoredSize))])) +
          " stored bytes can hold"}},
        {"a table list claiming more entries than the file has pages",
         [&](Bytes& b) {
             // 1,000,000 bytes of 272-byte entries would be about 3676 entries, more than the
             // file's pages.
             put(b, dataAt(tableListPage, internal_file_header::kUncompressed), 1'000'000);
             b[static_cast<size_t>(dataAt(tableListPage, internal_file_header::kAlgorithm))] = 2;
         },
         {"Table list at page " + n(tableListPage) +
          ": its size of 1000000 bytes holds more entries than the file has pages"}},
        {"a directory of no whole number of entries",
         [&](Bytes& b) { setSize(b, 2, 9); },
         {"System directory at page 2: its size of 9 bytes is no whole number of 5-byte entries",
          "System directory at page 2: no entry names the table list"}},
        {"a table list of no whole number of entries",
         [&](Bytes& b) { setSize(b, tableListPage, TableListFile::kEntrySize + 1); },
         {"Table list at page " + n(tableListPage) + ": its size of 273 bytes is no whole number of 272-byte entries"}},
        {"a table list that lost its second entry (its chain may stay longer than it needs)",
         [&](Bytes& b) { setSize(b, tableListPage, TableListFile::kEntrySize); },
         {"Page " + n(series.locks) + ": a TableLocks Page not reached by any internal file",
          "Page " + n(locksSecond) + ": a TableLocks Page not reached by any internal file",
          "Page " + n(series.metaData) + ": a TableMetaData Page not reached by any internal file",
          "Page " + n(series.mostUpdated) + ": a TableMostUpdated Page not reached by any internal file"}},
    };
    // Each case damages a fresh copy of the sound image, so no case sees an earlier case's damage.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = sound;
        c.damage(b);
        writeFile(path, b);
        const FileCheckResult result = check();
        EXPECT_EQ(result.problems, c.problems);
    }
}

}  // namespace
}  // namespace rk
