// rkdb repair and rkdb compact on a file of one table with several record pages.
#include <gtest/gtest.h>

#include <filesystem>

#include "disk/disk_table_fixture.h"
#include "support/file_bytes.h"
#include "support/run_program.h"

namespace rk {
namespace {

using test::ProgramResult;
using test::setIntField;
using test::setTextField;
using test::TestCursor;

// Films (Id, Title; an index on Title) with 300 rows.
class RkdbRepairTest : public test::DiskTableTest {
protected:
    // Builds Films with a case-sensitive ascending index on Title, inserts 300 rows and then
    // detaches, so each test starts with the file closed and rkdb able to open it.
    RkdbRepairTest() {
        test::addField(films, "Id", ColumnType::Integer);
        test::addField(films, "Title", ColumnType::String, 40);
        // Offsets are computed once every field is added and before the definition is handed to
        // create.
        films.calculateOffsets();
        IndexDefs indexes;
        IndexDef& byTitle = indexes.createAndAdd();
        byTitle.setName("ByTitle");
        byTitle.setColumns({"Title"}, {"ASC"}, {"CASE"});
        create("Films", films, indexes);
        fill("Films", 300);
        detach();
    }

    // Uses the Films field definitions whatever `table` is named, so it only suits a table with
    // that layout. Row i gets Id i and Title "Film i" for i from 1 to count, and each insert must
    // succeed; a count of 0 inserts nothing.
    void fill(const std::string& table, int32_t count) {
        TestCursor cursor(*session);
        cursor.open(*database, table);
        for (int32_t i = 1; i <= count; ++i) {
            std::vector<uint8_t> record = cursor.newRecord();
            setIntField(films, record, 0, i);
            setTextField(films, record, 1, "Film " + std::to_string(i));
            EXPECT_TRUE(cursor.insert(record));
        }
    }
    // Overwrites the second record page of Films with garbage; returns the records it held.
    int damageFilmsPage() {
        // The page number, its record count, the page size and the byte position are all read
        // while attached. The bytes are overwritten only after detach, so the damage lands in the
        // file with no open database in this process.
        attach();
        PageNo pageNo = kNoPage;
        int held = 0;
        {
            TestCursor cursor(*session);
            cursor.open(*database, "Films");
            auto& index = static_cast<DiskTableData&>(*cursor.table).diskRecords().pageIndex();
            // at(1) takes the second page the index lists and throws std::out_of_range if fewer
            // than two are listed.
            pageNo = index.indexedPages(session->sessionId()).at(1);
            // The index's own count for that page is the number repair is expected to report as
            // lost.
            held = index.counterOf(session->sessionId(), pageNo);
        }
        const int64_t pageSize = database->pageSize();
        const int64_t position = database->manager().fileStore().pagePosition(pageNo);
        detach();
        test::Bytes bytes = test::readFile(path);
        // Exactly one page, starting at its byte position, is filled with a single repeated byte.
        std::fill_n(bytes.begin() + position, pageSize, uint8_t{0xa5});
        test::writeFile(path, bytes);
        return held;
    }

    // Runs the built rkdb with these arguments and no extra environment.
    ProgramResult rkdb(const std::vector<std::string>& args) { return test::runProgram(RKDB_PROGRAM, args, {}); }

    FieldDefs films;
};

// On an intact file, repair prints only "ok" and all 300 records stay. After the damage, check
// fails and repair still exits 0. It names the lost count, keeps the damaged file unchanged as a
// .damaged copy and leaves a file that passes check with 300 - lost records.
TEST_F(RkdbRepairTest, RepairSaysOkForASoundFileAndWhatWasLostForADamagedOne) {
    const ProgramResult sound = rkdb({"repair", path});
    EXPECT_EQ(sound.exitCode, 0) << sound.err;
    EXPECT_EQ(sound.out, "ok\n");
    EXPECT_EQ(rkdb({"tables", path}).out, "Films: 300 records\n");

    const int lost = damageFilmsPage();
    // Captured before repair so that the .damaged copy can be compared byte for byte.
    const test::Bytes damaged = test::readFile(path);
    EXPECT_EQ(rkdb({"check", path}).exitCode, 1);
    const ProgramResult repaired = rkdb({"repair", path});
    EXPECT_EQ(repaired.exitCode, 0) << repaired.err;
    EXPECT_EQ(repaired.out, "Error copying table \"Films\". " + std::to_string(lost) +
                                " records the table counted were not found on its pages\n"
                                "The database file as it was before the repair is kept as '" +
                                path + ".damaged'.\n");
    EXPECT_EQ(test::readFile(path + ".damaged"), damaged);
    const ProgramResult check = rkdb({"check", path});
    EXPECT_EQ(check.exitCode, 0) << check.out;
    EXPECT_EQ(rkdb({"tables", path}).out, "Films: " + std::to_string(300 - lost) + " records\n");
}

TEST_F(RkdbRepairTest, CompactGivesTheFreeTailBackAndRefusesAFileThatNeedsRepair) {
    // Three pages at the end of the file, used and freed again: fewer than the file gives back by
    // itself when its last page is freed.
    attach();
    // Pages are added in one commit and freed in a second one, so they are in the file as used
    // pages before they become free.
    std::vector<PageNo> added;
    for (int i = 0; i < 3; ++i) {
        PageGuard page = database->manager().addPage(0, PageType::TableRecord);
        added.push_back(page->pageNo());
    }
    database->applyChanges(0, false);
    for (PageNo pageNo : added)
        database->manager().removePage(0, pageNo);
    database->applyChanges(0, false);
    detach();
    // Measured after detach so that the committed pages are counted in the size.
    const auto before = std::filesystem::file_size(path);
    const ProgramResult compacted = rkdb({"compact", path});
    EXPECT_EQ(compacted.exitCode, 0) << compacted.err;
    const auto after = std::filesystem::file_size(path);
    EXPECT_LT(after, before);
    // The report must carry exactly the two sizes measured around the run.
    EXPECT_EQ(compacted.out,
              "Size: " + std::to_string(before) + " bytes before, " + std::to_string(after) + " bytes after\n");
    EXPECT_EQ(rkdb({"check", path}).exitCode, 0);
    EXPECT_EQ(rkdb({"tables", path}).out, "Films: 300 records\n");

    // A commit cut off: State 1 in the header.
    test::Bytes bytes = test::readFile(path);
    // The refused compact must leave the changed file exactly as written.
    bytes[42] = 1;
    test::writeFile(path, bytes);
    const ProgramResult refused = rkdb({"compact", path});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "rkdb compact: the file needs repair first (rkdb repair " + path + ")\n");
    EXPECT_EQ(test::readFile(path), bytes);
}

// While this process has the file attached, both commands fail at once with --wait 0. Each must
// print nothing to standard output, leave the file unchanged and create none of its scratch files.
// After detach, both commands succeed.
TEST_F(RkdbRepairTest, RepairAndCompactRefuseAFileAnotherProgramHasOpen) {
    // A page freed at the end of the file, so that compact would have something to give back.
    attach();
    const PageNo added = database->manager().addPage(0, PageType::TableRecord)->pageNo();
    database->applyChanges(0, false);
    database->manager().removePage(0, added);
    database->applyChanges(0, false);
    detach();
    // This process holds the file open, as the catalogue would.
    attach();
    const test::Bytes before = test::readFile(path);
    for (const std::string command : {"repair", "compact"}) {
        const ProgramResult refused = rkdb({command, path, "--wait", "0"});
        EXPECT_EQ(refused.exitCode, 1) << command;
        EXPECT_EQ(refused.out, "") << command;
        // rfind(text, 0) == 0 checks only that stderr starts with the message; more text may
        // follow it.
        EXPECT_EQ(refused.err.rfind(
                      "rkdb " + command + ": '" + path + "' is open in another program; close it there first", 0),
                  0u)
            << refused.err;
        EXPECT_EQ(test::readFile(path), before) << command;
        for (const char* scratch : {".tmp", ".tmp-source", ".damaged"})
            EXPECT_FALSE(std::filesystem::exists(path + scratch)) << command << scratch;
    }
    detach();
    // Once the other program has closed it, both run.
    EXPECT_EQ(rkdb({"repair", path}).out, "ok\n");
    EXPECT_EQ(rkdb({"compact", path}).exitCode, 0);
}

// Each wrong call exits 1, writes nothing to standard output and starts stderr with its message.
// The file must be byte-identical after all of them.
TEST_F(RkdbRepairTest, WrongInvocationsChangeNothing) {
    const test::Bytes before = test::readFile(path);
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"repair"}, "rkdb repair: a database file name is needed\n"},
        {{"compact", path, "--fast"}, "rkdb compact: unknown option --fast\n"},
        {{"repair", path, "--wait", "x"}, "rkdb repair: --wait takes a number from 0 to 3600\n"},
        {{"repair", path, path}, "rkdb repair: unexpected argument " + path + "\n"},
        {{"compact", dir.file("missing.rkdb")},
         "rkdb compact: '" + dir.file("missing.rkdb") + "' is not a database file\n"},
    };
    for (const auto& c : cases) {
        const ProgramResult result = rkdb(c.args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind(c.err, 0), 0u) << result.err;
    }
    EXPECT_EQ(test::readFile(path), before);
}

}  // namespace
}  // namespace rk
