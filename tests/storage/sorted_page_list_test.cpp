/*
 * Checks that a SortedPageList keeps pages ordered by page number and reports each misuse with its
 * own error code and text. Pages are inserted out of order, read back by position and number, and
 * then a duplicate insert, a missing remove and a missing touch are each checked.
 */
#include "engine/storage/sorted_page_list.h"

#include <gtest/gtest.h>

#include "engine/storage/disk_page_manager.h"
#include "support/thrown.h"

namespace rk {
namespace {

TEST(SortedPageListTest, KeepsPageOrderAndNamesEachMisuse) {
    DiskPageManager owner;
    SortedPageList list;
    // Removing from an empty list throws 20165, not the 20166 of a missing key in a non-empty
    // list.
    EXPECT_EQ(test::thrown([&] { list.remove(3); }).code(), 20165);
    for (int32_t pageNo : {9, 3, 6})
        list.insert(std::make_unique<Page>(owner, pageNo, 0));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.at(0)->pageNo(), 3);
    EXPECT_EQ(list.at(2)->pageNo(), 9);
    // find returns the page itself, whose list() points back to the list that holds it.
    EXPECT_EQ(list.find(6)->list(), &list);

    const Exception duplicate = test::thrown([&] { list.insert(std::make_unique<Page>(owner, 6, 0)); });
    EXPECT_EQ(duplicate.code(), 20163) << "a number of its own, apart from the stream errors";
    EXPECT_EQ(duplicate.text(), "TSortedPageList.Insert - duplicate key = 6");
    const Exception missing = test::thrown([&] { list.remove(4); });
    EXPECT_EQ(missing.code(), 20166);
    EXPECT_EQ(missing.text(), "TSortedPageList.Delete - element not found, key = 4, itemCount = 3");
    EXPECT_EQ(test::thrown([&] { list.touch(5); }).code(), 20167);

    EXPECT_EQ(list.remove(3)->pageNo(), 3);
    // With page 3 removed, page 9 moves up from position 2 to position 1.
    EXPECT_EQ(list.indexOf(9), 1);
}

}  // namespace
}  // namespace rk
