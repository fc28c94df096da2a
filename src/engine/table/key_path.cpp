/*
 * Records the path from a tree's root to one entry as a fixed-depth stack of levels. It refuses to
 * grow past the tree's maximum depth, turns a path into the entry's approximate position in the
 * whole index, and compares two paths level by level.
 */
#include "engine/table/key_path.h"

#include "engine/base/exception.h"

namespace rk {

void KeyPath::push(const KeyPathLevel& level) {
    // A path as deep as the maximum already means the walk has looped, so the level that would
    // exceed it is reported.
    if (m_depth >= tree_page::kMaxDepth)
        throw Exception(error::kIndexCircularLinks, level.pageNo, level.entryNo);
    m_levels[static_cast<size_t>(m_depth++)] = level;
}

// Walks from the leaf up: with a root of 4 entries at entry 1 and a leaf of 10 entries at entry 3,
// position = 3 + 1 × 10 = 13 and scale = 40, giving 0.325.
double KeyPath::fraction() const {
    double position = 0;
    double scale = 1;
    for (int i = m_depth - 1; i >= 0; --i) {
        const KeyPathLevel& at = m_levels[static_cast<size_t>(i)];
        // A level recorded with no entries makes the position unknown, and 0 is returned.
        if (at.entryCount <= 0)
            return 0;
        position += at.entryNo * scale;
        scale *= at.entryCount;
    }
    return m_depth == 0 ? 0 : position / scale;
}

bool KeyPath::operator==(const KeyPath& other) const {
    if (m_depth != other.m_depth)
        return false;
    // Only the levels in use are compared, so stale levels beyond the depth left by truncate() or
    // clear() never matter.
    for (int i = 0; i < m_depth; ++i) {
        if (!(level(i) == other.level(i)))
            return false;
    }
    return true;
}

}  // namespace rk
