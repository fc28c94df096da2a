// DiskPageStore: the pages of a page manager kept in a database file.
//
// It serves the page manager (page_store.h) and the free-space manager (BitmapPageFile) from one
// open file: page numbers come from the free-space bitmaps, pages are read and written whole
// (runs of consecutive pages with one vectored write), enciphered through the PageCipher in an
// encrypted file, and a commit runs inside the header protocol.
//
// The commit protocol, under the database lock:
//   1. the header is re-read (a shared file; an exclusive open's copy is the file's) and must say
//      State 2, unless this commit writes again a commit of the same session that failed here;
//      State 1 left by a committer that died refuses the commit (20239) and leaves it so, unless
//      the database is being repaired (repairMode);
//   2. State 1 is written (synced with `flush`);
//   3. the changed pages are written and the removed ones freed; deferred bitmap changes are
//      written (synced with `flush`);
//   4. the commit counter advances and State 2 is written (synced with `flush`).
// An exception anywhere leaves State 1 on disk, which the next open reports as needing repair.
//
// The sole writer: an exclusive open, or a single-user open while it holds every session slot
// (setHoldsAllSlots; other processes can then only open the file read-only). Its copy of the
// header is the file's as far as anybody could have changed it, so it is never re-read, and its
// free-space changes are deferred as below. Everywhere below, "an exclusive open" means the sole
// writer.
//
// Free space in an exclusive open is deferred: bitmap changes and the header's page counts stay
// in memory until the next commit (step 3) or close, so a commit of n new pages writes the header
// twice, not n times. Growth of the file waits as well: the file gets its new length once, just
// before the first header write that counts the new pages (step 2, or the close). The file on disk therefore always
// shows its last commit, which is consistent. A failure while the bitmaps are changed in memory cannot be undone there,
// so it stops every later allocation and commit (20239; releases do nothing) and leaves the file as it was last written
// out. In a shared file every allocation and release is written at once under the database lock, so other processes see
// one consistent map.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/storage/file_store.h"
#include "engine/storage/free_space_manager.h"
#include "engine/storage/lock_points.h"
#include "engine/storage/page_cipher.h"
#include "engine/storage/page_store.h"
#include "engine/storage/table_pages_cache_manager.h"

namespace rk {

// Owned by the disk page manager, next to the file store, lock points and cipher it works with.
// Not thread-safe: its callers admit one thread at a time.
class DiskPageStore final : public PageStore, private BitmapPageFile {
public:
    DiskPageStore(FileStore& store, LockPoints& locks, PageCipher& cipher)
        : m_store(store), m_locks(locks), m_cipher(cipher) {}

    // Starts serving pages of the open file; `exclusive` defers free-space writes.
    void start(bool exclusive, bool multiUser);
    // Writes what is deferred (when it can) and stops serving pages.
    void stop();
    bool started() const { return static_cast<bool>(m_space); }
    // A single-user open took (true) or is about to give back (false) every session slot. Taking
    // them re-reads the header and forgets the cached bitmaps, once; giving them back writes what
    // is deferred first, under the database lock (20232), so that the next writer finds it.
    void setHoldsAllSlots(bool holds);
    bool soleWriter() const { return m_exclusive || m_holdsAllSlots; }
    // While a database is repaired, commits go ahead over a State 1 that an interrupted commit
    // left (the repair's commit ends in State 2 and so makes the file consistent again).
    bool repairMode() const { return m_repairMode; }
    void setRepairMode(bool on) { m_repairMode = on; }

    // Null while no file is open.
    FreeSpaceManager* freeSpace() { return m_space.get(); }
    DiskTablePagesCacheManager& tablePagesCache() { return m_tablePagesCache; }

    // Makes the file hold what memory holds of the header and the bitmaps: deferred changes are
    // written (an exclusive open), or the header is re-read (a shared one). Call under the
    // database lock.
    void synchronizeHeader();
    // Writes the deferred free-space changes and header counts of an exclusive open now, under
    // the database lock (nothing to do in a shared file). Throws 20232 for the lock.
    void writeDeferred();
    // The file's page count (a shared file: re-read under the database lock, 20236).
    int32_t pageCount() override;
    // Drops the free pages behind the last used one.
    void truncateFreeTail();
    // A free page number, now marked in use (allocatePage() without a page object).
    PageNo allocatePageNo();
    // Whether the page is in use (bitmap pages are). Throws 30430 outside the file.
    bool isPageUsed(PageNo pageNo);
    // Whether free-space changes were lost to a failure (see above).
    bool spaceMapBroken() const { return m_spaceBroken; }

    // PageStore.
    void checkLendable(PageNo pageNo) override;
    void allocatePage(Page& page) override;
    void freePage(PageNo pageNo, bool written) override;
    bool readPage(Page& page) override;
    void writePages(std::span<Page* const> pages) override;
    void commit(const std::function<void()>& writeChanges, bool flush, bool resuming, bool& writing) override;
    bool isPageCacheValid(int32_t sessionId, Page& page) override;
    void markPageCacheValid(int32_t sessionId, Page& page) override;
    void refreshPage(Page& page) override;

private:
    // BitmapPageFile.
    void readBitmapPage(PageNo pageNo, uint8_t* buffer) override;
    void writeBitmapBytes(PageNo pageNo, const uint8_t* bytes, int count, int offset) override;
    void resizeFile(int64_t totalPages) override;

    FreeSpaceManager& space();
    // Runs a free-space operation on the header's counts under the database lock (`lockError`
    // when it cannot be had) and writes or defers its results; returns what the operation did.
    template <typename Operation>
    auto changeSpace(const ErrorDef& lockError, Operation&& operation);
    // Writes the header with the counts, then shortens the file to `shrinkTo` pages (>= 0).
    void applyCounts(const SpaceCounts& counts, int32_t shrinkTo);
    // Gives the file the length of a growth deferred by resizeFile(); call before any header that
    // counts the grown pages is written.
    void applyDeferredResize();
    // Deciphers the page's data area in place and checks its CRC; throws 30446.
    void decipherPage(Page& page);

    FileStore& m_store;
    LockPoints& m_locks;
    PageCipher& m_cipher;
    std::unique_ptr<FreeSpaceManager> m_space;
    DiskTablePagesCacheManager m_tablePagesCache;
    bool m_exclusive = false;
    bool m_holdsAllSlots = false;
    bool m_multiUser = false;
    // The header's counts in memory differ from the file's (deferred free space).
    bool m_headerDeferred = false;
    bool m_spaceBroken = false;
    bool m_repairMode = false;
    // The length in pages the file gets before its header is next written (an exclusive open
    // defers growth); -1 when the file has the length the header in memory asks for.
    int64_t m_deferredFileSize = -1;
};

}  // namespace rk
