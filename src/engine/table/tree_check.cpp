/*
 * Walks a B-tree depth first from its root and collects each structural or ordering fault it meets
 * into a report, without throwing. visit() checks a page, copies it and recurses into a node's
 * children in entry order, so each level, and the leaves, are met from left to right. The
 * per-level link checks in m_levels and the cross-leaf check in m_prevLeafKey depend on that
 * order. Each call fills Bounds with the first and last key and reference of its subtree, and the
 * parent compares these with its separators. addProblem() decides whether the walk goes on.
 */
#include "engine/table/tree_check.h"

#include <cstring>

#include "engine/base/exception.h"
#include "engine/table/btree_page.h"

namespace rk {
namespace {

// The text is the error's own message with page and entry filled in, so a problem given without
// text reads like the exception that would report it.
std::string describe(const ErrorDef& error, PageNo pageNo, int32_t entryNo) {
    return Exception(error, pageNo, entryNo).text();
}

}  // namespace

TreeCheck::TreeCheck(PageManager& pages, int32_t sessionId, int keySize, int leafRefSize, const KeyRef* keyRef)
    : m_pages(pages), m_sessionId(sessionId), m_keySize(keySize), m_leafRefSize(leafRefSize), m_keyRef(keyRef) {}

// Returns whether the walk continues. Without stop-at-first it always returns true, so a caller
// returning its result skips the rest of that page while the walk goes on.
bool TreeCheck::addProblem(const ErrorDef& error, PageNo pageNo, int32_t entryNo, std::string text) {
    if (text.empty())
        text = describe(error, pageNo, entryNo);
    m_report.problems.push_back({&error, pageNo, entryNo, std::move(text)});
    if (m_stopAtFirst)
        m_stopped = true;
    return !m_stopped;
}

int TreeCheck::compareKeys(const uint8_t* a, const uint8_t* b) const {
    return m_keyRef->compareStored(a, b, nullptr);
}

// All state is reset first, so one TreeCheck can run on several roots in turn.
TreeCheckReport TreeCheck::run(PageNo rootPageNo) {
    m_report = {};
    m_stopped = false;
    m_leafDepth = -1;
    m_seen.clear();
    m_onPath.clear();
    m_levels.clear();
    m_prevLeafKey.clear();
    m_prevLeafRef.clear();
    Bounds bounds;
    bool whole;
    try {
        // The root has no parent, so kNoPage and entry -1 stand for the referring entry of faults
        // found before it is read.
        whole = visit(rootPageNo, 0, kNoPage, -1, bounds);
    } catch (const Exception& e) {
        // Keys too damaged to compare, a file that cannot say its size: the walk ends here.
        addProblem(error::kIndexNodeOrder, rootPageNo, -1, "the check stopped: " + e.message());
        whole = false;
    }
    // The right end of each level is known only after a full walk; after an early stop a level's
    // last page seen may not be its real last, so this check is skipped.
    if (whole) {
        for (size_t depth = 0; depth < m_levels.size(); ++depth) {
            const Level& level = m_levels[depth];
            if (level.lastPageNo != kNoPage && level.lastNextPageNo != kNoPage &&
                !addProblem(error::kIndexBadNextLink, level.lastPageNo, -1,
                            "page " + std::to_string(level.lastPageNo) + " is the last of level " +
                                std::to_string(depth) + " but links to page " + std::to_string(level.lastNextPageNo) +
                                " after it"))
                break;
        }
    }
    // When no leaf was reached m_leafDepth stays -1 and the reported depth is 0.
    m_report.depth = m_leafDepth + 1;
    m_report.pages = m_seen;
    return std::move(m_report);
}

bool TreeCheck::visit(PageNo pageNo, int depth, PageNo parentNo, int32_t parentEntry, Bounds& bounds) {
    const std::string where = "page " + std::to_string(pageNo);
    // These faults are reported against the parent entry that points here, since this page is
    // never read.
    if (depth >= tree_page::kMaxDepth || m_onPath.count(pageNo) != 0)
        return addProblem(error::kIndexCircularLinks, parentNo, parentEntry,
                          where + " links back to itself through its children");
    if (m_seen.count(pageNo) != 0)
        return addProblem(error::kIndexCircularLinks, parentNo, parentEntry, where + " is reached twice");
    if (pageNo < 0 || pageNo >= m_pages.getPageCount())
        return addProblem(error::kIndexNodeOrder, parentNo, parentEntry,
                          where + " lies outside the file (" + std::to_string(m_pages.getPageCount()) + " pages)");
    m_seen.insert(pageNo);
    ++m_report.pageCount;

    std::vector<uint8_t> data;
    try {
        // The page is copied and its guard released when the try block ends, so no page stays lent
        // while the children are walked.
        PageGuard guard = m_pages.getPage(m_sessionId, pageNo, false, kAnyPageType);
        // Pages of in-memory and temporary managers have no header and so no type.
        if (m_pages.pageHeaderSize() > 0 && guard->pageType() != static_cast<uint16_t>(PageType::TableIndex))
            return addProblem(
                error::kIndexNodeOrder, pageNo, -1,
                where + " is a " + std::string(pageTypeName(guard->pageType())) + " where an index page belongs");
        data.assign(guard->data(), guard->data() + guard->dataSize());
    } catch (const Exception& e) {
        return addProblem(error::kIndexNodeOrder, pageNo, -1, where + " cannot be read: " + e.message());
    }
    TreePage page(data.data(), static_cast<int>(data.size()), m_leafRefSize);
    // With key size -1 the first page read, the root, fixes the size every other page must have.
    if (m_keySize < 0)
        m_keySize = page.keySize();
    if (page.keySize() != m_keySize || page.keySize() == 0)
        return addProblem(
            error::kIndexNodeOrder, pageNo, -1,
            where + " has key size " + std::to_string(page.keySize()) + ", the tree " + std::to_string(m_keySize));
    if (page.wideEntries() != 0 || page.extraHeaderSize() != 0 ||
        page.entriesOffset() + page.entrySize() > page.dataSize())
        return addProblem(error::kIndexNodeOrder, pageNo, -1, where + " has an unknown header layout");
    const int32_t count = page.entryCount();
    if (count < 0 || count > page.capacity())
        return addProblem(error::kIndexNodeOrder, pageNo, -1,
                          where + " claims " + std::to_string(count) + " entries, at most " +
                              std::to_string(page.capacity()) + " fit");
    // A wrong root mark is recorded but the rest of the page is still checked.
    if (page.isRoot() != (depth == 0) &&
        !addProblem(error::kIndexNodeOrder, pageNo, -1,
                    where + (depth == 0 ? " is the root but not marked so" : " is marked as a root below the root")))
        return false;
    // Only a root leaf may be empty: that is an empty tree.
    if (count == 0 && (depth != 0 || !page.isLeaf()))
        return addProblem(error::kIndexNodeOrder, pageNo, -1, where + " holds no entries");

    if (m_levels.size() <= static_cast<size_t>(depth))
        m_levels.resize(static_cast<size_t>(depth) + 1);
    // Level keeps the page last met at this depth and the next link it declared. For example,
    // pages 7 then 9 on one level need 9 to link back to 7 and 7 to link on to 9; the first page
    // of a level must link back to kNoPage.
    Level& level = m_levels[static_cast<size_t>(depth)];
    if (page.prevPageNo() != level.lastPageNo &&
        !addProblem(error::kIndexBadPrevLink, pageNo, parentEntry,
                    where + " links back to page " + std::to_string(page.prevPageNo()) + ", its left neighbour is " +
                        std::to_string(level.lastPageNo)))
        return false;
    if (level.lastPageNo != kNoPage && level.lastNextPageNo != pageNo &&
        !addProblem(error::kIndexBadNextLink, level.lastPageNo, -1,
                    "page " + std::to_string(level.lastPageNo) + " links on to page " +
                        std::to_string(level.lastNextPageNo) + ", its right neighbour is " + std::to_string(pageNo)))
        return false;
    level.lastPageNo = pageNo;
    level.lastNextPageNo = page.nextPageNo();

    if (page.isLeaf()) {
        // The first leaf met fixes the leaf depth that every later leaf must share.
        if (m_leafDepth < 0)
            m_leafDepth = depth;
        if (depth != m_leafDepth)
            return addProblem(error::kIndexNodeOrder, pageNo, -1,
                              where + " is a leaf on level " + std::to_string(depth) + ", the other leaves on " +
                                  std::to_string(m_leafDepth));
        m_report.entryCount += count;
        checkLeaf(pageNo, data, bounds);
        return !m_stopped;
    }
    if (m_leafDepth >= 0 && depth >= m_leafDepth)
        return addProblem(error::kIndexNodeOrder, pageNo, -1, where + " is a node on the leaf level");

    // m_onPath holds the pages from the root down to this one and is cleared after the children,
    // so a page met again in another branch counts as reached twice, not as a cycle.
    m_onPath.insert(pageNo);
    Bounds previous;
    for (int32_t i = 0; i < count; ++i) {
        Bounds child;
        if (!visit(page.childPageNo(i), depth + 1, pageNo, i, child))
            return false;
        // Child i holds keys from separator i up, and separator 0 is never compared. For
        // separators 10 and 20 at entries 1 and 2: child 0 must end at or below 10, child 1 must
        // start at or above 10, and 10 must not exceed 20.
        if (m_keyRef != nullptr && child.any) {
            const uint8_t* key = page.key(i);
            if (i >= 1 && previous.any && compareKeys(previous.lastKey.data(), key) > 0 &&
                !addProblem(error::kIndexChildAboveSeparator, pageNo, i))
                return false;
            if (i >= 1 && compareKeys(child.firstKey.data(), key) < 0 &&
                !addProblem(error::kIndexChildBelowSeparator, pageNo, i))
                return false;
            if (i >= 1 && i + 1 < count && compareKeys(key, page.key(i + 1)) > 0 &&
                !addProblem(error::kIndexNodeOrder, pageNo, i))
                return false;
            // Neighbouring children that start with the same key must have strictly increasing
            // first references, checked only when references are ordered and keys are not
            // truncated.
            if (previous.any && m_keyRef->refsOrdered() && !m_keyRef->truncated() &&
                compareKeys(previous.firstKey.data(), child.firstKey.data()) == 0 &&
                m_keyRef->compareRefs(previous.firstRef.data(), child.firstRef.data()) >= 0 &&
                !addProblem(error::kIndexEqualKeyRefOrder, pageNo, i))
                return false;
        }
        // A child left without bounds, because a fault ended its walk, is skipped. The subtree's
        // first key comes from its first child with bounds, its last key from its last such child.
        if (child.any) {
            if (!bounds.any) {
                bounds.any = true;
                bounds.firstKey = child.firstKey;
                bounds.firstRef = child.firstRef;
            }
            bounds.lastKey = child.lastKey;
            bounds.lastRef = child.lastRef;
            previous = std::move(child);
        }
    }
    m_onPath.erase(pageNo);
    return !m_stopped;
}

void TreeCheck::checkLeaf(PageNo pageNo, const std::vector<uint8_t>& data, Bounds& bounds) {
    TreePage page(const_cast<uint8_t*>(data.data()), static_cast<int>(data.size()), m_leafRefSize);
    const int32_t count = page.entryCount();
    // An empty root leaf leaves the bounds unset, so its parent checks nothing against it.
    if (count == 0)
        return;
    const int keySize = page.keySize();
    const int refSize = page.refSize();
    if (m_keyRef != nullptr) {
        // Entries must increase by (key, reference); by key alone where keys are truncated; page
        // keys never repeat.
        auto inOrder = [&](const uint8_t* key, const uint8_t* ref, const uint8_t* nextKey, const uint8_t* nextRef) {
            const int result = compareKeys(key, nextKey);
            if (result != 0)
                return result < 0;
            if (!m_keyRef->refsOrdered())
                return false;
            return m_keyRef->truncated() || m_keyRef->compareRefs(ref, nextRef) < 0;
        };
        // m_prevLeafKey is the last entry of the previous leaf in walk order, empty before the
        // first leaf; it links the order check across leaf boundaries.
        if (!m_prevLeafKey.empty() && !inOrder(m_prevLeafKey.data(), m_prevLeafRef.data(), page.key(0), page.ref(0)) &&
            !addProblem(error::kIndexLeafOrder, pageNo, 0))
            return;
        for (int32_t i = 0; i + 1 < count; ++i) {
            if (!inOrder(page.key(i), page.ref(i), page.key(i + 1), page.ref(i + 1)) &&
                !addProblem(error::kIndexLeafOrder, pageNo, i + 1))
                return;
        }
    }
    // Kept even without a key reference, both for the next leaf's check and for the parent's
    // bounds.
    m_prevLeafKey.assign(page.key(count - 1), page.key(count - 1) + keySize);
    m_prevLeafRef.assign(page.ref(count - 1), page.ref(count - 1) + refSize);
    bounds.any = true;
    bounds.firstKey.assign(page.key(0), page.key(0) + keySize);
    bounds.firstRef.assign(page.ref(0), page.ref(0) + refSize);
    bounds.lastKey = m_prevLeafKey;
    bounds.lastRef = m_prevLeafRef;
}

}  // namespace rk
