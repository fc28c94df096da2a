#include "engine/table/record_bitmap.h"

#include <gtest/gtest.h>

namespace rk {
namespace {

TEST(RecordBitmapTest, NumbersAndMovesFollowThePassingRecords) {
    RecordBitmap bitmap;
    EXPECT_FALSE(bitmap.valid());
    bitmap.start(10, false, 7);
    for (int32_t position : {2, 5, 6, 9})
        bitmap.include(position);
    bitmap.include(12);  // grows to hold a record added after the bits were made
    bitmap.exclude(6);
    EXPECT_EQ(bitmap.count(), 4);
    EXPECT_EQ(bitmap.recNoOf(0), 1);
    EXPECT_EQ(bitmap.recNoOf(5), 2);
    EXPECT_EQ(bitmap.recNoOf(12), 4);
    EXPECT_EQ(bitmap.recNoOf(13), -1);
    EXPECT_EQ(bitmap.positionOfRecNo(1), 2);
    EXPECT_EQ(bitmap.positionOfRecNo(4), 12);
    EXPECT_EQ(bitmap.positionOfRecNo(5), -1);
    EXPECT_EQ(bitmap.findNext(0, true, true), 2);
    EXPECT_EQ(bitmap.findNext(5, true, false), 9);
    EXPECT_EQ(bitmap.findNext(9, false, false), 5);
    EXPECT_EQ(bitmap.findNext(0, false, true), 12);
    EXPECT_EQ(bitmap.findNext(2, false, false), -1);
    EXPECT_FALSE(bitmap.isStale(7));
    EXPECT_TRUE(bitmap.isStale(8));
    EXPECT_TRUE(bitmap.valid());

    // In index order a changed record's place moves with its key: the bits are made again.
    bitmap.start(10, true, 8);
    bitmap.include(3);
    EXPECT_FALSE(bitmap.valid());
    bitmap.clear();
    EXPECT_EQ(bitmap.count(), 0);
}

}  // namespace
}  // namespace rk
