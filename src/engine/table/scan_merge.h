// How two index conditions on one index combine when a search normalises its conditions.
//
// A search keeps, per index, the conditions that bound the index's keys. A new condition B is
// compared with each condition A kept for the same index: the two keys are compared over the
// smaller of their field counts (r < 0, 0 or > 0, A's key against B's, in the index's order), and
// decideMerge() says what remains of the pair. An equality and a strict comparison whose equality
// has the fewer fields are never merged (both stay).
#pragma once

#include <cstdint>

#include "engine/expr/scan_search_condition.h"

namespace rk {

enum class MergeDecision : uint8_t {
    KeepA,              // B adds nothing
    KeepB,              // B replaces A
    KeepShorter,        // A becomes whichever of A and B has fewer fields (A when equal)
    KeepLonger,         // A becomes whichever of A and B has more fields (A when equal)
    KeepLongerAsEqual,  // the same, as an equality: x >= k with x <= k over the whole key
    Empty,              // no record meets both: the search finds nothing
    Both,               // both stay
};

// Whether A and B may be merged at all (field counts resolved: above 0).
bool canMerge(ScanKind a, ScanKind b, int32_t countA, int32_t countB);

// The decision for A (kept) and B (new), both of kinds 1..5, with r the comparison of A's key with
// B's over the smaller field count and the counts resolved (above 0).
MergeDecision decideMerge(ScanKind a, ScanKind b, int r, int32_t countA, int32_t countB);

}  // namespace rk
