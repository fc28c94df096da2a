#include "engine/storage/disk_page_store.h"

#include <cstring>

#include "engine/base/byte_order.h"
#include "engine/base/exception.h"
#include "engine/storage/page.h"

namespace rk {

void DiskPageStore::start(bool exclusive, bool multiUser) {
    m_exclusive = exclusive;
    m_holdsAllSlots = false;
    m_multiUser = multiUser;
    m_headerDeferred = false;
    m_spaceBroken = false;
    m_deferredFileSize = -1;
    const MainHeader& h = m_store.header();
    BitmapPageFile& bitmaps = *this;
    m_space = std::make_unique<FreeSpaceManager>(bitmaps, h.pageSize, h.pageSize - kPageHeaderSize, h.extentPageCount);
    m_space->setDeferWrites(exclusive);
}

void DiskPageStore::stop() {
    if (m_space && soleWriter() && !m_spaceBroken && (m_headerDeferred || m_space->hasUnwrittenChanges())) {
        try {
            writeDeferred();
        } catch (...) {
            // The file keeps its last commit, which is consistent.
        }
    }
    m_space.reset();
}

FreeSpaceManager& DiskPageStore::space() {
    if (!m_space)
        throw Exception(error::kReadHeaderNotOpen);
    return *m_space;
}

void DiskPageStore::setHoldsAllSlots(bool holds) {
    if (holds == m_holdsAllSlots)
        return;
    if (!m_space || m_exclusive) {
        m_holdsAllSlots = holds;
        return;
    }
    if (holds) {
        // Until now other writers could have changed the file: start from what it holds.
        DatabaseLock lock(m_locks, error::kPageCountLocked);
        m_store.readHeader();
        m_space->abandon();
        m_holdsAllSlots = true;
        m_space->setDeferWrites(true);
    } else {
        // Written out before the slots go, while nobody else can have changed the file.
        writeDeferred();
        m_holdsAllSlots = false;
        m_space->setDeferWrites(false);
    }
}

void DiskPageStore::synchronizeHeader() {
    if (!soleWriter()) {
        m_store.readHeader();
        return;
    }
    if (m_spaceBroken)
        return;
    applyDeferredResize();
    space().flush();
    if (m_headerDeferred) {
        m_store.writeHeader();
        m_headerDeferred = false;
    }
}

void DiskPageStore::writeDeferred() {
    if (!soleWriter() || !m_space)
        return;
    DatabaseLock lock(m_locks, error::kFreeLocked);
    synchronizeHeader();
}

int32_t DiskPageStore::pageCount() {
    if (soleWriter() && m_store.isOpen())
        return m_store.header().totalPageCount;
    DatabaseLock lock(m_locks, error::kPageCountLocked);
    m_store.readHeader();
    return m_store.header().totalPageCount;
}

template <typename Operation>
auto DiskPageStore::changeSpace(const ErrorDef& lockError, Operation&& operation) {
    FreeSpaceManager& fsm = space();
    if (m_spaceBroken)
        throw Exception(error::kCommitNeedsRepair, "the free-space map could not be changed");
    DatabaseLock lock(m_locks, lockError);
    MainHeader& header = m_store.header();
    if (!soleWriter())
        m_store.readHeader();
    fsm.beginOperation(soleWriter(), header.totalPageCount);
    SpaceCounts counts{header.totalPageCount, header.lastUsedPageNo};
    const uint64_t changesBefore = fsm.changeCount();
    try {
        return operation(fsm, counts);
    } catch (...) {
        if (soleWriter()) {
            // Refused before any change: nothing happened. Otherwise the maps are half changed,
            // and the changes of earlier operations were only in memory: they cannot be had back.
            if (fsm.changeCount() != changesBefore) {
                fsm.abandon();
                m_spaceBroken = true;
            }
        } else {
            fsm.abandon();
            try {
                m_store.readHeader();
            } catch (...) {
            }
        }
        throw;
    }
}

void DiskPageStore::applyCounts(const SpaceCounts& counts, int32_t shrinkTo) {
    MainHeader& header = m_store.header();
    const SpaceCounts before{header.totalPageCount, header.lastUsedPageNo};
    header.totalPageCount = counts.totalPageCount;
    header.lastUsedPageNo = counts.lastUsedPageNo;
    if (shrinkTo >= 0) {
        // The bitmaps and then the header first: the file must never be shorter than the header
        // says (a growth still deferred is made first for the same reason).
        applyDeferredResize();
        m_space->flush();
        m_store.writeHeader();
        m_headerDeferred = false;
        m_store.resize(shrinkTo);
    } else if (counts != before) {
        if (soleWriter()) {
            m_headerDeferred = true;
        } else {
            m_store.writeHeader();
        }
    }
}

void DiskPageStore::checkLendable(PageNo pageNo) {
    if (space().isSystemPage(pageNo))
        throw Exception(error::kSystemPageRefused, pageNo);
}

PageNo DiskPageStore::allocatePageNo() {
    return changeSpace(error::kAllocateLocked, [&](FreeSpaceManager& fsm, SpaceCounts& counts) {
        const int32_t allocated = fsm.allocatePage(counts);
        applyCounts(counts, -1);
        return allocated;
    });
}

void DiskPageStore::allocatePage(Page& page) {
    page.setPageNo(allocatePageNo());
    page.allocateBuffer();
}

bool DiskPageStore::isPageUsed(PageNo pageNo) {
    FreeSpaceManager& fsm = space();
    const MainHeader& header = m_store.header();
    if (soleWriter())
        return fsm.isPageUsed(pageNo, SpaceCounts{header.totalPageCount, header.lastUsedPageNo});
    DatabaseLock lock(m_locks, error::kPageCountLocked);
    m_store.readHeader();
    fsm.beginOperation(false, header.totalPageCount);
    return fsm.isPageUsed(pageNo, SpaceCounts{header.totalPageCount, header.lastUsedPageNo});
}

void DiskPageStore::freePage(PageNo pageNo, bool written) {
    // The map in memory is gone; the file keeps its last write-out, where this page is not in use
    // unless it was committed, and no commit will come any more.
    if (m_spaceBroken)
        return;
    changeSpace(error::kFreeLocked, [&](FreeSpaceManager& fsm, SpaceCounts& counts) {
        if (written) {
            // A free page never passes for a live one: its stamp says it was freed.
            uint8_t stamp[4];
            storeLE(stamp, kFreedPageStamp);
            m_store.file().writeExact(stamp, m_store.pagePosition(pageNo) + page_header::kStamp, sizeof stamp,
                                      error::kWriteFreedStampFailed);
        }
        applyCounts(counts, fsm.freePage(pageNo, counts));
        return 0;
    });
}

void DiskPageStore::truncateFreeTail() {
    changeSpace(error::kFreeLocked, [&](FreeSpaceManager& fsm, SpaceCounts& counts) {
        const int32_t newTotal = counts.lastUsedPageNo + 1;
        // Bitmap pages are never the last page of a file.
        if (newTotal < counts.totalPageCount && !fsm.isSystemPage(newTotal - 1)) {
            fsm.cutTail(newTotal, counts);
            applyCounts(counts, newTotal);
        }
        return 0;
    });
}

bool DiskPageStore::readPage(Page& page) {
    // The read fills every byte (past the end of the file with zeros); a failed one gets a fresh
    // page's buffer below.
    if (!page.hasBuffer())
        page.allocateUnfilledBuffer();
    const bool read = m_store.tryReadPage(page.buffer(), page.pageNo());
    // A page behind the end of the file or never written has no signature: it reads as lost.
    if (!read || !page_header::hasSignature(page.header())) {
        page.allocateBuffer();
        page.setStamp(kFreedPageStamp);
        return false;
    }
    if (m_store.header().encrypted != 0 && !isPlainPageType(page.pageType()))
        decipherPage(page);
    page.setJustRead(true);
    return true;
}

void DiskPageStore::decipherPage(Page& page) {
    if (!m_cipher.decipherPage(page.buffer(), m_store.pageSize()))
        throw Exception(error::kDecryptPageFailed, page.pageNo());
}

namespace {

// Pages of an encrypted file enciphered and written per vectored write: their enciphered copies
// are the only extra memory a commit needs, however many pages it writes.
constexpr size_t kEncipheredPerWrite = 64;

// Page-size buffers from the pool for the enciphered copies of one write; they go back when it ends.
class CipherCopies {
public:
    explicit CipherCopies(int64_t pageSize) : m_pageSize(pageSize) {}
    CipherCopies(const CipherCopies&) = delete;
    CipherCopies& operator=(const CipherCopies&) = delete;
    ~CipherCopies() {
        for (MemoryBlock& block : m_blocks)
            PageBufferPool::instance().give(std::move(block));
    }

    uint8_t* at(size_t index) {
        while (m_blocks.size() <= index)
            m_blocks.push_back(PageBufferPool::instance().take(m_pageSize, false));
        return m_blocks[index].data();
    }

private:
    int64_t m_pageSize;
    std::vector<MemoryBlock> m_blocks;
};

}  // namespace

void DiskPageStore::writePages(std::span<Page* const> pages) {
    for (Page* page : pages)
        page->setStamp(page_header::nextStamp(page->stamp()));
    const bool encrypted = m_store.header().encrypted != 0;
    CipherCopies copies(m_store.pageSize());
    std::vector<const uint8_t*> out;
    std::vector<uint8_t*> plain, enciphered;
    // Runs of consecutive page numbers go out in one write each; in an encrypted file in pieces of
    // at most kEncipheredPerWrite pages, whose copies are enciphered together.
    for (size_t first = 0; first < pages.size();) {
        size_t end = first + 1;
        while (end < pages.size() && pages[end]->pageNo() == pages[end - 1]->pageNo() + 1 &&
               (!encrypted || end - first < kEncipheredPerWrite)) {
            ++end;
        }
        out.clear();
        plain.clear();
        enciphered.clear();
        for (size_t i = first; i < end; ++i) {
            Page& page = *pages[i];
            out.push_back(page.buffer());
            if (encrypted && page.encryptOnWrite() && !isPlainPageType(page.pageType())) {
                // The cached buffer stays plain: the enciphered copy is written from a buffer of its own.
                plain.push_back(page.buffer());
                enciphered.push_back(copies.at(enciphered.size()));
                out.back() = enciphered.back();
            }
        }
        if (!enciphered.empty() &&
            !m_cipher.encipherPages(plain.data(), enciphered.data(), enciphered.size(), m_store.pageSize())) {
            throw Exception(error::kEncryptPageFailed, pages[first]->pageNo());
        }
        m_store.writePageRun(pages[first]->pageNo(), out.data(), end - first);
        first = end;
    }
}

void DiskPageStore::commit(const std::function<void()>& writeChanges, bool flush, bool resuming, bool& writing) {
    FreeSpaceManager& fsm = space();
    if (m_spaceBroken)
        throw Exception(error::kCommitNeedsRepair, "the free-space map could not be changed");
    DatabaseLock lock(m_locks, error::kCommitLocked);
    MainHeader& header = m_store.header();
    if (!soleWriter())
        m_store.readHeader();
    // Under the database lock nobody else is half way through a commit: State 1 here was left by
    // a committer that stopped, and only a repair may clear it.
    if (header.state != kStateConsistent && !resuming && !m_repairMode) {
        throw Exception(error::kCommitNeedsRepair, "a commit was interrupted before this one");
    }
    // The header about to be written counts the pages of any deferred growth, so the file gets
    // its length first; a file longer than its header says is consistent, so a failure here
    // refuses the commit without leaving anything half done.
    applyDeferredResize();
    header.state = kStateCommitting;
    writing = true;
    m_store.writeHeader();
    if (flush)
        m_store.flush();
    writeChanges();
    if (soleWriter())
        fsm.flush();
    if (flush)
        m_store.flush();
    header.commitCounter += 1;
    header.state = kStateConsistent;
    m_store.writeHeader();
    m_headerDeferred = false;
    if (flush)
        m_store.flush();
}

void DiskPageStore::refreshPage(Page& page) {
    if (!m_multiUser)
        return;
    uint8_t bytes[4];
    int32_t stamp = kFreedPageStamp;
    if (m_store.file().tryRead(bytes, m_store.pagePosition(page.pageNo()) + page_header::kStamp, sizeof bytes))
        stamp = loadLE<int32_t>(bytes);
    if (stamp != kFreedPageStamp && stamp != page.stamp()) {
        if (!readPage(page))
            page.setStale(true);
    } else {
        page.setStamp(stamp);
    }
}

bool DiskPageStore::isPageCacheValid(int32_t sessionId, Page& page) {
    if (!m_multiUser)
        return true;
    const std::optional<int32_t> version = m_tablePagesCache.currentVersion(sessionId);
    if (!version)
        return false;
    const size_t index = static_cast<size_t>(sessionId + 2);
    const auto& stamps = page.sessionStamps();
    return index < stamps.size() && stamps[index].valid && stamps[index].version == *version;
}

void DiskPageStore::markPageCacheValid(int32_t sessionId, Page& page) {
    if (!m_multiUser)
        return;
    const std::optional<int32_t> version = m_tablePagesCache.currentVersion(sessionId);
    if (!version)
        return;
    const size_t index = static_cast<size_t>(sessionId + 2);
    auto& stamps = page.sessionStamps();
    if (index >= stamps.size())
        stamps.resize(index + 1);
    stamps[index] = SessionStamp{*version, true};
}

void DiskPageStore::readBitmapPage(PageNo pageNo, uint8_t* buffer) {
    m_store.readPageBytes(buffer, pageNo, m_store.pageSize(), 0);
}

void DiskPageStore::writeBitmapBytes(PageNo pageNo, const uint8_t* bytes, int count, int offset) {
    m_store.writePageBytes(bytes, pageNo, count, offset);
}

void DiskPageStore::resizeFile(int64_t totalPages) {
    if (!soleWriter()) {
        m_store.resize(totalPages);
        return;
    }
    // The header that counts these pages is written later (commit, close, shrink); the file only
    // needs its length by then, and one resize replaces the many steps of a large commit.
    if (totalPages < 0 || totalPages > FileStore::kMaxPageCount)
        throw Exception(error::kInvalidPageNo, totalPages);
    m_deferredFileSize = totalPages;
}

void DiskPageStore::applyDeferredResize() {
    if (m_deferredFileSize < 0)
        return;
    m_store.resize(m_deferredFileSize);
    m_deferredFileSize = -1;
}

}  // namespace rk
