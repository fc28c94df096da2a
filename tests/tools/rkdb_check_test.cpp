#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/table/page_index.h"
#include "support/child_process.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace rk {
namespace {

using test::ProgramResult;

class RkdbCheckTest : public ::testing::Test {
protected:
    ProgramResult rkdb(const std::vector<std::string>& args) {
        return test::runProgram(RKDB_PROGRAM, args, {{"RKDB_PASSWORD", "check me"}});
    }
    // A database with `count` committed record pages and one index page; returns the last
    // record page.
    int32_t build(const Password& password, int count) {
        DiskPageManager pm;
        pm.createDatabaseFile(db, password, 8, 512);
        int32_t last = -1;
        for (int i = 0; i <= count; ++i) {
            PageGuard page = pm.addPage(0, i == count ? PageType::TableIndex : PageType::TableRecord);
            std::memset(page->data(), i, page->dataSize());
            if (i < count)
                last = page->pageNo();
        }
        pm.applyChanges(0);
        pm.closeDatabaseFile();
        return last;
    }

    test::TempDir dir;
    std::string db = dir.file("videos.rkdb");
};

TEST_F(RkdbCheckTest, SoundFileSummaryEndsInOk) {
    build({}, 9);  // pages 2 to 11 in a file of 14
    const ProgramResult check = rkdb({"check", db});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_EQ(check.out,
              "Pages: 14 (used 12, free 2)\n"
              "  EAM Page: 1\n"
              "  PFS Page: 1\n"
              "  TableRecord Page: 9\n"
              "  TableIndex Page: 1\n"
              "ok\n");
    const ProgramResult info = rkdb({"info", db});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("\nPagesByType: EAM Page 1, PFS Page 1, TableRecord Page 9, TableIndex Page 1\n"
                            "FreePages: 2\n"),
              std::string::npos)
        << info.out;
}

// Another program's transaction has pages allocated but not written: counted, not damage.
TEST_F(RkdbCheckTest, PagesOfATransactionInProgressAreCountedNotReported) {
    build({"check me", 0}, 2);
    DiskPageManager writer;
    Password password{"check me", 0};
    OpenOptions options{.multiUser = true};
    bool needsRepair = false;
    writer.openDatabaseFile(db, password, options, needsRepair);
    PageGuard page = writer.addPage(0, PageType::TableRecord);
    page.reset();
    const ProgramResult check = rkdb({"check", db});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("  not written yet: 1 (allocated for a transaction not committed yet, or lost when its "
                             "program stopped)\nok\n"),
              std::string::npos)
        << check.out;
    writer.cancelChanges(0);
}

TEST_F(RkdbCheckTest, ListsEveryProblemAndFails) {
    const int32_t damaged = build({"check me", 3}, 9);
    EXPECT_EQ(rkdb({"check", db}).exitCode, 0);
    {
        DiskPageManager pm;
        Password password{"check me", 0};
        OpenOptions options;
        bool needsRepair = false;
        pm.openDatabaseFile(db, password, options, needsRepair);
        uint8_t byte = 0;
        pm.fileStore().readPageBytes(&byte, damaged, 1, 300);
        byte ^= 0x40;
        pm.fileStore().writePageBytes(&byte, damaged, 1, 300);
        // Page 2 marked free in the PFS bitmap while it holds a record page: the next allocation
        // would overwrite it, and the EAM code of its extent no longer agrees.
        pm.fileStore().readPageBytes(&byte, 0, 1, kPageHeaderSize);
        byte &= static_cast<uint8_t>(~0x04);
        pm.fileStore().writePageBytes(&byte, 0, 1, kPageHeaderSize);
        pm.closeDatabaseFile();
    }
    const ProgramResult check = rkdb({"check", db});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(check.out,
              "EAM page 1: extent 0 (pages 0 to 7) is marked 3 but its pages say 1\n"
              "Page 2: marked free but holds a live TableRecord Page\n"
              "Decrypt page error. Check CRC failed. PageNo: " +
                  std::to_string(damaged) +
                  "\n"
                  "3 problems found\n");
}

// An EAM page of nothing but 0xFF bytes gives thousands of problems: the first hundred are
// listed, the rest counted.
TEST_F(RkdbCheckTest, ListsTheFirstHundredProblemsAndCountsTheRest) {
    build({}, 3);
    {
        DiskPageManager pm;
        Password password;
        OpenOptions options;
        bool needsRepair = false;
        pm.openDatabaseFile(db, password, options, needsRepair);
        const std::vector<uint8_t> ones(512 - kPageHeaderSize, 0xFF);
        pm.fileStore().writePageBytes(ones.data(), 1, static_cast<int>(ones.size()), kPageHeaderSize);
        pm.closeDatabaseFile();
    }
    const ProgramResult check = rkdb({"check", db});
    EXPECT_EQ(check.exitCode, 1);
    std::vector<std::string> lines;
    std::istringstream in(check.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 102u) << check.out.substr(0, 2000);
    const size_t total = std::stoul(lines.back());
    ASSERT_GT(total, 101u);
    EXPECT_EQ(lines.back(), std::to_string(total) + " problems found");
    EXPECT_EQ(lines[100], "... and " + std::to_string(total - 100) + " more problems");
    EXPECT_EQ(lines[0].rfind("EAM page 1: ", 0), 0u) << lines[0];
}

// While another process holds the database lock, rkdb says what it waits for and gives up after
// the time --wait allows.
TEST_F(RkdbCheckTest, WaitsForTheDatabaseLockThenGivesUp) {
    build({"check me", 0}, 2);
    {
        DiskPageManager holder;  // the child's copy holds the file and the lock
        test::HeldByChild child([&] {
            Password password{"check me", 0};
            OpenOptions options{.multiUser = true};
            bool needsRepair = false;
            holder.openDatabaseFile(db, password, options, needsRepair);
            return holder.lockPoints().lockDatabase();
        });
        ASSERT_TRUE(child.ready());
        const ProgramResult locked = rkdb({"check", db, "--wait", "1"});
        EXPECT_EQ(locked.exitCode, 1);
        EXPECT_EQ(locked.err, "waiting for the database lock...\nDatabase is locked - Native error: 20230\n");
        EXPECT_EQ(locked.out, "");
        // Opening through a database component waits as long.
        const ProgramResult tables = rkdb({"tables", db, "--wait", "1"});
        EXPECT_EQ(tables.exitCode, 1);
        EXPECT_EQ(tables.err, "waiting for the database lock...\nDatabase is locked - Native error: 20230\n");
    }
    const ProgramResult free = rkdb({"check", db, "--wait", "1"});
    EXPECT_EQ(free.exitCode, 0) << free.err;
    EXPECT_EQ(free.err, "");
}

// Every B-tree found by its root is walked: a sound one is counted, a broken link is listed.
TEST_F(RkdbCheckTest, WalksEveryBTreeFromItsRoot) {
    PageNo root = kNoPage;
    {
        DiskPageManager pm;
        pm.createDatabaseFile(db, {}, 8, 512);
        BlobPageIndex index(pm);
        root = index.createRoot(0);
        for (PageNo page = 1000; page < 1300; ++page)
            index.addToPage(0, page, 7);
        pm.applyChanges(0);
        pm.closeDatabaseFile();
    }
    const ProgramResult sound = rkdb({"check", db});
    EXPECT_EQ(sound.exitCode, 0) << sound.out << sound.err;
    EXPECT_NE(sound.out.find("B-trees: 1 (300 entries)\nok\n"), std::string::npos) << sound.out;

    // Break the chain of the root's second child: its link back points at itself.
    PageNo child = kNoPage;
    {
        DiskPageManager pm;
        Password password;
        OpenOptions options;
        bool needsRepair = false;
        pm.openDatabaseFile(db, password, options, needsRepair);
        uint8_t entry[4];
        // The root's entry 1: a 4-byte key, then the child's page number.
        pm.fileStore().readPageBytes(entry, root, 4, page_header::kSize + 18 + 8 + 4);
        child = loadLE<int32_t>(entry);
        storeLE<int32_t>(entry, child);
        pm.fileStore().writePageBytes(entry, child, 4, page_header::kSize + 2);
        pm.closeDatabaseFile();
    }
    const ProgramResult broken = rkdb({"check", db});
    EXPECT_EQ(broken.exitCode, 1) << broken.out;
    EXPECT_NE(broken.out.find("B-tree at page " + std::to_string(root) + ": "), std::string::npos) << broken.out;

    // A second root claiming the first tree's leaf: the page is reported as in two trees.
    {
        DiskPageManager pm;
        Password password;
        OpenOptions options;
        bool needsRepair = false;
        pm.openDatabaseFile(db, password, options, needsRepair);
        uint8_t prev[4];
        storeLE<int32_t>(prev, kNoPage);
        pm.fileStore().writePageBytes(prev, child, 4, page_header::kSize + 2);
        const uint8_t rootFlag = 1;
        pm.fileStore().writePageBytes(&rootFlag, child, 1, page_header::kSize);
        pm.closeDatabaseFile();
    }
    const ProgramResult twice = rkdb({"check", db});
    EXPECT_EQ(twice.exitCode, 1) << twice.out;
    EXPECT_NE(twice.out.find(" is also in the B-tree at page "), std::string::npos) << twice.out;
}

TEST_F(RkdbCheckTest, MissingFileFails) {
    const ProgramResult check = rkdb({"check", dir.file("none.rkdb")});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(check.out, "");
    EXPECT_NE(check.err.find("30364"), std::string::npos) << check.err;
}

}  // namespace
}  // namespace rk
