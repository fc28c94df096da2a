/*
 * Decides how two index conditions on the same index combine. canMerge refuses to pair an equality
 * with a strict comparison that has more fields. decideMerge branches on A's kind, then B's kind,
 * then the sign of r and the two field counts. It says whether one condition covers the other, one
 * replaces it, the pair collapses to an equality, no key can match, or both must stay. Any pairing
 * with None falls through to Both.
 */
#include "engine/table/scan_merge.h"

namespace rk {

namespace {

// Less and Greater exclude keys equal to their own; the other kinds include them.
bool isStrict(ScanKind kind) {
    return kind == ScanKind::Less || kind == ScanKind::Greater;
}

}  // namespace

// Example: A is x = k over 1 field and B is x < k' over 2 fields, so countA 1 < countB 2 gives
// false and both stay. With the counts swapped the pair may merge.
bool canMerge(ScanKind a, ScanKind b, int32_t countA, int32_t countB) {
    if (a == ScanKind::Equal && isStrict(b) && countA < countB)
        return false;
    if (b == ScanKind::Equal && isStrict(a) && countB < countA)
        return false;
    return true;
}

MergeDecision decideMerge(ScanKind a, ScanKind b, int r, int32_t countA, int32_t countB) {
    using D = MergeDecision;
    const bool full = countA == countB;
    const bool aLongest = countA >= countB;
    const bool aShortest = countA <= countB;
    const bool bLongest = countB >= countA;
    const bool bShortest = countB <= countA;
    switch (a) {
        case ScanKind::Equal:
            switch (b) {
                case ScanKind::Equal:
                    // Two equalities that agree on their common fields: the longer one implies the
                    // shorter. If they disagree, no key equals both.
                    return r == 0 ? D::KeepLonger : D::Empty;
                case ScanKind::Less:
                    return r < 0 ? D::KeepA : D::Empty;
                case ScanKind::Greater:
                    return r > 0 ? D::KeepA : D::Empty;
                case ScanKind::LessOrEqual:
                    if (r < 0)
                        return D::KeepA;
                    if (r == 0)
                        return aLongest ? D::KeepA : D::Both;
                    return D::Empty;
                case ScanKind::GreaterOrEqual:
                    if (r > 0)
                        return D::KeepA;
                    if (r == 0)
                        return aLongest ? D::KeepA : D::Both;
                    return D::Empty;
                case ScanKind::None:
                    break;
            }
            break;
        case ScanKind::Less:
            switch (b) {
                case ScanKind::Equal:
                    return r > 0 ? D::KeepB : D::Empty;
                case ScanKind::Less:
                    // r < 0 means A's bound is lower and so tighter. With equal prefixes, a strict
                    // bound over fewer fields excludes every key with that prefix, so the shorter
                    // one is tighter.
                    return r < 0 ? D::KeepA : r == 0 ? D::KeepShorter : D::KeepB;
                case ScanKind::Greater:
                    return r > 0 ? D::Both : D::Empty;
                case ScanKind::LessOrEqual:
                    return r <= 0 ? D::KeepA : D::KeepB;
                case ScanKind::GreaterOrEqual:
                    // Example: x < (5) and x >= (5, 2) give r = 0 with A shorter. No key has a
                    // first field both below 5 and at least 5, so the result is Empty.
                    return r < 0 || (r == 0 && aShortest) ? D::Empty : D::Both;
                case ScanKind::None:
                    break;
            }
            break;
        case ScanKind::Greater:
            switch (b) {
                case ScanKind::Equal:
                    return r < 0 ? D::KeepB : D::Empty;
                case ScanKind::Less:
                    return r < 0 ? D::Both : D::Empty;
                case ScanKind::Greater:
                    return r > 0 ? D::KeepA : r == 0 ? D::KeepShorter : D::KeepB;
                case ScanKind::LessOrEqual:
                    return r > 0 || (r == 0 && aShortest) ? D::Empty : D::Both;
                case ScanKind::GreaterOrEqual:
                    return r >= 0 ? D::KeepA : D::KeepB;
                case ScanKind::None:
                    break;
            }
            break;
        case ScanKind::LessOrEqual:
            switch (b) {
                case ScanKind::Equal:
                    if (r < 0)
                        return D::Empty;
                    return r > 0 || bLongest ? D::KeepB : D::Both;
                case ScanKind::Less:
                    return r < 0 ? D::KeepA : r > 0 ? D::KeepB : D::Both;
                case ScanKind::Greater:
                    return r < 0 || (r == 0 && bShortest) ? D::Empty : D::Both;
                case ScanKind::LessOrEqual:
                    // For inclusive bounds with equal prefixes the longer key is tighter: x <= (5,
                    // 2) implies x <= (5) on the first field.
                    return r < 0 ? D::KeepA : r == 0 ? D::KeepLonger : D::KeepB;
                case ScanKind::GreaterOrEqual:
                    if (r < 0)
                        return D::Empty;
                    // x <= k and x >= k over the same field count leave only x = k. With differing
                    // counts both stay.
                    return r == 0 && full ? D::KeepLongerAsEqual : D::Both;
                case ScanKind::None:
                    break;
            }
            break;
        case ScanKind::GreaterOrEqual:
            switch (b) {
                case ScanKind::Equal:
                    if (r > 0)
                        return D::Empty;
                    return r < 0 || bLongest ? D::KeepB : D::Both;
                case ScanKind::Less:
                    return r > 0 || (r == 0 && bShortest) ? D::Empty : D::Both;
                case ScanKind::Greater:
                    return r <= 0 ? D::KeepB : D::KeepA;
                case ScanKind::LessOrEqual:
                    if (r > 0)
                        return D::Empty;
                    return r == 0 && full ? D::KeepLongerAsEqual : D::Both;
                case ScanKind::GreaterOrEqual:
                    return r > 0 ? D::KeepA : r < 0 ? D::KeepB : D::KeepLonger;
                case ScanKind::None:
                    break;
            }
            break;
        case ScanKind::None:
            break;
    }
    // Reached only when either kind is None.
    return D::Both;
}

}  // namespace rk
