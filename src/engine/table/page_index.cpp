/*
 * Implements the page indexes on a BTree whose entries pair a 4-byte little-endian page-number key
 * with a 2-byte little-endian counter. Lookups go through a KeyPath: find, first, last, next and
 * prior position it, and pageAt, counterAt, writeRef and removeAtPath act on the entry it names.
 * Counter updates are limited by the subclass's hasRoom and by the 16-bit range. RecordPageIndex
 * turns running sums of counters into record numbers and back.
 */
#include "engine/table/page_index.h"

#include "engine/base/exception.h"

namespace rk {
namespace {

// The largest value the 2-byte counter can hold; any update that would go past it throws instead
// of wrapping.
constexpr int32_t kMaxCounter = 0xFFFF;

struct PageKey {
    explicit PageKey(PageNo pageNo) { storeLE<int32_t>(bytes, pageNo); }
    uint8_t bytes[PageKeyRef::kKeySize];
};

}  // namespace

// m_keyRef is declared before m_tree, so it is constructed before the tree receives a reference to
// it.
PageIndex::PageIndex(PageManager& pages, PageNo rootPageNo) : m_pages(pages), m_tree(pages, m_keyRef, rootPageNo) {}

void PageIndex::drop(int32_t sessionId) {
    m_tree.drop(sessionId, error::kPageIndexNoRoot);
}

void PageIndex::empty(int32_t sessionId) {
    m_tree.empty(sessionId, error::kPageIndexNoRoot);
}

bool PageIndex::first(int32_t sessionId, KeyPath& path) {
    return m_tree.first(sessionId, path, error::kPageIndexNoRoot);
}

bool PageIndex::last(int32_t sessionId, KeyPath& path) {
    return m_tree.last(sessionId, path, error::kPageIndexNoRoot);
}

bool PageIndex::find(int32_t sessionId, PageNo pageNo, KeyPath& path) {
    const PageKey key(pageNo);
    return m_tree.findEntry(sessionId, {key.bytes}, path, error::kPageIndexNoRoot);
}

PageNo PageIndex::pageAt(int32_t sessionId, const KeyPath& path) {
    uint8_t key[PageKeyRef::kKeySize];
    // A null counter buffer reads only the key; counterAt passes a null key buffer to read only
    // the counter.
    m_tree.readEntry(sessionId, path, key, nullptr);
    return loadLE<int32_t>(key);
}

int32_t PageIndex::counterAt(int32_t sessionId, const KeyPath& path) {
    uint8_t counter[PageKeyRef::kRefSize];
    m_tree.readEntry(sessionId, path, nullptr, counter);
    return loadLE<uint16_t>(counter);
}

PageNo PageIndex::findPageWithRoom(int32_t sessionId, int32_t amount) {
    const auto roomy = [&](const uint8_t*, const uint8_t* counter) {
        return hasRoom(loadLE<uint16_t>(counter), amount);
    };
    KeyPath path;
    if (!last(sessionId, path))
        return kNoPage;
    // After last, path points at the final entry of the last leaf; false makes searchLeaf scan
    // that leaf backwards for an entry whose counter hasRoom accepts.
    int32_t found = m_tree.searchLeaf(sessionId, path, path.leaf().entryNo, false, roomy);
    if (found < 0) {
        // Only the first leaf is tried next, from entry 0 forwards; if it is the same leaf it was
        // already scanned, and if it is empty there is nothing to scan.
        const PageNo lastLeaf = path.leaf().pageNo;
        first(sessionId, path);
        if (path.leaf().pageNo == lastLeaf || path.leaf().entryCount == 0)
            return kNoPage;
        found = m_tree.searchLeaf(sessionId, path, 0, true, roomy);
        if (found < 0)
            return kNoPage;
    }
    // searchLeaf returns an entry number within the leaf that path is on; path must point at that
    // entry before pageAt reads it.
    path.leaf().entryNo = found;
    return pageAt(sessionId, path);
}

void PageIndex::addToPage(int32_t sessionId, PageNo pageNo, int32_t amount) {
    KeyPath path;
    uint8_t counter[PageKeyRef::kRefSize];
    if (!find(sessionId, pageNo, path)) {
        // A page not yet indexed is inserted with counter amount, so amount must be non-negative,
        // fit in 16 bits and be accepted by hasRoom for an empty page.
        if (amount < 0 || amount > kMaxCounter || !hasRoom(0, amount))
            throw Exception(error::kPageIndexPageFull);
        const PageKey key(pageNo);
        storeLE<uint16_t>(counter, static_cast<uint16_t>(amount));
        m_tree.insert(sessionId, {key.bytes, counter}, error::kPageIndexNoRoot);
        return;
    }
    const int32_t current = counterAt(sessionId, path);
    // Example: a RecordPageIndex with 16 records per page, counter 10 and amount 5 gives 15, which
    // hasRoom accepts and 16 bits hold, so 15 is written in place.
    if (amount < 0 || !hasRoom(current, amount) || current + amount > kMaxCounter)
        throw Exception(error::kPageIndexPageFull);
    storeLE<uint16_t>(counter, static_cast<uint16_t>(current + amount));
    m_tree.writeRef(sessionId, path, counter);
}

void PageIndex::removeFromPage(int32_t sessionId, PageNo pageNo, int32_t amount, int32_t newCounter) {
    KeyPath path;
    if (!find(sessionId, pageNo, path))
        throw Exception(error::kPageIndexPageMissing);
    int32_t counter = counterAt(sessionId, path);
    // newCounter -1 selects subtraction. Example: counter 3 with amount 3 leaves 0, while amount 4
    // throws instead of going negative.
    if (newCounter == -1) {
        if (counter == 0 || amount < 0 || amount > counter)
            throw Exception(error::kPageIndexCounterZero);
        counter -= amount;
    } else {
        if (newCounter < 0 || newCounter > kMaxCounter)
            throw Exception(error::kPageIndexPageFull);
        counter = newCounter;
    }
    // A counter of 0 deletes the entry, so the page is no longer found by find or counted by
    // counterSum.
    if (counter == 0) {
        m_tree.removeAtPath(sessionId, path);
        return;
    }
    uint8_t bytes[PageKeyRef::kRefSize];
    storeLE<uint16_t>(bytes, static_cast<uint16_t>(counter));
    m_tree.writeRef(sessionId, path, bytes);
}

int32_t PageIndex::counterOf(int32_t sessionId, PageNo pageNo) {
    KeyPath path;
    return find(sessionId, pageNo, path) ? counterAt(sessionId, path) : -1;
}

int64_t PageIndex::counterSum(int32_t sessionId) {
    KeyPath path;
    int64_t sum = 0;
    // first fails on an empty tree, so the sum is 0 without reading any entry.
    if (!first(sessionId, path))
        return 0;
    do {
        sum += counterAt(sessionId, path);
    } while (next(sessionId, path));
    return sum;
}

int64_t RecordPageIndex::recordNumberOf(int32_t sessionId, PageNo pageNo, int32_t position) {
    KeyPath path;
    if (!find(sessionId, pageNo, path))
        throw Exception(error::kPageIndexPageMissing);
    int64_t before = 0;
    // prior moves before counterAt reads, so the page's own counter is left out. Example: counters
    // 4 and 6 before the page, with position 2, give 12.
    while (prior(sessionId, path))
        before += counterAt(sessionId, path);
    return before + position;
}

void RecordPageIndex::recordAtNumber(int32_t sessionId, int64_t number, PageNo& pageNo, int32_t& position) {
    KeyPath path;
    // A number below 1 or an empty index skips the walk and throws.
    if (number >= 1 && first(sessionId, path)) {
        int64_t remaining = number;
        do {
            const int32_t counter = counterAt(sessionId, path);
            // Example: counters 4 then 6 and number 7: 7 > 4 leaves 3, and 3 <= 6 picks the second
            // page at position 3.
            if (remaining <= counter) {
                pageNo = pageAt(sessionId, path);
                position = static_cast<int32_t>(remaining);
                return;
            }
            remaining -= counter;
        } while (next(sessionId, path));
    }
    throw Exception(error::kPageIndexRecNoPastEnd);
}

void RecordPageIndex::checkRecordCount(int32_t sessionId, int64_t tableRecordCount) {
    // counterSum visits every entry, so the check costs a full walk of the index.
    const int64_t sum = counterSum(sessionId);
    if (sum != tableRecordCount)
        throw Exception(error::kRecordPageIndexCountMismatch, sum, tableRecordCount);
}

std::vector<PageNo> PageIndex::indexedPages(int32_t sessionId) {
    std::vector<PageNo> pages;
    KeyPath path;
    for (bool more = first(sessionId, path); more; more = next(sessionId, path))
        pages.push_back(pageAt(sessionId, path));
    return pages;
}

}  // namespace rk
