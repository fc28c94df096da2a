/*
 * Checks the growable integer array used for key field numbers, then the scan search conditions
 * and the array that holds them. An integer array grows by a doubling step up to a cap and throws
 * on bad indexes. A condition either borrows its key from a caller's buffer or owns a copy:
 * copying it, or writing through mutableKey, moves it to an owned copy. The condition array
 * rejects conditions with neither an index nor an expression, reports bad item numbers and slots
 * left empty by take, and closes the gaps on compact.
 */
#include "engine/expr/scan_search_condition.h"

#include <gtest/gtest.h>

#include <array>

#include "support/thrown.h"

namespace rk {
namespace {

using test::errorCodeOf;

TEST(IntegerArrayTest, GrowsByADoublingStepUpToItsLargestStep) {
    // A first step of 2 and a largest step of 8: capacities run 2, 2+4=6, 6+8=14, then +8 each
    // time, so the 40 values need 46 slots.
    IntegerArray array(2, 8);
    std::vector<int32_t> capacities;
    for (int32_t i = 0; i < 40; ++i) {
        array.append(i * 3);
        // Records each capacity only once, so the vector holds the distinct capacities in the
        // order they appeared.
        if (capacities.empty() || capacities.back() != array.capacity()) {
            capacities.push_back(array.capacity());
        }
    }
    // Steps 2, 4, 8, 8, 8, ...
    EXPECT_EQ(capacities, (std::vector<int32_t>{2, 6, 14, 22, 30, 38, 46}));
    EXPECT_EQ(array.count(), 40);
    EXPECT_TRUE(array.contains(39 * 3));
    EXPECT_FALSE(array.contains(1));
    // Values are i*3, so 9 is the fourth value, at index 3.
    EXPECT_EQ(array.indexOf(9), 3);
}

TEST(IntegerArrayTest, DeleteAtMovesLaterItemsDownAndChecksTheIndex) {
    IntegerArray array;
    for (int32_t value : {5, 6, 7, 8}) {
        array.append(value);
    }
    array.deleteAt(1);
    EXPECT_EQ(std::vector<int32_t>(array.items().begin(), array.items().end()), (std::vector<int32_t>{5, 7, 8}));
    // After the delete there are 3 items, so -1 and 3 are the two nearest indexes out of range on
    // either side.
    for (int32_t bad : {-1, 3}) {
        EXPECT_EQ(errorCodeOf([&] { array.deleteAt(bad); }), 30611) << bad;
        EXPECT_EQ(errorCodeOf([&] { array.item(bad); }), 30611) << bad;
    }
    // The copy has its own storage: appending to it leaves the original's count at 3.
    IntegerArray copy = array;
    copy.append(1);
    EXPECT_EQ(array.count(), 3);
}

TEST(ScanSearchConditionTest, CopiesOwnTheirKeyWhileBorrowedKeysStayTheOwners) {
    std::array<uint8_t, 4> buffer{1, 2, 3, 4};
    // The last argument gives a borrowed key, so the condition points straight into buffer and
    // does not copy it.
    ScanSearchCondition borrowed(ScanKind::Greater, 7, buffer, 1, true);
    EXPECT_TRUE(borrowed.borrowedKey());
    EXPECT_EQ(borrowed.key().data(), buffer.data());

    borrowed.addKeyFieldNo(2);
    borrowed.setPartialLength(3);
    const ScanSearchCondition copy = borrowed;
    EXPECT_FALSE(copy.borrowedKey());
    EXPECT_NE(copy.key().data(), buffer.data());
    // Changing the owner's buffer after the copy must not show through, because the copy holds its
    // own bytes.
    buffer[0] = 9;
    EXPECT_EQ(copy.key()[0], 1);
    EXPECT_EQ(copy.kind(), ScanKind::Greater);
    EXPECT_EQ(copy.indexId(), 7);
    EXPECT_EQ(copy.keyFieldCount(), 1);
    EXPECT_EQ(copy.partialLength(), 3);
    EXPECT_TRUE(copy.keyFieldNos().contains(2));

    // Writing into a borrowed key takes a copy first: the owner's buffer is never written.
    borrowed.mutableKey()[1] = 42;
    EXPECT_FALSE(borrowed.borrowedKey());
    EXPECT_EQ(buffer[1], 2);
    EXPECT_EQ(borrowed.key()[1], 42);
}

TEST(ScanSearchConditionArrayTest, AddRequiresAnExpressionOrAnIndex) {
    ScanSearchConditionArray array;
    // Index id -1 with no expression is refused with error 10388, and nothing is added.
    const auto e = test::thrown([&] { array.add(ScanSearchCondition(ScanKind::Equal, -1, {}, 2)); });
    EXPECT_EQ(e.code(), 10388);
    EXPECT_EQ(e.text(), "Invalid scan condition - indexID = -1, count = 2");
    EXPECT_EQ(array.count(), 0);

    const uint8_t key[] = {0, 5};
    array.add(ScanSearchCondition(ScanKind::Less, 3, key, 1));
    // A null expression still counts as a condition, but not as an index condition.
    array.addExpression(nullptr);
    EXPECT_EQ(array.count(), 2);
    EXPECT_TRUE(array.item(0).isIndexCondition());
    EXPECT_FALSE(array.item(1).isIndexCondition());
}

TEST(ScanSearchConditionArrayTest, BadNumbersAndEmptySlotsAreReported) {
    ScanSearchConditionArray array;
    const uint8_t key[] = {0};
    for (int32_t id = 0; id < 3; ++id) {
        array.add(ScanSearchCondition(ScanKind::Equal, id, key, 1));
    }
    // Item numbers are 0-based, so with 3 items the number 3 is one past the end.
    const auto bad = test::thrown([&] { array.remove(3); });
    EXPECT_EQ(bad.code(), 10413);
    EXPECT_EQ(bad.text(), "Invalid item number - ItemNo = 3, ItemCount = 3");
    EXPECT_EQ(errorCodeOf([&] { array.item(-1); }), 10413);

    // take hands the condition out and leaves slot 1 empty, so item and remove on that slot report
    // 10414, not a bad number.
    const auto taken = array.take(1);
    EXPECT_EQ(taken->indexId(), 1);
    EXPECT_TRUE(array.isEmptySlot(1));
    EXPECT_EQ(errorCodeOf([&] { array.item(1); }), 10414);
    EXPECT_EQ(errorCodeOf([&] { array.remove(1); }), 10414);

    // compact drops the empty slot, so the condition with index id 2 moves from slot 2 to slot 1.
    array.compact();
    ASSERT_EQ(array.count(), 2);
    EXPECT_EQ(array.item(1).indexId(), 2);
    array.remove(0);
    EXPECT_EQ(array.item(0).indexId(), 2);
}

}  // namespace
}  // namespace rk
