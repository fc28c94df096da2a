/*
 * Tests the record managers that keep fixed-size records in memory. MemoryRecordManager keeps
 * records in slots of an array that grows by whole steps; a deleted slot stays empty until the
 * table is emptied, and records are numbered 1, 2, ... over the slots in use. A random run
 * compares its navigation, numbering and counts with a map from slot to value.
 * TemporaryRecordManager only appends, may spill records to a file, and packs 48-bit record
 * numbers into its ids.
 */
#include "engine/memory/memory_record_manager.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "support/thrown.h"

namespace rk {
namespace {

constexpr int32_t kSize = 8;

// Every byte holds the value, so a record's first byte tells which record was read.
std::vector<uint8_t> recordOf(int value) {
    return std::vector<uint8_t>(kSize, static_cast<uint8_t>(value));
}

// Moves through `manager` in `direction` from `from` and answers the record's first byte, or -1.
int step(RecordManager& manager, NavigationDirection direction, RecordId from, NavigationResult* result = nullptr,
         bool first = false, bool last = false) {
    std::vector<uint8_t> buffer(kSize, 0xEE);
    // first and last ask for the first or last record and the from id is not used then.
    NavigationRequest request{direction, from, buffer, first, last};
    manager.getRecord(0, request);
    if (result)
        *result = request.result;
    return request.result == NavigationResult::Found ? buffer[0] : -1;
}

TEST(MemoryRecordManagerTest, HolesStayUntilTheTableEmptiesAndTheHighestMovesOnDelete) {
    // A record size of 0 is refused with 10011.
    EXPECT_EQ(test::errorCodeOf([] { MemoryRecordManager(0); }), 10011);
    MemoryRecordManager manager(kSize, 1000);
    std::vector<RecordId> ids(3);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(manager.insertRecord(0, recordOf(10 + i), ids[static_cast<size_t>(i)]));
    RecordId middle = ids[1];
    ASSERT_TRUE(manager.deleteRecord(0, middle));
    // A second delete of the same slot finds nothing and answers false.
    EXPECT_FALSE(manager.deleteRecord(0, middle));
    // An update of a deleted slot is refused.
    EXPECT_FALSE(manager.updateRecord(0, recordOf(99), ids[1]));
    RecordId added;
    ASSERT_TRUE(manager.insertRecord(0, recordOf(13), added));
    EXPECT_EQ(added.pageNo, 3);  // the hole at slot 1 is not filled
    // Slots 0, 2 and 3 are in use, so slot 0 is number 1, slot 3 is number 3 and there is no
    // number 4.
    EXPECT_EQ(manager.numberOfSlot(0), 1);
    EXPECT_EQ(manager.numberOfSlot(3), 3);
    EXPECT_EQ(manager.slotOfNumber(3), 3);
    EXPECT_EQ(manager.slotOfNumber(4), -1);

    RecordId last = added;
    // The id passed in is changed to the new highest record in use: with slot 3 gone, that is slot
    // 2.
    ASSERT_TRUE(manager.deleteRecord(0, last));
    EXPECT_EQ(last.pageNo, 2);  // the new highest record
    EXPECT_EQ(manager.maxSlot(), 2);
    RecordId first = ids[0], other = ids[2];
    ASSERT_TRUE(manager.deleteRecord(0, first));
    ASSERT_TRUE(manager.deleteRecord(0, other));
    // With no records left the slot bounds reset to 0 and the next insert goes back to slot 0.
    EXPECT_EQ(manager.minSlot(), 0);
    EXPECT_EQ(manager.maxSlot(), 0);
    ASSERT_TRUE(manager.insertRecord(0, recordOf(1), added));
    EXPECT_EQ(added.pageNo, 0);
}

TEST(MemoryRecordManagerTest, TheArrayGrowsByWholeSteps) {
    // The second argument is the growth step: 1000 records fill the first step exactly, and the
    // 1001st grows the array to 2000.
    MemoryRecordManager manager(kSize, 1000);
    RecordId id;
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(manager.insertRecord(0, recordOf(i), id));
    EXPECT_EQ(manager.capacity(), 1000);
    ASSERT_TRUE(manager.insertRecord(0, recordOf(1), id));
    EXPECT_EQ(manager.capacity(), 2000);
    // The 1001st record is number 1001, since no slots are empty.
    EXPECT_EQ(manager.approxRecordNo(0, id), 1001);
}

// Random inserts, updates and deletes against a map from slot to value; navigation, numbering
// and counts must agree with the map after every step.
TEST(MemoryRecordManagerTest, AgreesWithAModel) {
    // A step of 16 makes the array grow many times in the 4000 steps.
    MemoryRecordManager manager(kSize, 16);
    std::map<int32_t, int> model;
    std::mt19937 random(3);
    for (int i = 0; i < 4000; ++i) {
        // Half the actions insert, three in ten delete and two in ten update; an empty model
        // always inserts.
        const int action = static_cast<int>(random() % 10);
        if (action < 5 || model.empty()) {
            RecordId id;
            const int value = static_cast<int>(random() % 200);
            ASSERT_TRUE(manager.insertRecord(0, recordOf(value), id));
            model[id.pageNo] = value;
        } else if (action < 8) {
            auto it = std::next(model.begin(), static_cast<long>(random() % model.size()));
            RecordId id{it->first, 0};
            ASSERT_TRUE(manager.deleteRecord(0, id));
            model.erase(it);
        } else {
            auto it = std::next(model.begin(), static_cast<long>(random() % model.size()));
            const int value = static_cast<int>(random() % 200);
            ASSERT_TRUE(manager.updateRecord(0, recordOf(value), RecordId{it->first, 0}));
            it->second = value;
        }
        ASSERT_EQ(manager.recordCount(), static_cast<int64_t>(model.size()));
        if (model.empty())
            continue;
        // The probe runs from 0 to one past the highest slot in use, so it can land on holes and
        // past the end.
        const int32_t probe = static_cast<int32_t>(random() % static_cast<uint32_t>(model.rbegin()->first + 2));
        auto next = model.upper_bound(probe);
        // Next from a slot, used or not, gives the first slot above it, which is the model's
        // upper_bound.
        ASSERT_EQ(step(manager, NavigationDirection::Next, RecordId{probe, 0}),
                  next == model.end() ? -1 : next->second);
        auto prior = model.lower_bound(probe);
        // Prior gives the last slot below the probe, the element before lower_bound, or -1 when
        // none is below.
        ASSERT_EQ(step(manager, NavigationDirection::Prior, RecordId{probe, 0}),
                  prior == model.begin() ? -1 : std::prev(prior)->second);
        ASSERT_EQ(step(manager, NavigationDirection::Current, RecordId{probe, 0}),
                  model.count(probe) ? model.at(probe) : -1);
        const auto k = static_cast<int64_t>(random() % model.size());
        // Numbers are 1-based: the k-th smallest slot in use (from 0) is number k+1, both ways.
        ASSERT_EQ(manager.slotOfNumber(k + 1), std::next(model.begin(), static_cast<long>(k))->first);
        ASSERT_EQ(manager.numberOfSlot(std::next(model.begin(), static_cast<long>(k))->first), k + 1);
    }
    NavigationResult result;
    EXPECT_EQ(step(manager, NavigationDirection::Next, {}, &result, true), model.begin()->second);
    EXPECT_EQ(step(manager, NavigationDirection::Prior, {}, &result, false, true), model.rbegin()->second);
    // Prior with first set has nothing before the first record and reports BeforeFirst.
    step(manager, NavigationDirection::Prior, {}, &result, true);
    EXPECT_EQ(result, NavigationResult::BeforeFirst);
    manager.emptyTable(0);
    step(manager, NavigationDirection::Next, {}, &result, true);
    EXPECT_EQ(result, NavigationResult::AfterLast);
}

TEST(TemporaryRecordManagerTest, RecordsPastTheMemoryLimitGoToAFileInOrder) {
    // A record size of 0 is refused here with 10124.
    EXPECT_EQ(test::errorCodeOf([] { TemporaryRecordManager(0, false); }), 10124);
    TemporaryRecordManager manager(kSize, false, 2, 3);
    RecordId id;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(manager.insertRecord(0, recordOf(i + 1), id));
    // The third is in the write buffer, readable before and after more records come.
    std::vector<uint8_t> buffer(kSize);
    // Record numbers count from 0, so number 2 is the third record, which held value 3.
    manager.readRecord(2, buffer);
    EXPECT_EQ(buffer[0], 3);
    EXPECT_TRUE(manager.hasFile());
    for (int i = 3; i < 12; ++i)
        ASSERT_TRUE(manager.insertRecord(0, recordOf(i + 1), id));
    for (int i = 0; i < 12; ++i) {
        manager.readRecord(i, buffer);
        EXPECT_EQ(buffer[0], i + 1);
    }
    // Only numbers 0 to 11 exist after 12 inserts, so 12 is refused with 10127.
    EXPECT_EQ(test::errorCodeOf([&] { manager.readRecord(12, buffer); }), 10127);

    // Append only, navigated in insertion order.
    EXPECT_FALSE(manager.updateRecord(0, recordOf(0), id));
    EXPECT_FALSE(manager.deleteRecord(0, id));
    NavigationResult result;
    EXPECT_EQ(step(manager, NavigationDirection::Next, {}, &result, true), 1);
    // Next from number 2 gives number 3, which holds value 4.
    EXPECT_EQ(step(manager, NavigationDirection::Next, TemporaryRecordManager::idOfNumber(2)), 4);
    EXPECT_EQ(step(manager, NavigationDirection::Prior, TemporaryRecordManager::idOfNumber(0), &result), -1);
    EXPECT_EQ(result, NavigationResult::BeforeFirst);
    // Number 11 is the last record, so there is no Next.
    EXPECT_EQ(step(manager, NavigationDirection::Next, TemporaryRecordManager::idOfNumber(11), &result), -1);
    EXPECT_EQ(result, NavigationResult::AfterLast);
    // approxRecordNo is 1-based: number 4 is record 5.
    EXPECT_EQ(manager.approxRecordNo(0, TemporaryRecordManager::idOfNumber(4)), 5);

    // Emptying also drops the file.
    manager.emptyTable(0);
    EXPECT_FALSE(manager.hasFile());
    EXPECT_EQ(manager.recordCount(), 0);
}

TEST(TemporaryRecordManagerTest, IdsHoldFortyEightBitNumbersInOrder) {
    // 2 to the 40th plus 5 needs more than 32 bits and still round-trips through an id.
    const int64_t big = (int64_t{1} << 40) + 5;
    EXPECT_EQ(TemporaryRecordManager::numberOfId(TemporaryRecordManager::idOfNumber(big)), big);
    TemporaryRecordManager manager(kSize, true, 0);
    // 0x80000000 is larger than 1 as a record number, so its id compares greater even though it
    // would be negative as a signed 32-bit value.
    EXPECT_EQ(manager.compareRecordIds(TemporaryRecordManager::idOfNumber(0x80000000LL),
                                       TemporaryRecordManager::idOfNumber(1)),
              1);
    RecordId id;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(manager.insertRecord(0, recordOf(i), id));
    EXPECT_FALSE(manager.hasFile());  // temporary files disabled: all in memory
}

}  // namespace
}  // namespace rk
