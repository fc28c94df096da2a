// FileStore: the bytes of one database file below the page level.
//
// A database file (which may start anywhere inside a larger file) is laid out as:
//
//   DatabaseStart         main header, 76 bytes (MainHeaderSize as stored)
//   + MainHeaderSize      crypt header, 280 bytes
//   + 280                 lock area: 2 bytes LockAreaSize, then its lock-point bytes
//   + LockAreaSize        the object-id counter, 4 bytes
//   + 4                   page 0, page 1, ... each PageSize bytes
//
// docs/file_format.md gives every byte. This unit owns the operating-system file, the in-memory
// copies of both headers, the positions derived from them, and the file's length in pages: it
// creates, opens and validates files, reads and writes the headers and the object-id counter,
// reads and writes pages (whole, in runs, or a few bytes of one) without any cache or cipher, and
// grows and shrinks the file. It takes no locks but the object-id lock; the callers hold the
// database lock where the protocol asks for it (see lock_points.h).
//
// Every number read from the file is checked before it is used: validateLayout() refuses a file
// whose sizes, counts or flags do not fit what the file can hold, and every position is computed
// in 64 bits.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/database_file.h"
#include "engine/storage/database_header.h"
#include "engine/storage/page_no.h"
#include "engine/storage/retry_lock.h"

namespace rk {

// Owned by the disk page manager of one file. Not thread-safe: its callers admit one thread at a
// time. The header copy is the file's as last read or written; in a shared file the callers
// re-read it under the database lock before they change it.
class FileStore {
public:
    // Pages smaller than this cannot hold the engine's page structures.
    static constexpr uint16_t kMinPageSize = 512;
    // The most pages a file can hold: page numbers are 32-bit.
    static constexpr int64_t kMaxPageCount = INT32_MAX;

    explicit FileStore(os::FileSystem& fileSystem) : m_file(fileSystem) {}
    FileStore(const FileStore&) = delete;
    FileStore& operator=(const FileStore&) = delete;

    // Creates `fileName` with `header` and `crypt`, the lock area and a zero object-id counter
    // (written under the object-id lock taken with `budget`). Throws the file's errors; the file
    // is closed again when a write fails.
    void create(const std::string& fileName, const MainHeader& header, const CryptHeader& crypt,
                const RetryBudget& budget);
    // Opens the operating-system file; the positions are those of a database at the file's start
    // until setDatabaseStart().
    void openFile(const std::string& fileName, FileAccess access, FileShare share);
    void close();
    bool isOpen() const { return m_file.isOpen(); }

    // Where the header of the database inside the file begins: 0 when the file starts with it,
    // else the first place where the signature and the main header size stand (0 when none).
    int64_t findDatabaseStart();
    void setDatabaseStart(int64_t start);
    int64_t databaseStart() const { return m_databaseStart; }

    // Reads the crypt header and the lock area and checks the whole layout against the file:
    // header sizes, page size, extent size, the Encrypted mark (0 or 0xFF), LockAreaSize, the
    // file's length (it must hold the object-id counter and TotalPageCount pages) and
    // -1 <= LastUsedPageNo < TotalPageCount. Throws 20237 otherwise.
    void readAndValidateLayout();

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
    CryptHeader& cryptHeader() { return m_crypt; }
    int16_t lockAreaSize() const { return m_lockAreaSize; }

    // A new object id from the file-wide counter, under the object-id lock taken with `budget`
    // (see docs/file_format.md). Throws 30399, 30401, 30400, 30404.
    int32_t nextObjectId(const RetryBudget& budget);
    // The counter as stored, without taking an id.
    int32_t storedNextObjectId();

    uint16_t pageSize() const { return m_header.pageSize; }
    // Position of page `pageNo` in the file; throws 10471 for a negative number.
    int64_t pagePosition(PageNo pageNo) const;
    int64_t firstPagePosition() const { return m_firstPagePos; }
    int64_t lockAreaPosition() const { return m_lockAreaPos; }
    // The pages the file holds after the first page position, whatever the header says.
    int64_t pagesInFile();

    // Bytes of one page, bypassing cache and cipher; throws 10476/10477 when they leave the page,
    // 10474/10475 on I/O errors.
    void readPageBytes(void* buffer, PageNo pageNo, int count, int offset);
    void writePageBytes(const void* buffer, PageNo pageNo, int count, int offset);
    // Reads a whole page; false on an I/O error (bytes past the end of the file read as zero).
    [[nodiscard]] bool tryReadPage(void* buffer, PageNo pageNo);
    // Writes `count` whole pages from `pageNo` on, one buffer each, as one run. Throws 10469.
    void writePageRun(PageNo pageNo, const uint8_t* const* pages, size_t count);

    // Sets the file's length to hold exactly `total` pages; the header is the caller's: when
    // growing, count the pages in the header after (the file then never lacks pages the header
    // counts); when shrinking, write the header before. Throws 10471 beyond the most pages a
    // file holds.
    void resize(int64_t total);

    void flush() { m_file.flushFileBuffers(); }
    DatabaseFile& file() { return m_file; }

private:
    void setPositions(int64_t databaseStart, int16_t mainHeaderSize, int16_t lockAreaSize);
    void requireOpen(const ErrorDef& error) const;

    DatabaseFile m_file;
    MainHeader m_header = MainHeader::fresh(4096, 8, false);
    CryptHeader m_crypt;
    int16_t m_lockAreaSize = kLockAreaSize;

    int64_t m_databaseStart = 0;
    int64_t m_cryptHeaderPos = kMainHeaderSize;
    int64_t m_lockAreaPos = kMainHeaderSize + kCryptHeaderSize;
    int64_t m_nextObjectIdPos = kMainHeaderSize + kCryptHeaderSize + kLockAreaSize;
    int64_t m_firstPagePos = kMainHeaderSize + kCryptHeaderSize + kLockAreaSize + 4;
};

}  // namespace rk
