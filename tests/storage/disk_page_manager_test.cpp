/*
 * Checks DiskPageManager: the exact header bytes of a new file, passwords and ciphers, and finding
 * a database that starts inside a larger file. It also covers refusing foreign, cut or damaged
 * files, the commit state and repair flag, page bounds, growing and trimming the file, injected
 * I/O failures, and the database lock shared by managers and processes. Many tests edit raw header
 * bytes with readFile and writeFile and then open the file again to see how the manager reacts.
 * The retry budget set on a manager bounds how long lock-taking calls keep trying before they
 * fail.
 */
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/file_checker.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/exception.h"
#include "engine/os/faulty_file_system.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "support/thrown.h"

namespace rk {
namespace {

using test::Bytes;
using test::readFile;
using test::writeFile;

class DiskPageManagerTest : public ::testing::Test {
protected:
    // The manager is closed before returning, so the whole file is on disk before a test reads or
    // edits it.
    void create(const Password& password = {}, uint16_t extent = 8, uint16_t pageSize = 4096) {
        DiskPageManager manager;
        manager.createDatabaseFile(path, password, extent, pageSize);
        manager.closeDatabaseFile();
    }

    // Opens `file` read-write and shared; returns whether it needs repair.
    bool open(DiskPageManager& manager, Password password = {}, const std::string& file = "") {
        OpenOptions options{.multiUser = true};
        bool needsRepair = false;
        // An empty name means the fixture's own path.
        manager.openDatabaseFile(file.empty() ? path : file, password, options, needsRepair);
        return needsRepair;
    }

    test::TempDir dir;
    std::string path = dir.file("videos.rkdb");
};

TEST_F(DiskPageManagerTest, CreateWritesTheHeaderByteForByte) {
    create();
    const Bytes b = readFile(path);
    // An empty database is 380 bytes: a header and no pages.
    ASSERT_EQ(b.size(), 380u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 16), "VER0EDADORIRIVIR");
    // The 16-byte signature is followed by the two-byte field that the embedded-file test calls
    // the header size.
    EXPECT_EQ(loadLE<int16_t>(&b[16]), 76);
    // Bytes 18 to 25 hold the version as a double; the repair test below writes other values
    // there.
    EXPECT_EQ(loadLE<uint64_t>(&b[18]), 0x40147AE147AE147Bull);
    EXPECT_EQ(loadLE<uint16_t>(&b[26]), 4096);
    // Extent 8 at 28, a page count of 0 at 30, and -1 at 34, which marks that no page is used yet.
    EXPECT_EQ(loadLE<uint16_t>(&b[28]), 8);
    EXPECT_EQ(loadLE<int32_t>(&b[30]), 0);
    EXPECT_EQ(loadLE<int32_t>(&b[34]), -1);
    EXPECT_EQ(loadLE<int32_t>(&b[38]), 0);
    // State 2 at byte 42; the repair test shows that state 1 makes an open ask for repair.
    EXPECT_EQ(b[42], 2);
    EXPECT_EQ(b[43], 0);
    // 280 at 76 is the crypt header size; byte 78 holds the cipher id and 356 holds the lock area
    // size.
    EXPECT_EQ(loadLE<int16_t>(&b[76]), 280);
    EXPECT_EQ(b[78], 0);
    EXPECT_EQ(loadLE<int16_t>(&b[356]), 20);
    // Bytes 376 to 379 hold the object-id counter, which starts at 0.
    EXPECT_EQ(loadLE<int32_t>(&b[376]), 0);
    // Everything else is zero.
    Bytes rest = b;
    // Clears every byte checked above that may be nonzero, so the count below proves that all
    // other bytes are zero.
    for (size_t i : {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 30, 34, 35, 36, 37, 42, 76, 77, 356, 357}) {
        rest[i] = 0;
    }
    std::fill(rest.begin(), rest.begin() + 16, 0);
    EXPECT_EQ(std::count(rest.begin(), rest.end(), 0), static_cast<long>(rest.size()));
}

TEST_F(DiskPageManagerTest, EveryCipherOpensWithItsPasswordOnly) {
    for (uint8_t id = 0; id < kCryptoAlgorithmCount; ++id) {
        SCOPED_TRACE(static_cast<int>(id));
        create(Password{"s3cret", id});
        const Bytes b = readFile(path);
        // An encrypted file has 0xFF at byte 43 and its cipher id at 78.
        EXPECT_EQ(b[43], 0xFF);
        EXPECT_EQ(b[78], id);

        DiskPageManager manager;
        // A different cipher id is passed on purpose; the open still succeeds and uses the file's
        // own cipher.
        Password given{"s3cret", static_cast<uint8_t>((id + 1) % kCryptoAlgorithmCount)};
        EXPECT_FALSE(open(manager, given));
        EXPECT_EQ(manager.password().cryptoAlgorithm, id) << "the file's cipher wins";
        EXPECT_TRUE(manager.isEncrypted());
        manager.closeDatabaseFile();

        // An empty password, a change of case and a trailing space are each refused with 30445,
        // and the manager stays closed.
        for (const char* wrong : {"", "s3creT", "s3cret "}) {
            const Exception e = test::thrown([&] { open(manager, Password{wrong, id}); });
            EXPECT_EQ(e.message(), "Cannot open database because incorrect password - Native error: 30445");
            EXPECT_FALSE(manager.isOpen());
        }
    }
}

TEST_F(DiskPageManagerTest, DatabaseInsideALargerFileShiftsEveryPosition) {
    create();
    Bytes embedded(1000, 'x');
    // The fake signature at 100 must be passed over; the real database starts at 1000, so page 0
    // lies at 1000 + 380.
    std::memcpy(embedded.data() + 100, "VER0EDADORIRIVIR", 16);  // a signature without the header size
    const Bytes database = readFile(path);
    embedded.insert(embedded.end(), database.begin(), database.end());
    const std::string host = dir.file("host.bin");
    writeFile(host, embedded);

    DiskPageManager manager;
    open(manager, {}, host);
    EXPECT_EQ(manager.fileStore().databaseStart(), 1000);
    EXPECT_EQ(manager.fileStore().pagePosition(0), 1380);
    EXPECT_EQ(manager.nextObjectId(), 1);
    // The counter lives 376 bytes into the database, so nextObjectId wrote 1 at host byte 1376.
    EXPECT_EQ(loadLE<int32_t>(&readFile(host)[1376]), 1);

    ASSERT_TRUE(manager.lockPoints().lockDatabase());
    DatabaseFile other;
    other.openFile(host, FileAccess::ReadWrite, FileShare::ReadWrite);
    // The database lock byte is 360 from the database start, so in the host file it is byte 1360,
    // not 360.
    EXPECT_TRUE(other.isByteLocked(1360));
    EXPECT_FALSE(other.isByteLocked(360));
    manager.lockPoints().unlockDatabase();
    EXPECT_FALSE(other.isByteLocked(1360));
}

// A match is 18 bytes (the signature and the header size); every start around the borders of the
// scan's windows is found, including those whose match ends in the next window.
// Positions of pages past 2 GiB are computed in 64 bits.
TEST_F(DiskPageManagerTest, PagePositionsReachPastTwoGigabytes) {
    // With 65535-byte pages, page 40000 lies 40000 * 65535 = 2,621,400,000 bytes past the first
    // page, beyond the range of a 32-bit int.
    create({}, 8, 65535);
    DiskPageManager manager;
    open(manager);
    const int64_t first = manager.fileStore().firstPagePosition();
    EXPECT_EQ(manager.fileStore().pagePosition(40000), first + int64_t{40000} * 65535);
    EXPECT_EQ(manager.fileStore().pagePosition(INT32_MAX), first + int64_t{INT32_MAX} * 65535);
}

TEST_F(DiskPageManagerTest, SignatureFoundAcrossScanWindows) {
    create();
    const Bytes database = readFile(path);
    const std::string host = dir.file("host.bin");
    // Each case puts the database after `start` zero bytes; the open must report exactly that
    // start.
    for (const int64_t start : {9983, 9984, 9990, 19966, 19967, 19983, 29949, 29950}) {
        Bytes embedded(static_cast<size_t>(start), 0);
        embedded.insert(embedded.end(), database.begin(), database.end());
        writeFile(host, embedded);
        DiskPageManager manager;
        open(manager, {}, host);
        EXPECT_EQ(manager.fileStore().databaseStart(), start);
    }
}

TEST_F(DiskPageManagerTest, FilesThatAreNoDatabaseAreRefused) {
    Bytes signatureOnly(60, 0);
    std::memcpy(signatureOnly.data(), "VER0EDADORIRIVIR", 16);
    create();
    Bytes header = readFile(path);
    header.resize(200);
    // Cases, in order: a signature mismatch, a signature with only 60 bytes behind it, a header
    // cut to 200 bytes, 20000 bytes with no signature, and an empty file. The empty file shows
    // sixteen '?' where the signature would be.
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {Bytes(50, 'a'), "Invalid file format. Found signature: 'aaaaaaaaaaaaaaaa', expected: 'VER0EDADORIRIVIR'"},
        {signatureOnly,
         "Invalid file format. The file is too short: it holds 60 bytes from the database start, an "
         "empty database takes 380"},
        {header,
         "Invalid file format. The file is too short: it holds 200 bytes from the database start, an empty "
         "database takes 380"},
        {Bytes(20000, 'b'), "Invalid file format. Found signature: 'bbbbbbbbbbbbbbbb', expected: 'VER0EDADORIRIVIR'"},
        {Bytes{}, "Invalid file format. Found signature: '" + std::string(16, '?') + "', expected: 'VER0EDADORIRIVIR'"},
    };
    for (const auto& [bytes, message] : cases) {
        writeFile(path, bytes);
        DiskPageManager manager;
        const Exception e = test::thrown([&] { open(manager); });
        // Each case fails with 10470 and leaves the manager closed.
        EXPECT_EQ(e.code(), 10470);
        EXPECT_EQ(e.text(), message);
        EXPECT_FALSE(manager.isOpen());
    }
}

// Every count and size read from the header must fit the file before anything uses it.
TEST_F(DiskPageManagerTest, DamagedLayoutIsRefused) {
    struct Damage {
        const char* what;
        size_t offset;
        int64_t value;
        int size;
    };
    const Damage damage[] = {
        {"page size 0", 26, 0, 2},
        {"crypt header size", 76, 300, 2},
        {"lock area size too small", 356, 2, 2},
        {"lock area size too large", 356, 2000, 2},
        {"lock area size negative", 356, -20, 2},
        {"ten million pages", 30, 10000000, 4},
        {"pages up to the page number limit", 30, 0x7FFFFFF0, 4},
        {"negative page count", 30, -5, 4},
        {"last used page behind the end", 34, 6, 4},
        {"last used page below -1", 34, -2, 4},
        {"encrypted mark 1", 43, 1, 1},
        {"encrypted mark 0xFE", 43, 0xFE, 1},
    };
    for (const Damage& d : damage) {
        SCOPED_TRACE(d.what);
        // 512-byte pages keep the file small; each case starts from a fresh file.
        create(Password{}, 8, 512);
        {
            // Three pages: the bitmaps and one record page.
            DiskPageManager manager;
            open(manager);
            PageGuard page = manager.addPage(0, PageType::TableRecord);
            page.reset();
            manager.applyChanges(0);
        }
        Bytes b = readFile(path);
        // The damage is written little-endian, 1, 2 or 4 bytes wide, over the undamaged header.
        if (d.size == 1)
            b[d.offset] = static_cast<uint8_t>(d.value);
        else if (d.size == 2)
            storeLE(&b[d.offset], static_cast<int16_t>(d.value));
        else
            storeLE(&b[d.offset], static_cast<int32_t>(d.value));
        writeFile(path, b);
        DiskPageManager manager;
        const Exception e = test::thrown([&] { open(manager); });
        // Every layout damage gets the same code, 20237.
        EXPECT_EQ(e.code(), 20237) << e.message();
        EXPECT_FALSE(manager.isOpen());
    }
    // A file cut inside the object-id counter.
    create();
    Bytes b = readFile(path);
    // 378 bytes keeps only half of the four-byte counter at 376, so the file counts as too short
    // (10470) rather than damaged.
    b.resize(378);
    writeFile(path, b);
    DiskPageManager manager;
    EXPECT_EQ(test::thrown([&] { open(manager); }).code(), 10470);
}

// A committer that stopped between its two header writes left State 1. Under the database lock
// nobody else can be half way through a commit, so the next commit must not call the file
// consistent: it is refused and the file keeps saying it needs repair.
TEST_F(DiskPageManagerTest, CommitRefusesAFileLeftHalfCommitted) {
    create(Password{}, 8, 512);
    Bytes b = readFile(path);
    // Byte 42 is the state; the file is left in the committing state.
    b[42] = kStateCommitting;
    writeFile(path, b);
    for (const bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive ? "exclusive" : "shared");
        DiskPageManager manager;
        // The shared and the exclusive open both go through the same check.
        OpenOptions options{.multiUser = !exclusive, .exclusive = exclusive};
        Password password;
        bool needsRepair = false;
        manager.openDatabaseFile(path, password, options, needsRepair);
        EXPECT_TRUE(needsRepair);
        PageGuard page = manager.addPage(0, PageType::TableRecord);
        page.reset();
        const Exception e = test::thrown([&] { manager.applyChanges(0); });
        EXPECT_EQ(e.code(), 20239);
        EXPECT_EQ(e.text(), "Cannot commit: the database needs repair (a commit was interrupted before this one)");
        // Drops the added page so that closing does not commit it.
        manager.cancelChanges(0);
        manager.closeDatabaseFile();
        // The state byte on disk is still the committing state, so the next open asks for repair
        // again.
        EXPECT_EQ(readFile(path)[42], kStateCommitting);
    }
}

// Closing the file would free the pages under their holders.
TEST_F(DiskPageManagerTest, CloseIsRefusedWhilePagesAreLent) {
    create(Password{}, 8, 512);
    DiskPageManager manager;
    open(manager);
    PageGuard added = manager.addPage(0, PageType::TableRecord);
    added.reset();
    manager.applyChanges(0);
    // Pages 0 and 1 are the bitmaps, so the record page just added is page 2.
    const int32_t pageNo = 2;
    PageGuard held = manager.getPage(1, pageNo, false, kAnyPageType);
    // Close is refused with 20152 while session 1 holds the page; the manager stays open and the
    // page stays readable.
    EXPECT_EQ(test::thrown([&] { manager.closeDatabaseFile(); }).code(), 20152);
    EXPECT_TRUE(manager.isOpen());
    EXPECT_EQ(held->pageNo(), pageNo);
    held.reset();
    manager.closeDatabaseFile();
    EXPECT_FALSE(manager.isOpen());
}

TEST_F(DiskPageManagerTest, InterruptedCommitOrOldVersionNeedsRepair) {
    create();
    {
        DiskPageManager manager;
        EXPECT_FALSE(open(manager));
    }
    Bytes b = readFile(path);
    // State 1 means a commit was cut short, so the open asks for repair.
    b[42] = 1;
    writeFile(path, b);
    {
        DiskPageManager manager;
        EXPECT_TRUE(open(manager));
    }
    b[42] = 2;
    // With state 2, each of these versions still makes the open ask for repair, NaN included.
    for (const double old : {2.5, 0.0, -1.0, std::nan("")}) {
        storeLE(&b[18], old);
        writeFile(path, b);
        DiskPageManager manager;
        EXPECT_TRUE(open(manager)) << old;
    }
    storeLE(&b[18], 2.5);
    writeFile(path, b);
    DiskPageManager manager;
    EXPECT_TRUE(open(manager));
    // version() reports the value read from the file.
    EXPECT_DOUBLE_EQ(manager.version(), 2.5);
}

TEST_F(DiskPageManagerTest, ReadOnlyFileOpensReadOnlyAndSingleUser) {
    create();
    {
        DiskPageManager manager;
        open(manager);
        EXPECT_EQ(manager.nextObjectId(), 1);
        // A writable open hands out ids 1 and 2 and stores the counter.
        EXPECT_EQ(manager.nextObjectId(), 2);
    }
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    const Bytes before = readFile(path);

    DiskPageManager manager;
    OpenOptions options{.multiUser = true};
    Password password;
    bool needsRepair = false;
    manager.openDatabaseFile(path, password, options, needsRepair);
    // The open changes the caller's options to read-only and single-user.
    EXPECT_TRUE(options.readOnly);
    EXPECT_FALSE(options.multiUser);
    EXPECT_TRUE(manager.readOnly());
    for (int i = 0; i < 20; ++i) {
        const int32_t id = manager.nextObjectId();
        EXPECT_GE(id, 3);
        // Read-only ids start at 3, after the stored counter, and stay within 3 to 10002; the
        // bytes compared below show that nothing is written.
        EXPECT_LE(id, 3 + 9999);
    }
    manager.closeDatabaseFile();
    EXPECT_EQ(readFile(path), before);
}

TEST_F(DiskPageManagerTest, PageBoundsAreChecked) {
    create();
    DiskPageManager manager;
    open(manager);
    EXPECT_EQ(test::thrown([&] { manager.fileStore().pagePosition(-1); }).message(),
              "Invalid PageNo = -1 - Native error: 10471");
    uint8_t buffer[8];
    // Arguments are buffer, page, count and offset: 1 byte at offset 4096 ends at 4097, past the
    // page.
    EXPECT_EQ(test::thrown([&] { manager.fileStore().readPageBytes(buffer, 0, 1, 4096); }).text(),
              "Error - invalid page offset = 4097, page size = 4096");
    // 8 bytes at 4090 end at 4098, so the write is refused with 10477.
    EXPECT_EQ(test::thrown([&] { manager.fileStore().writePageBytes(buffer, 0, 8, 4090); }).code(), 10477);
    EXPECT_EQ(test::thrown([&] { manager.fileStore().readPageBytes(buffer, 3, 8, 0); }).code(), 10474)
        << "page 3 does not exist";
}

TEST_F(DiskPageManagerTest, GrowAndGiveBackTheFreeTail) {
    create(Password{}, 8, 512);
    DiskPageManager manager;
    open(manager);
    std::vector<int32_t> pages;
    while (manager.header().totalPageCount < 20)
        pages.push_back(manager.diskStore().allocatePageNo());
    const int32_t total = manager.header().totalPageCount;
    EXPECT_EQ(std::filesystem::file_size(path), 380u + static_cast<uint64_t>(total) * 512);
    // Trimming keeps up to the highest page in use; a second call finds nothing to give back.
    manager.truncateFreeTail();
    EXPECT_EQ(manager.pageCount(), pages.back() + 1);
    manager.truncateFreeTail();
    EXPECT_EQ(manager.pageCount(), pages.back() + 1) << "the last page is in use";

    // Free the top pages one by one, without the automatic give-back reaching them all.
    manager.diskStore().freePage(pages.back(), false);
    manager.diskStore().freePage(pages[pages.size() - 2], false);
    manager.truncateFreeTail();
    // With the top two pages freed, the file ends after the third-highest page, and the checker
    // still finds it consistent.
    EXPECT_EQ(manager.pageCount(), pages[pages.size() - 3] + 1);
    EXPECT_EQ(std::filesystem::file_size(path), 380u + static_cast<uint64_t>(manager.pageCount()) * 512);
    EXPECT_TRUE(checkDatabaseFile(manager).ok());
}

TEST_F(DiskPageManagerTest, CommitLeavesStateOneWhenPagesFailToWrite) {
    create();
    os::FaultyFileSystem fs;
    DiskPageManager manager(fs);
    open(manager);
    bool writing = false;
    // A commit with an empty callback raises the commit counter to 1.
    manager.diskStore().commit([] {}, false, false, writing);
    EXPECT_EQ(manager.header().commitCounter, 1);

    fs.failAt(os::FaultyFileSystem::Op::Write, 2, EIO);  // the first page write, after the header's
    const Exception e = test::thrown([&] {
        manager.diskStore().commit(
            [&] {
                const uint8_t page[16] = {};
                manager.fileStore().writePageBytes(page, 0, sizeof page, 0);
            },
            false, false, writing);
    });
    // The failed page write fails the commit with 10475.
    EXPECT_EQ(e.code(), 10475);
    manager.closeDatabaseFile();

    DiskPageManager reopened;
    // The reopened file asks for repair and keeps counter 1, so the failed commit did not finish.
    EXPECT_TRUE(open(reopened));
    EXPECT_EQ(reopened.header().commitCounter, 1);
}

TEST_F(DiskPageManagerTest, HeaderWriteFailureReportsItsCode) {
    create();
    os::FaultyFileSystem fs;
    DiskPageManager manager(fs);
    open(manager);
    fs.failAt(os::FaultyFileSystem::Op::Write, 1, EIO);
    EXPECT_EQ(test::thrown([&] { manager.fileStore().writeHeader(); }).code(), 10462);
    fs.failAt(os::FaultyFileSystem::Op::Read, 1, EIO);
    EXPECT_EQ(test::thrown([&] { manager.fileStore().readHeader(); }).code(), 10464);
    // Lock attempts keep failing with EAGAIN; with a small budget each call below gives up with
    // its own code.
    fs.failAt(os::FaultyFileSystem::Op::Lock, 1, EAGAIN, true);
    manager.setRetryBudget({3, 1});
    EXPECT_EQ(test::thrown([&] { manager.nextObjectId(); }).code(), 30401);
    EXPECT_EQ(test::thrown([&] { manager.lockPoints().lockTables(); }).code(), 20210);
    EXPECT_EQ(test::thrown([&] { manager.pageCount(); }).code(), 20236);
}

TEST_F(DiskPageManagerTest, CreationRefusesUnusableSizesAndOpenFiles) {
    DiskPageManager manager;
    // Page size 100 and extent 0 are refused with 30600.
    EXPECT_EQ(test::thrown([&] { manager.createDatabaseFile(path, {}, 8, 100); }).code(), 30600);
    EXPECT_EQ(test::thrown([&] { manager.createDatabaseFile(path, {}, 0, 4096); }).code(), 30600);
    manager.createDatabaseFile(path, {}, 8, 4096);
    // Creating over an existing file fails with 10461.
    EXPECT_EQ(test::thrown([&] { manager.createDatabaseFile(path, {}, 8, 4096); }).code(), 10461);
    Password password;
    OpenOptions options;
    bool needsRepair;
    // The successful create left the manager open, so opening with it is refused with 10462.
    EXPECT_EQ(test::thrown([&] { manager.openDatabaseFile(path, password, options, needsRepair); }).code(), 10462);
}

TEST_F(DiskPageManagerTest, NestedDatabaseLockTakesTheByteOnce) {
    create();
    DiskPageManager a, b;
    open(a);
    open(b);
    // A small budget keeps b's refused attempts short.
    b.setRetryBudget({2, 1});
    ASSERT_TRUE(a.lockPoints().lockDatabase());
    // The second lock by the same manager nests and takes no second byte.
    ASSERT_TRUE(a.lockPoints().lockDatabase());
    EXPECT_FALSE(b.lockPoints().lockDatabase());
    a.lockPoints().unlockDatabase();
    EXPECT_FALSE(b.lockPoints().lockDatabase()) << "still held by the outer lock";
    a.lockPoints().unlockDatabase();
    EXPECT_TRUE(b.lockPoints().lockDatabase());
    b.lockPoints().unlockDatabase();
}

// An exclusive open skips the database lock byte, as nobody else can open the file; one that was
// refused has no file, and the lock still reports that.
TEST_F(DiskPageManagerTest, RefusedExclusiveOpenLeavesNoLockToTake) {
    create();
    DiskPageManager shared, exclusive;
    open(shared);
    OpenOptions options{.exclusive = true};
    Password password;
    bool needsRepair = false;
    // The exclusive open is refused with 30364 while the shared one is open, and the manager stays
    // closed.
    EXPECT_EQ(test::thrown([&] { exclusive.openDatabaseFile(path, password, options, needsRepair); }).code(), 30364);
    EXPECT_FALSE(exclusive.isOpen());
    // With no file open, both calls fail with the closed-file code 30376.
    EXPECT_EQ(test::thrown([&] { (void)exclusive.lockPoints().lockDatabase(); }).code(), 30376);
    EXPECT_EQ(test::thrown([&] { exclusive.pageCount(); }).code(), 30376);
    shared.closeDatabaseFile();
    exclusive.openDatabaseFile(path, password, options, needsRepair);
    ASSERT_TRUE(exclusive.exclusive());
    // The exclusive manager's lock succeeds without a lock byte, and each lock needs exactly one
    // unlock.
    EXPECT_TRUE(exclusive.lockPoints().lockDatabase());
    EXPECT_TRUE(exclusive.lockPoints().unlockDatabase());
    EXPECT_FALSE(exclusive.lockPoints().unlockDatabase()) << "one unlock per lock";
}

// Runs `child` in a forked process; returns its pid. The child must end with _exit.
template <typename Child>
pid_t spawn(Child&& child) {
    // The child runs `child` and then calls _exit, so it never returns into the test runner.
    const pid_t pid = ::fork();
    if (pid == 0) {
        child();
        ::_exit(0);
    }
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Returns the child's exit code, or -1 if it did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(DiskPageManagerTest, SecondProcessWaitsForTheDatabaseLock) {
    create();
    // Two pipes: the child reports on toParent and waits for the go signal on toChild.
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);

    // The child holds the database lock until told to let go, and says "released" first.
    const pid_t child = spawn([&] {
        DiskPageManager holder;
        OpenOptions options{.multiUser = true};
        Password password;
        bool needsRepair;
        holder.openDatabaseFile(path, password, options, needsRepair);
        // Exit codes 2 to 5 mark which step in the child failed; 0 means every step passed.
        if (!holder.lockPoints().lockDatabase())
            ::_exit(2);
        char c = 'L';
        if (::write(toParent[1], &c, 1) != 1)
            ::_exit(3);
        if (::read(toChild[0], &c, 1) != 1)
            ::_exit(4);
        c = 'R';
        // 'R' is sent before the unlock, so the parent finds it waiting once its own open gets the
        // lock.
        if (::write(toParent[1], &c, 1) != 1)
            ::_exit(5);
        holder.lockPoints().unlockDatabase();
        ::_exit(0);
    });
    char c = 0;
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);
    ASSERT_EQ(c, 'L');

    // With a short budget the open gives up.
    DiskPageManager impatient;
    impatient.setRetryBudget({5, 1});
    const Exception e = test::thrown([&] { open(impatient); });
    // The small budget runs out while the child holds the lock, so the open fails with 20230.
    EXPECT_EQ(e.message(), "Database is locked - Native error: 20230");

    // With a long one it waits until the child lets go.
    c = 'G';
    ASSERT_EQ(::write(toChild[1], &c, 1), 1);
    DiskPageManager patient;
    // The larger budget lets the open retry until the child lets go.
    patient.setRetryBudget({500, 10});
    open(patient);
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);
    EXPECT_EQ(c, 'R');
    // Exit code 0 shows the child got through every step.
    EXPECT_EQ(waitFor(child), 0);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        ::close(fd);
}

}  // namespace
}  // namespace rk
