/*
 * Tests a record manager that stores fixed-size records in slots on its table's pages. It tracks
 * those pages through a page index whose root page the fixture keeps, and it holds its counts in a
 * counter block that the caller saves and loads. The fixture commits the empty index when it is
 * built. reopen carries the root and the saved counters into a new manager. The tests compare
 * inserts, deletes and updates, navigation order, record numbers and page counts with fixed
 * expectations or with a std::map model. Other tests check which pages a manager treats as its own
 * and how often the file is touched on reads.
 */
#include "engine/disk/disk_record_manager.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/base/byte_order.h"
#include "engine/os/faulty_file_system.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/file_checker.h"
#include "support/temp_dir.h"
#include "support/thrown.h"
#include "table/table_fixture.h"

namespace rk {
namespace {

// A table of 100-byte stored records (1 byte of null flags, an integer, a text of 94 characters)
// in a database of 4096-byte pages: 40 records per page.
class DiskRecordManagerTest : public ::testing::Test {
protected:
    static bool build(FieldDefs& fields) {
        test::addField(fields, "Id", ColumnType::Integer);
        test::addField(fields, "Title", ColumnType::String, 94);
        fields.calculateOffsets();
        return true;
    }

    DiskRecordManagerTest() {
        pages.createDatabaseFile(path, {}, 8, 4096);
        // Committing the new index lets a manager built later from the same root, in reopen or in
        // a test, find it.
        root = records->createPageIndex(0);
        pages.applyChanges(0);
    }

    void reopen() {
        // The counters are copied out before the manager is destroyed, because the replacement is
        // built only from the root and gets them back through loadCounters.
        const std::vector<uint8_t> counters = saved();
        records.reset();
        pages.closeDatabaseFile();
        Password password;
        OpenOptions options;
        bool needsRepair = false;
        pages.openDatabaseFile(path, password, options, needsRepair);
        // The ownership tag must stay 7: PagesOfAnotherTableAreNotOurs shows that a manager with
        // another tag does not see these pages.
        records = std::make_unique<DiskRecordManager>(pages, format, RecordOwnership{7}, root);
        records->loadCounters(counters.data());
    }

    std::vector<uint8_t> saved() const {
        std::vector<uint8_t> counters(DiskRecordManager::kCountersSize);
        records->saveCounters(counters.data());
        return counters;
    }

    std::vector<uint8_t> recordOf(int32_t id) const {
        // Starts from an all-NULL record and clears the flag byte so both fields count as set. It
        // then stores the id little-endian at its offset and one letter of title.
        std::vector<uint8_t> record = test::nullRecord(fields);
        record[0] = 0;
        storeLE<int32_t>(record.data() + fields[0].memoryOffset(), id);
        record[static_cast<size_t>(fields[1].memoryOffset())] = 'A';
        return record;
    }

    int32_t idIn(const std::vector<uint8_t>& record) const {
        return loadLE<int32_t>(record.data() + fields[0].memoryOffset());
    }

    // The id of the record reached, or -1.
    int32_t move(NavigationDirection direction, RecordId from, bool first = false, bool last = false,
                 NavigationResult* result = nullptr, RecordId* at = nullptr) {
        // The buffer is sized to one in-memory record; the result and the record id reached are
        // copied out only when their pointers are given.
        std::vector<uint8_t> buffer(static_cast<size_t>(format.memoryRecordSize()));
        NavigationRequest request{direction, from, buffer, first, last};
        records->getRecord(0, request);
        if (result)
            *result = request.result;
        if (at)
            *at = request.recordId;
        return request.result == NavigationResult::Found ? idIn(buffer) : -1;
    }

    test::TempDir dir;
    std::string path = dir.file("videos.rkdb");
    FieldDefs fields;
    // Declaration order matters here: fields comes before built and built before format, so format
    // is constructed from fields whose offsets are already calculated.
    bool built = build(fields);
    RecordFormat format{fields};
    DiskPageManager pages;
    // Built without a root, so the constructor body creates the page index.
    std::unique_ptr<DiskRecordManager> records = std::make_unique<DiskRecordManager>(pages, format, RecordOwnership{7});
    PageNo root = kNoPage;
};

TEST_F(DiskRecordManagerTest, FortyRecordsAPageAndEmptiedPagesAreFreed) {
    EXPECT_EQ(records->layout().recordsPerPage, 40);
    std::vector<RecordId> ids(41);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(records->insertRecord(0, recordOf(i), ids[static_cast<size_t>(i)]));
    // The slot a delete frees is the next insert's.
    RecordId gone = ids[5];
    ASSERT_TRUE(records->deleteRecord(0, gone));
    RecordId again;
    ASSERT_TRUE(records->insertRecord(0, recordOf(100), again));
    // The delete freed ids[5]'s slot, and the next insert took it.
    EXPECT_EQ(again, ids[5]);

    // The first page already holds 40 records, so the 41st goes to a second page.
    ASSERT_TRUE(records->insertRecord(0, recordOf(40), ids[40]));
    pages.applyChanges(0);
    EXPECT_EQ(ids[39].pageNo, ids[0].pageNo);
    EXPECT_NE(ids[40].pageNo, ids[0].pageNo);
    EXPECT_EQ(checkDatabaseFile(pages).pagesByType[static_cast<int>(PageType::TableRecord)], 2);

    RecordId last = ids[40];
    // That record is alone on the second page, so the commit frees the page and one TableRecord
    // page remains.
    ASSERT_TRUE(records->deleteRecord(0, last));
    pages.applyChanges(0);
    EXPECT_EQ(checkDatabaseFile(pages).pagesByType[static_cast<int>(PageType::TableRecord)], 1);
    // The id of a record on a freed page finds nothing.
    NavigationResult result;
    EXPECT_EQ(move(NavigationDirection::Current, ids[40], false, false, &result), -1);
    EXPECT_EQ(result, NavigationResult::NotFound);
    EXPECT_FALSE(records->updateRecord(0, recordOf(1), ids[40]));
    // The page index's per-page counts must add up to the manager's record total.
    records->pageIndex().checkRecordCount(0, records->recordCount());
}

// Random inserts, updates and deletes against a model, with navigation and numbering checked
// throughout, then again after a reopen and after the page index is rebuilt from the pages.
TEST_F(DiskRecordManagerTest, AgreesWithAModel) {
    // Keyed by RecordId, so walking the map gives the order the forward and backward navigation is
    // expected to follow.
    std::map<RecordId, int32_t> model;
    std::mt19937 random(5);
    int32_t next = 0;
    auto check = [&] {
        ASSERT_EQ(records->recordCount(), static_cast<int64_t>(model.size()));
        // Forward and backward walks see the model in order.
        RecordId at;
        NavigationResult result;
        // first=true starts before the first record; each later step moves Next from the id just
        // reached.
        int32_t id = move(NavigationDirection::Next, {}, true, false, &result, &at);
        for (const auto& [rid, value] : model) {
            ASSERT_EQ(id, value);
            ASSERT_EQ(at, rid);
            id = move(NavigationDirection::Next, at, false, false, &result, &at);
        }
        ASSERT_EQ(result, model.empty() ? NavigationResult::AfterLast : NavigationResult::AfterLast);
        // last=true starts past the last record and walks back with Prior.
        id = move(NavigationDirection::Prior, {}, false, true, &result, &at);
        for (auto it = model.rbegin(); it != model.rend(); ++it) {
            ASSERT_EQ(id, it->second);
            id = move(NavigationDirection::Prior, at, false, false, &result, &at);
        }
        int64_t number = 1;
        for (const auto& [rid, value] : model) {
            // Record numbers are 1-based. Only numbers 1, 18, 35, … are looked up both ways, and
            // each must map to the model's id at that position.
            if (number % 17 == 1) {
                ASSERT_EQ(records->recordByNumber(0, number), rid);
                ASSERT_EQ(records->recordNumber(0, rid), number);
            }
            ++number;
        }
        records->pageIndex().checkRecordCount(0, records->recordCount());
    };
    for (int step = 0; step < 3000; ++step) {
        // Values 0–5 insert (60%), 6–8 delete (30%) and 9 updates (10%); an empty model always
        // inserts, so a random pick below never divides by zero.
        const int action = static_cast<int>(random() % 10);
        if (action < 6 || model.empty()) {
            RecordId id;
            ASSERT_TRUE(records->insertRecord(0, recordOf(next), id));
            // A new id must not match a live record, even when it reuses a freed slot.
            ASSERT_FALSE(model.count(id));
            model[id] = next++;
        } else if (action < 9) {
            // Picks a uniformly random live record by walking the map from its start.
            auto it = std::next(model.begin(), static_cast<long>(random() % model.size()));
            RecordId id = it->first;
            ASSERT_TRUE(records->deleteRecord(0, id));
            model.erase(it);
        } else {
            auto it = std::next(model.begin(), static_cast<long>(random() % model.size()));
            ASSERT_TRUE(records->updateRecord(0, recordOf(next), it->first));
            it->second = next++;
        }
        // Runs at steps 0, 500, …, 2500, once after the loop, and again after reopen and after the
        // rebuild.
        if (step % 500 == 0)
            check();
    }
    check();
    pages.applyChanges(0);
    reopen();
    check();
    // The index is rebuilt from the pages the disk store reports as used, and the checks must
    // still pass against the same model.
    records->rebuildPageIndex(0, [&](PageNo pageNo) { return pages.diskStore().isPageUsed(pageNo); });
    check();
}

TEST_F(DiskRecordManagerTest, PagesOfAnotherTableAreNotOurs) {
    RecordId id;
    ASSERT_TRUE(records->insertRecord(0, recordOf(1), id));
    pages.applyChanges(0);
    const std::vector<uint8_t> counters = saved();
    std::vector<uint8_t> buffer(static_cast<size_t>(format.memoryRecordSize()));

    // Same file, root and counters, but tag 8: the record's page belongs to tag 7, so reads,
    // updates and numbering all find nothing.
    DiskRecordManager other(pages, format, RecordOwnership{8}, root);
    other.loadCounters(counters.data());
    NavigationRequest request{NavigationDirection::Current, id, buffer};
    other.getRecord(0, request);
    EXPECT_EQ(request.result, NavigationResult::NotFound);
    EXPECT_FALSE(other.updateRecord(0, recordOf(2), id));
    EXPECT_EQ(other.recordNumber(0, id), -1);

    // In repair mode every record page is taken.
    DiskRecordManager repair(pages, format, RecordOwnership{8, true}, root);
    repair.loadCounters(counters.data());
    request = NavigationRequest{NavigationDirection::Current, id, buffer};
    repair.getRecord(0, request);
    EXPECT_EQ(request.result, NavigationResult::Found);
}

// A record on a page the manager holds is read without asking the file for its page count (a
// lock and a read of its header each time); a number past the end of the file still finds nothing.
TEST_F(DiskRecordManagerTest, HeldPagesAreReadWithoutAskingTheFile) {
    RecordId id;
    ASSERT_TRUE(records->insertRecord(0, recordOf(1), id));
    pages.applyChanges(0);
    const std::vector<uint8_t> counters = saved();
    // The test's own manager and file are closed so that a second page manager can open the file
    // over a file system that counts its calls.
    records.reset();
    pages.closeDatabaseFile();

    using Op = os::FaultyFileSystem::Op;
    os::FaultyFileSystem files;
    DiskPageManager shared(files);
    Password password;
    OpenOptions options;
    bool needsRepair = false;
    shared.openDatabaseFile(path, password, options, needsRepair);
    DiskRecordManager reader(shared, format, RecordOwnership{7}, root);
    reader.loadCounters(counters.data());
    std::vector<uint8_t> buffer(static_cast<size_t>(format.memoryRecordSize()));
    const auto read = [&](const RecordId& at) {
        NavigationRequest request{NavigationDirection::Current, at, buffer};
        reader.getRecord(0, request);
        return request.result;
    };
    // The first read may still go to the file; the lock and read counts after it are the baseline.
    ASSERT_EQ(read(id), NavigationResult::Found);
    const int locks = files.calls(Op::Lock);
    const int reads = files.calls(Op::Read);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(read(id), NavigationResult::Found);
        EXPECT_EQ(idIn(buffer), 1);
    }
    // The three later reads of the same held page added no lock and no read call.
    EXPECT_EQ(files.calls(Op::Lock), locks);
    EXPECT_EQ(files.calls(Op::Read), reads);
    // A page number five past the file's page count gives NotFound, not an error.
    EXPECT_EQ(read({shared.pageCount() + 5, 0}), NavigationResult::NotFound);
    shared.closeDatabaseFile();
}

}  // namespace
}  // namespace rk
