// BTree: the B+tree of one index over the pages of a page manager, for any kind of key.
//
// Keys are kept in sorted order in leaf pages chained left to right; node pages above them hold
// separators and child page numbers, and the pages of every level are chained the same way.
// The layout of a page is in btree_page.h. Record indexes (record_index.h) and page indexes
// (page_index.h) are built on this class; it knows their keys only through a KeyRef.
//
// Protocol: every operation takes the session whose page changes it makes (or reads) and lends
// pages through PageGuards for its own duration only. A failure midway leaves what was changed
// in the session's change set, for the caller to apply or cancel. Invariants kept:
//   - the root page number never changes once the root exists; a root split moves the root's
//     entries into two new pages, and a root node left with one child absorbs that child;
//   - node entry i (i >= 1) holds a separator that is not greater than any key of child i's
//     subtree and not less than any key of child i - 1's subtree; entry 0's key is never compared;
//   - leaf entries are ordered by key and, for trees whose references are ordered, by reference;
//   - every page but the root holds at least one entry (an emptied page is always merged away).
// Pages are checked as they are lent: a page whose header does not fit the tree raises 20029
// (entry -1), a path deeper than 32 levels 20032, and a change meant for a node that finds a
// leaf (a new separator entry: 20024, a separator key: 20020). Not thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "engine/base/error_codes.h"
#include "engine/storage/page_manager.h"
#include "engine/table/btree_page.h"
#include "engine/table/key_path.h"
#include "engine/table/key_ref.h"

namespace rk {

// A key to look for: the stored key and optionally the reference (for trees whose references are
// ordered) and the full key (to decide exactly between truncated keys without reading a record).
struct KeyProbe {
    const uint8_t* key = nullptr;
    const uint8_t* ref = nullptr;
    const uint8_t* fullKey = nullptr;
};

// Search condition types, numbered as the search conditions number them.
enum class SearchCondition : uint8_t {
    Equal = 1,
    Less = 2,
    Greater = 3,
    LessOrEqual = 4,
    GreaterOrEqual = 5,
};

class BTree {
public:
    // Entries of the longest kind a page must be able to hold.
    static constexpr int kMinEntriesPerPage = 3;

    // Throws 20056 "Buffer size exceeded" for keys so long that a page of the manager holds fewer
    // than kMinEntriesPerPage entries.
    BTree(PageManager& pages, const KeyRef& keyRef, PageNo rootPageNo = kNoPage);
    BTree(const BTree&) = delete;
    BTree& operator=(const BTree&) = delete;

    PageManager& pages() const { return m_pages; }
    const KeyRef& keyRef() const { return m_keyRef; }
    PageNo rootPageNo() const { return m_root; }
    void attachRoot(PageNo pageNo) { m_root = pageNo; }
    bool hasRoot() const { return m_root != kNoPage; }
    int leafRefSize() const { return m_keyRef.refSize(); }
    // Entries of a node page with this key size, estimated as the numbering does: D div (key + 4).
    int32_t maxEntriesPerPage() const;

    // Makes an empty root leaf and attaches it; returns its page number.
    PageNo createRoot(int32_t sessionId);
    // Frees every page of the tree, the root included; the tree has no root afterwards.
    void drop(int32_t sessionId, const ErrorDef& noRoot);
    // Frees every page but the root and sets the root up again as an empty leaf.
    void empty(int32_t sessionId, const ErrorDef& noRoot);

    // Inserts (key, ref) at its sorted place. Throws `noRoot` without a root.
    void insert(int32_t sessionId, const KeyProbe& entry, const ErrorDef& noRoot);
    // Removes the entry (key, ref); throws `missing` when there is none, 20025 when the leaf it
    // belongs in is empty, `noRoot` without a root.
    void remove(int32_t sessionId, const KeyProbe& entry, const ErrorDef& missing, const ErrorDef& noRoot);
    // Removes the entry under the path (found by findEntry() or a search, nothing changed since).
    void removeAtPath(int32_t sessionId, KeyPath& path);
    // The path of the entry (key, ref), or false when there is none.
    bool findEntry(int32_t sessionId, const KeyProbe& entry, KeyPath& path, const ErrorDef& noRoot);

    // The first / last entry; false for an empty tree.
    bool first(int32_t sessionId, KeyPath& path, const ErrorDef& noRoot);
    bool last(int32_t sessionId, KeyPath& path, const ErrorDef& noRoot);
    // The first entry whose key is not less than the probe's (with a reference: not less than
    // (key, ref)); false when there is none.
    bool lowerBound(int32_t sessionId, const KeyProbe& probe, KeyPath& path, const ErrorDef& noRoot);
    // The first entry whose key is greater than the probe's (keys only); false when none.
    bool upperBound(int32_t sessionId, const KeyProbe& probe, KeyPath& path, const ErrorDef& noRoot);
    // The entry that satisfies `condition` nearest to the probe: the first equal, the last less,
    // the first greater, the last less or equal, the first greater or equal. False when none.
    bool find(int32_t sessionId, const KeyProbe& probe, SearchCondition condition, KeyPath& path,
              const ErrorDef& noRoot);
    // Moves the path to the next / previous entry; false (path unchanged) at the end.
    bool next(int32_t sessionId, KeyPath& path);
    bool prior(int32_t sessionId, KeyPath& path);
    // Copies the key and the reference of the entry under the path (buffers of the key ref's
    // sizes; either may be null).
    void readEntry(int32_t sessionId, const KeyPath& path, uint8_t* key, uint8_t* ref);
    // Walks the entries of the leaf under the path from entry `from` towards its start (or, with
    // `forward`, its end) and answers the number of the first one `accept` takes (given its key
    // and reference), or -1. The leaf is lent once for the whole walk. Throws 20028 when the page
    // is no leaf or `from` is not one of its entries.
    int32_t searchLeaf(int32_t sessionId, const KeyPath& path, int32_t from, bool forward,
                       const std::function<bool(const uint8_t* key, const uint8_t* ref)>& accept);
    // Overwrites the reference of the entry under the path (page index counters).
    void writeRef(int32_t sessionId, const KeyPath& path, const uint8_t* ref);

    // Entries in the whole tree (walks the leaf chain).
    int64_t count(int32_t sessionId, const ErrorDef& noRoot);
    // The 0-based position of the entry under the path (its leaf entry number plus the entries of
    // the leaves to its left).
    int64_t positionOf(int32_t sessionId, const KeyPath& path);
    // Entries from the one under `from` up to, not including, the one under `to`, counted by
    // walking the leaf chain between them (a path may stand at the end of its leaf, as the
    // searches leave it when nothing follows); 0 when `to` is not after `from`.
    int64_t countBetween(int32_t sessionId, const KeyPath& from, const KeyPath& to);
    // The path of the entry at 0-based `position`; false when the tree has fewer entries.
    bool entryAt(int32_t sessionId, int64_t position, KeyPath& path, const ErrorDef& noRoot);

    // Filter-bitmap numbering: sum over levels of (entryNo + 1) * (M + 1)^(depth - 1 - level),
    // M = maxEntriesPerPage(), the leaf being the lowest digit.
    int64_t numberOf(const KeyPath& path) const;
    // The path of a number made by numberOf(); false when it names no entry.
    bool gotoNumber(int32_t sessionId, int64_t number, KeyPath& path, const ErrorDef& noRoot);
    // Orders two paths of this tree by their entry numbers, level by level. Throws 20051 for
    // paths of different depth and 20052 for paths that part at a page rather than an entry.
    static int comparePaths(const KeyPath& a, const KeyPath& b);

    // Walks the whole tree and throws the first fault: 20032 (a page twice on the way down),
    // 20033 / 20034 (chain links), 20029 / 20030 / 20031 / 20194 (node order), 20028 (leaf order),
    // 20029 with entry -1 for a page whose header does not fit the tree.
    void checkIntegrity(int32_t sessionId, const ErrorDef& noRoot);

private:
    enum class Bound { NotLess, Greater };

    PageGuard lend(int32_t sessionId, PageNo pageNo);
    PageGuard addTreePage(int32_t sessionId, bool leaf);
    void requireRoot(const ErrorDef& noRoot) const;

    int compareEntry(int32_t sessionId, const TreePage& page, int32_t index, const KeyProbe& probe, bool useRef) const;
    // Descends from the root to the leaf for the probe; the leaf level's entryNo is the insertion
    // point (the first entry not less than / greater than the probe), possibly == the count.
    PageGuard descend(int32_t sessionId, const KeyProbe& probe, Bound bound, KeyPath& path);
    int32_t nodeChild(int32_t sessionId, const TreePage& node, const KeyProbe& probe, Bound bound);
    // The first (key, ref) of the subtree under `pageNo` (leftmost leaf entry); false if empty.
    bool firstEntryOf(int32_t sessionId, PageNo pageNo, std::vector<uint8_t>& key, std::vector<uint8_t>& ref);
    // Moves a path whose leaf entryNo equals the leaf's count onto the next leaf's first entry.
    bool settle(int32_t sessionId, KeyPath& path);
    bool edge(int32_t sessionId, KeyPath& path, bool rightmost, const ErrorDef& noRoot);

    void insertAt(int32_t sessionId, KeyPath& path, int level, const uint8_t* key, const uint8_t* ref);
    void removeAt(int32_t sessionId, KeyPath& path, int level);
    void setSeparator(int32_t sessionId, PageNo pageNo, int32_t entryNo, const uint8_t* key);
    void absorbOnlyChild(int32_t sessionId, TreePage& root);
    // Frees a page and everything below it; a page met twice (20032) stops it.
    void freeSubtree(int32_t sessionId, PageNo pageNo, int depth, std::set<PageNo>& freed);

    PageManager& m_pages;
    const KeyRef& m_keyRef;
    PageNo m_root;
};

}  // namespace rk
