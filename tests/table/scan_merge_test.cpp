#include "engine/table/scan_merge.h"

#include <gtest/gtest.h>

#include <string>

namespace rk {
namespace {

// One letter per decision: A keep A, B keep B, S keep the shorter, L keep the longer, Q keep the
// longer as an equality, E empty, 2 both.
char letter(MergeDecision decision) {
    switch (decision) {
        case MergeDecision::KeepA:
            return 'A';
        case MergeDecision::KeepB:
            return 'B';
        case MergeDecision::KeepShorter:
            return 'S';
        case MergeDecision::KeepLonger:
            return 'L';
        case MergeDecision::KeepLongerAsEqual:
            return 'Q';
        case MergeDecision::Empty:
            return 'E';
        case MergeDecision::Both:
            return '2';
    }
    return '?';
}

ScanKind kind(int k) {
    return static_cast<ScanKind>(k);
}

// Every cell of the merge table with A and B over the same fields: the decisions for r < 0, r = 0
// and r > 0. Rows are A's kind, columns B's (1 equal, 2 less, 3 greater, 4 less or equal, 5
// greater or equal).
TEST(ScanMergeTest, EveryCellOverTheSameFields) {
    const char* const table[5][5] = {
        {"ELE", "AEE", "EEA", "AAE", "EAA"},  // A equal
        {"EEB", "ASB", "EE2", "AAB", "EE2"},  // A less
        {"BEE", "2EE", "BSA", "2EE", "BAA"},  // A greater
        {"EBB", "A2B", "EE2", "ALB", "EQ2"},  // A less or equal
        {"BBE", "2EE", "BBA", "2QE", "BLA"},  // A greater or equal
    };
    for (int a = 1; a <= 5; ++a) {
        for (int b = 1; b <= 5; ++b) {
            std::string got;
            for (int r = -1; r <= 1; ++r)
                got += letter(decideMerge(kind(a), kind(b), r, 2, 2));
            EXPECT_EQ(got, table[a - 1][b - 1]) << "A " << a << ", B " << b;
        }
    }
}

// The cells whose equal keys decide by which condition compares more fields: A over one field
// and B over two, then the other way round.
TEST(ScanMergeTest, EqualKeysOverDifferentFieldCounts) {
    struct Case {
        int a, b;
        char aShorter, aLonger;
    };
    const Case cases[] = {
        {1, 1, 'L', 'L'}, {1, 4, '2', 'A'}, {1, 5, '2', 'A'}, {2, 2, 'S', 'S'}, {2, 4, 'A', 'A'}, {2, 5, 'E', '2'},
        {3, 3, 'S', 'S'}, {3, 4, 'E', '2'}, {3, 5, 'A', 'A'}, {4, 1, 'B', '2'}, {4, 3, '2', 'E'}, {4, 4, 'L', 'L'},
        {4, 5, '2', '2'}, {5, 1, 'B', '2'}, {5, 2, '2', 'E'}, {5, 4, '2', '2'}, {5, 5, 'L', 'L'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(letter(decideMerge(kind(c.a), kind(c.b), 0, 1, 2)), c.aShorter) << c.a << " " << c.b;
        EXPECT_EQ(letter(decideMerge(kind(c.a), kind(c.b), 0, 2, 1)), c.aLonger) << c.a << " " << c.b;
    }
}

// An equality and a strict comparison merge only when the equality compares at least as many
// fields; every other pair may merge.
TEST(ScanMergeTest, ShortEqualityStaysApartFromLongerStrictComparison) {
    for (int strict : {2, 3}) {
        EXPECT_FALSE(canMerge(ScanKind::Equal, kind(strict), 1, 2));
        EXPECT_FALSE(canMerge(kind(strict), ScanKind::Equal, 2, 1));
        EXPECT_TRUE(canMerge(ScanKind::Equal, kind(strict), 2, 1));
        EXPECT_TRUE(canMerge(ScanKind::Equal, kind(strict), 2, 2));
    }
    EXPECT_TRUE(canMerge(ScanKind::Equal, ScanKind::LessOrEqual, 1, 2));
    EXPECT_TRUE(canMerge(ScanKind::Less, ScanKind::Greater, 1, 2));
}

}  // namespace
}  // namespace rk
