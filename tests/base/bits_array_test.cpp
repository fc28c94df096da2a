/*
 * Tests BitsArray three ways. First, random puts are checked against a plain vector<bool> model,
 * comparing every query after each step. Second, full arrays, resizing and out-of-range bit
 * numbers are checked with their error codes. Third, the stored byte form is checked for an exact
 * round trip, and damaged or truncated streams must be refused with a specific code.
 */
#include "engine/base/bits_array.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/memory_stream.h"
#include "support/thrown.h"

namespace rk {
namespace {

// Every query against a plain vector of bools, over sizes around the word boundaries.
TEST(BitsArrayTest, QueriesAgainstAModel) {
    // A fixed seed makes every run put the same bits, so a failing step can be repeated.
    std::mt19937 random(11);
    // The sizes sit on both sides of the 8-bit byte and 64-bit word boundaries, plus zero, where
    // no bit can be put or probed.
    for (int32_t size : {0, 1, 7, 8, 63, 64, 65, 200, 1000}) {
        SCOPED_TRACE(size);
        BitsArray bits(size);
        std::vector<bool> model(static_cast<size_t>(size));
        // There are 4*size+10 steps, so even size 0 runs ten steps that check only the counts
        // before the continue below.
        for (int step = 0; step < 4 * size + 10; ++step) {
            if (size > 0) {
                const int32_t bit = static_cast<int32_t>(random() % static_cast<uint32_t>(size));
                // The value is true two times in three, so arrays fill up and clear runs stay
                // short, which exercises findNextClear.
                const bool value = random() % 3 != 0;
                bits.put(bit, value);
                model[static_cast<size_t>(bit)] = value;
            }
            std::vector<int32_t> set;
            for (int32_t i = 0; i < size; ++i) {
                if (model[static_cast<size_t>(i)])
                    set.push_back(i);
            }
            ASSERT_EQ(bits.setCount(), static_cast<int32_t>(set.size()));
            ASSERT_EQ(bits.countSetBits(), bits.setCount());
            if (size == 0)
                continue;
            const int32_t probe = static_cast<int32_t>(random() % static_cast<uint32_t>(size));
            ASSERT_EQ(bits.test(probe), model[static_cast<size_t>(probe)]);
            // Both searches include the probe itself. With set bits {2,5} and probe 5, lower_bound
            // gives 5 for findNext and upper_bound minus one gives 5 for findPrior; with probe 3
            // they give 5 and 2.
            auto next = std::lower_bound(set.begin(), set.end(), probe);
            ASSERT_EQ(bits.findNext(probe), next == set.end() ? -1 : *next);
            auto prior = std::upper_bound(set.begin(), set.end(), probe);
            ASSERT_EQ(bits.findPrior(probe), prior == set.begin() ? -1 : *std::prev(prior));
            int32_t clear = probe;
            while (clear < size && model[static_cast<size_t>(clear)])
                ++clear;
            ASSERT_EQ(bits.findNextClear(probe), clear < size ? clear : -1);
            // rankOf is the number of set bits at or below the probe, minus one. With {2,5}: probe
            // 5 gives 1, probe 3 gives 0 and probe 1 gives -1.
            ASSERT_EQ(bits.rankOf(probe), static_cast<int32_t>(prior - set.begin()) - 1);
            if (!set.empty()) {
                // k is zero-based, so nthSetBit(0) is the lowest set bit.
                const auto k = static_cast<int32_t>(random() % set.size());
                ASSERT_EQ(bits.nthSetBit(k), set[static_cast<size_t>(k)]);
            }
        }
    }
}

TEST(BitsArrayTest, FullArraysShrinkingAndBitsOutOfRange) {
    BitsArray bits(70);
    bits.setAll();
    EXPECT_EQ(bits.setCount(), 70);
    EXPECT_EQ(bits.nthSetBit(69), 69);
    EXPECT_EQ(bits.rankOf(69), 69);
    EXPECT_EQ(bits.findNextClear(0), -1);
    // Shrinking to 10 drops bits 10..69. Growing back to 80 adds only clear bits, so the count
    // stays 10 and bit 79 reads false.
    bits.resize(10);
    EXPECT_EQ(bits.setCount(), 10);
    bits.resize(80);
    EXPECT_EQ(bits.setCount(), 10);
    EXPECT_FALSE(bits.test(79));
    // Valid bit numbers run from 0 to bitCount-1, so 80 on an 80-bit array is refused, as is -1
    // below.
    EXPECT_EQ(test::thrown([&] { bits.test(80); }).text(), "Invalid bit no = 80, number of bits = 80");
    EXPECT_EQ(test::errorCodeOf([&] { bits.put(-1, true); }), 10394);
    EXPECT_EQ(test::errorCodeOf([&] { bits.nthSetBit(10); }), 10428);
    EXPECT_EQ(test::errorCodeOf([&] { bits.rankOf(80); }), 10429);
}

TEST(BitsArrayTest, StoredFormRoundTripsAndDamageIsRefused) {
    BitsArray bits(21);
    for (int32_t bit : {0, 3, 8, 20})
        bits.put(bit, true);
    MemoryStream stream;
    bits.saveToStream(stream);
    // The layout is the bit count (21) as four little-endian bytes, then the set count (4), then
    // ceil(21/8) = 3 data bytes holding bit i in byte i/8 at position i%8. Bits 0 and 3 give 0x09,
    // bit 8 gives 0x01, and bit 20 (bit 4 of byte 2) gives 0x10.
    const std::vector<uint8_t> expected = {21, 0, 0, 0, 4, 0, 0, 0, 0x09, 0x01, 0x10};
    ASSERT_EQ(stream.size(), static_cast<int64_t>(expected.size()));
    std::vector<uint8_t> stored(expected.size());
    stream.setPosition(0);
    stream.readExact(stored.data(), static_cast<int64_t>(stored.size()), error::kBitsReadBytes);
    EXPECT_EQ(stored, expected);

    auto load = [](std::vector<uint8_t> bytes) {
        MemoryStream in;
        in.write(bytes.data(), static_cast<int64_t>(bytes.size()));
        in.setPosition(0);
        // The array starts at 3 bits, so a passing load shows that it takes its size from the
        // stream.
        BitsArray loaded(3);
        loaded.loadFromStream(in);
        return loaded;
    };
    BitsArray back = load(expected);
    EXPECT_EQ(back.bitCount(), 21);
    EXPECT_EQ(back.setCount(), 4);
    EXPECT_TRUE(back.test(20));

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int code;
    };
    // A short header, missing data bytes, bit counts that are huge or negative, and a set count
    // that disagrees with the data bits must all throw. An empty stream fails on the first read.
    const Case cases[] = {
        {"no set count", {21, 0, 0, 0, 4, 0}, 10426},
        {"bytes missing", {21, 0, 0, 0, 4, 0, 0, 0, 0x09}, 30617},
        {"huge bit count", {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}, 30617},
        {"negative bit count", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, 30617},
        {"set count that lies", {21, 0, 0, 0, 5, 0, 0, 0, 0x09, 0x01, 0x10}, 30617},
        {"empty", {}, 10401},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::errorCodeOf([&] { load(c.bytes); }), c.code) << c.what;
}

}  // namespace
}  // namespace rk
