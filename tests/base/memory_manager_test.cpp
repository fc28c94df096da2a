/*
 * Tests the MemoryManager singleton. It counts allocated bytes, returns 16-byte-aligned blocks
 * that know their size, and rejects zero sizes and pointers it did not hand out, each with its own
 * code. It detects a write past a block's end when the block is released. release nulls the
 * caller's pointer. MemoryBlock owns one such block and moves, resizes and copies it.
 */
#include "engine/base/memory_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/base/exception.h"
#include "support/thrown.h"

namespace rk {
namespace {

TEST(MemoryManagerTest, ZeroedBlockKnowsItsSizeAndIsCounted) {
    auto& mm = MemoryManager::instance();
    const int64_t before = mm.allocatedBytes();
    void* block = mm.allocateZeroed(5);
    EXPECT_EQ(mm.blockSize(block), 5);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << "blocks can hold any type";
    EXPECT_EQ(mm.allocatedBytes(), before + 5);
    const uint8_t zeros[5] = {};
    EXPECT_EQ(std::memcmp(block, zeros, 5), 0);
    mm.release(block);
    // release takes the pointer by reference and sets it to null.
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(mm.allocatedBytes(), before);
    EXPECT_EQ(mm.blockSize(nullptr), 0);
}

TEST(MemoryManagerTest, GuardErrors) {
    auto& mm = MemoryManager::instance();
    // A zero-byte request is refused with 30286.
    EXPECT_EQ(test::thrown([&] { mm.allocate(0); }).code(), 30286);

    // A pointer that did not come from the manager.
    alignas(8) uint8_t foreign[64] = {};
    // The offset keeps the bytes just before the pointer inside the zeroed array.
    void* fake = foreign + 16;
    EXPECT_EQ(test::thrown([&] { mm.release(fake); }).code(), 30001);
    EXPECT_EQ(test::thrown([&] { mm.blockSize(fake); }).code(), 30005);
    EXPECT_EQ(test::thrown([&] { mm.reallocate(fake, true, 8); }).code(), 30002);
    // Each failed call throws before touching the pointer, so it stays non-null.
    EXPECT_NE(fake, nullptr);
}

TEST(MemoryManagerTest, OverrunIsReportedAfterTheBlockIsFreed) {
    auto& mm = MemoryManager::instance();
    const int64_t before = mm.allocatedBytes();
    void* block = mm.allocate(10);
    static_cast<uint8_t*>(block)[10] = 0x55;  // one byte past the end hits the trail guard
    try {
        mm.release(block);
        FAIL() << "overrun not detected";
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), 30137);
        EXPECT_EQ(e.text(), "Memory overrun detected");
    }
    // The overrun is reported only after freeing: the pointer is nulled and the count restored
    // anyway.
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(mm.allocatedBytes(), before);
}

TEST(MemoryManagerTest, ReallocateKeepsContentsAndZeroesTheNewTail) {
    auto& mm = MemoryManager::instance();
    void* block = mm.allocate(4);
    std::memcpy(block, "abcd", 4);
    // Growing from 4 to 8 with true keeps "abcd" and zeroes the 4 new bytes.
    mm.reallocate(block, true, 8);
    EXPECT_EQ(mm.blockSize(block), 8);
    EXPECT_EQ(std::memcmp(block, "abcd\0\0\0\0", 8), 0);
    mm.reallocate(block, false, 2);
    EXPECT_EQ(std::memcmp(block, "ab", 2), 0);
    mm.release(block);
}

TEST(MemoryManagerTest, MemoryBlockOwnsItsBytes) {
    auto& mm = MemoryManager::instance();
    const int64_t before = mm.allocatedBytes();
    {
        MemoryBlock a(16);
        a.data()[0] = 1;
        MemoryBlock b(std::move(a));
        // The moved-from block is empty, and the count shows the 32 bytes once, so ownership was
        // not duplicated.
        EXPECT_FALSE(a);
        b.resize(32);
        EXPECT_EQ(b.data()[0], 1);
        EXPECT_EQ(b.data()[31], 0);
        EXPECT_EQ(mm.allocatedBytes(), before + 32);
        const uint8_t text[] = {'a', 'b', 'c'};
        const MemoryBlock copy = MemoryBlock::copyOf(text);
        EXPECT_EQ(copy.size(), 3);
        EXPECT_TRUE(std::equal(copy.bytes().begin(), copy.bytes().end(), std::begin(text)));
        // Copying an empty span yields an empty block.
        EXPECT_FALSE(MemoryBlock::copyOf({}));
    }
    EXPECT_EQ(mm.allocatedBytes(), before);
    EXPECT_GT(mm.availableMemory(), 0);
}

}  // namespace
}  // namespace rk
