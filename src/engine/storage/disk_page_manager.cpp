#include "engine/storage/disk_page_manager.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/base/byte_order.h"
#include "engine/base/crc32.h"
#include "engine/base/exception.h"
#include "engine/base/memory_manager.h"
#include "engine/os/system.h"
#include "engine/storage/page.h"

namespace rk {
namespace {

// Pages smaller than this cannot hold the engine's page structures.
constexpr uint16_t kMinPageSize = 512;
// The signature scan reads the file in windows that overlap by the signature's length.
constexpr int64_t kScanWindow = 10000;
constexpr int64_t kScanStep = kScanWindow - 16;
constexpr size_t kStartProbeSize = 92;

// The signature as it may be shown: bytes that are not printable become '?'.
std::string printableSignature(const uint8_t* bytes, size_t count) {
    std::string text(reinterpret_cast<const char*>(bytes), count);
    for (char& c : text) {
        if (c < 0x20 || c > 0x7E)
            c = '?';
    }
    return text;
}

bool isDatabaseStart(const uint8_t* bytes) {
    return std::memcmp(bytes, kDatabaseSignature.data(), kDatabaseSignature.size()) == 0 &&
           loadLE<int16_t>(bytes + 16) == kMainHeaderSize;
}

}  // namespace

DiskPageManager::DiskPageManager(os::FileSystem& fileSystem)
    : PageManager(4096, kPageHeaderSize), m_fs(fileSystem), m_file(fileSystem) {
    m_header = MainHeader::fresh(4096, 8, false);
}

DiskPageManager::~DiskPageManager() {
    if (m_freeSpace)
        cancelAllQuietly();
    dropAllPages();
    m_freeSpace.reset();
    try {
        while (m_databaseLockDepth > 0)
            unlockDatabase();
        if (m_file.isOpen())
            m_file.closeFile();
    } catch (...) {
        // Nothing more can be done for a file that will not close.
    }
}

void DiskPageManager::startPages() {
    dropAllPages();
    setPageSize(m_header.pageSize, kPageHeaderSize);
    m_writeBuffer = MemoryBlock(m_header.pageSize, true);
    m_freeSpace = std::make_unique<FreeSpaceManager>(*this);
}

FreeSpaceManager& DiskPageManager::freeSpaceManager() {
    if (!m_freeSpace)
        throw Exception(10459, "Error - database file is not opened.");
    return *m_freeSpace;
}

void DiskPageManager::setPositions(int64_t databaseStart, int16_t mainHeaderSize) {
    m_databaseStart = databaseStart;
    m_cryptHeaderPos = databaseStart + mainHeaderSize;
    m_lockAreaPos = m_cryptHeaderPos + kCryptHeaderSize;
    m_nextObjectIdPos = m_lockAreaPos + m_lockAreaSize;
    m_firstPagePos = m_nextObjectIdPos + 4;
}

void DiskPageManager::usePassword(const Password& password) {
    m_password = password;
    for (auto& cipher : m_ciphers)
        cipher.reset();
}

const BufferCipher* DiskPageManager::cipher(uint8_t id) {
    if (id >= m_ciphers.size())
        return nullptr;
    if (!m_ciphers[id])
        m_ciphers[id] = BufferCipher::create(Password{m_password.password, id});
    return m_ciphers[id].get();
}

void DiskPageManager::createDatabaseFile(const std::string& fileName, const Password& password,
                                         uint16_t extentPageCount, uint16_t pageSize) {
    if (m_file.isOpen())
        throw Exception(10461, "Error - database file %s is in use.", m_file.fileName());
    if (pageSize < kMinPageSize)
        throw Exception(30600, "Invalid page size: %d", pageSize);
    if (extentPageCount == 0)
        throw Exception(30600, "Invalid extent page count: %d", extentPageCount);
    const bool encrypted = !password.password.empty();
    if (encrypted && password.cryptoAlgorithm >= kCryptoAlgorithmCount) {
        throw Exception(30601, "Unknown cipher algorithm: %d", password.cryptoAlgorithm);
    }
    usePassword(password);
    m_lockAreaSize = kLockAreaSize;
    setPositions(0, kMainHeaderSize);
    setMultiUser(false);
    m_exclusive = true;
    m_freeSpace.reset();
    m_readOnly = false;

    m_file.createFile(fileName);
    try {
        m_header = MainHeader::fresh(pageSize, extentPageCount, encrypted);
        m_crypt = CryptHeader{};
        if (encrypted) {
            m_crypt.cipherAlgorithm = password.cryptoAlgorithm;
            for (auto& byte : m_crypt.checkBlock)
                byte = static_cast<uint8_t>(os::randomBelow(255));
            m_crypt.checkBlockCrc = crc32(m_crypt.checkBlock.data(), m_crypt.checkBlock.size());
            cipher(password.cryptoAlgorithm)->encipher(m_crypt.checkBlock.data(), m_crypt.checkBlock.size());
        }
        writeHeader();
        writeCryptHeader();
        writeLockArea();
        if (retryLock(m_retry, [&] { return m_file.lockByte(m_nextObjectIdPos); })) {
            const uint8_t zero[4] = {};
            try {
                m_file.writeBuffer(zero, m_nextObjectIdPos, sizeof zero, 30404);
            } catch (...) {
                m_file.unlockByte(m_nextObjectIdPos);
                throw;
            }
            m_file.unlockByte(m_nextObjectIdPos);
        }
        startPages();
    } catch (...) {
        m_file.closeFile();
        throw;
    }
}

int64_t DiskPageManager::findDatabaseStart() {
    uint8_t probe[kStartProbeSize];
    if (m_file.readBuffer(probe, 0, sizeof probe) && isDatabaseStart(probe))
        return 0;

    const int64_t fileSize = m_file.size();
    MemoryBlock window(kScanWindow, false);
    for (int64_t base = 0; base < fileSize; base += kScanStep) {
        const int64_t length = std::min(kScanWindow, fileSize - base);
        if (length < 18 || !m_file.readBuffer(window.data(), base, static_cast<size_t>(length)))
            break;
        for (int64_t i = 0; i + 18 <= length; ++i) {
            if (window.data()[i] == static_cast<uint8_t>(kDatabaseSignature[0]) && isDatabaseStart(window.data() + i)) {
                return base + i;
            }
        }
        if (base + length >= fileSize)
            break;
    }
    return 0;
}

void DiskPageManager::openDatabaseFile(const std::string& fileName, Password& password, OpenOptions& options,
                                       bool& needsRepair) {
    if (m_file.isOpen())
        throw Exception(10462, "Error - database file %s is in use.", m_file.fileName());
    usePassword(password);

    // A file nobody may write, or one that refuses a write, is opened read-only.
    if (!options.readOnly && m_fs.exists(fileName)) {
        if (m_fs.isReadOnly(fileName)) {
            options.readOnly = true;
            options.multiUser = false;
        } else {
            int error = 0;
            auto probe = m_fs.open(fileName, os::Access::ReadWrite, false, error);
            uint8_t first = 0;
            size_t done = 0;
            if (!probe || probe->read(0, &first, 1, done) != 0 || (done == 1 && probe->write(0, &first, 1) != 0)) {
                options.readOnly = true;
            }
        }
    }

    FileAccess access = FileAccess::ReadWrite;
    FileShare share = FileShare::ReadWrite;
    if (options.readOnly) {
        access = FileAccess::ReadOnly;
    } else if (options.exclusive) {
        share = FileShare::None;
        options.multiUser = false;
    }
    m_readOnly = options.readOnly;
    setMultiUser(options.multiUser);
    m_exclusive = options.exclusive && !options.readOnly;
    m_lockAreaSize = kLockAreaSize;
    setPositions(0, kMainHeaderSize);
    m_file.openFile(fileName, access, share);

    try {
        // The signature and the header sizes never change once written, so the start can be
        // found before the header is read under the lock of the database found there.
        const int64_t start = findDatabaseStart();
        setPositions(start, kMainHeaderSize);
        uint8_t found[16] = {};
        const bool longEnough = m_file.size() >= start + static_cast<int64_t>(kStartProbeSize);
        {
            DatabaseLock lock(*this, 20230);
            if (longEnough)
                readHeader();
            m_file.readBuffer(found, start, sizeof found);
        }
        if (!longEnough || !m_header.hasSignature()) {
            throw Exception(10470, "Invalid file format. Found signature: '%s', expected: '%s'",
                            printableSignature(found, sizeof found), kDatabaseSignature);
        }
        needsRepair = m_header.state != kStateConsistent || m_header.version < kOldestCurrentVersion;
        if (m_header.mainHeaderSize != kMainHeaderSize || m_header.pageSize < kMinPageSize ||
            m_header.extentPageCount == 0) {
            throw Exception(20237, "Invalid database format");
        }

        setPositions(start, m_header.mainHeaderSize);
        readCryptHeader();
        if (m_header.encrypted != 0) {
            password.cryptoAlgorithm = m_crypt.cipherAlgorithm;
            usePassword(password);
            std::array<uint8_t, kCheckBlockSize> check = m_crypt.checkBlock;
            const BufferCipher* c = cipher(m_crypt.cipherAlgorithm);
            if (!c || !c->decipher(check.data(), check.size()) ||
                crc32(check.data(), check.size()) != m_crypt.checkBlockCrc) {
                throw Exception(30445, "Cannot open database because incorrect password");
            }
        }
        if (m_crypt.cryptHeaderSize != kCryptHeaderSize)
            throw Exception(20237, "Invalid database format");

        readLockArea();
        // The lock area must at least hold its lock points.
        if (m_lockAreaSize < kDatabaseLockOffset + 1)
            throw Exception(20237, "Invalid database format");
        setPositions(start, m_header.mainHeaderSize);
        startPages();
    } catch (...) {
        m_file.closeFile();
        m_lockAreaSize = kLockAreaSize;
        setPositions(0, kMainHeaderSize);
        throw;
    }
}

void DiskPageManager::closeDatabaseFile() {
    releaseAll();
    dropAllPages();
    m_freeSpace.reset();
    while (m_databaseLockDepth > 0)
        unlockDatabase();
    if (m_file.isOpen())
        m_file.closeFile();
}

void DiskPageManager::requireOpen(int errorCode) const {
    if (!m_file.isOpen())
        throw Exception(errorCode, "Error - database file is not opened.");
}

void DiskPageManager::readHeader() {
    requireOpen(10459);
    uint8_t bytes[kMainHeaderSize];
    m_file.readBuffer(bytes, m_databaseStart, sizeof bytes, 10464);
    m_header = MainHeader::decode(bytes);
}

void DiskPageManager::writeHeader() {
    requireOpen(10460);
    uint8_t bytes[kMainHeaderSize];
    m_header.encode(bytes);
    m_file.writeBuffer(bytes, m_databaseStart, sizeof bytes, 10462);
}

void DiskPageManager::readCryptHeader() {
    requireOpen(30436);
    uint8_t bytes[kCryptHeaderSize];
    m_file.readBuffer(bytes, m_cryptHeaderPos, sizeof bytes, 30439);
    m_crypt = CryptHeader::decode(bytes);
}

void DiskPageManager::writeCryptHeader() {
    requireOpen(30437);
    uint8_t bytes[kCryptHeaderSize];
    m_crypt.encode(bytes);
    m_file.writeBuffer(bytes, m_cryptHeaderPos, sizeof bytes, 30438);
}

void DiskPageManager::readLockArea() {
    requireOpen(30441);
    uint8_t bytes[2];
    m_file.readBuffer(bytes, m_lockAreaPos, sizeof bytes, 30442);
    m_lockAreaSize = loadLE<int16_t>(bytes);
}

void DiskPageManager::writeLockArea() {
    requireOpen(30443);
    uint8_t bytes[kLockAreaSize] = {};
    storeLE(bytes, static_cast<int16_t>(kLockAreaSize));
    m_file.writeBuffer(bytes, m_lockAreaPos, sizeof bytes, 30444);
}

int64_t DiskPageManager::pagePosition(int32_t pageNo) const {
    if (pageNo < 0)
        throw Exception(10471, "Invalid PageNo = %d", pageNo);
    return m_firstPagePos + static_cast<int64_t>(pageNo) * m_header.pageSize;
}

void DiskPageManager::directReadPage(void* buffer, int32_t pageNo, int count, int offset) {
    if (offset < 0 || count < 0 || offset + count > m_header.pageSize) {
        throw Exception(10476, "Error - invalid page offset = %d, page size = %d", offset + count, m_header.pageSize);
    }
    m_file.readBuffer(buffer, pagePosition(pageNo) + offset, static_cast<size_t>(count), 10474);
}

void DiskPageManager::directWritePage(const void* buffer, int32_t pageNo, int count, int offset) {
    if (offset < 0 || count < 0 || offset + count > m_header.pageSize) {
        throw Exception(10477, "Error - invalid page offset = %d, page size = %d", offset + count, m_header.pageSize);
    }
    m_file.writeBuffer(buffer, pagePosition(pageNo) + offset, static_cast<size_t>(count), 10475);
}

bool DiskPageManager::lockDatabase() {
    if (m_databaseLockDepth > 0) {
        ++m_databaseLockDepth;
        return true;
    }
    // Nobody else can open an exclusively held file, so nobody could wait for the byte. (A closed
    // file still goes to lockByte(), which reports it.)
    const bool takeByte = !m_exclusive || !m_file.isOpen();
    if (takeByte && !m_file.lockByte(m_lockAreaPos + kDatabaseLockOffset))
        return false;
    m_databaseLockDepth = 1;
    m_databaseLockByteHeld = takeByte;
    return true;
}

bool DiskPageManager::unlockDatabase() {
    if (m_databaseLockDepth == 0)
        return false;
    if (--m_databaseLockDepth > 0)
        return true;
    if (!std::exchange(m_databaseLockByteHeld, false))
        return true;
    return !m_file.isOpen() || m_file.unlockByte(m_lockAreaPos + kDatabaseLockOffset);
}

void DiskPageManager::lockTables() {
    if (!retryLock(m_retry, [&] { return m_file.lockByte(m_lockAreaPos + kTablesLockOffset); })) {
        throw Exception(20210, "Database tables are locked");
    }
}

void DiskPageManager::unlockTables() {
    if (!m_file.unlockByte(m_lockAreaPos + kTablesLockOffset))
        throw Exception(20211, "Cannot unlock database tables");
}

int32_t DiskPageManager::nextObjectId() {
    requireOpen(30399);
    if (!retryLock(m_retry, [&] { return m_file.lockByte(m_nextObjectIdPos); })) {
        throw Exception(30401, "Cannot get NextObjectID. File area is Locked.");
    }
    int32_t id = 0;
    try {
        uint8_t bytes[4];
        m_file.readBuffer(bytes, m_nextObjectIdPos, sizeof bytes, 30400);
        id = static_cast<int32_t>(static_cast<uint32_t>(loadLE<int32_t>(bytes)) + 1);
        if (m_file.access() == FileAccess::ReadWrite) {
            storeLE(bytes, id);
            m_file.writeBuffer(bytes, m_nextObjectIdPos, sizeof bytes, 30404);
        } else {
            // Nothing can be written: a random offset keeps ids of read-only users apart.
            id = static_cast<int32_t>(static_cast<uint32_t>(id) + os::randomBelow(10000));
        }
    } catch (...) {
        m_file.unlockByte(m_nextObjectIdPos);
        throw;
    }
    m_file.unlockByte(m_nextObjectIdPos);
    return id;
}

int32_t DiskPageManager::storedNextObjectId() {
    requireOpen(30399);
    uint8_t bytes[4];
    m_file.readBuffer(bytes, m_nextObjectIdPos, sizeof bytes, 30400);
    return loadLE<int32_t>(bytes);
}

void DiskPageManager::addPages(int32_t count) {
    if (count <= 0)
        return;
    m_file.setSize(pagePosition(m_header.totalPageCount + count));
    m_header.totalPageCount += count;
}

void DiskPageManager::truncatePages(int32_t count) {
    if (count <= 0)
        return;
    if (count > m_header.totalPageCount)
        throw Exception(10471, "Invalid PageNo = %d", m_header.totalPageCount - count);
    m_header.totalPageCount -= count;
    m_file.setSize(pagePosition(m_header.totalPageCount));
    writeHeader();
}

void DiskPageManager::truncateFreeTail() {
    DatabaseLock lock(*this, 20232);
    readHeader();
    const int32_t freeTail = m_header.totalPageCount - 1 - m_header.lastUsedPageNo;
    if (freeTail > 0)
        truncatePages(freeTail);
}

int32_t DiskPageManager::pageCount() {
    DatabaseLock lock(*this, 20236);
    readHeader();
    return m_header.totalPageCount;
}

void DiskPageManager::commit(const std::function<void()>& writePages, bool flush) {
    DatabaseLock lock(*this, 20213);
    readHeader();
    m_header.state = kStateCommitting;
    writeHeader();
    if (flush)
        m_file.flushFileBuffers();
    writePages();
    if (flush)
        m_file.flushFileBuffers();
    m_header.commitCounter += 1;
    m_header.state = kStateConsistent;
    writeHeader();
    if (flush)
        m_file.flushFileBuffers();
}

// Page lending.

Page* DiskPageManager::getPage(int32_t sessionId, int32_t pageNo, bool synchronize, uint16_t pageType) {
    if (freeSpaceManager().isSystemPage(pageNo)) {
        throw Exception(30434, "Cannot delete PFS or EAM page. PageNo=%d", pageNo);
    }
    return PageManager::getPage(sessionId, pageNo, synchronize, pageType);
}

void DiskPageManager::removePage(int32_t sessionId, int32_t pageNo) {
    if (freeSpaceManager().isSystemPage(pageNo)) {
        throw Exception(30434, "Cannot delete PFS or EAM page. PageNo=%d", pageNo);
    }
    PageManager::removePage(sessionId, pageNo);
}

void DiskPageManager::applyChanges(int32_t sessionId, bool flush) {
    SessionPages* entry = findSession(sessionId);
    if (!entry || !entry->hasChanges())
        return;
    // Everything that could refuse the commit is checked before the header says State 1.
    checkCommit(*entry);
    freeSpaceManager();
    commit([&] { writeChanges(*entry); }, flush);
}

void DiskPageManager::internalAllocatePage(Page& page) {
    page.setPageNo(freeSpaceManager().allocatePage());
    page.allocateBuffer();
}

void DiskPageManager::internalFreePage(int32_t pageNo) {
    FreeSpaceManager& freeSpace = freeSpaceManager();
    DatabaseLock lock(*this, 20232);
    uint8_t stamp[4];
    storeLE(stamp, kFreedPageStamp);
    m_file.writeBuffer(stamp, pagePosition(pageNo) + page_header::kStamp, sizeof stamp, 20198);
    freeSpace.freePage(pageNo);
}

bool DiskPageManager::internalReadPage(Page& page) {
    if (!page.hasBuffer())
        page.allocateBuffer();
    const bool read = m_file.readBuffer(page.buffer(), pagePosition(page.pageNo()), m_header.pageSize);
    // A page behind the end of the file or never written has no signature: it reads as lost.
    if (!read || !page_header::hasSignature(page.header())) {
        page.allocateBuffer();
        page.setStamp(kFreedPageStamp);
        return false;
    }
    if (isEncrypted() && !isPlainPageType(page.pageType()))
        decipherPage(page);
    page.setJustRead(true);
    return true;
}

void DiskPageManager::decipherPage(Page& page) {
    const BufferCipher* c = cipher(page_header::cipherAlgorithm(page.header()));
    const size_t size = pageDataSize();
    if (!c || !c->decipher(page.data(), size) || crc32(page.data(), size) != page_header::dataCrc(page.header())) {
        throw Exception(30446, "Decrypt page error. Check CRC failed. PageNo: %d", page.pageNo());
    }
}

void DiskPageManager::internalWritePage(Page& page) {
    page.setStamp(page_header::nextStamp(page.stamp()));
    const uint8_t* out = page.buffer();
    if (isEncrypted() && page.encryptOnWrite() && !isPlainPageType(page.pageType())) {
        // The cached buffer stays plain: the enciphered copy is written from a buffer of its own.
        const uint8_t id = m_password.cryptoAlgorithm;
        const size_t size = pageDataSize();
        page_header::setCipherAlgorithm(page.header(), id);
        page_header::setDataCrc(page.header(), crc32(page.data(), size));
        std::memcpy(m_writeBuffer.data(), page.buffer(), m_header.pageSize);
        const BufferCipher* c = cipher(id);
        if (!c || !c->encipher(m_writeBuffer.data() + kPageHeaderSize, size)) {
            throw Exception(10469, "Cannot encrypt page. PageNo: %d", page.pageNo());
        }
        out = m_writeBuffer.data();
    }
    m_file.writeBuffer(out, pagePosition(page.pageNo()), m_header.pageSize, 10469);
}

void DiskPageManager::refreshPage(Page& page) {
    if (!multiUser())
        return;
    uint8_t bytes[4];
    int32_t stamp = kFreedPageStamp;
    if (m_file.readBuffer(bytes, pagePosition(page.pageNo()) + page_header::kStamp, sizeof bytes)) {
        stamp = loadLE<int32_t>(bytes);
    }
    if (stamp != kFreedPageStamp && stamp != page.stamp()) {
        if (!internalReadPage(page))
            page.setStale(true);
    } else {
        page.setStamp(stamp);
    }
}

bool DiskPageManager::isPageCacheValid(int32_t sessionId, Page& page) {
    if (!multiUser())
        return true;
    const std::optional<int32_t> version = m_tablePagesCache.currentVersion(sessionId);
    if (!version)
        return false;
    const size_t index = static_cast<size_t>(sessionId + 2);
    const auto& stamps = page.sessionStamps();
    return index < stamps.size() && stamps[index].valid && stamps[index].version == *version;
}

void DiskPageManager::markPageCacheValid(int32_t sessionId, Page& page) {
    if (!multiUser())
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

DatabaseLock::DatabaseLock(DiskPageManager& manager, int errorCode) : m_manager(manager) {
    if (!retryLock(manager.retryBudget(), [&] { return manager.lockDatabase(); })) {
        throw Exception(errorCode, "Database is locked");
    }
}

DatabaseLock::~DatabaseLock() {
    m_manager.unlockDatabase();
}

}  // namespace rk
