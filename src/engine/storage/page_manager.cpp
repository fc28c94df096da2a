#include "engine/storage/page_manager.h"

#include <algorithm>

#include "engine/base/exception.h"
#include "engine/os/system.h"

namespace rk {
namespace {

// The cache keeps one page per 64 KiB of free memory, between these bounds.
constexpr int64_t kBytesPerCachedPage = 65536;
constexpr int32_t kMostCachedPages = 65536;
constexpr int32_t kFewestCachedPages = 64;
// Used when the free memory cannot be found out.
constexpr int32_t kDefaultCachedPages = 4096;

int32_t cachedPagesForMemory() {
    const int64_t available = os::availablePhysicalMemory();
    if (available <= 0)
        return kDefaultCachedPages;
    const int64_t pages = std::min<int64_t>(available / kBytesPerCachedPage, kMostCachedPages);
    return static_cast<int32_t>(std::max<int64_t>(pages, kFewestCachedPages));
}

}  // namespace

PageManager::PageManager(PageStore& store, uint16_t pageSize, uint16_t pageHeaderSize)
    : m_store(store),
      m_pageSize(pageSize),
      m_pageHeaderSize(pageHeaderSize),
      m_maxCachedPages(cachedPagesForMemory()) {}

PageManager::~PageManager() {
    cancelAllQuietly();
}

void PageManager::setPageSize(uint16_t pageSize, uint16_t pageHeaderSize) {
    m_pageSize = pageSize;
    m_pageHeaderSize = pageHeaderSize;
}

SessionPages* PageManager::findSession(int32_t sessionId) {
    const int64_t index = int64_t{sessionId} + 2;
    if (index < 0 || index >= static_cast<int64_t>(m_sessions.size()))
        return nullptr;
    return m_sessions[static_cast<size_t>(index)].get();
}

const SessionPages* PageManager::session(int32_t sessionId) const {
    return const_cast<PageManager*>(this)->findSession(sessionId);
}

SessionPages& PageManager::sessionEntry(int32_t sessionId) {
    if (sessionId < kSystemSession || sessionId == kInvalidSession)
        throw Exception(error::kInvalidSessionId);
    const size_t index = static_cast<size_t>(sessionId + 2);
    if (index >= m_sessions.size())
        m_sessions.resize(index + 1);
    if (!m_sessions[index])
        m_sessions[index] = std::make_unique<SessionPages>(sessionId);
    return *m_sessions[index];
}

bool PageManager::hasChanges(int32_t sessionId) const {
    const SessionPages* entry = session(sessionId);
    return entry && entry->hasChanges();
}

bool PageManager::anyChanges() const {
    return std::any_of(m_sessions.begin(), m_sessions.end(), [](const auto& s) { return s && s->hasChanges(); });
}

bool PageManager::anyPageInUse() const {
    return std::any_of(m_sessions.begin(), m_sessions.end(), [](const auto& s) { return s && s->pagesInUse > 0; });
}

void PageManager::checkType(const Page& page, uint16_t pageType) const {
    if (m_pageHeaderSize > 0 && pageType != kAnyPageType && page.pageType() != pageType) {
        throw Exception(error::kUnexpectedPageType, pageType, page.pageType());
    }
}

PageGuard PageManager::getPage(int32_t sessionId, PageNo pageNo, bool synchronize, uint16_t pageType) {
    m_store.checkLendable(pageNo);
    ++m_pagesLent;
    SessionPages& entry = sessionEntry(sessionId);
    Page* page = entry.dirtyPages.find(pageNo);
    if (!page) {
        page = m_cache.find(pageNo);
        if (!page) {
            page = m_cache.insert(std::make_unique<Page>(*this, pageNo, sessionId));
            try {
                // A page that cannot be read is lent out (its stamp says so) but not kept.
                if (!m_store.readPage(*page))
                    page->setStale(true);
                checkType(*page, pageType);
                m_store.markPageCacheValid(sessionId, *page);
            } catch (...) {
                m_cache.remove(pageNo);
                throw;
            }
        } else {
            if (page->useCount() > 0 && page->sessionId() != sessionId)
                throw Exception(error::kPageUsedByOtherSession);
            if (synchronize && !m_store.isPageCacheValid(sessionId, *page))
                synchronizePage(sessionId, *page);
        }
    }
    if (page->useCount() > 0 && page->sessionId() != sessionId)
        throw Exception(error::kPageUsedByOtherSession);
    // Cached and changed pages are checked as well: a stale page number must not lead into
    // another structure however the page was found.
    checkType(*page, pageType);
    page->setSessionId(sessionId);
    page->setUseCount(page->useCount() + 1);
    ++entry.pagesInUse;
    return PageGuard(page);
}

void PageManager::synchronizePage(int32_t sessionId, Page& page) {
    try {
        m_store.refreshPage(page);
    } catch (...) {
        // Its buffer can no longer be trusted.
        if (page.useCount() > 0) {
            page.setStale(true);
        } else {
            m_cache.remove(page.pageNo());
        }
        throw;
    }
    m_store.markPageCacheValid(sessionId, page);
}

PageGuard PageManager::addPage(int32_t sessionId, PageType type) {
    SessionPages& entry = sessionEntry(sessionId);
    auto page = std::make_unique<Page>(*this, kNoPage, sessionId);
    m_store.allocatePage(*page);
    if (page->pageNo() == kNoPage)
        throw Exception(error::kInvalidNewPageNo);
    // From here on a rollback gives the number back.
    entry.addedPages.push_back(page->pageNo());
    page->setUseCount(1);
    page->setDirty(true);
    page->setJustRead(false);
    if (m_pageHeaderSize > 0) {
        page->setPageType(static_cast<uint16_t>(type));
        page->setStamp(static_cast<int32_t>(os::fastRandomBelow(static_cast<uint32_t>(kNewStampLimit))));
    }
    evictFromCache(page->pageNo());
    Page* raw = entry.dirtyPages.insert(std::move(page));
    ++entry.pagesInUse;
    return PageGuard(raw);
}

void PageManager::putPage(Page* page) {
    if (!page)
        return;
    if (SessionPages* entry = findSession(page->sessionId()); entry && entry->pagesInUse > 0)
        --entry->pagesInUse;
    const int32_t useCount = page->useCount() - 1;
    page->setUseCount(useCount);
    if (useCount == 0)
        page->setJustRead(false);
    if (useCount <= 0 && page->list() == &m_cache) {
        if (page->dirty()) {
            // A changed page leaves the cache for its session's changes.
            page->setStale(false);
            SessionPages& entry = sessionEntry(page->sessionId());
            entry.dirtyPages.insert(m_cache.remove(page->pageNo()));
        } else if (page->stale()) {
            m_cache.remove(page->pageNo());
        } else {
            m_cache.touch(page->pageNo());
        }
    }
    trimCache();
}

void PageManager::trimCache() {
    if (static_cast<int32_t>(m_cache.size()) <= m_maxCachedPages)
        return;
    if (Page* oldest = m_cache.leastRecentlyUsedUnused())
        m_cache.remove(oldest->pageNo());
}

void PageManager::evictFromCache(PageNo pageNo) {
    Page* cached = m_cache.find(pageNo);
    if (!cached)
        return;
    if (cached->useCount() > 0) {
        cached->setStale(true);
    } else {
        m_cache.remove(pageNo);
    }
}

void PageManager::cacheCommittedPage(std::unique_ptr<Page> page) {
    Page* older = m_cache.find(page->pageNo());
    if (older && older->useCount() > 0) {
        // Another session reads the old version: it is dropped when given back, and the new
        // version will be read from the store.
        older->setStale(true);
        return;
    }
    if (older)
        m_cache.remove(page->pageNo());
    if (static_cast<int32_t>(m_cache.size()) >= m_maxCachedPages)
        return;
    m_cache.insert(std::move(page));
}

void PageManager::removePage(int32_t sessionId, PageNo pageNo) {
    m_store.checkLendable(pageNo);
    SessionPages& entry = sessionEntry(sessionId);
    if (std::find(entry.removedPages.begin(), entry.removedPages.end(), pageNo) == entry.removedPages.end()) {
        entry.removedPages.push_back(pageNo);
    }
}

void PageManager::checkCommit(const SessionPages& entry) const {
    if (entry.pagesInUse > 0)
        throw Exception(error::kPagesNotReleased);
    for (size_t i = 0; i < entry.dirtyPages.size(); ++i) {
        const Page* page = entry.dirtyPages.at(i);
        if (!page->dirty())
            throw Exception(error::kInvalidDirtyPage);
        if (page->useCount() > 0)
            throw Exception(error::kWriteUsedPage);
    }
}

void PageManager::writeChanges(SessionPages& entry) {
    std::vector<int32_t> removed = entry.removedPages;
    std::sort(removed.begin(), removed.end());
    // The changed pages in ascending order (the list is sorted), without those removed as well.
    std::vector<Page*> pages;
    pages.reserve(entry.dirtyPages.size());
    for (size_t i = 0; i < entry.dirtyPages.size(); ++i) {
        Page* page = entry.dirtyPages.at(i);
        if (!std::binary_search(removed.begin(), removed.end(), page->pageNo()))
            pages.push_back(page);
    }
    // A failure here leaves every page in the session's changes, still dirty: none of them may
    // be taken for committed, and a retry writes them all again.
    m_store.writePages(pages);
    // Each removed number leaves the list as soon as it is freed, so a retry after a failure
    // frees only the rest.
    while (!entry.removedPages.empty()) {
        const PageNo pageNo = entry.removedPages.back();
        if (entry.dirtyPages.find(pageNo))
            entry.dirtyPages.remove(pageNo);
        evictFromCache(pageNo);
        m_store.freePage(pageNo, true);
        entry.removedPages.pop_back();
    }
}

void PageManager::applyChanges(int32_t sessionId, bool flush) {
    SessionPages* entry = findSession(sessionId);
    if (!entry || !entry->hasChanges())
        return;
    checkCommit(*entry);
    if (m_commitsRefused) {
        throw Exception(error::kCommitNeedsRepair, "a commit failed part way and was rolled back");
    }
    const bool resuming = m_failedCommitSession == sessionId;
    if (m_failedCommitSession != kInvalidSession && !resuming) {
        throw Exception(error::kCommitNeedsRepair, "the commit of another session failed part way");
    }
    bool writing = false;
    try {
        m_store.commit([&] { writeChanges(*entry); }, flush, resuming, writing);
    } catch (...) {
        // Refused before anything was written (the lock, the store's state): nothing is half done.
        if (writing)
            m_failedCommitSession = sessionId;
        throw;
    }
    m_failedCommitSession = kInvalidSession;
    // The commit went through whole: the written pages are the committed ones now.
    for (auto& page : entry->dirtyPages.removeIf([](const Page&) { return true; })) {
        page->setDirty(false);
        cacheCommittedPage(std::move(page));
    }
    entry->addedPages.clear();
}

void PageManager::cancelChanges(int32_t sessionId) {
    SessionPages* entry = findSession(sessionId);
    if (!entry)
        return;
    for (size_t i = 0; i < entry->dirtyPages.size(); ++i) {
        if (entry->dirtyPages.at(i)->useCount() > 0)
            throw Exception(error::kRemoveUsedPage);
    }
    // A commit of this session that failed part way may have written some of its pages: the
    // store now holds half of it, and nothing may mark it consistent again.
    const bool halfWritten = m_failedCommitSession == sessionId;
    if (halfWritten) {
        m_failedCommitSession = kInvalidSession;
        m_commitsRefused = true;
    }
    entry->dirtyPages.clear();
    entry->removedPages.clear();
    while (!entry->addedPages.empty()) {
        const PageNo pageNo = entry->addedPages.back();
        evictFromCache(pageNo);
        m_store.freePage(pageNo, halfWritten);
        entry->addedPages.pop_back();
    }
}

void PageManager::releaseAll() {
    if (anyChanges())
        throw Exception(error::kUncommittedPages);
    m_cache.clear();
}

void PageManager::dropAllPages() {
    m_cache.clear();
    m_sessions.clear();
    m_failedCommitSession = kInvalidSession;
    m_commitsRefused = false;
}

void PageManager::cancelAllQuietly() noexcept {
    for (auto& entry : m_sessions) {
        if (!entry || !entry->hasChanges())
            continue;
        try {
            for (size_t i = 0; i < entry->dirtyPages.size(); ++i)
                entry->dirtyPages.at(i)->setUseCount(0);
            cancelChanges(entry->sessionId);
        } catch (...) {
            // The store is going away; what could not be freed stays allocated in it.
        }
    }
}

}  // namespace rk
