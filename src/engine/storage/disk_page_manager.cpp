/*
 * Creates, opens and closes the database file behind a page manager. Create and open both set the
 * mode flags and the lock mode, open the file through the file store and finish with startPages(),
 * which empties the page cache, takes the file's page size and starts the page store. A failed
 * open goes through abandonFile() and rethrows. Closing and destruction tear down in one order:
 * pages dropped, page store stopped, database lock released, file closed.
 */
#include "engine/storage/disk_page_manager.h"

#include <cmath>
#include <cstring>

#include "engine/base/crc32.h"
#include "engine/base/exception.h"
#include "engine/os/system.h"

namespace rk {
namespace {

// The signature as it may be shown: bytes that are not printable become '?'.
std::string printableSignature(const uint8_t* bytes, size_t count) {
    std::string text(reinterpret_cast<const char*>(bytes), count);
    // char may be signed, so a byte of 0x80 or more reads as negative and the first test catches
    // it.
    for (char& c : text) {
        if (c < 0x20 || c > 0x7E)
            c = '?';
    }
    return text;
}

// A Version that is no number, or older than the oldest current one, asks for a conversion.
bool isOldVersion(double version) {
    // Written as a negated comparison so that NaN, for which every comparison is false, counts as
    // old.
    return !(version >= kOldestCurrentVersion);
}

}  // namespace

DiskPageManager::DiskPageManager(os::FileSystem& fileSystem)
    : DiskFileParts(fileSystem), PageManager(pageStore, 4096, kPageHeaderSize), m_fs(fileSystem) {}

DiskPageManager::~DiskPageManager() {
    // Only a started store can have uncommitted changes to roll back.
    if (pageStore.started())
        cancelAllQuietly();
    dropAllPages();
    pageStore.stop();
    locks.releaseDatabase();
    try {
        store.close();
    } catch (...) {
        // Nothing more can be done for a file that will not close.
    }
}

void DiskPageManager::startPages() {
    dropAllPages();
    setPageSize(store.pageSize(), kPageHeaderSize);
    // Multi-user is granted only when the requested flag is set and the open is neither exclusive
    // nor read-only; the store starts with the granted value.
    setMultiUser(!m_exclusive && !m_readOnly && multiUser());
    pageStore.start(m_exclusive, multiUser());
}

void DiskPageManager::abandonFile() noexcept {
    pageStore.stop();
    locks.releaseDatabase();
    try {
        store.close();
    } catch (...) {
    }
}

void DiskPageManager::createDatabaseFile(const std::string& fileName, const Password& password,
                                         uint16_t extentPageCount, uint16_t pageSize) {
    if (store.isOpen())
        throw Exception(error::kCreateWhileOpen, store.file().fileName());
    if (pageSize < FileStore::kMinPageSize)
        throw Exception(error::kInvalidPageSize, pageSize);
    if (extentPageCount == 0)
        throw Exception(error::kInvalidExtentPageCount, extentPageCount);
    // An empty password means a plain file; the algorithm is checked only for an encrypted one.
    const bool encrypted = !password.password.empty();
    if (encrypted && password.cryptoAlgorithm >= kCryptoAlgorithmCount)
        throw Exception(error::kUnknownCipher, password.cryptoAlgorithm);
    cipher.setPassword(password);

    CryptHeader crypt;
    if (encrypted) {
        crypt.cipherAlgorithm = password.cryptoAlgorithm;
        for (auto& byte : crypt.checkBlock)
            byte = static_cast<uint8_t>(os::randomBelow(255));
        // The CRC is taken of the plain block, and the block is stored enciphered; opening
        // deciphers a copy and compares CRCs to test the password.
        crypt.checkBlockCrc = crc32(crypt.checkBlock.data(), crypt.checkBlock.size());
        if (!cipher.cipher(password.cryptoAlgorithm)->encipher(crypt.checkBlock.data(), crypt.checkBlock.size()))
            throw Exception(error::kUnknownCipher, password.cryptoAlgorithm);
    }
    // A file just created has nobody to share with: exclusive, writable, single-user.
    m_exclusive = true;
    m_readOnly = false;
    setMultiUser(false);
    locks.setExclusive(true);
    store.create(fileName, MainHeader::fresh(pageSize, extentPageCount, encrypted), crypt, locks.retryBudget());
    startPages();
}

void DiskPageManager::openDatabaseFile(const std::string& fileName, Password& password, OpenOptions& options,
                                       bool& needsRepair) {
    if (store.isOpen())
        throw Exception(error::kOpenWhileOpen, store.file().fileName());
    cipher.setPassword(password);

    // A file nobody may write, or one that refuses a write, is opened read-only.
    if (!options.readOnly && m_fs.exists(fileName)) {
        if (m_fs.isReadOnly(fileName)) {
            options.readOnly = true;
            options.multiUser = false;
        } else {
            os::Status status;
            auto probe = m_fs.open(fileName, os::Access::ReadWrite, false, status);
            uint8_t first = 0;
            size_t done = 0;
            // The first byte is read and written back unchanged; for an empty file nothing is read
            // (done is 0), no write is tried and the file stays read-write.
            if (!probe || !probe->read(0, &first, 1, done).ok() || (done == 1 && !probe->write(0, &first, 1).ok())) {
                options.readOnly = true;
            }
        }
    }

    // An exclusive open shares the file with nobody, reading or writing: a reader that holds a
    // file for itself alone (a repair reading the original) keeps every other program out too.
    const FileAccess access = options.readOnly ? FileAccess::ReadOnly : FileAccess::ReadWrite;
    FileShare share = FileShare::ReadWrite;
    if (options.exclusive) {
        share = FileShare::None;
        options.multiUser = false;
    }
    m_readOnly = options.readOnly;
    // A read-only exclusive open still shares nothing with others, but is not treated as the sole
    // writer.
    m_exclusive = options.exclusive && !options.readOnly;
    setMultiUser(options.multiUser);
    locks.setExclusive(m_exclusive);
    store.openFile(fileName, access, share);

    try {
        // The signature and the header sizes never change once written, so the start can be
        // found before the header is read under the lock of the database found there.
        store.setDatabaseStart(store.findDatabaseStart());
        const int64_t start = store.databaseStart();
        const int64_t available = store.file().size() - start;
        uint8_t found[16] = {};
        {
            // The lock covers only the header and the first 16 bytes; it is released at the
            // closing brace.
            DatabaseLock lock(locks, error::kOpenLocked);
            if (available >= kMainHeaderSize)
                store.readHeader();
            else
                store.header() = MainHeader{};
            if (!store.file().tryRead(found, start, sizeof found))
                std::memset(found, 0, sizeof found);
        }
        const bool signedStart = available >= static_cast<int64_t>(kDatabaseSignature.size()) &&
                                 std::memcmp(found, kDatabaseSignature.data(), kDatabaseSignature.size()) == 0;
        // A file that starts with the signature but is shorter than an empty database is reported
        // as too short rather than as no database.
        if (signedStart && available < kEmptyDatabaseSize)
            throw Exception(error::kFileTooShort, available, kEmptyDatabaseSize);
        if (available < kStartProbeSize || !store.header().hasSignature())
            throw Exception(error::kNotADatabase, printableSignature(found, sizeof found), kDatabaseSignature);
        // Decided before the layout is validated; a layout error below still throws.
        needsRepair = store.header().state != kStateConsistent || isOldVersion(store.header().version);

        store.readAndValidateLayout();
        if (store.header().encrypted != 0) {
            const CryptHeader& crypt = store.cryptHeader();
            password.cryptoAlgorithm = crypt.cipherAlgorithm;
            cipher.setPassword(password);
            // Deciphered in a copy so the stored crypt header keeps the enciphered block.
            std::array<uint8_t, kCheckBlockSize> check = crypt.checkBlock;
            const BufferCipher* c = cipher.cipher(crypt.cipherAlgorithm);
            if (!c || !c->decipher(check.data(), check.size()) ||
                crc32(check.data(), check.size()) != crypt.checkBlockCrc) {
                throw Exception(error::kIncorrectPassword);
            }
        }
        startPages();
    } catch (...) {
        // Every failure after the file was opened closes it and releases the lock before the error
        // goes on.
        abandonFile();
        throw;
    }
}

void DiskPageManager::closeDatabaseFile() {
    // Checked before anything is torn down, so the file stays open and usable.
    if (anyPageInUse())
        throw Exception(error::kPagesNotReleased);
    releaseAll();
    dropAllPages();
    pageStore.stop();
    locks.releaseDatabase();
    store.close();
}

}  // namespace rk
