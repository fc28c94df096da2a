// Page indexes: B-trees that map page numbers to a 16-bit counter.
//
// A table keeps one over its record pages (RecordPageIndex, counter = records on the page) and
// one over its BLOB pages (BlobPageIndex, counter = bytes used), so that a page with room for a
// new record or value is found without reading the pages. An entry whose counter drops to 0 is
// removed. Every operation on an index without a root throws 20293. Not thread-safe.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/page_manager.h"
#include "engine/table/btree.h"
#include "engine/table/key_ref.h"

namespace rk {

class PageIndex {
public:
    PageIndex(PageManager& pages, PageNo rootPageNo = kNoPage);
    virtual ~PageIndex() = default;
    PageIndex(const PageIndex&) = delete;
    PageIndex& operator=(const PageIndex&) = delete;

    PageNo rootPageNo() const { return m_tree.rootPageNo(); }
    void attachRoot(PageNo pageNo) { m_tree.attachRoot(pageNo); }
    BTree& tree() { return m_tree; }

    PageNo createRoot(int32_t sessionId) { return m_tree.createRoot(sessionId); }
    void drop(int32_t sessionId);
    void empty(int32_t sessionId);

    bool first(int32_t sessionId, KeyPath& path);
    bool last(int32_t sessionId, KeyPath& path);
    bool next(int32_t sessionId, KeyPath& path) { return m_tree.next(sessionId, path); }
    bool prior(int32_t sessionId, KeyPath& path) { return m_tree.prior(sessionId, path); }
    // The path of page `pageNo`'s entry; false when the page is not indexed.
    bool find(int32_t sessionId, PageNo pageNo, KeyPath& path);
    // The page number and the counter of the entry under a path.
    PageNo pageAt(int32_t sessionId, const KeyPath& path);
    int32_t counterAt(int32_t sessionId, const KeyPath& path);

    // A page whose counter has room for `amount`: among the entries of the last leaf from its
    // end backwards, then among those of the first leaf from its start; kNoPage when none.
    PageNo findPageWithRoom(int32_t sessionId, int32_t amount);
    // Adds `amount` to the page's counter, indexing the page with counter `amount` when it is
    // not indexed yet. Throws 20106 when the counter has no room for it.
    void addToPage(int32_t sessionId, PageNo pageNo, int32_t amount);
    // With `newCounter` -1 the counter drops by `amount` (20112 when that goes below 0, so also
    // for a counter already 0); otherwise it becomes `newCounter`. A counter of 0 removes the
    // page's entry. Throws 20111 for a page that is not indexed.
    void removeFromPage(int32_t sessionId, PageNo pageNo, int32_t amount, int32_t newCounter);
    // The page's counter, or -1 when the page is not indexed.
    int32_t counterOf(int32_t sessionId, PageNo pageNo);
    // The sum of all counters.
    int64_t counterSum(int32_t sessionId);
    // Every indexed page, in page order.
    std::vector<PageNo> indexedPages(int32_t sessionId);

    void checkIntegrity(int32_t sessionId) { m_tree.checkIntegrity(sessionId, error::kPageIndexNoRoot); }

protected:
    // Whether a counter can take `amount` more.
    virtual bool hasRoom(int32_t counter, int32_t amount) const = 0;

    PageManager& m_pages;

private:
    PageKeyRef m_keyRef;
    BTree m_tree;
};

// Counter = records on the page; a page has room while it holds fewer than recordsPerPage.
class RecordPageIndex final : public PageIndex {
public:
    RecordPageIndex(PageManager& pages, int32_t recordsPerPage, PageNo rootPageNo = kNoPage)
        : PageIndex(pages, rootPageNo), m_recordsPerPage(recordsPerPage) {}

    int32_t recordsPerPage() const { return m_recordsPerPage; }
    // The physical record number of the record at 1-based `position` in page `pageNo`: the
    // counters of the pages before it plus the position. Throws 20111 for a page not indexed.
    int64_t recordNumberOf(int32_t sessionId, PageNo pageNo, int32_t position);
    // The page and the 1-based position in it of record number `number` (from 1). Throws 20113
    // past the last record (or below 1).
    void recordAtNumber(int32_t sessionId, int64_t number, PageNo& pageNo, int32_t& position);
    // Throws 20292 when the counters do not add up to the table's record count.
    void checkRecordCount(int32_t sessionId, int64_t tableRecordCount);

protected:
    bool hasRoom(int32_t counter, int32_t amount) const override {
        return static_cast<int64_t>(counter) + amount <= m_recordsPerPage;
    }

private:
    int32_t m_recordsPerPage;
};

// Counter = bytes used on the page; room while counter + amount stays below the page data size
// minus 2.
class BlobPageIndex final : public PageIndex {
public:
    explicit BlobPageIndex(PageManager& pages, PageNo rootPageNo = kNoPage) : PageIndex(pages, rootPageNo) {}

protected:
    bool hasRoom(int32_t counter, int32_t amount) const override {
        return static_cast<int64_t>(counter) + amount < m_pages.pageDataSize() - 2;
    }
};

}  // namespace rk
