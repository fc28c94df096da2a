// PageManager: lends pages to sessions and collects their changes until commit or rollback.
//
// Every user of pages (records, BLOBs, indexes, internal files) follows one protocol:
//   1. getPage() an existing page, or addPage() a new one;
//   2. read or change its data; after a change call setDirty(true);
//   3. putPage() it exactly once per get/add, also on errors;
//   4. removePage() pages no longer needed (they are freed at commit);
//   5. at the end of the transaction applyChanges() (commit) or cancelChanges() (rollback).
// A changed page lives in its session's list until the session commits; other sessions keep
// seeing the committed page from the shared cache or the file. A page is lent to one session
// at a time. Storage kinds (the database file, memory) derive from this base and supply the
// internal operations that give pages numbers and move them to and from their store.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/storage/page.h"
#include "engine/storage/sorted_page_list.h"

namespace rk {

// The pages of one session that are not committed yet.
struct SessionPages {
    explicit SessionPages(int32_t id) : sessionId(id) {}

    int32_t sessionId;
    SortedPageList dirtyPages;          // changed or added pages, owned here until commit
    std::vector<int32_t> addedPages;    // numbers allocated in this transaction
    std::vector<int32_t> removedPages;  // numbers to free at commit, each once
    int32_t pagesInUse = 0;             // get/add calls of this session not yet put back

    bool hasChanges() const { return !dirtyPages.empty() || !addedPages.empty() || !removedPages.empty(); }
};

// Owned by the database (or table) it serves. Owns every page object it lends out. Not
// thread-safe: its callers admit one thread at a time. Invariants: a page is in exactly one
// list (a session's dirtyPages or the cache) or freed; a page with useCount() > 0 belongs to
// sessionId(); the cache holds no page with setDirty(true) once it is put back.
class PageManager {
public:
    PageManager(uint16_t pageSize, uint16_t pageHeaderSize);
    // Uncommitted changes are rolled back (errors ignored) and every page is freed. Call
    // releaseAll() first where a leftover change must be reported.
    virtual ~PageManager();
    PageManager(const PageManager&) = delete;
    PageManager& operator=(const PageManager&) = delete;

    uint16_t pageSize() const { return m_pageSize; }
    uint16_t pageHeaderSize() const { return m_pageHeaderSize; }
    uint16_t pageDataSize() const { return static_cast<uint16_t>(m_pageSize - m_pageHeaderSize); }
    bool multiUser() const { return m_multiUser; }

    // The number of pages the store holds.
    virtual int32_t getPageCount() { return m_pageCount; }
    // Whether a cached page may be used by `sessionId` without asking the store.
    virtual bool isPageCacheValid(int32_t sessionId, Page& page);
    virtual void markPageCacheValid(int32_t sessionId, Page& page);
    // Re-reads a cached page that another process may have changed.
    virtual void refreshPage(Page& page);

    // Lends page `pageNo` to `sessionId`: the session's own changed copy when it has one, else
    // the committed page from the cache or the store (validated first when `synchronize`).
    // `pageType` is checked against the header unless it is kAnyPageType. Throws 20186 for an
    // invalid session, 20153 for another type, 20090 when another session holds the page.
    virtual Page* getPage(int32_t sessionId, int32_t pageNo, bool synchronize, uint16_t pageType);
    // A new page of `type` in the session's changes. Throws 20186, 20064.
    Page* addPage(int32_t sessionId, PageType type);
    // Gives back a page lent by getPage() or addPage().
    void putPage(Page* page);
    // Marks page `pageNo` to be freed when the session commits.
    virtual void removePage(int32_t sessionId, int32_t pageNo);

    // Commits the session: frees its removed pages and writes its changed pages. With `flush`
    // the store is asked to make the writes durable. Throws 20152 when the session still holds
    // pages, 20085 for a clean page among the changes (nothing is written in either case).
    virtual void applyChanges(int32_t sessionId, bool flush = false);
    // Rolls the session back: drops its changed pages and frees the numbers it allocated.
    // Throws 20088 when one of its changed pages is still in use (nothing is dropped then).
    void cancelChanges(int32_t sessionId);

    // Whether a session has uncommitted changes.
    bool hasChanges(int32_t sessionId) const;
    bool anyChanges() const;
    // Throws 20097 "Cannot free not commited pages" when a session has uncommitted changes;
    // otherwise frees every cached page.
    void releaseAll();

    // Pages the shared cache keeps at most (derived from the available memory).
    int32_t maxCachedPages() const { return m_maxCachedPages; }
    void setMaxCachedPages(int32_t count) { m_maxCachedPages = count > 0 ? count : 1; }
    const SortedPageList& cache() const { return m_cache; }
    // The session's uncommitted pages, or null for a session never seen.
    const SessionPages* session(int32_t sessionId) const;

protected:
    // Gives the page a number and a buffer.
    virtual void internalAllocatePage(Page& page) = 0;
    virtual void internalFreePage(int32_t pageNo) = 0;
    // Fills the page's buffer from the store; false when it could not be read.
    virtual bool internalReadPage(Page& page) = 0;
    virtual void internalWritePage(Page& page) = 0;

    // The commit without any store protocol around it: checks first, then frees and writes.
    void checkCommit(const SessionPages& session) const;
    void writeChanges(SessionPages& session);
    SessionPages* findSession(int32_t sessionId);
    SessionPages& sessionEntry(int32_t sessionId);

    void setPageSize(uint16_t pageSize, uint16_t pageHeaderSize);
    void setMultiUser(bool multiUser) { m_multiUser = multiUser; }
    void setPageCount(int32_t count) { m_pageCount = count; }
    // Frees every cached page and forgets every session (after a close of the store).
    void dropAllPages();
    // Rolls back every session with changes, ignoring errors (for destructors: a derived
    // manager calls it while its store is still there).
    void cancelAllQuietly() noexcept;

private:
    // Puts a committed page into the cache, replacing an older unused copy; the page is freed
    // instead when the cache is full or another session still holds an older copy.
    void cacheCommittedPage(std::unique_ptr<Page> page);
    // Takes a page of this number out of the cache, or marks it stale when somebody holds it.
    void evictFromCache(int32_t pageNo);
    // Frees the least recently used unused page when the cache is over its limit.
    void trimCache();
    // Throws 20153 when the page's header is not of `pageType` (unless that is kAnyPageType).
    void checkType(const Page& page, uint16_t pageType) const;

    uint16_t m_pageSize;
    uint16_t m_pageHeaderSize;
    int32_t m_pageCount = 0;
    bool m_multiUser = false;
    int32_t m_maxCachedPages;
    SortedPageList m_cache;
    // Indexed by session id + 2; entries are created on first use and never removed.
    std::vector<std::unique_ptr<SessionPages>> m_sessions;
};

// Gives a page back to its manager at the end of a scope.
class PageGuard {
public:
    PageGuard() = default;
    explicit PageGuard(Page* page) : m_page(page) {}
    PageGuard(PageGuard&& other) noexcept : m_page(other.m_page) { other.m_page = nullptr; }
    PageGuard& operator=(PageGuard&& other) noexcept {
        if (this != &other) {
            reset();
            m_page = other.m_page;
            other.m_page = nullptr;
        }
        return *this;
    }
    ~PageGuard() { reset(); }

    Page* get() const { return m_page; }
    Page* operator->() const { return m_page; }
    void reset() {
        if (m_page)
            m_page->manager().putPage(std::exchange(m_page, nullptr));
    }

private:
    Page* m_page = nullptr;
};

}  // namespace rk
