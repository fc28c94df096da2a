/*
 * Checks how record pages size their slots and then drives a page's slot operations against a
 * std::set model of which slots are in use. The first test needs no database: it checks layout
 * arithmetic alone. The fixture creates a database file, adds one TableRecord page in session 0
 * for table 77 and cancels session 0 on teardown, so each test starts on an empty page. Each
 * RecordPage is built over that page with a layout for 100-byte records in a 4056-byte data area,
 * and later tests check how a forged layout and a page's stamp and type are refused.
 */
#include "engine/storage/record_page.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "engine/storage/disk_page_manager.h"
#include "support/temp_dir.h"
#include "support/thrown.h"

namespace rk {
namespace {

// A layout keeps one spare byte and one bitmap bit per record: 40 records of 100 bytes take 4000
// bytes plus a 5-byte bitmap, 4005 of 4056, while 41 would need 41 × 100.125 ≈ 4105 bytes, more
// than 4055.
TEST(RecordPageLayoutTest, RecordsPerPageAlwaysFitTheDataArea) {
    const RecordPageLayout hundred = RecordPageLayout::forRecordSize(100, 4056);
    EXPECT_EQ(hundred.recordsPerPage, 40);
    EXPECT_EQ(hundred.bitmapSize, 5);
    EXPECT_EQ(RecordPageLayout::forRecordSize(4054, 4056).recordsPerPage, 1);
    // A record as large as the whole data area, or of zero bytes, is refused with 20174; 4054
    // still fits because 4054 plus one bitmap byte is 4055.
    EXPECT_EQ(test::errorCodeOf([] { RecordPageLayout::forRecordSize(4056, 4056); }), 20174);
    EXPECT_EQ(test::errorCodeOf([] { RecordPageLayout::forRecordSize(0, 4056); }), 20174);
    // For every record size at each of three data-area sizes, the chosen count must fit and must
    // also be the largest count that fits.
    for (int dataSize : {472, 4056, 65495}) {
        for (int size = 1; size < dataSize - 1; ++size) {
            const RecordPageLayout layout = RecordPageLayout::forRecordSize(size, dataSize);
            ASSERT_LE(layout.recordsPerPage * size + layout.bitmapSize, dataSize) << size;
            // One more record would not fit with its bitmap bit and the spare byte.
            ASSERT_GT((layout.recordsPerPage + 1) * (size + 0.125), dataSize - 1) << size;
        }
    }
}

class RecordPageTest : public ::testing::Test {
protected:
    // A page's table id is set so that the page's ownership can be checked in
    // APageBelongsToItsTableOnly.
    RecordPageTest() {
        manager.createDatabaseFile(dir.file("videos.rkdb"), {}, 8, 4096);
        page = manager.addPage(0, PageType::TableRecord);
        page->setTableId(77);
    }
    ~RecordPageTest() override {
        // The page guard is released before session 0's changes are cancelled, so no reference to
        // the added page outlives them.
        page = {};
        manager.cancelChanges(0);
    }

    // The tag is truncated to a byte, so step 300 fills the image with 44; equal images are all
    // the test compares.
    std::vector<uint8_t> image(int tag) const { return std::vector<uint8_t>(100, static_cast<uint8_t>(tag)); }

    test::TempDir dir;
    DiskPageManager manager;
    PageGuard page;
    RecordPageLayout layout = RecordPageLayout::forRecordSize(100, 4056);
};

// Starting from an empty page, each lookup that needs a record throws, and the firstRecord message
// names the page number and a count of 0.
TEST_F(RecordPageTest, SlotsAgainstAModel) {
    RecordPage records(*page, layout);
    EXPECT_EQ(test::thrown([&] { records.firstRecord(); }).text(),
              "Record not found. PageNo=" + std::to_string(page->pageNo()) + ", PageRecordCount=0");
    EXPECT_EQ(test::errorCodeOf([&] { records.lastRecord(); }), 20144);
    EXPECT_EQ(test::errorCodeOf([&] { records.recordByIndex(0); }), 20146);

    std::set<int> model;
    std::mt19937 random(7);
    std::vector<uint8_t> back(100);
    for (int step = 0; step < 3000; ++step) {
        // Slots 40 to 44 do not exist, so deletes and updates on them must fail just as on empty
        // slots.
        const int slot = static_cast<int>(random() % 45);  // a few past the page's 40 slots
        if (random() % 2 == 0) {
            // With all 40 slots used, addRecord throws 20141 and the model stays unchanged.
            if (model.size() == 40) {
                EXPECT_EQ(test::errorCodeOf([&] { records.addRecord(image(1).data()); }), 20141);
                continue;
            }
            const RecordId id = records.addRecord(image(step).data());
            // The lowest free slot is taken.
            int expected = 0;
            while (model.count(expected))
                ++expected;
            ASSERT_EQ(id.itemNo, expected);
            ASSERT_EQ(id.pageNo, page->pageNo());
            model.insert(expected);
            ASSERT_TRUE(records.readRecord(expected, back.data()));
            ASSERT_EQ(back, image(step));
        } else {
            // deleteRecord is true only when the slot was in use, which erase reports as removing
            // one element.
            ASSERT_EQ(records.deleteRecord(slot), model.erase(slot) == 1) << slot;
        }
        ASSERT_EQ(records.countRecords(), static_cast<int>(model.size()));
        // Probes run from -1 to 40, so they fall before the first slot and past the last one.
        const int probe = static_cast<int>(random() % 42) - 1;
        auto after = model.upper_bound(probe);
        // nextRecord and priorRecord are strict: with slots {2, 5} and probe 5, next is empty,
        // prior is 2 and countBefore is 1.
        ASSERT_EQ(records.nextRecord(probe), after == model.end() ? std::nullopt : std::optional<int>(*after));
        auto before = model.lower_bound(probe);
        ASSERT_EQ(records.priorRecord(probe),
                  before == model.begin() ? std::nullopt : std::optional<int>(*std::prev(before)));
        ASSERT_EQ(records.countBefore(probe), static_cast<int>(std::distance(model.begin(), model.lower_bound(probe))));
        if (!model.empty()) {
            ASSERT_EQ(records.firstRecord(), *model.begin());
            ASSERT_EQ(records.lastRecord(), *model.rbegin());
            const int k = static_cast<int>(random() % model.size());
            // recordByIndex(k) is the k-th used slot in ascending order, counted from zero.
            ASSERT_EQ(records.recordByIndex(k), *std::next(model.begin(), k));
        }
        // The update comes last in each step, so the read made right after an add still sees the
        // added image.
        ASSERT_EQ(records.updateRecord(slot, image(200).data()), model.count(slot) == 1);
    }
    // Slots from outside (a stale bookmark, a damaged index) are refused, never read.
    EXPECT_FALSE(records.readRecord(60000, back.data()));
    EXPECT_FALSE(records.deleteRecord(-1));
    // After the writes, the page is marked dirty.
    EXPECT_TRUE(page->dirty());
}

// 41 records and 6 bitmap bytes come to 4106 bytes, more than the 4056-byte data area, so
// constructing a RecordPage throws 20140.
TEST_F(RecordPageTest, ALayoutLargerThanThePageIsRefused) {
    RecordPageLayout forged = layout;
    forged.recordsPerPage = 41;
    forged.bitmapSize = 6;
    EXPECT_EQ(test::errorCodeOf([&] { RecordPage(*page, forged); }), 20140);
}

TEST_F(RecordPageTest, APageBelongsToItsTableOnly) {
    page->setStamp(100);
    EXPECT_TRUE(recordPageBelongsToTable(*page, 77, false, 4.0));
    EXPECT_FALSE(recordPageBelongsToTable(*page, 78, false, 4.0));
    // Repair mode and files of older versions take every page.
    EXPECT_TRUE(recordPageBelongsToTable(*page, 78, true, 4.0));
    EXPECT_TRUE(recordPageBelongsToTable(*page, 78, false, 2.5));
    // A freed page is refused even for its own table and version.
    page->setStamp(kFreedPageStamp);
    EXPECT_FALSE(recordPageBelongsToTable(*page, 77, false, 4.0));
    page->setStamp(100);
    // A page of another type is refused even with the right table and stamp.
    page->setPageType(static_cast<uint16_t>(PageType::TableBlob));
    EXPECT_FALSE(recordPageBelongsToTable(*page, 77, false, 4.0));
}

}  // namespace
}  // namespace rk
