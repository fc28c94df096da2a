// KeyPath: the way from a tree's root to one entry, level by level.
#pragma once

#include <array>
#include <cstdint>

#include "engine/storage/page_no.h"
#include "engine/table/btree_page.h"

namespace rk {

// One level of a key path: the page, the entry taken in it and the page's entry count then.
struct KeyPathLevel {
    PageNo pageNo = kNoPage;
    int32_t entryNo = 0;
    int32_t entryCount = 0;

    bool operator==(const KeyPathLevel&) const = default;
};

// A plain value: level 0 is the root, level depth() - 1 the leaf. Holds at most
// tree_page::kMaxDepth levels; push() refuses more (a deeper walk means the tree links in a
// circle) and throws 20032.
class KeyPath {
public:
    int depth() const { return m_depth; }
    bool empty() const { return m_depth == 0; }
    void clear() { m_depth = 0; }
    void push(const KeyPathLevel& level);
    void truncate(int depth) { m_depth = depth; }
    KeyPathLevel& level(int index) { return m_levels[static_cast<size_t>(index)]; }
    const KeyPathLevel& level(int index) const { return m_levels[static_cast<size_t>(index)]; }
    KeyPathLevel& leaf() { return m_levels[static_cast<size_t>(m_depth - 1)]; }
    const KeyPathLevel& leaf() const { return m_levels[static_cast<size_t>(m_depth - 1)]; }

    // Where the entry lies in the whole index, in [0, 1): the sum over the levels of entryNo
    // times the product of the entry counts of the deeper levels, divided by the product of all
    // entry counts. 0 for an empty path.
    double fraction() const;

    bool operator==(const KeyPath& other) const;

private:
    std::array<KeyPathLevel, tree_page::kMaxDepth> m_levels{};
    int m_depth = 0;
};

}  // namespace rk
