/*
 * Implements a B-tree of fixed-size entries, each a stored key plus a reference, kept on index
 * pages. It offers lookup, stepping in order, insertion with splits, deletion with merges,
 * counting and access by position. Existing pages are fetched only through lend, which checks the
 * page number and the page's plausibility; each is viewed as a TreePage while its PageGuard lives.
 * Searches fill a KeyPath with one level per page from root to leaf, each holding an entry number
 * and the page's entry count. next, prior, insertAt and removeAt walk and change the tree through
 * that path, while stepping and counting follow the prev and next links that chain sibling pages
 * at each level. The root's page number stays fixed while the tree exists: a split moves its
 * entries into two new children, and a merge copies an only child back into it.
 */
#include "engine/table/btree.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "engine/base/exception.h"
#include "engine/table/tree_check.h"

namespace rk {
namespace {

// lend requests every page it fetches with this type.
constexpr uint16_t kIndexPageType = static_cast<uint16_t>(PageType::TableIndex);

std::vector<uint8_t> copyBytes(const uint8_t* bytes, int size) {
    return {bytes, bytes + size};
}

}  // namespace

BTree::BTree(PageManager& pages, const KeyRef& keyRef, PageNo rootPageNo)
    : m_pages(pages), m_keyRef(keyRef), m_root(rootPageNo) {
    // A page must take a few entries of either kind: a root split leaves a node of two entries
    // and two halves of at least one.
    const int64_t room = static_cast<int64_t>(pages.pageDataSize()) - tree_page::kHeaderSize;
    // A leaf entry holds a record reference and a node entry holds a child page number, so the
    // wider of the two bounds both. The stored key size must also fit 16 bits. For example, with
    // 1000 bytes of room and a widest entry of 100 bytes, the check fails only when
    // kMinEntriesPerPage exceeds 10.
    const int64_t widest = keyRef.storedKeySize() + std::max<int64_t>(keyRef.refSize(), tree_page::kChildRefSize);
    if (keyRef.storedKeySize() > UINT16_MAX || room < kMinEntriesPerPage * widest)
        throw Exception(error::kBufferSizeExceeded);
}

int32_t BTree::maxEntriesPerPage() const {
    // Counted over the whole data area with child references; serves as the digit base of numberOf
    // and gotoNumber.
    return m_pages.pageDataSize() / (m_keyRef.storedKeySize() + tree_page::kChildRefSize);
}

void BTree::requireRoot(const ErrorDef& noRoot) const {
    if (m_root == kNoPage)
        throw Exception(noRoot);
}

PageGuard BTree::lend(int32_t sessionId, PageNo pageNo) {
    // A damaged link may name a page far behind the end of the store; numbers whose byte position
    // would not fit 32 bits are checked against the page count before the store sees them.
    if (pageNo < 0 || (pageNo > INT32_MAX / m_pages.pageSize() && pageNo >= m_pages.getPageCount()))
        throw Exception(error::kIndexNodeOrder, pageNo, -1);
    PageGuard guard = m_pages.getPage(sessionId, pageNo, true, kIndexPageType);
    // A page with a valid number can still hold nonsense; plausible rejects it before any entry is
    // read.
    if (!TreePage(*guard, leafRefSize()).plausible(m_keyRef.storedKeySize()))
        throw Exception(error::kIndexNodeOrder, pageNo, -1);
    return guard;
}

PageGuard BTree::addTreePage(int32_t sessionId, bool leaf) {
    PageGuard guard = m_pages.addPage(sessionId, PageType::TableIndex);
    // Zeroed first so a reused page keeps none of its old bytes.
    std::memset(guard->data(), 0, static_cast<size_t>(guard->dataSize()));
    TreePage(*guard, leafRefSize()).initialise(leaf, m_keyRef.storedKeySize());
    guard->setDirty(true);
    return guard;
}

PageNo BTree::createRoot(int32_t sessionId) {
    PageGuard guard = addTreePage(sessionId, true);
    TreePage root(*guard, leafRefSize());
    root.setRoot(true);
    root.setNewRootFlag(1);
    m_root = guard->pageNo();
    return m_root;
}

void BTree::freeSubtree(int32_t sessionId, PageNo pageNo, int depth, std::set<PageNo>& freed) {
    // The depth limit and the set of visited pages turn a link cycle, or a page reached twice,
    // into an error instead of endless recursion or a second removal.
    if (depth >= tree_page::kMaxDepth || !freed.insert(pageNo).second)
        throw Exception(error::kIndexCircularLinks, pageNo, -1);
    std::vector<PageNo> children;
    {
        PageGuard guard = lend(sessionId, pageNo);
        TreePage page(*guard, leafRefSize());
        if (!page.isLeaf()) {
            for (int32_t i = 0; i < page.entryCount(); ++i)
                children.push_back(page.childPageNo(i));
        }
    }
    for (PageNo child : children)
        freeSubtree(sessionId, child, depth + 1, freed);
    m_pages.removePage(sessionId, pageNo);
}

void BTree::drop(int32_t sessionId, const ErrorDef& noRoot) {
    requireRoot(noRoot);
    std::set<PageNo> freed;
    freeSubtree(sessionId, m_root, 0, freed);
    m_root = kNoPage;
}

void BTree::empty(int32_t sessionId, const ErrorDef& noRoot) {
    requireRoot(noRoot);
    std::vector<PageNo> children;
    {
        PageGuard guard = lend(sessionId, m_root);
        TreePage root(*guard, leafRefSize());
        if (!root.isLeaf()) {
            for (int32_t i = 0; i < root.entryCount(); ++i)
                children.push_back(root.childPageNo(i));
        }
    }
    // The root goes into the set first, so a child link back to it is reported as circular. The
    // root keeps its page number and becomes an empty leaf again.
    std::set<PageNo> freed{m_root};
    for (PageNo child : children)
        freeSubtree(sessionId, child, 1, freed);
    PageGuard guard = lend(sessionId, m_root);
    std::memset(guard->data(), 0, static_cast<size_t>(guard->dataSize()));
    TreePage root(*guard, leafRefSize());
    root.initialise(true, m_keyRef.storedKeySize());
    root.setRoot(true);
    root.setNewRootFlag(1);
    guard->setDirty(true);
}

int BTree::compareEntry(int32_t sessionId, const TreePage& page, int32_t index, const KeyProbe& probe,
                        bool useRef) const {
    const uint8_t* ref = page.ref(index);
    TieBreak tie{sessionId, ref, nullptr, probe.ref, probe.fullKey};
    // The tie break reaches the full key only when stored keys are truncated and the probe carries
    // a reference or a full key; otherwise equal prefixes compare equal.
    const bool exact = m_keyRef.truncated() && (probe.ref != nullptr || probe.fullKey != nullptr);
    const int result = m_keyRef.compareStored(page.key(index), probe.key, exact ? &tie : nullptr);
    // References order entries of equal key only when the caller asks and the key definition
    // orders them.
    if (result != 0 || !useRef || probe.ref == nullptr || !m_keyRef.refsOrdered())
        return result;
    return m_keyRef.compareRefs(ref, probe.ref);
}

bool BTree::firstEntryOf(int32_t sessionId, PageNo pageNo, std::vector<uint8_t>& key, std::vector<uint8_t>& ref) {
    // Follows child 0 down to the subtree's leftmost leaf. An empty page gives false, and more
    // than kMaxDepth levels is treated as a cycle.
    for (int depth = 0; depth < tree_page::kMaxDepth; ++depth) {
        PageGuard guard = lend(sessionId, pageNo);
        TreePage page(*guard, leafRefSize());
        if (page.entryCount() == 0)
            return false;
        if (page.isLeaf()) {
            key = copyBytes(page.key(0), page.keySize());
            ref = copyBytes(page.ref(0), page.refSize());
            return true;
        }
        pageNo = page.childPageNo(0);
    }
    throw Exception(error::kIndexCircularLinks, pageNo, 0);
}

int32_t BTree::nodeChild(int32_t sessionId, const TreePage& node, const KeyProbe& probe, Bound bound) {
    // The last entry i >= 1 whose subtree starts before the probe, else entry 0.
    auto before = [&](int32_t i) {
        const int result = m_keyRef.compareStored(node.key(i), probe.key, nullptr);
        // For Greater, a separator equal to the probe still lies before it, so the search goes
        // right past equal keys.
        if (bound == Bound::Greater)
            return result <= 0;
        if (result != 0)
            return result < 0;
        // For NotLess an equal separator is not enough. The stored key may be truncated, or equal
        // keys may be ordered by reference. So the child's actual first entry is compared with the
        // probe's full key and reference.
        const bool byRef = probe.ref != nullptr && m_keyRef.refsOrdered();
        const bool byFullKey = m_keyRef.truncated() && (probe.ref != nullptr || probe.fullKey != nullptr);
        // With neither, equal keys may begin in the child to the left, so the search stays there.
        if (!byRef && !byFullKey)
            return false;
        std::vector<uint8_t> key;
        std::vector<uint8_t> ref;
        if (!firstEntryOf(sessionId, node.childPageNo(i), key, ref))
            return false;
        TieBreak tie{sessionId, ref.data(), nullptr, probe.ref, probe.fullKey};
        int first = m_keyRef.compareStored(key.data(), probe.key, byFullKey ? &tie : nullptr);
        if (first == 0 && byRef)
            first = m_keyRef.compareRefs(ref.data(), probe.ref);
        return first < 0;
    };
    // Entry 0 is never compared, since any probe before entry 1 goes to child 0. Example:
    // separators 10 and 20 at entries 1 and 2, and probe 20 with no reference. NotLess picks entry
    // 1 and Greater picks entry 2.
    int32_t low = 1;
    int32_t high = node.entryCount() - 1;
    int32_t found = 0;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        if (before(middle)) {
            found = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return found;
}

PageGuard BTree::descend(int32_t sessionId, const KeyProbe& probe, Bound bound, KeyPath& path) {
    path.clear();
    PageNo pageNo = m_root;
    for (;;) {
        PageGuard guard = lend(sessionId, pageNo);
        TreePage page(*guard, leafRefSize());
        const int32_t count = page.entryCount();
        if (page.isLeaf()) {
            // Finds the first entry not less than the probe (NotLess) or greater than it
            // (Greater). The result may equal count, one past the last entry, which settle
            // resolves.
            int32_t low = 0;
            int32_t high = count;
            while (low < high) {
                const int32_t middle = low + (high - low) / 2;
                // Only NotLess compares references, so Greater passes over all entries of an equal
                // key.
                const int result = compareEntry(sessionId, page, middle, probe, bound == Bound::NotLess);
                if (bound == Bound::NotLess ? result < 0 : result <= 0)
                    low = middle + 1;
                else
                    high = middle;
            }
            path.push({pageNo, low, count});
            return guard;
        }
        if (count == 0)
            throw Exception(error::kIndexNodeOrder, pageNo, -1);
        const int32_t child = nodeChild(sessionId, page, probe, bound);
        path.push({pageNo, child, count});
        pageNo = page.childPageNo(child);
    }
}

bool BTree::settle(int32_t sessionId, KeyPath& path) {
    KeyPathLevel& leaf = path.leaf();
    // A position past the end of a non-empty leaf is moved to the next leaf's first entry by
    // stepping from the last entry. If there is no next entry, the past-the-end position is put
    // back.
    if (leaf.entryNo < leaf.entryCount)
        return true;
    if (leaf.entryCount == 0)
        return false;
    const int32_t end = leaf.entryNo;
    leaf.entryNo = leaf.entryCount - 1;
    if (next(sessionId, path))
        return true;
    path.leaf().entryNo = end;
    return false;
}

bool BTree::edge(int32_t sessionId, KeyPath& path, bool rightmost, const ErrorDef& noRoot) {
    requireRoot(noRoot);
    path.clear();
    PageNo pageNo = m_root;
    for (;;) {
        PageGuard guard = lend(sessionId, pageNo);
        TreePage page(*guard, leafRefSize());
        const int32_t count = page.entryCount();
        // Only an empty leaf may lack entries; it leaves a path ending at entry 0 of 0.
        if (count == 0) {
            if (!page.isLeaf())
                throw Exception(error::kIndexNodeOrder, pageNo, -1);
            path.push({pageNo, 0, 0});
            return false;
        }
        const int32_t entryNo = rightmost ? count - 1 : 0;
        path.push({pageNo, entryNo, count});
        if (page.isLeaf())
            return true;
        pageNo = page.childPageNo(entryNo);
    }
}

bool BTree::first(int32_t sessionId, KeyPath& path, const ErrorDef& noRoot) {
    return edge(sessionId, path, false, noRoot);
}

bool BTree::last(int32_t sessionId, KeyPath& path, const ErrorDef& noRoot) {
    return edge(sessionId, path, true, noRoot);
}

bool BTree::lowerBound(int32_t sessionId, const KeyProbe& probe, KeyPath& path, const ErrorDef& noRoot) {
    requireRoot(noRoot);
    descend(sessionId, probe, Bound::NotLess, path);
    return settle(sessionId, path);
}

bool BTree::upperBound(int32_t sessionId, const KeyProbe& probe, KeyPath& path, const ErrorDef& noRoot) {
    requireRoot(noRoot);
    descend(sessionId, probe, Bound::Greater, path);
    return settle(sessionId, path);
}

bool BTree::find(int32_t sessionId, const KeyProbe& probe, SearchCondition condition, KeyPath& path,
                 const ErrorDef& noRoot) {
    // The reference is dropped so the search lands on the first or last entry of a key whatever
    // its reference; the full key still resolves truncated keys.
    const KeyProbe keyOnly{probe.key, nullptr, probe.fullKey};
    switch (condition) {
        case SearchCondition::Equal: {
            if (!lowerBound(sessionId, keyOnly, path, noRoot))
                return false;
            std::vector<uint8_t> key(static_cast<size_t>(m_keyRef.storedKeySize()));
            std::vector<uint8_t> ref(static_cast<size_t>(m_keyRef.refSize()));
            readEntry(sessionId, path, key.data(), ref.data());
            TieBreak tie{sessionId, ref.data(), nullptr, nullptr, probe.fullKey};
            // The lower bound is the first entry not less than the key. It matches only when its
            // key compares equal, using the full key when one is given.
            return m_keyRef.compareStored(key.data(), probe.key, probe.fullKey ? &tie : nullptr) == 0;
        }
        case SearchCondition::GreaterOrEqual:
            return lowerBound(sessionId, keyOnly, path, noRoot);
        case SearchCondition::Greater:
            return upperBound(sessionId, keyOnly, path, noRoot);
        case SearchCondition::Less:
            // Less is the entry before the lower bound, or the last entry when every entry is less
            // than the key. prior gives false when the lower bound is the first entry.
            if (lowerBound(sessionId, keyOnly, path, noRoot))
                return prior(sessionId, path);
            return last(sessionId, path, noRoot);
        case SearchCondition::LessOrEqual:
            // LessOrEqual works the same way with the first entry greater than the key.
            if (upperBound(sessionId, keyOnly, path, noRoot))
                return prior(sessionId, path);
            return last(sessionId, path, noRoot);
    }
    return false;
}

bool BTree::next(int32_t sessionId, KeyPath& path) {
    // Finds the deepest level that still has a later entry. Each level below it moves to its next
    // sibling through the next link and takes entry 0, which relies on the sibling chain following
    // the parents' child order.
    int level = path.depth() - 1;
    while (level >= 0 && path.level(level).entryNo + 1 >= path.level(level).entryCount)
        --level;
    if (level < 0)
        return false;
    // Built on a copy, so a broken link leaves the caller's path as it was. Example: leaf at entry
    // 4 of 5, node at 2 of 3, root at 1 of 3. The root moves to entry 2, and node and leaf move to
    // their next siblings at entry 0.
    KeyPath moved = path;
    ++moved.level(level).entryNo;
    for (int k = level + 1; k < moved.depth(); ++k) {
        KeyPathLevel& at = moved.level(k);
        PageNo nextPageNo;
        {
            PageGuard guard = lend(sessionId, at.pageNo);
            nextPageNo = TreePage(*guard, leafRefSize()).nextPageNo();
        }
        if (nextPageNo == kNoPage)
            throw Exception(error::kIndexBadNextLink, at.pageNo, at.entryNo);
        PageGuard guard = lend(sessionId, nextPageNo);
        const int32_t count = TreePage(*guard, leafRefSize()).entryCount();
        if (count == 0)
            throw Exception(error::kIndexNodeOrder, nextPageNo, -1);
        at = {nextPageNo, 0, count};
    }
    path = moved;
    return true;
}

bool BTree::prior(int32_t sessionId, KeyPath& path) {
    // The mirror of next: siblings are reached through prev links and entered at their last entry.
    int level = path.depth() - 1;
    while (level >= 0 && path.level(level).entryNo <= 0)
        --level;
    if (level < 0)
        return false;
    KeyPath moved = path;
    --moved.level(level).entryNo;
    for (int k = level + 1; k < moved.depth(); ++k) {
        KeyPathLevel& at = moved.level(k);
        PageNo prevPageNo;
        {
            PageGuard guard = lend(sessionId, at.pageNo);
            prevPageNo = TreePage(*guard, leafRefSize()).prevPageNo();
        }
        if (prevPageNo == kNoPage)
            throw Exception(error::kIndexBadPrevLink, at.pageNo, at.entryNo);
        PageGuard guard = lend(sessionId, prevPageNo);
        const int32_t count = TreePage(*guard, leafRefSize()).entryCount();
        if (count == 0)
            throw Exception(error::kIndexNodeOrder, prevPageNo, -1);
        at = {prevPageNo, count - 1, count};
    }
    path = moved;
    return true;
}

void BTree::readEntry(int32_t sessionId, const KeyPath& path, uint8_t* key, uint8_t* ref) {
    const KeyPathLevel& at = path.leaf();
    PageGuard guard = lend(sessionId, at.pageNo);
    TreePage page(*guard, leafRefSize());
    // Rejects a path whose last level is not an existing leaf entry; a null key or ref buffer
    // skips that copy.
    if (!page.isLeaf() || at.entryNo < 0 || at.entryNo >= page.entryCount())
        throw Exception(error::kIndexLeafOrder, at.pageNo, at.entryNo);
    if (key)
        std::memcpy(key, page.key(at.entryNo), static_cast<size_t>(page.keySize()));
    if (ref)
        std::memcpy(ref, page.ref(at.entryNo), static_cast<size_t>(page.refSize()));
}

int32_t BTree::searchLeaf(int32_t sessionId, const KeyPath& path, int32_t from, bool forward,
                          const std::function<bool(const uint8_t* key, const uint8_t* ref)>& accept) {
    const KeyPathLevel& at = path.leaf();
    PageGuard guard = lend(sessionId, at.pageNo);
    TreePage page(*guard, leafRefSize());
    if (!page.isLeaf() || from < 0 || from >= page.entryCount())
        throw Exception(error::kIndexLeafOrder, at.pageNo, from);
    // Scans only this leaf, from `from` toward its end or start, and returns -1 without moving to
    // a sibling.
    const int32_t end = forward ? page.entryCount() : -1;
    const int32_t step = forward ? 1 : -1;
    for (int32_t i = from; i != end; i += step) {
        if (accept(page.key(i), page.ref(i)))
            return i;
    }
    return -1;
}

void BTree::writeRef(int32_t sessionId, const KeyPath& path, const uint8_t* ref) {
    const KeyPathLevel& at = path.leaf();
    PageGuard guard = lend(sessionId, at.pageNo);
    TreePage page(*guard, leafRefSize());
    if (!page.isLeaf() || at.entryNo < 0 || at.entryNo >= page.entryCount())
        throw Exception(error::kIndexLeafOrder, at.pageNo, at.entryNo);
    // Only the reference changes; the key and its place in the page stay.
    std::memcpy(page.ref(at.entryNo), ref, static_cast<size_t>(page.refSize()));
    guard->setDirty(true);
}

bool BTree::findEntry(int32_t sessionId, const KeyProbe& entry, KeyPath& path, const ErrorDef& noRoot) {
    requireRoot(noRoot);
    // A reference identifies the entry only when refs are ordered and one is given; otherwise any
    // entry with an equal key matches.
    const bool byRef = m_keyRef.refsOrdered() && entry.ref != nullptr;
    std::vector<uint8_t> key(static_cast<size_t>(m_keyRef.storedKeySize()));
    std::vector<uint8_t> ref(static_cast<size_t>(m_keyRef.refSize()));
    auto matches = [&] {
        readEntry(sessionId, path, key.data(), ref.data());
        if (m_keyRef.compareStored(key.data(), entry.key, nullptr) != 0)
            return false;
        return !byRef || std::memcmp(ref.data(), entry.ref, ref.size()) == 0;
    };
    // The direct try descends with the reference and tests the entry found there.
    descend(sessionId, entry, Bound::NotLess, path);
    if (settle(sessionId, path) && matches())
        return true;
    if (!byRef)
        return false;
    // The entries of equal keys, from the first: a tree whose truncated keys were ordered
    // differently from the records it now reads still finds its entry.
    if (!lowerBound(sessionId, KeyProbe{entry.key}, path, noRoot))
        return false;
    // Entries are compared by key and reference bytes until the first differing key ends the run.
    do {
        readEntry(sessionId, path, key.data(), ref.data());
        if (m_keyRef.compareStored(key.data(), entry.key, nullptr) != 0)
            return false;
        if (std::memcmp(ref.data(), entry.ref, ref.size()) == 0)
            return true;
    } while (next(sessionId, path));
    return false;
}

void BTree::insert(int32_t sessionId, const KeyProbe& entry, const ErrorDef& noRoot) {
    requireRoot(noRoot);
    KeyPath path;
    // Not-less descent puts the new entry before the first entry it does not exceed, by reference
    // among equal keys when references are ordered.
    descend(sessionId, entry, Bound::NotLess, path);
    insertAt(sessionId, path, path.depth() - 1, entry.key, entry.ref);
}

void BTree::remove(int32_t sessionId, const KeyProbe& entry, const ErrorDef& missing, const ErrorDef& noRoot) {
    requireRoot(noRoot);
    KeyPath path;
    descend(sessionId, entry, Bound::NotLess, path);
    if (path.leaf().entryCount == 0)
        throw Exception(error::kIndexDeletePageEmpty);
    // findEntry searches again from the root, and its path is the one removed.
    if (!findEntry(sessionId, entry, path, noRoot))
        throw Exception(missing);
    removeAtPath(sessionId, path);
}

void BTree::removeAtPath(int32_t sessionId, KeyPath& path) {
    removeAt(sessionId, path, path.depth() - 1);
}

void BTree::insertAt(int32_t sessionId, KeyPath& path, int level, const uint8_t* key, const uint8_t* ref) {
    const KeyPathLevel& at = path.level(level);
    PageGuard guard = lend(sessionId, at.pageNo);
    TreePage page(*guard, leafRefSize());
    const int32_t position = at.entryNo;
    // A position equal to the count appends after the last entry.
    if (position < 0 || position > page.entryCount())
        throw Exception(error::kIndexNodeOrder, at.pageNo, position);
    // Only the last level of the path may be a leaf.
    if (level < path.depth() - 1 && page.isLeaf())
        throw Exception(error::kIndexNodeChildOnLeaf);
    if (page.canTakeOneMore()) {
        page.insertEntry(position, key, ref);
        guard->setDirty(true);
        return;
    }
    // Split: the entries with the new one in place; the lower half (total div 2) stays left.
    const int entrySize = page.entrySize();
    const int keySize = page.keySize();
    const int32_t count = page.entryCount();
    // Example: a full page of 7 with a new entry at position 3 gives total 8. Old entries 0..2 and
    // the new one stay left, and 4 go right; with 8 entries, 4 stay and 5 move.
    const int32_t total = count + 1;
    const int32_t leftCount = total / 2;
    std::vector<uint8_t> all(static_cast<size_t>(total) * entrySize);
    std::memcpy(all.data(), page.entry(0), static_cast<size_t>(position) * entrySize);
    uint8_t* inserted = all.data() + static_cast<size_t>(position) * entrySize;
    std::memcpy(inserted, key, static_cast<size_t>(keySize));
    std::memcpy(inserted + keySize, ref, static_cast<size_t>(page.refSize()));
    std::memcpy(inserted + entrySize, page.entry(position), static_cast<size_t>(count - position) * entrySize);
    const uint8_t* upper = all.data() + static_cast<size_t>(leftCount) * entrySize;
    // The whole entry area is zeroed below so no bytes remain past the new count.
    const size_t entriesBytes = static_cast<size_t>(page.dataSize() - page.entriesOffset());

    // Both halves move to two new linked pages. The root becomes a node of two entries, each keyed
    // by its child's first key, with the child's page number written by storeLE as its reference.
    if (page.isRoot()) {
        PageGuard leftGuard = addTreePage(sessionId, page.isLeaf());
        PageGuard rightGuard = addTreePage(sessionId, page.isLeaf());
        TreePage left(*leftGuard, leafRefSize());
        TreePage right(*rightGuard, leafRefSize());
        left.setNextPageNo(rightGuard->pageNo());
        right.setPrevPageNo(leftGuard->pageNo());
        std::memcpy(left.entry(0), all.data(), static_cast<size_t>(leftCount) * entrySize);
        left.setEntryCount(leftCount);
        std::memcpy(right.entry(0), upper, static_cast<size_t>(total - leftCount) * entrySize);
        right.setEntryCount(total - leftCount);

        std::memset(page.entry(0), 0, entriesBytes);
        page.setEntryCount(0);
        page.setLeaf(false);
        page.setNewRootFlag(1);
        uint8_t child[tree_page::kChildRefSize];
        storeLE<int32_t>(child, leftGuard->pageNo());
        page.insertEntry(0, left.key(0), child);
        storeLE<int32_t>(child, rightGuard->pageNo());
        page.insertEntry(1, right.key(0), child);
        guard->setDirty(true);
        return;
    }

    // Only the root may be at level 0, so a non-root page there means the path does not match the
    // tree.
    if (level == 0)
        throw Exception(error::kIndexNodeOrder, at.pageNo, -1);
    // The new page goes right of this one in the sibling chain, and the old right neighbour's back
    // link is moved to it.
    PageGuard newGuard = addTreePage(sessionId, page.isLeaf());
    TreePage added(*newGuard, leafRefSize());
    const PageNo oldNext = page.nextPageNo();
    added.setPrevPageNo(at.pageNo);
    added.setNextPageNo(oldNext);
    page.setNextPageNo(newGuard->pageNo());
    if (oldNext != kNoPage) {
        PageGuard nextGuard = lend(sessionId, oldNext);
        TreePage(*nextGuard, leafRefSize()).setPrevPageNo(newGuard->pageNo());
        nextGuard->setDirty(true);
    }
    std::memset(page.entry(0), 0, entriesBytes);
    std::memcpy(page.entry(0), all.data(), static_cast<size_t>(leftCount) * entrySize);
    page.setEntryCount(leftCount);
    std::memcpy(added.entry(0), upper, static_cast<size_t>(total - leftCount) * entrySize);
    added.setEntryCount(total - leftCount);
    guard->setDirty(true);

    // The separator is copied out before the guards are released, since the parent may split in
    // turn.
    const std::vector<uint8_t> separator = copyBytes(added.key(0), keySize);
    uint8_t child[tree_page::kChildRefSize];
    storeLE<int32_t>(child, newGuard->pageNo());
    guard.reset();
    newGuard.reset();
    // The new page is inserted after this page's entry in the parent, making it the next child.
    ++path.level(level - 1).entryNo;
    insertAt(sessionId, path, level - 1, separator.data(), child);
}

void BTree::setSeparator(int32_t sessionId, PageNo pageNo, int32_t entryNo, const uint8_t* key) {
    PageGuard guard = lend(sessionId, pageNo);
    TreePage page(*guard, leafRefSize());
    if (page.isLeaf())
        throw Exception(error::kIndexNodeOperationOnLeaf);
    if (entryNo < 0 || entryNo >= page.entryCount())
        throw Exception(error::kIndexNodeOrder, pageNo, entryNo);
    std::memcpy(page.key(entryNo), key, static_cast<size_t>(page.keySize()));
    guard->setDirty(true);
}

void BTree::absorbOnlyChild(int32_t sessionId, TreePage& root) {
    // Repeats until the root is a leaf or has at least two entries, collapsing several
    // single-child levels. The child's whole data area, header included, replaces the root's; the
    // root flag and empty sibling links are then restored.
    while (!root.isLeaf() && root.entryCount() == 1) {
        const PageNo childNo = root.childPageNo(0);
        {
            PageGuard childGuard = lend(sessionId, childNo);
            std::memcpy(root.data(), childGuard->data(), static_cast<size_t>(root.dataSize()));
        }
        root.setRoot(true);
        root.setPrevPageNo(kNoPage);
        root.setNextPageNo(kNoPage);
        m_pages.removePage(sessionId, childNo);
    }
}

void BTree::removeAt(int32_t sessionId, KeyPath& path, int level) {
    // Copied by value: the recursive removal below works on the parent level of the same path.
    const KeyPathLevel at = path.level(level);
    PageGuard guard = lend(sessionId, at.pageNo);
    TreePage page(*guard, leafRefSize());
    if (at.entryNo < 0 || at.entryNo >= page.entryCount())
        throw Exception(error::kIndexDeleteEntryMissing);
    page.removeEntry(at.entryNo);
    guard->setDirty(true);
    // The root is never merged; it may shrink to an empty leaf, and a node root with one child
    // absorbs it.
    if (page.isRoot()) {
        absorbOnlyChild(sessionId, page);
        return;
    }
    if (level == 0)
        throw Exception(error::kIndexNodeOrder, at.pageNo, -1);
    const int32_t count = page.entryCount();
    if (count > 0 && !page.underfull())
        return;

    // Merging: an emptied page always goes; otherwise only when both pages' entries fit one page.
    const int64_t entrySize = page.entrySize();
    // The merged entries plus the offset where entries start must stay below the data size. When
    // neither neighbour fits, the page stays underfull.
    auto fits = [&](int32_t other) {
        return count == 0 || (other + count) * entrySize + page.entriesOffset() < page.dataSize();
    };
    const PageNo leftNo = page.prevPageNo();
    const PageNo rightNo = page.nextPageNo();
    const KeyPathLevel parentAt = path.level(level - 1);

    // The left neighbour is tried first: the page is appended to it and removed, and its parent
    // entry is removed too, which may merge the parent in turn.
    if (leftNo != kNoPage) {
        PageGuard leftGuard = lend(sessionId, leftNo);
        TreePage left(*leftGuard, leafRefSize());
        if (fits(left.entryCount())) {
            // A node's entry 0 is never read as a separator, so its key may not match its subtree.
            // Before it follows the left page's entries, it is set to the subtree's true first
            // key.
            if (!page.isLeaf() && count > 0) {
                std::vector<uint8_t> key;
                std::vector<uint8_t> ref;
                if (firstEntryOf(sessionId, page.childPageNo(0), key, ref))
                    std::memcpy(page.key(0), key.data(), key.size());
            }
            if (parentAt.entryNo == 0) {
                // The parent's second entry becomes its first: the parent's separator above
                // rises to that entry's key, since this page's keys now lie to the left of it.
                std::vector<uint8_t> second;
                {
                    PageGuard parentGuard = lend(sessionId, parentAt.pageNo);
                    TreePage parent(*parentGuard, leafRefSize());
                    if (parent.entryCount() >= 2)
                        second = copyBytes(parent.key(1), parent.keySize());
                }
                if (!second.empty()) {
                    // The nearest ancestor not at its entry 0 holds the separator of the subtree
                    // the parent heads.
                    for (int a = level - 2; a >= 0; --a) {
                        if (path.level(a).entryNo != 0) {
                            setSeparator(sessionId, path.level(a).pageNo, path.level(a).entryNo, second.data());
                            break;
                        }
                    }
                }
            }
            left.appendEntries(page, 0, count);
            left.setNextPageNo(rightNo);
            leftGuard->setDirty(true);
            if (rightNo != kNoPage) {
                PageGuard rightGuard = lend(sessionId, rightNo);
                TreePage(*rightGuard, leafRefSize()).setPrevPageNo(leftNo);
                rightGuard->setDirty(true);
            }
            guard.reset();
            leftGuard.reset();
            m_pages.removePage(sessionId, at.pageNo);
            removeAt(sessionId, path, level - 1);
            return;
        }
    }
    if (rightNo != kNoPage) {
        PageGuard rightGuard = lend(sessionId, rightNo);
        TreePage right(*rightGuard, leafRefSize());
        // Right merge: this page's entries go before the right page's, and the separator above the
        // right page falls to this page's first key.
        if (fits(right.entryCount())) {
            std::vector<uint8_t> movedFirst;
            if (count > 0) {
                // movedFirst is this page's true first key. For a leaf it is key 0; for a node it
                // is the first entry of its first child, falling back to the stored key.
                if (page.isLeaf()) {
                    movedFirst = copyBytes(page.key(0), page.keySize());
                } else {
                    std::vector<uint8_t> ref;
                    if (!firstEntryOf(sessionId, page.childPageNo(0), movedFirst, ref))
                        movedFirst = copyBytes(page.key(0), page.keySize());
                    std::memcpy(page.key(0), movedFirst.data(), movedFirst.size());
                }
            }
            // The right page's entry 0 stops being first, so it also takes its subtree's true
            // first key.
            if (!right.isLeaf() && right.entryCount() > 0) {
                std::vector<uint8_t> key;
                std::vector<uint8_t> ref;
                if (firstEntryOf(sessionId, right.childPageNo(0), key, ref))
                    std::memcpy(right.key(0), key.data(), key.size());
            }
            if (count > 0) {
                // The right page's separator falls to this page's: in the same parent when this
                // page is not its last child, else in the nearest ancestor not at its last entry.
                std::vector<uint8_t> separator = movedFirst;
                int32_t parentCount;
                {
                    PageGuard parentGuard = lend(sessionId, parentAt.pageNo);
                    TreePage parent(*parentGuard, leafRefSize());
                    parentCount = parent.entryCount();
                    // This page's own separator in the parent, when it has one, is its exact lower
                    // bound and replaces movedFirst.
                    if (parentAt.entryNo >= 1 && parentAt.entryNo < parentCount)
                        separator = copyBytes(parent.key(parentAt.entryNo), parent.keySize());
                }
                if (parentAt.entryNo + 1 < parentCount) {
                    setSeparator(sessionId, parentAt.pageNo, parentAt.entryNo + 1, separator.data());
                } else {
                    // The right page then sits under another parent, and the nearest ancestor with
                    // a later entry holds the separator that leads to it.
                    for (int a = level - 2; a >= 0; --a) {
                        const KeyPathLevel& up = path.level(a);
                        if (up.entryNo + 1 < up.entryCount) {
                            setSeparator(sessionId, up.pageNo, up.entryNo + 1, separator.data());
                            break;
                        }
                    }
                }
            }
            right.prependEntries(page, 0, count);
            right.setPrevPageNo(leftNo);
            rightGuard->setDirty(true);
            if (leftNo != kNoPage) {
                PageGuard leftGuard = lend(sessionId, leftNo);
                TreePage(*leftGuard, leafRefSize()).setNextPageNo(rightNo);
                leftGuard->setDirty(true);
            }
            guard.reset();
            rightGuard.reset();
            m_pages.removePage(sessionId, at.pageNo);
            removeAt(sessionId, path, level - 1);
        }
    }
}

int64_t BTree::count(int32_t sessionId, const ErrorDef& noRoot) {
    KeyPath path;
    if (!first(sessionId, path, noRoot))
        return 0;
    int64_t total = 0;
    PageNo pageNo = path.leaf().pageNo;
    const int64_t limit = m_pages.getPageCount();
    // Sums entry counts along the leaf chain; visiting more pages than the store holds means the
    // chain loops.
    for (int64_t pages = 0; pageNo != kNoPage; ++pages) {
        if (pages > limit)
            throw Exception(error::kIndexCircularLinks, pageNo, -1);
        PageGuard guard = lend(sessionId, pageNo);
        TreePage page(*guard, leafRefSize());
        total += page.entryCount();
        pageNo = page.nextPageNo();
    }
    return total;
}

int64_t BTree::positionOf(int32_t sessionId, const KeyPath& path) {
    // Zero-based: the entry number plus the entries of every leaf before it, reached through prev
    // links.
    int64_t position = path.leaf().entryNo;
    PageNo pageNo;
    {
        PageGuard guard = lend(sessionId, path.leaf().pageNo);
        pageNo = TreePage(*guard, leafRefSize()).prevPageNo();
    }
    const int64_t limit = m_pages.getPageCount();
    for (int64_t pages = 0; pageNo != kNoPage; ++pages) {
        if (pages > limit)
            throw Exception(error::kIndexCircularLinks, pageNo, -1);
        PageGuard guard = lend(sessionId, pageNo);
        TreePage page(*guard, leafRefSize());
        position += page.entryCount();
        pageNo = page.prevPageNo();
    }
    return position;
}

int64_t BTree::countBetween(int32_t sessionId, const KeyPath& from, const KeyPath& to) {
    if (from.empty() || to.empty())
        return 0;
    const KeyPathLevel& start = from.leaf();
    const KeyPathLevel& end = to.leaf();
    // Example: from entry 2 of a 5-entry leaf, through a 4-entry leaf, to entry 3 of the next
    // gives 3 + 4 + 3 = 10; the end entry itself is not counted.
    if (start.pageNo == end.pageNo)
        return end.entryNo > start.entryNo ? end.entryNo - start.entryNo : 0;
    int64_t total = 0;
    PageNo pageNo = start.pageNo;
    const int64_t limit = m_pages.getPageCount();
    for (int64_t pages = 0; pageNo != end.pageNo; ++pages) {
        // Reaching the end of the chain means `to` lies before `from`, so the count is 0.
        if (pageNo == kNoPage)
            return 0;
        if (pages > limit)
            throw Exception(error::kIndexCircularLinks, pageNo, -1);
        PageGuard guard = lend(sessionId, pageNo);
        TreePage page(*guard, leafRefSize());
        total += page.entryCount() - (pageNo == start.pageNo ? start.entryNo : 0);
        pageNo = page.nextPageNo();
    }
    return total + end.entryNo;
}

bool BTree::entryAt(int32_t sessionId, int64_t position, KeyPath& path, const ErrorDef& noRoot) {
    if (position < 0 || !first(sessionId, path, noRoot))
        return false;
    // Whole leaves are skipped by setting the entry number to the last, so next enters the
    // following leaf at entry 0. Example: position 7 over leaves of 5 and 4 entries ends at entry
    // 2 of the second leaf.
    while (position >= path.leaf().entryCount) {
        position -= path.leaf().entryCount;
        path.leaf().entryNo = path.leaf().entryCount - 1;
        if (!next(sessionId, path))
            return false;
    }
    path.leaf().entryNo = static_cast<int32_t>(position);
    return true;
}

int64_t BTree::numberOf(const KeyPath& path) const {
    // Each level's entry number plus one is a digit in base maxEntriesPerPage + 1, root first;
    // since digits start at 1, the depth is kept. Example: base 101 with entries 2 then 0 gives 3
    // * 101 + 1 = 304.
    const int64_t base = static_cast<int64_t>(maxEntriesPerPage()) + 1;
    int64_t number = 0;
    for (int i = 0; i < path.depth(); ++i)
        number = number * base + path.level(i).entryNo + 1;
    return number;
}

bool BTree::gotoNumber(int32_t sessionId, int64_t number, KeyPath& path, const ErrorDef& noRoot) {
    KeyPath leftmost;
    if (!first(sessionId, leftmost, noRoot) || number <= 0)
        return false;
    const int depth = leftmost.depth();
    const int64_t base = static_cast<int64_t>(maxEntriesPerPage()) + 1;
    std::vector<int32_t> digits(static_cast<size_t>(depth));
    // Digits are taken from the last level up: 304 in base 101 gives entry 0 at the leaf and entry
    // 2 at the root. A number with more digits than the tree is deep is rejected.
    for (int i = depth - 1; i >= 0; --i) {
        digits[static_cast<size_t>(i)] = static_cast<int32_t>(number % base) - 1;
        number /= base;
    }
    if (number != 0)
        return false;
    path.clear();
    PageNo pageNo = m_root;
    for (int i = 0; i < depth; ++i) {
        PageGuard guard = lend(sessionId, pageNo);
        TreePage page(*guard, leafRefSize());
        const int32_t entryNo = digits[static_cast<size_t>(i)];
        // Each digit must name an existing entry, and only the last level may be a leaf; a number
        // that does not fit the tree's current shape gives false.
        if (entryNo < 0 || entryNo >= page.entryCount() || page.isLeaf() != (i == depth - 1))
            return false;
        path.push({pageNo, entryNo, page.entryCount()});
        if (!page.isLeaf())
            pageNo = page.childPageNo(entryNo);
    }
    return true;
}

int BTree::comparePaths(const KeyPath& a, const KeyPath& b) {
    // Only paths through the same pages at every level are comparable; they order by the first
    // level whose entry differs.
    if (a.depth() != b.depth())
        throw Exception(error::kKeyPathDepthDiffers);
    for (int i = 0; i < a.depth(); ++i) {
        if (a.level(i).pageNo != b.level(i).pageNo)
            throw Exception(error::kKeyPathPagesDiffer);
        if (a.level(i).entryNo != b.level(i).entryNo)
            return a.level(i).entryNo < b.level(i).entryNo ? -1 : 1;
    }
    return 0;
}

void BTree::checkIntegrity(int32_t sessionId, const ErrorDef& noRoot) {
    requireRoot(noRoot);
    TreeCheck check(m_pages, sessionId, m_keyRef.storedKeySize(), leafRefSize(), &m_keyRef);
    // The first problem found becomes the exception, carrying its page and entry numbers.
    check.setStopAtFirst(true);
    const TreeCheckReport report = check.run(m_root);
    if (!report.problems.empty()) {
        const TreeProblem& problem = report.problems.front();
        throw Exception(*problem.error, problem.pageNo, problem.entryNo);
    }
}

}  // namespace rk
