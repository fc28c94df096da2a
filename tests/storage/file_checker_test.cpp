#include "engine/storage/file_checker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/storage/disk_page_manager.h"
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
        DiskPageManager pm;
        pm.createDatabaseFile(path, password, extent, pageSize);
        for (int i = 0; i < records; ++i) {
            PageGuard page = pm.addPage(0, PageType::TableRecord);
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
        pm.openDatabaseFile(path, password, options, needsRepair);
        return checkDatabaseFile(pm);
    }
    int64_t pageOffset(int32_t pageNo) const { return kEmptyDatabaseSize + int64_t{pageNo} * 512; }

    test::TempDir dir;
    std::string path = dir.file("check.rkdb");
};

// What the header says must agree with the file; each disagreement is one problem.
TEST_F(FileCheckerTest, HeaderDisagreementsAreReported) {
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
        build();
        Bytes b = readFile(path);
        c.damage(b);
        writeFile(path, b);
        const FileCheckResult result = check();
        EXPECT_EQ(result.problems, std::vector<std::string>{c.problem});
    }
}

// Pages in use must be pages of a known, real type.
TEST_F(FileCheckerTest, InUsePagesOfNoRealTypeAreReported) {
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
    ASSERT_EQ(result.problems.size(), 4u);
    EXPECT_EQ(result.problems[0],
              "Crypt header: the file is marked plain but the crypt header holds a password check for cipher 0");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(result.problems[1 + i], "Page " + std::to_string(2 + i) + ": enciphered page in a file marked plain");
}

// Large extents of large pages: the check costs what the pages the file holds cost, however
// many pages the extents could hold.
TEST_F(FileCheckerTest, LargeExtentsOfLargePagesAreCheckedByThePagesTheFileHolds) {
    build({}, 4, 65535, 65535);
    const FileCheckResult result = check();
    EXPECT_TRUE(result.ok()) << result.problems.front();
    EXPECT_EQ(result.pagesByType[static_cast<size_t>(PageType::TableRecord)], 4);
    EXPECT_EQ(result.usedPages + result.freePages, result.totalPages);
}

// Allocation marks pages in use before the commit writes them: a check between the two sees a
// transaction in progress, not damage.
TEST_F(FileCheckerTest, PagesAllocatedByAnOpenTransactionAreNoDamage) {
    build();
    DiskPageManager writer;
    OpenOptions options{.multiUser = true};
    Password password;
    bool needsRepair = false;
    writer.openDatabaseFile(path, password, options, needsRepair);
    for (int i = 0; i < 5; ++i) {
        PageGuard page = writer.addPage(0, PageType::TableRecord);
        std::fill_n(page->data(), page->dataSize(), uint8_t{9});
    }
    const FileCheckResult during = check();
    EXPECT_TRUE(during.ok()) << during.problems.front();
    EXPECT_EQ(during.unwrittenPages, 5);
    writer.applyChanges(0);
    const FileCheckResult after = check();
    EXPECT_TRUE(after.ok()) << after.problems.front();
    EXPECT_EQ(after.unwrittenPages, 0);
    EXPECT_EQ(after.pagesByType[static_cast<size_t>(PageType::TableRecord)], 8);
}

}  // namespace
}  // namespace rk
