/*
 * FileStore keeps one database file's byte layout: setPositions derives every region's position
 * from the database start, the main header size and the lock area size, and each header, counter
 * and page access goes through those positions. create and openFile reset the positions to a
 * database at offset 0. findDatabaseStart can then locate a database embedded later in the file.
 * readAndValidateLayout checks the main header already held in m_header, so readHeader must come
 * first; it re-derives the positions as each stored size is read. Page reads and writes compute
 * their offsets through pagePosition, in 64 bits.
 */
#include "engine/storage/file_store.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/exception.h"
#include "engine/base/memory_manager.h"
#include "engine/os/system.h"

namespace rk {
namespace {

// The signature scan reads the file in windows. A match is the 16 signature bytes and the 2 bytes
// of the main header size, so consecutive windows overlap by one byte less than that: every
// 18-byte run of the file then lies whole inside some window.
constexpr int64_t kMatchSize = 18;
// Each window starts 17 bytes before the previous one ends: with a step of 10000 - 17 = 9983, a
// match at offset 9990 (bytes 9990 to 10007) lies whole in the window starting at 9983.
constexpr int64_t kScanWindow = 10000;
constexpr int64_t kScanStep = kScanWindow - (kMatchSize - 1);

// The caller must supply at least 18 readable bytes, because the header size is read at offset 16.
bool isDatabaseStart(const uint8_t* bytes) {
    return std::memcmp(bytes, kDatabaseSignature.data(), kDatabaseSignature.size()) == 0 &&
           loadLE<int16_t>(bytes + 16) == kMainHeaderSize;
}

}  // namespace

// The regions follow one another. With a start of 0, a 76-byte main header and a 20-byte lock
// area, the crypt header is at 76, the lock area at 356, the counter at 376 and page 0 at 380.
void FileStore::setPositions(int64_t databaseStart, int16_t mainHeaderSize, int16_t lockAreaSize) {
    m_databaseStart = databaseStart;
    m_lockAreaSize = lockAreaSize;
    m_cryptHeaderPos = databaseStart + mainHeaderSize;
    m_lockAreaPos = m_cryptHeaderPos + kCryptHeaderSize;
    m_nextObjectIdPos = m_lockAreaPos + lockAreaSize;
    m_firstPagePos = m_nextObjectIdPos + 4;
}

void FileStore::setDatabaseStart(int64_t start) {
    setPositions(start, kMainHeaderSize, kLockAreaSize);
}

void FileStore::requireOpen(const ErrorDef& error) const {
    if (!m_file.isOpen())
        throw Exception(error);
}

void FileStore::create(const std::string& fileName, const MainHeader& header, const CryptHeader& crypt,
                       const RetryBudget& budget) {
    setPositions(0, kMainHeaderSize, kLockAreaSize);
    m_file.createFile(fileName);
    try {
        m_header = header;
        m_crypt = crypt;
        writeHeader();
        writeCryptHeader();
        writeLockArea();
        // The counter is written only while the object-id byte is locked. On a failed write, the
        // byte is unlocked before the error is rethrown.
        if (retryLock(budget, [&] { return m_file.lockByte(m_nextObjectIdPos); })) {
            const uint8_t zero[4] = {};
            try {
                m_file.writeExact(zero, m_nextObjectIdPos, sizeof zero, error::kWriteObjectIdFailed);
            } catch (...) {
                (void)m_file.unlockByte(m_nextObjectIdPos);
                throw;
            }
            (void)m_file.unlockByte(m_nextObjectIdPos);
        }
    } catch (...) {
        // Any failure after creation closes the file, so no half-written file stays open in this
        // store.
        m_file.closeFile();
        throw;
    }
}

void FileStore::openFile(const std::string& fileName, FileAccess access, FileShare share) {
    setPositions(0, kMainHeaderSize, kLockAreaSize);
    m_file.openFile(fileName, access, share);
}

void FileStore::close() {
    if (m_file.isOpen())
        m_file.closeFile();
    setPositions(0, kMainHeaderSize, kLockAreaSize);
}

int64_t FileStore::findDatabaseStart() {
    // This is a fast path for the common case of a database at the very start of the file.
    uint8_t probe[kStartProbeSize];
    if (m_file.tryRead(probe, 0, sizeof probe) && isDatabaseStart(probe))
        return 0;

    const int64_t fileSize = m_file.size();
    MemoryBlock window(kScanWindow, false);
    // A short or failed read ends the scan, and the result is then 0 as if no signature were
    // found.
    for (int64_t base = 0; base < fileSize; base += kScanStep) {
        const int64_t length = std::min(kScanWindow, fileSize - base);
        if (length < kMatchSize || !m_file.tryRead(window.data(), base, static_cast<size_t>(length)))
            break;
        for (int64_t i = 0; i + kMatchSize <= length; ++i) {
            // Comparing the first byte first avoids a full comparison at most offsets.
            if (window.data()[i] == static_cast<uint8_t>(kDatabaseSignature[0]) && isDatabaseStart(window.data() + i)) {
                return base + i;
            }
        }
        // After the window that reaches the end of the file, any further window would hold only
        // overlap already scanned.
        if (base + length >= fileSize)
            break;
    }
    // 0 is returned both for "starts at 0" and "not found"; the layout validation that follows
    // decides whether the file is usable.
    return 0;
}

void FileStore::readAndValidateLayout() {
    const auto invalid = [] { return Exception(error::kInvalidDatabaseFormat); };
    const MainHeader& h = m_header;
    if (h.mainHeaderSize != kMainHeaderSize || h.pageSize < kMinPageSize || h.extentPageCount == 0 ||
        (h.encrypted != 0 && h.encrypted != kEncryptedMark)) {
        throw invalid();
    }
    const int64_t fileSize = m_file.size();
    // The crypt header and the lock area's size word must be inside the file before they are read.
    if (fileSize < m_databaseStart + kMainHeaderSize + kCryptHeaderSize + 2)
        throw invalid();
    // The crypt header's position depends on the main header size, so positions are set before it
    // is read.
    setPositions(m_databaseStart, h.mainHeaderSize, kLockAreaSize);
    readCryptHeader();
    if (m_crypt.cryptHeaderSize != kCryptHeaderSize)
        throw invalid();
    readLockArea();
    if (m_lockAreaSize != kLockAreaSize)
        throw invalid();
    // The counter and page 0 move with the stored lock area size, so positions are re-derived
    // before the file length is checked.
    setPositions(m_databaseStart, h.mainHeaderSize, m_lockAreaSize);
    // The file holds the object-id counter and every page the header counts.
    if (fileSize < m_firstPagePos || h.totalPageCount < 0 || h.totalPageCount > pagesInFile())
        throw invalid();
    // A value of -1 means no page is in use yet.
    if (h.lastUsedPageNo < -1 || h.lastUsedPageNo >= h.totalPageCount)
        throw invalid();
}

void FileStore::readHeader() {
    requireOpen(error::kReadHeaderNotOpen);
    uint8_t bytes[kMainHeaderSize];
    m_file.readExact(bytes, m_databaseStart, sizeof bytes, error::kReadHeaderFailed);
    m_header = MainHeader::decode(bytes);
}

void FileStore::writeHeader() {
    requireOpen(error::kWriteHeaderNotOpen);
    uint8_t bytes[kMainHeaderSize];
    m_header.encode(bytes);
    m_file.writeExact(bytes, m_databaseStart, sizeof bytes, error::kWriteHeaderFailed);
}

void FileStore::readCryptHeader() {
    requireOpen(error::kReadCryptHeaderNotOpen);
    uint8_t bytes[kCryptHeaderSize];
    m_file.readExact(bytes, m_cryptHeaderPos, sizeof bytes, error::kReadCryptHeaderFailed);
    m_crypt = CryptHeader::decode(bytes);
}

void FileStore::writeCryptHeader() {
    requireOpen(error::kWriteCryptHeaderNotOpen);
    uint8_t bytes[kCryptHeaderSize];
    m_crypt.encode(bytes);
    m_file.writeExact(bytes, m_cryptHeaderPos, sizeof bytes, error::kWriteCryptHeaderFailed);
}

void FileStore::readLockArea() {
    requireOpen(error::kReadLockAreaNotOpen);
    uint8_t bytes[2];
    m_file.readExact(bytes, m_lockAreaPos, sizeof bytes, error::kReadLockAreaFailed);
    m_lockAreaSize = loadLE<int16_t>(bytes);
}

void FileStore::writeLockArea() {
    requireOpen(error::kWriteLockAreaNotOpen);
    uint8_t bytes[kLockAreaSize] = {};
    storeLE(bytes, static_cast<int16_t>(kLockAreaSize));
    m_file.writeExact(bytes, m_lockAreaPos, sizeof bytes, error::kWriteLockAreaFailed);
}

int32_t FileStore::nextObjectId(const RetryBudget& budget) {
    requireOpen(error::kObjectIdNotOpen);
    if (!retryLock(budget, [&] { return m_file.lockByte(m_nextObjectIdPos); }))
        throw Exception(error::kObjectIdLocked);
    int32_t id = 0;
    try {
        uint8_t bytes[4];
        m_file.readExact(bytes, m_nextObjectIdPos, sizeof bytes, error::kReadObjectIdFailed);
        // The addition is done unsigned so that wrapping is defined: a stored 0x7FFFFFFF gives
        // -2147483648.
        id = static_cast<int32_t>(static_cast<uint32_t>(loadLE<int32_t>(bytes)) + 1);
        if (m_file.access() == FileAccess::ReadWrite) {
            storeLE(bytes, id);
            m_file.writeExact(bytes, m_nextObjectIdPos, sizeof bytes, error::kWriteObjectIdFailed);
        } else {
            // Nothing can be written: a random offset keeps ids of read-only users apart.
            id = static_cast<int32_t>(static_cast<uint32_t>(id) + os::randomBelow(10000));
        }
    } catch (...) {
        (void)m_file.unlockByte(m_nextObjectIdPos);
        throw;
    }
    (void)m_file.unlockByte(m_nextObjectIdPos);
    return id;
}

int32_t FileStore::storedNextObjectId() {
    requireOpen(error::kObjectIdNotOpen);
    uint8_t bytes[4];
    m_file.readExact(bytes, m_nextObjectIdPos, sizeof bytes, error::kReadObjectIdFailed);
    return loadLE<int32_t>(bytes);
}

// With 4096-byte pages, page 3 starts 12288 bytes after the first page position. The 64-bit
// product keeps large page numbers from overflowing.
int64_t FileStore::pagePosition(PageNo pageNo) const {
    if (pageNo < 0)
        throw Exception(error::kInvalidPageNo, pageNo);
    return m_firstPagePos + int64_t{pageNo} * m_header.pageSize;
}

int64_t FileStore::pagesInFile() {
    const int64_t bytes = m_file.size() - m_firstPagePos;
    // A partial page at the end is not counted: 380 + 2 × 4096 + 100 bytes gives 2.
    return bytes > 0 ? bytes / m_header.pageSize : 0;
}

void FileStore::readPageBytes(void* buffer, PageNo pageNo, int count, int offset) {
    // For example, offset 4000 with count 200 on a 4096-byte page ends at 4200 and throws.
    if (offset < 0 || count < 0 || offset + count > m_header.pageSize)
        throw Exception(error::kDirectReadOutsidePage, offset + count, m_header.pageSize);
    m_file.readExact(buffer, pagePosition(pageNo) + offset, static_cast<size_t>(count), error::kDirectReadFailed);
}

void FileStore::writePageBytes(const void* buffer, PageNo pageNo, int count, int offset) {
    if (offset < 0 || count < 0 || offset + count > m_header.pageSize)
        throw Exception(error::kDirectWriteOutsidePage, offset + count, m_header.pageSize);
    m_file.writeExact(buffer, pagePosition(pageNo) + offset, static_cast<size_t>(count), error::kDirectWriteFailed);
}

bool FileStore::tryReadPage(void* buffer, PageNo pageNo) {
    return m_file.tryRead(buffer, pagePosition(pageNo), m_header.pageSize);
}

void FileStore::writePageRun(PageNo pageNo, const uint8_t* const* pages, size_t count) {
    // A single page is written directly; longer runs go out as one gathered write of consecutive
    // pages.
    if (count == 1) {
        m_file.writeExact(pages[0], pagePosition(pageNo), m_header.pageSize, error::kWritePageFailed);
        return;
    }
    std::vector<os::WriteSlice> slices(count);
    for (size_t i = 0; i < count; ++i)
        slices[i] = os::WriteSlice{pages[i], m_header.pageSize};
    m_file.writeRun(slices.data(), count, pagePosition(pageNo), error::kWritePageFailed);
}

void FileStore::resize(int64_t total) {
    if (total < 0 || total > kMaxPageCount)
        throw Exception(error::kInvalidPageNo, total);
    // The length becomes the position where page `total` would begin, so a total of 0 keeps only
    // the headers and the counter.
    m_file.setSize(pagePosition(total));
}

}  // namespace rk
