/*
 * Tests DiskPageManager one behaviour at a time through a fixture that creates or reopens a single
 * temporary file and offers helpers to fill, change and read pages with a uniform byte. Sessions
 * kA and kB show how pages are lent, what each session sees before and after commits and
 * rollbacks, and how removed pages are freed. Other tests cover page stamps, the cache limit, the
 * process-wide buffer pool, encrypted data areas, commits failed through a FaultyFileSystem, and
 * two openers of one shared file. create() or reopen() must run before any helper, because every
 * helper dereferences `pm`.
 */
#include "engine/storage/page_manager.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/exception.h"
#include "engine/os/faulty_file_system.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/file_checker.h"
#include "support/temp_dir.h"
#include "support/thrown.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace rk {
namespace {

constexpr int32_t kA = 0;
constexpr int32_t kB = 1;

// Runs `f`, which is expected to throw, and checks both the code and the exact text. A reworded
// message therefore fails the test as well.
template <typename F>
void expectError(int code, const std::string& text, F&& f) {
    const Exception e = test::thrown(std::forward<F>(f));
    EXPECT_EQ(e.code(), code) << e.message();
    EXPECT_EQ(e.text(), text);
}

class PageManagerTest : public ::testing::Test {
protected:
    // A fresh manager on each call. `fs` lets a test inject faults.
    void create(const Password& password = {}, os::FileSystem& fs = os::FileSystem::native()) {
        pm = std::make_unique<DiskPageManager>(fs);
        pm->setRetryBudget({3, 1});
        pm->createDatabaseFile(path, password, 8, 512);
    }
    // Closes the current manager first. Close refuses uncommitted changes, so a test with open
    // changes resets `pm` before calling this. Returns the needs-repair flag, which starts false
    // so only the open can set it.
    bool reopen(Password password = {}, os::FileSystem& fs = os::FileSystem::native(), bool multiUser = false) {
        if (pm)
            pm->closeDatabaseFile();
        pm = std::make_unique<DiskPageManager>(fs);
        pm->setRetryBudget({3, 1});
        OpenOptions options{.multiUser = multiUser};
        bool needsRepair = false;
        pm->openDatabaseFile(path, password, options, needsRepair);
        return needsRepair;
    }
    // A new page of `session` whose data bytes are all `fill`.
    int32_t add(int32_t session, uint8_t fill, PageType type = PageType::TableRecord) {
        PageGuard page = pm->addPage(session, type);
        std::memset(page->data(), fill, page->dataSize());
        const int32_t pageNo = page->pageNo();
        page.reset();
        return pageNo;
    }
    void change(int32_t session, int32_t pageNo, uint8_t fill) {
        PageGuard page = pm->getPage(session, pageNo, false, kAnyPageType);
        std::memset(page->data(), fill, page->dataSize());
        page->setDirty(true);
    }
    // The fill byte `session` sees (the page must be uniformly filled).
    int seen(int32_t session, int32_t pageNo) {
        PageGuard page = pm->getPage(session, pageNo, false, kAnyPageType);
        const uint8_t first = page->data()[0];
        for (int i = 1; i < page->dataSize(); ++i) {
            if (page->data()[i] != first)
                return -1;
        }
        return first;
    }
    // Reads the page's bytes straight from the file store, bypassing the cache, so checks see what
    // is actually on disk.
    std::vector<uint8_t> rawPage(int32_t pageNo) {
        std::vector<uint8_t> bytes(pm->pageSize());
        pm->fileStore().readPageBytes(bytes.data(), pageNo, pm->pageSize(), 0);
        return bytes;
    }

    test::TempDir dir;
    // Declared after `dir`, so `dir` already exists when this initialiser runs.
    std::string path = dir.file("pages.rkdb");
    std::unique_ptr<DiskPageManager> pm;
};

TEST_F(PageManagerTest, CommittedPagesSurviveReopenWithTheirHeaders) {
    create();
    const int32_t first = add(kA, 0x11);
    const int32_t second = add(kA, 0x22, PageType::TableBlob);
    // Pages 0 and 1 are the bitmap pages refused in TypeChecksAndBitmapPagesAreRefused, so the
    // first page added gets number 2.
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 3);
    pm->applyChanges(kA);
    EXPECT_EQ(pm->header().commitCounter, 1);

    EXPECT_FALSE(reopen());
    PageGuard page = pm->getPage(kA, second, false, static_cast<uint16_t>(PageType::TableBlob));
    // After the reopen the cache is empty, so this page comes from the file.
    EXPECT_TRUE(page->justRead());
    EXPECT_EQ(page->data()[0], 0x22);
    EXPECT_EQ(seen(kB, first), 0x11);
    EXPECT_EQ(page->nextPageNo(), -1);
    EXPECT_EQ(page->tableId(), -1);
    EXPECT_GE(page->stamp(), 1);
    EXPECT_LT(page->stamp(), kNewStampLimit + 1);
}

TEST_F(PageManagerTest, PagesAreLentToOneSessionAtATime) {
    create();
    const int32_t pageNo = add(kA, 1);
    pm->applyChanges(kA);

    PageGuard once = pm->getPage(kA, pageNo, false, kAnyPageType);
    PageGuard twice = pm->getPage(kA, pageNo, false, kAnyPageType);
    // The same session asking twice shares one buffer, and its use count rises to 2. The other
    // session is refused until both guards are released.
    EXPECT_EQ(once.get(), twice.get());
    EXPECT_EQ(once->useCount(), 2);
    expectError(20090, "Page is used by other session", [&] { (void)pm->getPage(kB, pageNo, false, kAnyPageType); });
    expectError(20186, "Invalid Session ID", [&] { (void)pm->getPage(kInvalidSession, pageNo, false, kAnyPageType); });
    once.reset();
    twice.reset();
    EXPECT_EQ(seen(kB, pageNo), 1);
}

TEST_F(PageManagerTest, SessionsSeeTheirOwnChangesAndOthersTheCommittedPage) {
    create();
    const int32_t pageNo = add(kA, 1);
    pm->applyChanges(kA);

    change(kA, pageNo, 2);
    EXPECT_EQ(seen(kA, pageNo), 2);
    EXPECT_EQ(seen(kB, pageNo), 1);
    // B holds the old version while A commits: B keeps what it holds, and sees the new
    // version once it asks again.
    PageGuard old = pm->getPage(kB, pageNo, false, kAnyPageType);
    pm->applyChanges(kA);
    EXPECT_EQ(old->data()[0], 1);
    old.reset();
    EXPECT_EQ(seen(kB, pageNo), 2);
    EXPECT_EQ(seen(kA, pageNo), 2);
}

TEST_F(PageManagerTest, CommitRefusesHeldPagesAndWritesNothing) {
    create();
    const int32_t pageNo = add(kA, 1);
    pm->applyChanges(kA);
    change(kA, pageNo, 2);
    PageGuard held = pm->getPage(kA, pageNo, false, kAnyPageType);
    // The refused commit must leave the header and the file as they were: the commit counter stays
    // at 1, the state stays consistent, and the first data byte on disk is still 1.
    expectError(20152, "Some session pages are not released", [&] { pm->applyChanges(kA); });
    EXPECT_EQ(pm->pageCount(), pm->header().totalPageCount);
    EXPECT_EQ(pm->header().commitCounter, 1);
    EXPECT_EQ(pm->header().state, kStateConsistent);
    EXPECT_EQ(rawPage(pageNo)[kPageHeaderSize], 1);
    // Rollback is refused too while the guard is held.
    expectError(20088, "Cannot remove used page", [&] { pm->cancelChanges(kA); });
    held.reset();
    pm->applyChanges(kA);
    EXPECT_EQ(rawPage(pageNo)[kPageHeaderSize], 2);
}

TEST_F(PageManagerTest, RollbackDropsChangesAndGivesAddedNumbersBack) {
    create();
    const int32_t kept = add(kA, 1);
    pm->applyChanges(kA);
    change(kA, kept, 9);
    const int32_t added = add(kA, 7);
    pm->cancelChanges(kA);
    EXPECT_FALSE(pm->hasChanges(kA));
    EXPECT_EQ(seen(kA, kept), 1);
    EXPECT_FALSE(pm->diskStore().isPageUsed(added));
    // The number given back by the rollback is the next one handed out, even to another session.
    EXPECT_EQ(add(kB, 3), added);
    pm->applyChanges(kB);
    EXPECT_TRUE(checkDatabaseFile(*pm).ok());
}

TEST_F(PageManagerTest, RemovedPagesAreFreedAtCommit) {
    create();
    const int32_t first = add(kA, 1);
    const int32_t second = add(kA, 2);
    pm->applyChanges(kA);
    pm->removePage(kA, second);
    pm->removePage(kA, second);  // once is enough
    // Until A commits, the removal is A's alone, and B still reads the committed page.
    EXPECT_EQ(seen(kB, second), 2);
    pm->applyChanges(kA);
    EXPECT_FALSE(pm->diskStore().isPageUsed(second));
    EXPECT_TRUE(pm->diskStore().isPageUsed(first));
    // With `second` freed, the last used page number falls back to `first`.
    EXPECT_EQ(pm->header().lastUsedPageNo, first);
    EXPECT_EQ(page_header::stamp(rawPage(second).data()), kFreedPageStamp);
    // A page read after it was freed carries the freed stamp.
    PageGuard page = pm->getPage(kB, second, false, kAnyPageType);
    EXPECT_EQ(page->stamp(), kFreedPageStamp);
}

TEST_F(PageManagerTest, TypeChecksAndBitmapPagesAreRefused) {
    create();
    const int32_t pageNo = add(kA, 1, PageType::TableIndex);
    pm->applyChanges(kA);
    expectError(20153, "Invalid page type. Possibly data is corrupted. Expected type 10, but found 12",
                [&] { (void)pm->getPage(kA, pageNo, false, static_cast<uint16_t>(PageType::TableRecord)); });
    // Pages 0 and 1 are refused both for reading and for removal, with the same message.
    for (int32_t bitmap : {0, 1}) {
        const std::string text = "Cannot delete PFS or EAM page. PageNo=" + std::to_string(bitmap);
        expectError(30434, text, [&] { (void)pm->getPage(kA, bitmap, false, kAnyPageType); });
        expectError(30434, text, [&] { pm->removePage(kA, bitmap); });
    }
    // A page behind the end of the file is lent as lost, and fails any type check.
    PageGuard lost(pm->getPage(kA, 200, false, kAnyPageType));
    EXPECT_EQ(lost->stamp(), kFreedPageStamp);
    lost.reset();
    // A lost page is not kept in the cache once its guard is released.
    EXPECT_EQ(pm->cache().find(200), nullptr);
}

TEST_F(PageManagerTest, StampAdvancesOnEveryWriteAndWrapsBeforeTheMarks) {
    // Traced values: 5 goes to 6, 0x7FFFFFFB goes to 0x7FFFFFFC, and both 0x7FFFFFFC and
    // kFreedPageStamp go to 0.
    EXPECT_EQ(page_header::nextStamp(5), 6);
    EXPECT_EQ(page_header::nextStamp(0x7FFFFFFB), 0x7FFFFFFC);
    EXPECT_EQ(page_header::nextStamp(0x7FFFFFFC), 0);
    EXPECT_EQ(page_header::nextStamp(kFreedPageStamp), 0);

    create();
    const int32_t pageNo = add(kA, 1);
    pm->applyChanges(kA);
    {
        PageGuard page = pm->getPage(kA, pageNo, false, kAnyPageType);
        page->setStamp(0x7FFFFFFC);
        page->setDirty(true);
    }
    pm->applyChanges(kA);
    // The commit writes the stamp that follows the page's stamp in memory, so 0x7FFFFFFC reaches
    // the disk as 0.
    EXPECT_EQ(page_header::stamp(rawPage(pageNo).data()), 0);
}

// New pages get their stamps from a generator of the process; a child forked after it was seeded
// must not hand out the parent's stamps, or a page it frees and adds again could look unchanged
// to the parent's cache.
TEST_F(PageManagerTest, ForkedChildDrawsStampsOfItsOwn) {
    auto stamps = [](const std::string& file) {
        DiskPageManager manager;
        manager.createDatabaseFile(file, {}, 8, 512);
        std::vector<int32_t> drawn;
        for (int i = 0; i < 4; ++i) {
            PageGuard page(manager.addPage(kA, PageType::TableRecord));
            drawn.push_back(page->stamp());
        }
        manager.cancelChanges(kA);
        return drawn;
    };
    // This warm-up draw only ensures the generator is seeded before the fork.
    stamps(dir.file("seed.rkdb"));  // the generator is seeded before the fork
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const std::vector<int32_t> drawn = stamps(dir.file("child.rkdb"));
        const auto size = static_cast<ssize_t>(drawn.size() * sizeof(int32_t));
        ::_exit(::write(pipeFds[1], drawn.data(), static_cast<size_t>(size)) == size ? 0 : 1);
    }
    const std::vector<int32_t> parent = stamps(dir.file("parent.rkdb"));
    std::vector<int32_t> fromChild(parent.size());
    const auto size = static_cast<ssize_t>(fromChild.size() * sizeof(int32_t));
    EXPECT_EQ(::read(pipeFds[0], fromChild.data(), static_cast<size_t>(size)), size);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    // The parent and the child each draw four stamps from fresh files; they must differ.
    EXPECT_NE(fromChild, parent);
    for (int32_t stamp : parent) {
        EXPECT_GE(stamp, 0);
        EXPECT_LT(stamp, kNewStampLimit);
    }
}

TEST_F(PageManagerTest, CacheStaysWithinItsLimit) {
    create();
    // With at most 4 cached pages, committing 12 pages and then reading all 12 twice in B forces
    // evictions and re-reads from the file.
    pm->setMaxCachedPages(4);
    std::vector<int32_t> pages;
    for (int i = 0; i < 12; ++i)
        pages.push_back(add(kA, static_cast<uint8_t>(i)));
    pm->applyChanges(kA);
    EXPECT_LE(pm->cache().size(), 4u);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(seen(kB, pages[i]), i);
    }
    EXPECT_LE(pm->cache().size(), 4u);
}

// Buffers of pages that go away serve later pages: a new page still starts zeroed with a fresh
// header whatever its buffer held, and a page read into such a buffer holds what the file holds.
TEST_F(PageManagerTest, ReusedPageBuffersStartFresh) {
    // The pool is process-wide, so its byte counts depend on the buffers freed earlier in this
    // test.
    PageBufferPool& pool = PageBufferPool::instance();
    create();
    std::vector<int32_t> pages;
    for (int i = 0; i < 8; ++i) {
        PageGuard page = pm->addPage(kA, PageType::TableRecord);
        std::memset(page->data(), 0xAB, page->dataSize());
        page->setNextPageNo(7);
        page->setTableId(9);
        // These dirty header fields and data must not leak into new pages that later reuse these
        // buffers.
        page_header::setDataCrc(page->header(), 0xDEADBEEF);
        pages.push_back(page->pageNo());
    }
    pm->applyChanges(kA);
    // Reopening drops the cached pages, and their buffers go to the pool.
    reopen();
    const int64_t pooled = pool.pooledBytes();
    ASSERT_GE(pooled, 8 * 512);

    uint8_t fresh[kPageHeaderSize];
    page_header::initialise(fresh);
    for (int i = 0; i < 4; ++i) {
        PageGuard page = pm->addPage(kA, PageType::TableBlob);
        // Stamp and type aside, the header is a new page's.
        EXPECT_EQ(std::memcmp(page->header(), fresh, page_header::kStamp), 0);
        EXPECT_EQ(std::memcmp(page->header() + page_header::kNextPageNo, fresh + page_header::kNextPageNo,
                              kPageHeaderSize - page_header::kNextPageNo),
                  0);
        EXPECT_TRUE(std::all_of(page->data(), page->data() + page->dataSize(), [](uint8_t b) { return b == 0; }));
    }
    // Each of the four new pages took one pooled buffer of 512 bytes.
    EXPECT_EQ(pool.pooledBytes(), pooled - 4 * 512) << "the new pages took pooled buffers";
    // Pages read into reused buffers must still show their committed data and header fields, 7 and
    // 9.
    for (int32_t pageNo : pages) {
        EXPECT_EQ(seen(kB, pageNo), 0xAB);
        PageGuard page = pm->getPage(kB, pageNo, false, kAnyPageType);
        EXPECT_EQ(page->nextPageNo(), 7);
        EXPECT_EQ(page->tableId(), 9);
    }
    // Drops the four added pages so none are left uncommitted.
    pm->cancelChanges(kA);
}

TEST(PageBufferPoolTest, KeepsBuffersOfEachSizeUpToItsCapacity) {
    // The pool is shared with other tests, so its capacity is saved here, and it is cleared to
    // start from zero pooled bytes.
    PageBufferPool& pool = PageBufferPool::instance();
    const int64_t capacity = pool.capacity();
    pool.clear();
    // Room for three 1000-byte buffers.
    pool.setCapacity(3 * 1000);
    MemoryBlock first = pool.take(1000, false);
    const uint8_t* buffer = first.data();
    std::memset(first.data(), 0xCD, 1000);
    pool.give(std::move(first));
    EXPECT_EQ(pool.pooledBytes(), 1000);

    std::vector<MemoryBlock> held;
    // The first take reuses the pooled buffer; the other three are made anew.
    for (int i = 0; i < 4; ++i)
        held.push_back(pool.take(1000, false));
    EXPECT_EQ(held[0].data(), buffer) << "the pooled buffer is handed out again";
    EXPECT_EQ(pool.pooledBytes(), 0);
    for (auto& block : held)
        pool.give(std::move(block));
    // Giving the four back stops at 3000 bytes: the fourth would exceed the capacity.
    EXPECT_EQ(pool.pooledBytes(), 3000) << "the fourth buffer did not fit";

    // The pooled buffer held 0xCD, yet a zeroed take returns only zeros.
    MemoryBlock zeroed = pool.take(1000, true);
    EXPECT_TRUE(std::all_of(zeroed.data(), zeroed.data() + 1000, [](uint8_t b) { return b == 0; }));
    MemoryBlock other = pool.take(2000, false);
    EXPECT_EQ(pool.pooledBytes(), 2000) << "a buffer of another size is made anew";
    pool.give(std::move(other));
    // 2000 pooled plus 2000 given would exceed 3000, so the buffer is not pooled.
    EXPECT_EQ(pool.pooledBytes(), 2000) << "no room for 2000 more bytes";
#if defined(__SANITIZE_ADDRESS__)
    const uint8_t* pooledBuffer = zeroed.data();
    pool.give(std::move(zeroed));
    EXPECT_TRUE(__asan_address_is_poisoned(pooledBuffer)) << "a pooled buffer may not be touched";
#endif
    // A capacity of 0 drops every pooled buffer. The saved capacity is restored afterwards.
    pool.setCapacity(0);
    EXPECT_EQ(pool.pooledBytes(), 0);
    pool.setCapacity(capacity);
}

TEST_F(PageManagerTest, CloseRefusesUncommittedChangesAndDestructionRollsBack) {
    create();
    add(kA, 1);
    expectError(20097, "Cannot free not commited pages", [&] { pm->closeDatabaseFile(); });
    EXPECT_TRUE(pm->isOpen());
    // Destroying the manager with open changes rolls them back; the reopen then finds no user
    // pages (last used page number -1), and the file check passes.
    pm.reset();
    reopen();
    EXPECT_EQ(pm->header().lastUsedPageNo, -1);
    EXPECT_TRUE(checkDatabaseFile(*pm).ok());
}

// Encrypted files: data areas are enciphered on disk with their CRC, headers and bitmap pages
// stay plain, and a damaged data area is caught when read.
TEST_F(PageManagerTest, EncryptedPagesAreEncipheredAndCheckedOnRead) {
    const Password password{"secret", 5};
    create(password);
    const int32_t record = add(kA, 0x5A);
    const int32_t sessions = add(kA, 0x5A, PageType::ActiveSessionList);
    pm->applyChanges(kA);
    {
        PageGuard cached = pm->getPage(kA, record, false, kAnyPageType);
        EXPECT_EQ(cached->data()[0], 0x5A);  // the cache keeps plain data
    }
    std::vector<uint8_t> raw = rawPage(record);
    // The header stays plain and names the algorithm passed at creation, while the first data byte
    // is enciphered.
    EXPECT_EQ(page_header::cipherAlgorithm(raw.data()), 5);
    EXPECT_NE(raw[kPageHeaderSize], 0x5A);
    EXPECT_EQ(rawPage(sessions)[kPageHeaderSize], 0x5A);
    EXPECT_EQ(rawPage(0)[kPageHeaderSize], 0x0F);  // PFS bits of pages 0 to 3

    Password again{"secret", 0};
    // The password's algorithm field is 0 here, yet reads still succeed with the same secret.
    reopen(again);
    EXPECT_EQ(seen(kA, record), 0x5A);
    EXPECT_EQ(seen(kA, sessions), 0x5A);

    // Flips one bit inside the enciphered data area and writes the page back.
    raw[kPageHeaderSize + 100] ^= 0x01;
    pm->fileStore().writePageBytes(raw.data(), record, pm->pageSize(), 0);
    // Reopening empties the cache, so the next read must decipher the damaged bytes.
    reopen(again);
    const std::string text = "Decrypt page error. Check CRC failed. PageNo: " + std::to_string(record);
    expectError(30446, text, [&] { (void)pm->getPage(kA, record, false, kAnyPageType); });
    // A page that failed its check is not kept in the cache.
    EXPECT_EQ(pm->cache().find(record), nullptr);
    const FileCheckResult check = checkDatabaseFile(*pm);
    EXPECT_EQ(check.problems, std::vector<std::string>{text});
}

TEST_F(PageManagerTest, FailedCommitLeavesStateOneAndEarlierCommitsIntact) {
    os::FaultyFileSystem fs;
    create({}, fs);
    std::vector<int32_t> pages;
    for (int i = 0; i < 6; ++i)
        pages.push_back(add(kA, static_cast<uint8_t>(10 + i)));
    pm->applyChanges(kA);
    for (int i = 0; i < 3; ++i)
        change(kA, pages[i], static_cast<uint8_t>(50 + i));
    // Write 1 is the header with State 1, write 2 the first page; the second page fails.
    fs.failAt(os::FaultyFileSystem::Op::Write, 3);
    EXPECT_THROW(pm->applyChanges(kA), Exception);
    fs.clearFaults();
    EXPECT_TRUE(pm->hasChanges(kA));
    // All three pages stay in A's changes.
    EXPECT_EQ(pm->session(kA)->dirtyPages.size(), 3u);
    EXPECT_EQ(pm->cache().find(pages[0]), nullptr) << "the written page is not taken for committed";
    // Until the commit is tried again whole, no other commit may call the file consistent.
    add(kB, 77);
    expectError(20239, "Cannot commit: the database needs repair (the commit of another session failed part way)",
                [&] { pm->applyChanges(kB); });
    pm->cancelChanges(kB);
    pm->cancelChanges(kA);
    // Rolled back, half of it stays in the file: no commit is taken until the file is reopened.
    EXPECT_TRUE(pm->commitsRefused());
    change(kB, pages[4], 78);
    expectError(20239, "Cannot commit: the database needs repair (a commit failed part way and was rolled back)",
                [&] { pm->applyChanges(kB); });
    pm->cancelChanges(kB);

    // The reopen reports the need for repair. pages[0] holds its new value 50, while pages[1] and
    // the rest keep their committed fills.
    EXPECT_TRUE(reopen());
    EXPECT_EQ(seen(kA, pages[0]), 50);
    EXPECT_EQ(seen(kA, pages[1]), 11);
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ(seen(kA, pages[i]), 10 + i);
    const FileCheckResult check = checkDatabaseFile(*pm);
    ASSERT_EQ(check.problems.size(), 1u);
    EXPECT_NE(check.problems[0].find("State is 1"), std::string::npos);
}

// A failed commit keeps every one of its pages in the session's changes (none may pass for
// committed), so the same commit can be tried again whole once the fault is gone.
TEST_F(PageManagerTest, FailedCommitCanBeRetried) {
    os::FaultyFileSystem fs;
    create({}, fs);
    std::vector<int32_t> pages;
    for (int i = 0; i < 5; ++i)
        pages.push_back(add(kA, static_cast<uint8_t>(10 + i)));
    pm->applyChanges(kA);
    for (int32_t pageNo : pages)
        change(kA, pageNo, 70);
    // The header and two pages are written; the third page's write fails.
    fs.failAt(os::FaultyFileSystem::Op::Write, 4);  // the header, two pages, then the third page
    EXPECT_EQ(test::thrown([&] { pm->applyChanges(kA); }).code(), 10469);
    fs.clearFaults();
    ASSERT_EQ(pm->session(kA)->dirtyPages.size(), 5u);
    // The dirty pages keep their order, with the first page still first, so a retry writes the
    // same commit again whole.
    EXPECT_EQ(pm->session(kA)->dirtyPages.at(0)->pageNo(), pages[0]);
    pm->applyChanges(kA);
    EXPECT_FALSE(pm->hasChanges(kA));
    EXPECT_FALSE(reopen());
    for (int32_t pageNo : pages)
        EXPECT_EQ(seen(kA, pageNo), 70);
}

TEST_F(PageManagerTest, FlushedCommitSurvivesACrash) {
    os::FaultyFileSystem fs;
    create({}, fs);
    const int32_t pageNo = add(kA, 1);
    // Both commits pass true for the flush argument.
    pm->applyChanges(kA, true);
    change(kA, pageNo, 2);
    pm->applyChanges(kA, true);
    fs.simulateCrash();
    // The manager is destroyed without closing after the simulated crash; the reopen must still
    // find the second commit.
    pm.reset();
    EXPECT_FALSE(reopen());
    EXPECT_EQ(seen(kA, pageNo), 2);
}

// Two openers of one shared file: a cached page is re-read when its stamp on disk moved, and
// reused without reading while the session holds a lock on its table at a known version.
TEST_F(PageManagerTest, SharedFileRefreshesChangedPages) {
    create();
    const int32_t pageNo = add(kA, 1);
    pm->applyChanges(kA);
    pm->closeDatabaseFile();
    // The file is reopened for multiple users so that a second manager can open it at the same
    // time.
    reopen({}, os::FileSystem::native(), true);
    DiskPageManager other;
    other.setRetryBudget({3, 1});
    Password none;
    OpenOptions options{.multiUser = true};
    bool needsRepair = false;
    other.openDatabaseFile(path, none, options, needsRepair);
    ASSERT_TRUE(pm->multiUser());

    EXPECT_EQ(seen(kA, pageNo), 1);
    {
        PageGuard page(other.getPage(kA, pageNo, false, kAnyPageType));
        std::memset(page->data(), 2, page->dataSize());
        page->setDirty(true);
    }
    other.applyChanges(kA);
    // Without the synchronise flag, the stale cached copy (1) is returned.
    EXPECT_EQ(seen(kA, pageNo), 1);  // no synchronisation asked for: the cached page
    {
        // With the flag, the stamp on disk has moved, so the page is read again and shows 2.
        PageGuard page = pm->getPage(kA, pageNo, true, kAnyPageType);
        EXPECT_EQ(page->data()[0], 2);
        EXPECT_TRUE(page->justRead());
    }

    // The table is identified by this local's address.
    const int table = 0;
    DiskTablePagesCacheManager& tables = pm->tablePagesCache();
    tables.pushTable(kA, &table);
    tables.addReadLock(kA, &table);
    tables.setVersion(kA, &table, 7);
    { PageGuard page = pm->getPage(kA, pageNo, true, kAnyPageType); }  // validated under version 7
    {
        PageGuard page(other.getPage(kA, pageNo, false, kAnyPageType));
        std::memset(page->data(), 3, page->dataSize());
        page->setDirty(true);
    }
    other.applyChanges(kA);
    {
        PageGuard page = pm->getPage(kA, pageNo, true, kAnyPageType);
        // While the read lock holds version 7, the cached page is reused even though `other` wrote
        // 3.
        EXPECT_EQ(page->data()[0], 2);  // trusted: same table version
    }
    tables.removeReadLock(kA, &table);
    // Removing the read lock forgets the version, so the next synchronised read goes back to the
    // file and sees 3.
    EXPECT_FALSE(tables.isVersionKnown(kA, &table));
    PageGuard page = pm->getPage(kA, pageNo, true, kAnyPageType);
    EXPECT_EQ(page->data()[0], 3);
}

}  // namespace
}  // namespace rk
