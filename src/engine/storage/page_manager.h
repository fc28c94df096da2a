// PageManager: lends pages to sessions and collects their changes until commit or rollback.
//
// Every user of pages (records, BLOBs, indexes, internal files) follows one protocol:
//   1. getPage() an existing page, or addPage() a new one: each returns a PageGuard, the only way
//      to hold a page;
//   2. read or change its data; after a change call setDirty(true);
//   3. let the guard go (or reset() it) exactly once per get/add, also on errors;
//   4. removePage() pages no longer needed (they are freed at commit);
//   5. at the end of the transaction applyChanges() (commit) or cancelChanges() (rollback).
// A changed page lives in its session's list until the session commits; other sessions keep
// seeing the committed page from the shared cache or the store. A page is lent to one session
// at a time. The pages live in a PageStore (a database file, memory), which this class reaches
// only through that interface.
//
// A commit that fails part way: the session keeps every page of it as changed (none of them
// reaches the cache), so it can be tried again whole, or rolled back. Until the session's commit
// has gone through whole, commits of other sessions are refused, since they would mark the store
// consistent over half a commit; once the session rolls back instead, every later commit is
// refused (20239) until the store is opened again (a database file then says it needs repair).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/storage/page.h"
#include "engine/storage/page_store.h"
#include "engine/storage/sorted_page_list.h"

namespace rk {

class PageGuard;

// The pages of one session that are not committed yet.
struct SessionPages {
    explicit SessionPages(int32_t id) : sessionId(id) {}

    int32_t sessionId;
    SortedPageList dirtyPages;         // changed or added pages, owned here until commit
    std::vector<PageNo> addedPages;    // numbers allocated in this transaction
    std::vector<PageNo> removedPages;  // numbers to free at commit, each once
    int32_t pagesInUse = 0;            // get/add calls of this session not yet put back

    bool hasChanges() const { return !dirtyPages.empty() || !addedPages.empty() || !removedPages.empty(); }
};

// Owned by the database (or table) it serves, next to its store. Owns every page object it lends
// out. Not thread-safe: its callers admit one thread at a time. Invariants: a page is in exactly
// one list (a session's dirtyPages or the cache) or freed; a page with useCount() > 0 belongs to
// sessionId(); the cache holds no page with setDirty(true) once it is put back.
class PageManager {
public:
    PageManager(PageStore& store, uint16_t pageSize, uint16_t pageHeaderSize);
    // Uncommitted changes are rolled back (errors ignored) and every page is freed. A manager
    // whose store goes away first calls cancelAllQuietly() and dropAllPages() before that.
    virtual ~PageManager();
    PageManager(const PageManager&) = delete;
    PageManager& operator=(const PageManager&) = delete;

    uint16_t pageSize() const { return m_pageSize; }
    uint16_t pageHeaderSize() const { return m_pageHeaderSize; }
    uint16_t pageDataSize() const { return static_cast<uint16_t>(m_pageSize - m_pageHeaderSize); }
    bool multiUser() const { return m_multiUser; }

    // The number of pages the store holds.
    int32_t getPageCount() { return m_store.pageCount(); }

    // Lends page `pageNo` to `sessionId`: the session's own changed copy when it has one, else
    // the committed page from the cache or the store (validated first when `synchronize`).
    // `pageType` is checked against the header unless it is kAnyPageType. Throws 20186 for an
    // invalid session, 20153 for another type, 20090 when another session holds the page, and
    // what the store refuses (30434 for a bitmap page of a file).
    [[nodiscard]] PageGuard getPage(int32_t sessionId, PageNo pageNo, bool synchronize, uint16_t pageType);
    // A new page of `type` in the session's changes. Throws 20186, 20064.
    [[nodiscard]] PageGuard addPage(int32_t sessionId, PageType type);
    // Marks page `pageNo` to be freed when the session commits.
    void removePage(int32_t sessionId, PageNo pageNo);

    // Commits the session inside the store's protocol: frees its removed pages and writes its
    // changed pages; nothing happens for a session without changes. With `flush` the store is
    // asked to make the writes durable. Throws 20152 when the session still holds pages, 20085
    // for a clean page among the changes (nothing is written in either case), 20239 after a
    // failed commit (see above), and the store's errors.
    void applyChanges(int32_t sessionId, bool flush = false);
    // Rolls the session back: drops its changed pages and frees the numbers it allocated.
    // Throws 20088 when one of its changed pages is still in use (nothing is dropped then).
    void cancelChanges(int32_t sessionId);

    // Whether a session has uncommitted changes.
    bool hasChanges(int32_t sessionId) const;
    bool anyChanges() const;
    // Whether any page is lent out.
    bool anyPageInUse() const;
    // Throws 20097 "Cannot free not commited pages" when a session has uncommitted changes;
    // otherwise frees every cached page.
    void releaseAll();

    // Pages the shared cache keeps at most (derived from the available memory).
    int32_t maxCachedPages() const { return m_maxCachedPages; }
    void setMaxCachedPages(int32_t count) { m_maxCachedPages = count > 0 ? count : 1; }
    const SortedPageList& cache() const { return m_cache; }
    // The session's uncommitted pages, or null for a session never seen.
    const SessionPages* session(int32_t sessionId) const;
    // Whether a commit failed part way and was rolled back: no commit is taken any more.
    bool commitsRefused() const { return m_commitsRefused; }
    // How many times getPage() has lent a page since the manager was made: the page reads of
    // the operations above it, whether the page came from a session's changes, the cache or the
    // store.
    int64_t pagesLent() const { return m_pagesLent; }

protected:
    void setPageSize(uint16_t pageSize, uint16_t pageHeaderSize);
    void setMultiUser(bool multiUser) { m_multiUser = multiUser; }
    // Frees every cached page and forgets every session and failed commit (after a close).
    void dropAllPages();
    // Rolls back every session with changes, ignoring errors (for destructors: a derived
    // manager calls it while its store is still there).
    void cancelAllQuietly() noexcept;

private:
    friend class PageGuard;

    // Gives back a page lent by getPage() or addPage().
    void putPage(Page* page);
    SessionPages* findSession(int32_t sessionId);
    SessionPages& sessionEntry(int32_t sessionId);
    // Throws 20152 / 20085 / 20086 when the session's changes cannot be committed.
    void checkCommit(const SessionPages& session) const;
    // Writes the session's changed pages and frees its removed ones; on failure every page it
    // did not finish stays in the session's changes.
    void writeChanges(SessionPages& session);
    // Puts a committed page into the cache, replacing an older unused copy; the page is freed
    // instead when the cache is full or another session still holds an older copy.
    void cacheCommittedPage(std::unique_ptr<Page> page);
    // Takes a page of this number out of the cache, or marks it stale when somebody holds it.
    void evictFromCache(PageNo pageNo);
    // Frees the least recently used unused page when the cache is over its limit.
    void trimCache();
    // Throws 20153 when the page's header is not of `pageType` (unless that is kAnyPageType).
    void checkType(const Page& page, uint16_t pageType) const;
    // Re-reads a cached page for a session that may not trust it; drops it when that fails.
    void synchronizePage(int32_t sessionId, Page& page);

    PageStore& m_store;
    uint16_t m_pageSize;
    uint16_t m_pageHeaderSize;
    bool m_multiUser = false;
    int32_t m_maxCachedPages;
    SortedPageList m_cache;
    // Indexed by session id + 2; entries are created on first use and never removed.
    std::vector<std::unique_ptr<SessionPages>> m_sessions;
    // The session whose last commit failed part way, or kInvalidSession.
    int32_t m_failedCommitSession = kInvalidSession;
    bool m_commitsRefused = false;
    int64_t m_pagesLent = 0;
};

// Gives a page back to its manager at the end of a scope.
// The only way to hold a page: returned by getPage() and addPage(), it gives the page back to its
// manager when it goes (or on reset()). Movable, not copyable.
class PageGuard {
public:
    PageGuard() = default;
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
    Page& operator*() const { return *m_page; }
    explicit operator bool() const { return m_page != nullptr; }
    void reset() {
        if (m_page)
            m_page->manager().putPage(std::exchange(m_page, nullptr));
    }

private:
    friend class PageManager;
    explicit PageGuard(Page* page) : m_page(page) {}

    Page* m_page = nullptr;
};

}  // namespace rk
