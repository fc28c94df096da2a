// DiskPageManager: one open database file as a page manager.
//
// It puts together the pieces of a database file and lends its pages to sessions:
//   FileStore      the file, its headers, positions, growth and object ids (file_store.h);
//   LockPoints     the database, table-catalogue and page lock bytes (lock_points.h);
//   PageCipher     the page encryption of an encrypted file (page_cipher.h);
//   DiskPageStore  pages, free space and the commit protocol over those three (disk_page_store.h);
//   PageManager    the page cache and the sessions' changes (page_manager.h), its base.
// This class creates, opens and closes files; everything else is done by the pieces, which it
// hands out.
//
// Opening a file, in order: the read-only probe; the file is opened with the share modes; the
// database start is found; under the database lock the main header is read; the signature, the
// layout and every count in it are checked against the file (10470, 20237); the password is
// checked against the crypt header's check block (30445). NeedsRepair is reported when the last
// commit did not finish (State 1) or the file's Version is older than 2.99 (or not a number).
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/cipher.h"
#include "engine/os/os_file.h"
#include "engine/storage/disk_page_store.h"
#include "engine/storage/file_store.h"
#include "engine/storage/lock_points.h"
#include "engine/storage/page_cipher.h"
#include "engine/storage/page_manager.h"

namespace rk {

// What opening a database file found out.
struct OpenOptions {
    bool multiUser = false;  // in: wanted; out: granted
    bool exclusive = false;  // in: no other opener may share the file
    bool readOnly = false;   // in: wanted; out: also true when the file cannot be written
};

namespace detail {
// The pieces of a database file, built before the page manager that uses them.
struct DiskFileParts {
    explicit DiskFileParts(os::FileSystem& fileSystem)
        : store(fileSystem), locks(store), pageStore(store, locks, cipher) {}

    FileStore store;
    LockPoints locks;
    PageCipher cipher;
    DiskPageStore pageStore;
};
}  // namespace detail

// Owned by the database object of one file; owns the file's pieces and every page object it
// lends. Not thread-safe: its callers admit one thread at a time. Several processes share a file
// through the lock points only; each keeps its own copy of the header and re-reads it under the
// database lock before changing it. An exclusive open (and a file just created) has no one to
// share with: its copy of the header is the file's.
class DiskPageManager final : private detail::DiskFileParts, public PageManager {
public:
    explicit DiskPageManager(os::FileSystem& fileSystem = os::FileSystem::native());
    // Rolls back uncommitted changes and closes the file, ignoring errors.
    ~DiskPageManager() override;
    DiskPageManager(const DiskPageManager&) = delete;
    DiskPageManager& operator=(const DiskPageManager&) = delete;

    // Creates a new, empty database file (an old regular file of that name that nobody uses and
    // this process may write is replaced). A non-empty password encrypts it with the password's
    // algorithm. Throws 10461 when this manager already has a file open, 30600 for an unusable
    // page size or extent size, 30601 for an unknown algorithm, and the file's errors.
    void createDatabaseFile(const std::string& fileName, const Password& password, uint16_t extentPageCount,
                            uint16_t pageSize);
    // Opens an existing database file (see above). `password` returns with the file's algorithm
    // id. Throws 10462 when already open, 20230 when the database lock cannot be had, 10470 for a
    // file that is no database or too short for one, 30445 for a wrong password, 20237 for a
    // damaged layout.
    void openDatabaseFile(const std::string& fileName, Password& password, OpenOptions& options, bool& needsRepair);
    // Writes what is deferred, frees the cached pages and closes the file. Throws 20097 (and
    // keeps the file open) while a session has uncommitted changes, 20152 while a page is lent.
    void closeDatabaseFile();
    bool isOpen() const { return store.isOpen(); }

    // The pieces.
    FileStore& fileStore() { return store; }
    LockPoints& lockPoints() { return locks; }
    PageCipher& pageCipher() { return cipher; }
    DiskPageStore& diskStore() { return pageStore; }
    // Null while no file is open.
    FreeSpaceManager* freeSpace() { return pageStore.freeSpace(); }
    DiskTablePagesCacheManager& tablePagesCache() { return pageStore.tablePagesCache(); }

    // The header as this manager knows it.
    const MainHeader& header() const { return store.header(); }
    // The page count of the file (a shared file: re-read under the database lock; throws 20236).
    int32_t pageCount() { return pageStore.pageCount(); }
    // Drops the free pages behind the last used one.
    void truncateFreeTail() { pageStore.truncateFreeTail(); }
    // A new object id from the file-wide counter (see docs/file_format.md).
    int32_t nextObjectId() { return store.nextObjectId(locks.retryBudget()); }

    bool isEncrypted() const { return store.header().encrypted != 0; }
    const Password& password() const { return cipher.password(); }
    double version() const { return store.header().version; }
    bool exclusive() const { return m_exclusive; }
    bool readOnly() const { return m_readOnly; }

    const RetryBudget& retryBudget() const { return locks.retryBudget(); }
    void setRetryBudget(const RetryBudget& budget) { locks.setRetryBudget(budget); }

private:
    // Sets up the page level once a file is open.
    void startPages();
    // Closes the file after a failed create or open.
    void abandonFile() noexcept;

    os::FileSystem& m_fs;
    bool m_exclusive = false;
    bool m_readOnly = false;
};

}  // namespace rk
