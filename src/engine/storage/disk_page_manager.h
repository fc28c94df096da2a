// DiskPageManager: one open database file as an array of pages and a set of lock points.
//
// At the file level it owns the DatabaseFile and the file-level state: it creates and opens
// database files (also one that starts later inside a larger file), reads and writes the main
// header, the crypt header and the lock area, checks the password, computes page positions,
// grows and shrinks the file, takes the database, table-catalogue and object-id lock points
// and hands out object ids. Positions are 64-bit and counted from the file's start.
//
// As a PageManager it lends the file's pages to sessions: it reads and writes whole pages,
// enciphers the data area of every page but the bitmap and direct internal-file pages in an
// encrypted file, gets page numbers from the FreeSpaceManager, commits a session's pages inside
// the header protocol (State 1, pages, State 2) and, in a file shared with other processes,
// re-reads a cached page whose stamp on disk has changed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/base/cipher.h"
#include "engine/os/os_file.h"
#include "engine/storage/database_file.h"
#include "engine/storage/database_header.h"
#include "engine/storage/free_space_manager.h"
#include "engine/storage/page_manager.h"
#include "engine/storage/retry_lock.h"
#include "engine/storage/table_pages_cache_manager.h"

namespace rk {

// What opening a database file found out.
struct OpenOptions {
    bool multiUser = false;  // in: wanted; out: granted
    bool exclusive = false;  // in: no other opener may share the file
    bool readOnly = false;   // in: wanted; out: also true when the file cannot be written
};

// Owned by the database object of one file; owns the file, the free-space manager (while a file
// is open) and every page object it lends. Not thread-safe: its callers admit one thread at a
// time. Several processes share a file through the lock points only; each keeps its own copy of
// the header and re-reads it under the database lock before changing it. An exclusive open (and
// a file just created) has no one to share with: its copy of the header is the file's.
class DiskPageManager final : public PageManager {
public:
    explicit DiskPageManager(os::FileSystem& fileSystem = os::FileSystem::native());
    // Rolls back uncommitted changes and closes the file, ignoring errors.
    ~DiskPageManager() override;
    DiskPageManager(const DiskPageManager&) = delete;
    DiskPageManager& operator=(const DiskPageManager&) = delete;

    // Creates a new, empty database file (an old file of that name is replaced). A non-empty
    // password encrypts it with the password's algorithm. Throws 10461 when this manager already
    // has a file open, 30600 for an unusable page size or extent size, and the file's errors.
    void createDatabaseFile(const std::string& fileName, const Password& password, uint16_t extentPageCount,
                            uint16_t pageSize);
    // Opens an existing database file. `password` returns with the file's algorithm id.
    // `needsRepair` tells whether the last commit was interrupted or the file is of an old version.
    // Throws 10462 when already open, 20230 when the database lock cannot be had, 10470 for a file
    // that is no database, 30445 for a wrong password, 20237 for a damaged layout.
    void openDatabaseFile(const std::string& fileName, Password& password, OpenOptions& options, bool& needsRepair);
    // Closes the file and frees the cached pages and the free-space manager. Throws 20097 (and
    // keeps the file open) while a session has uncommitted changes.
    void closeDatabaseFile();
    bool isOpen() const { return m_file.isOpen(); }

    // The main header, the crypt header and the lock area (2 bytes read, 20 written).
    void readHeader();
    void writeHeader();
    void readCryptHeader();
    void writeCryptHeader();
    void readLockArea();
    void writeLockArea();
    const MainHeader& header() const { return m_header; }
    MainHeader& header() { return m_header; }
    const CryptHeader& cryptHeader() const { return m_crypt; }

    // Position of page `pageNo` in the file; throws 10471 for a negative number.
    int64_t pagePosition(int32_t pageNo) const;
    // Bytes of one page, bypassing cache and cipher; throws 10476/10477 when they leave the page.
    void directReadPage(void* buffer, int32_t pageNo, int count, int offset);
    void directWritePage(const void* buffer, int32_t pageNo, int count, int offset);

    // Lock points inside pages (session and table-lock slots).
    bool lockByte(int32_t pageNo, int offset) { return m_file.lockByte(pagePosition(pageNo) + offset); }
    bool unlockByte(int32_t pageNo, int offset) { return m_file.unlockByte(pagePosition(pageNo) + offset); }
    bool isByteLocked(int32_t pageNo, int offset) { return m_file.isByteLocked(pagePosition(pageNo) + offset); }
    bool isRegionLocked(int32_t pageNo, int offset, int count) {
        return m_file.isRegionLocked(pagePosition(pageNo) + offset, count);
    }

    // The database lock point: one try, nested within this manager (only the outermost call
    // locks the byte). Every lock must be matched by an unlock. In an exclusive open (and a file
    // just created) the byte is not taken, as no other opener exists; the nesting still counts.
    bool lockDatabase();
    bool unlockDatabase();
    // The table-catalogue lock point, retried with the budget; throws 20210 / 20211.
    void lockTables();
    void unlockTables();
    // A new object id from the file-wide counter (see docs/file_format.md).
    int32_t nextObjectId();
    // The counter as stored, without taking an id.
    int32_t storedNextObjectId();

    // Grows the file by `count` pages (the caller writes the header).
    void addPages(int32_t count);
    // Drops the last `count` pages and writes the header.
    void truncatePages(int32_t count);
    // Drops the pages behind the last used one.
    void truncateFreeTail();
    // The page count of the file as it is now (re-read under the database lock; throws 20236).
    int32_t pageCount();
    int32_t getPageCount() override { return pageCount(); }

    // Runs `writePages` inside the commit protocol of the header: under the database lock the
    // header is re-read and written with State 1, the pages are written, and the header is written
    // again with the commit counter advanced and State 2. An exception leaves State 1 on disk,
    // which the next open reports as needing repair. Throws 20213 when the lock cannot be had.
    // With `flush` each of the three steps is synced to the disk before the next one starts.
    void commit(const std::function<void()>& writePages, bool flush = false);

    // Page lending (see PageManager). getPage() and removePage() refuse the bitmap pages with
    // 30434; every page operation throws 10459 while no file is open.
    Page* getPage(int32_t sessionId, int32_t pageNo, bool synchronize, uint16_t pageType) override;
    void removePage(int32_t sessionId, int32_t pageNo) override;
    // Commits inside the header protocol; nothing happens for a session without changes.
    void applyChanges(int32_t sessionId, bool flush = false) override;
    bool isPageCacheValid(int32_t sessionId, Page& page) override;
    void markPageCacheValid(int32_t sessionId, Page& page) override;
    // Multi-user only: reads the page's stamp from the file and the whole page when it changed.
    void refreshPage(Page& page) override;

    // Null while no file is open.
    FreeSpaceManager* freeSpace() { return m_freeSpace.get(); }
    DiskTablePagesCacheManager& tablePagesCache() { return m_tablePagesCache; }

    void flushFileBuffers() { m_file.flushFileBuffers(); }

    bool isEncrypted() const { return m_header.encrypted != 0; }
    const Password& password() const { return m_password; }
    // The cipher for pages enciphered with algorithm `id` under this database's password; null
    // for an unknown id.
    const BufferCipher* cipher(uint8_t id);
    double version() const { return m_header.version; }
    uint16_t extentPageCount() const { return m_header.extentPageCount; }
    int64_t databaseStart() const { return m_databaseStart; }
    bool exclusive() const { return m_exclusive; }
    bool readOnly() const { return m_readOnly; }
    DatabaseFile& file() { return m_file; }

    const RetryBudget& retryBudget() const { return m_retry; }
    void setRetryBudget(const RetryBudget& budget) { m_retry = budget; }

protected:
    void internalAllocatePage(Page& page) override;
    void internalFreePage(int32_t pageNo) override;
    bool internalReadPage(Page& page) override;
    void internalWritePage(Page& page) override;

private:
    // Sets up the page level once a file is open.
    void startPages();
    FreeSpaceManager& freeSpaceManager();
    // Deciphers the page's data area in place and checks its CRC; throws 30446.
    void decipherPage(Page& page);
    // Throws `errorCode`, "Error - database file is not opened.", when no file is open.
    void requireOpen(int errorCode) const;
    // Where the header of the database inside the file begins.
    int64_t findDatabaseStart();
    void setPositions(int64_t databaseStart, int16_t mainHeaderSize);
    void usePassword(const Password& password);
    bool databaseLockByte(bool lock);

    os::FileSystem& m_fs;
    DatabaseFile m_file;
    MainHeader m_header;
    CryptHeader m_crypt;
    int16_t m_lockAreaSize = kLockAreaSize;
    Password m_password;
    std::array<std::unique_ptr<BufferCipher>, kCryptoAlgorithmCount> m_ciphers;

    int64_t m_databaseStart = 0;
    int64_t m_cryptHeaderPos = kMainHeaderSize;
    int64_t m_lockAreaPos = kMainHeaderSize + kCryptHeaderSize;
    int64_t m_nextObjectIdPos = kMainHeaderSize + kCryptHeaderSize + kLockAreaSize;
    int64_t m_firstPagePos = kMainHeaderSize + kCryptHeaderSize + kLockAreaSize + 4;

    bool m_exclusive = false;
    bool m_readOnly = false;
    int m_databaseLockDepth = 0;
    // Whether the outermost lockDatabase() took the lock byte (it does not in exclusive opens).
    bool m_databaseLockByteHeld = false;
    RetryBudget m_retry;

    std::unique_ptr<FreeSpaceManager> m_freeSpace;
    DiskTablePagesCacheManager m_tablePagesCache;
    // Holds the enciphered copy of a page while it is written.
    MemoryBlock m_writeBuffer;
};

// Holds the database lock of a page manager for a scope: taken with the manager's retry budget
// (throws `errorCode`, "Database is locked", when it cannot be had) and released on exit.
class DatabaseLock {
public:
    DatabaseLock(DiskPageManager& manager, int errorCode);
    ~DatabaseLock();
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;

private:
    DiskPageManager& m_manager;
};

}  // namespace rk
