// PageStore: where a page manager's pages live (a database file, memory, a temporary file).
//
// The page manager (page_manager.h) keeps the cache and the sessions' uncommitted pages; it
// reaches its store only through this interface, and the store never calls back into the
// manager. A store gives pages numbers and buffers, reads and writes them, frees their numbers
// and wraps a commit in whatever protocol makes it atomic on its medium.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "engine/storage/page_no.h"

namespace rk {

class Page;

class PageStore {
public:
    virtual ~PageStore() = default;

    // The number of pages the store holds.
    virtual int32_t pageCount() = 0;
    // Throws when no session may hold or remove page `pageNo` (bitmap pages of a file).
    virtual void checkLendable(PageNo pageNo) { (void)pageNo; }
    // Gives `page` a new number and a fresh buffer; the number is in use from now on.
    virtual void allocatePage(Page& page) = 0;
    // Gives back the number of a page. `written` tells whether the store may hold a committed
    // copy of it (false for a number allocated in the transaction being rolled back).
    virtual void freePage(PageNo pageNo, bool written) = 0;
    // Fills the page's buffer from the store; false when it could not be read (never written,
    // behind the end, unreadable), and the buffer is then a fresh one.
    virtual bool readPage(Page& page) = 0;
    // Writes the pages, in ascending page order, each with its stamp advanced.
    virtual void writePages(std::span<Page* const> pages) = 0;
    // Runs `writeChanges` inside the store's commit protocol; with `flush` the writes are durable
    // when it returns. `resuming` is true when the same session's previous commit failed part way
    // and this one writes it again whole. The store sets `writing` before its first write: a
    // commit that fails after that may have left half of itself in the store, one that fails
    // before was refused and changed nothing.
    virtual void commit(const std::function<void()>& writeChanges, bool flush, bool resuming, bool& writing) {
        (void)flush;
        (void)resuming;
        writing = true;
        writeChanges();
    }

    // Multi-user cache validation (see disk_page_manager.h); a store without other users trusts
    // its cache.
    virtual bool isPageCacheValid(int32_t sessionId, Page& page) {
        (void)sessionId;
        (void)page;
        return true;
    }
    virtual void markPageCacheValid(int32_t sessionId, Page& page) {
        (void)sessionId;
        (void)page;
    }
    // Re-reads a cached page that another process may have changed.
    virtual void refreshPage(Page& page) { (void)page; }
};

}  // namespace rk
