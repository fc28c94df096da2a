// Storage workloads: the page manager of a database file against SQLite on a table of blobs.
//
// The engine has no tables yet, so one 4 KiB page of ours stands for one SQLite row holding a
// blob of the same 4056 bytes (the data area of one of our pages): each blob fills one SQLite
// leaf page, so both engines move the same bytes to and from the file. SQLite's times include
// what a row costs on top of a page (record encoding, its rowid B-tree); ours do not.
//
// Where a workload needs a fresh file or a reopen, that setup is left out of the measured time
// (manual timing) on both sides alike; only the work named in the pair is timed.
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "bench_support.h"
#include "engine/storage/database_header.h"
#include "engine/storage/disk_page_manager.h"
#include "pair_table.h"
#include "storage_bench.h"

namespace rk::bench {
namespace {

constexpr int32_t kSession = 0;
constexpr uint16_t kExtentPages = 8;
constexpr uint16_t kBlobType = static_cast<uint16_t>(PageType::TableBlob);
// Pages (rows) in the files of the read workloads, and reads per iteration from a cold cache.
constexpr int kReadPages = 1000;
constexpr int kColdReads = 200;
// Length of the random read order (a power of two); it wraps around.
constexpr size_t kReadOrderLength = 4096;

Password noPassword() {
    return {};
}

// Cipher 0: AES with a 128-bit key.
Password cipherPassword() {
    return {"reelkeep bench password", 0};
}

void openManager(DiskPageManager& manager, const std::string& path, bool encrypted) {
    Password password = encrypted ? cipherPassword() : noPassword();
    OpenOptions options;
    bool needsRepair = false;
    manager.openDatabaseFile(path, password, options, needsRepair);
}

// SQLite's connection settings for the write workloads: a rollback journal that is deleted
// at commit (SQLite's default), and either no syncs or full syncs.
void setUpSqliteWrites(SqliteDb& db, bool sync) {
    db.exec("PRAGMA page_size=4096");
    db.exec("PRAGMA journal_mode=DELETE");
    db.exec(sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
}

// Reelkeep keeps the buffers of pages that go away in a process-wide pool for its next pages.
// Each workload hands them back to the C library when it ends, so that the next workload (often
// SQLite's) finds the heap as it would in a program where Reelkeep had not run.
void releasePooledPages() {
    PageBufferPool::instance().clear();
}

// Reading a page copies its data out on both sides.
void copyPage(std::vector<uint8_t>& out, const void* data, size_t size) {
    std::memcpy(out.data(), data, std::min(size, out.size()));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
}

// 1. An empty database file: create, close, open, close. SQLite runs with synchronous=OFF since
// our create and open write without syncing; it must create a table to write a file at all.
void oursCreateOpen(benchmark::State& state) {
    guarded(state, [&] {
        for (auto _ : state) {
            const std::string path = freshPath("create.rkdb");
            const auto start = Clock::now();
            {
                DiskPageManager manager;
                manager.createDatabaseFile(path, noPassword(), kExtentPages, kPageSize);
                manager.closeDatabaseFile();
            }
            {
                DiskPageManager manager;
                openManager(manager, path, false);
                manager.closeDatabaseFile();
            }
            state.SetIterationTime(secondsSince(start));
        }
    });
}

void sqliteCreateOpen(benchmark::State& state) {
    guarded(state, [&] {
        for (auto _ : state) {
            const std::string path = freshPath("create.sqlite");
            const auto start = Clock::now();
            {
                SqliteDb db(path);
                db.exec("PRAGMA synchronous=OFF");
                db.exec("CREATE TABLE pages(id INTEGER PRIMARY KEY, data BLOB)");
                db.close();
            }
            {
                SqliteDb db(path, SQLITE_OPEN_READWRITE);
                benchmark::DoNotOptimize(db.queryInt("SELECT count(*) FROM sqlite_schema"));
                db.close();
            }
            state.SetIterationTime(secondsSince(start));
        }
    });
}

// 2 and 3. `pages` new pages in one commit into a freshly created file (creation not timed).
void oursWrite(benchmark::State& state, int pages, bool flush, bool encrypted) {
    guarded(state, [&] {
        const std::vector<uint8_t>& data = pageData();
        for (auto _ : state) {
            DiskPageManager manager;
            manager.createDatabaseFile(freshPath("write.rkdb"), encrypted ? cipherPassword() : noPassword(),
                                       kExtentPages, kPageSize);
            // SQLite's CREATE TABLE before the clock is synced with synchronous=FULL: the new file
            // is made durable before the clock starts here as well.
            if (flush)
                manager.fileStore().flush();
            const auto start = Clock::now();
            for (int i = 0; i < pages; ++i) {
                PageGuard page = manager.addPage(kSession, PageType::TableBlob);
                std::memcpy(page->data(), data.data(), data.size());
            }
            manager.applyChanges(kSession, flush);
            state.SetIterationTime(secondsSince(start));
            manager.closeDatabaseFile();
        }
        state.SetBytesProcessed(state.iterations() * pages * kPageDataSize);
    });
}

// The same rows in one transaction into a freshly created table (creation not timed).
void sqliteWrite(benchmark::State& state, int rows, bool sync) {
    guarded(state, [&] {
        const std::vector<uint8_t>& data = pageData();
        for (auto _ : state) {
            SqliteDb db(freshPath("write.sqlite"));
            setUpSqliteWrites(db, sync);
            db.exec("CREATE TABLE pages(id INTEGER PRIMARY KEY, data BLOB)");
            const auto start = Clock::now();
            db.exec("BEGIN");
            {
                SqliteStatement insert(db, "INSERT INTO pages(data) VALUES(?1)");
                for (int i = 0; i < rows; ++i) {
                    sqlite3_bind_blob(insert.get(), 1, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
                    insert.step();
                    insert.reset();
                }
            }
            db.exec("COMMIT");
            state.SetIterationTime(secondsSince(start));
        }
        state.SetBytesProcessed(state.iterations() * rows * kPageDataSize);
    });
}

// The floor of the 1000-page write: the same pages written straight to a fresh file with one
// pwritev, plus one pwrite of the main header, and nothing else (no engine, no bitmap pages, no
// second header write, no growth of the file in steps). The file and its header area are made
// before the clock starts, as our create is; the page buffers are filled once, so their memory is
// touched before the first iteration.
void bareWriteFloor(benchmark::State& state, int pages) {
    guarded(state, [&] {
        const std::vector<uint8_t>& data = pageData();
        std::vector<std::vector<uint8_t>> buffers(static_cast<size_t>(pages), std::vector<uint8_t>(kPageSize, 0));
        std::vector<iovec> slices(static_cast<size_t>(pages));
        for (size_t i = 0; i < buffers.size(); ++i) {
            std::memcpy(buffers[i].data() + (kPageSize - kPageDataSize), data.data(), data.size());
            slices[i] = iovec{buffers[i].data(), buffers[i].size()};
        }
        const std::vector<uint8_t> header(kEmptyDatabaseSize, 0x5A);
        const auto fail = [](const char* what) { throw std::runtime_error(std::string("floor: ") + what + " failed"); };
        for (auto _ : state) {
            const std::string path = freshPath("floor.bin");
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
            if (fd < 0)
                fail("open");
            if (::pwrite(fd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()))
                fail("pwrite");
            const auto start = Clock::now();
            if (::pwrite(fd, header.data(), kMainHeaderSize, 0) != kMainHeaderSize)
                fail("pwrite");
            const ssize_t expected = static_cast<ssize_t>(pages) * kPageSize;
            if (::pwritev(fd, slices.data(), pages, kEmptyDatabaseSize) != expected)
                fail("pwritev");
            state.SetIterationTime(secondsSince(start));
            ::close(fd);
        }
        state.SetBytesProcessed(state.iterations() * pages * kPageDataSize);
    });
}

// 4. The files the read workloads share, written once per run.
struct ReadFiles {
    std::string plain;
    std::string encrypted;
    std::string sqlite;
    std::vector<int32_t> plainPageNos;
    std::vector<int32_t> encryptedPageNos;
};

std::vector<int32_t> writeReadFile(const std::string& path, bool encrypted) {
    const std::vector<uint8_t>& data = pageData();
    DiskPageManager manager;
    manager.createDatabaseFile(path, encrypted ? cipherPassword() : noPassword(), kExtentPages, kPageSize);
    std::vector<int32_t> pageNos;
    for (int i = 0; i < kReadPages; ++i) {
        PageGuard page = manager.addPage(kSession, PageType::TableBlob);
        std::memcpy(page->data(), data.data(), data.size());
        pageNos.push_back(page->pageNo());
    }
    manager.applyChanges(kSession, true);
    manager.closeDatabaseFile();
    return pageNos;
}

const ReadFiles& readFiles() {
    static const ReadFiles files = [] {
        ReadFiles out;
        out.plain = freshPath("read.rkdb");
        out.encrypted = freshPath("read-encrypted.rkdb");
        out.sqlite = freshPath("read.sqlite");
        out.plainPageNos = writeReadFile(out.plain, false);
        out.encryptedPageNos = writeReadFile(out.encrypted, true);
        SqliteDb db(out.sqlite);
        setUpSqliteWrites(db, true);
        db.exec("CREATE TABLE pages(id INTEGER PRIMARY KEY, data BLOB)");
        db.exec("BEGIN");
        SqliteStatement insert(db, "INSERT INTO pages(id, data) VALUES(?1, ?2)");
        for (int i = 1; i <= kReadPages; ++i) {
            sqlite3_bind_int(insert.get(), 1, i);
            sqlite3_bind_blob(insert.get(), 2, pageData().data(), kPageDataSize, SQLITE_STATIC);
            insert.step();
            insert.reset();
        }
        db.exec("COMMIT");
        releasePooledPages();
        return out;
    }();
    return files;
}

// Our single-user open trusts its cache without asking the file; SQLite does the same in
// exclusive locking mode. Its cache is made big enough for every page of the file.
void setUpSqliteReads(SqliteDb& db) {
    db.exec("PRAGMA locking_mode=EXCLUSIVE");
    db.exec("PRAGMA cache_size=2000");
}

void sqliteReadRow(SqliteStatement& select, int id, std::vector<uint8_t>& out) {
    sqlite3_bind_int(select.get(), 1, id);
    if (!select.step())
        throw std::runtime_error("SQLite: row " + std::to_string(id) + " is missing");
    copyPage(out, sqlite3_column_blob(select.get(), 0), static_cast<size_t>(sqlite3_column_bytes(select.get(), 0)));
    select.reset();
}

void oursReadPage(DiskPageManager& manager, int32_t pageNo, std::vector<uint8_t>& out) {
    PageGuard page = manager.getPage(kSession, pageNo, false, kBlobType);
    copyPage(out, page->data(), static_cast<size_t>(page->dataSize()));
}

// One random page per iteration, every page already in the cache.
void oursWarmRead(benchmark::State& state) {
    guarded(state, [&] {
        const ReadFiles& files = readFiles();
        const std::vector<int> order = randomIndexes(kReadOrderLength, kReadPages, 4);
        std::vector<uint8_t> out(kPageDataSize);
        DiskPageManager manager;
        openManager(manager, files.plain, false);
        for (int32_t pageNo : files.plainPageNos)
            oursReadPage(manager, pageNo, out);
        size_t next = 0;
        for (auto _ : state)
            oursReadPage(manager, files.plainPageNos[order[next++ % kReadOrderLength]], out);
        manager.closeDatabaseFile();
    });
}

void sqliteWarmRead(benchmark::State& state) {
    guarded(state, [&] {
        const ReadFiles& files = readFiles();
        const std::vector<int> order = randomIndexes(kReadOrderLength, kReadPages, 4);
        std::vector<uint8_t> out(kPageDataSize);
        SqliteDb db(files.sqlite, SQLITE_OPEN_READWRITE);
        setUpSqliteReads(db);
        SqliteStatement select(db, "SELECT data FROM pages WHERE id=?1");
        for (int id = 1; id <= kReadPages; ++id)
            sqliteReadRow(select, id, out);
        size_t next = 0;
        for (auto _ : state)
            sqliteReadRow(select, order[next++ % kReadOrderLength] + 1, out);
    });
}

// kColdReads random pages right after an open (the open is not timed). The operating system's
// file cache stays warm: "cold" is the engine's own cache.
void oursColdRead(benchmark::State& state, bool encrypted) {
    guarded(state, [&] {
        const ReadFiles& files = readFiles();
        const std::string& path = encrypted ? files.encrypted : files.plain;
        const std::vector<int32_t>& pageNos = encrypted ? files.encryptedPageNos : files.plainPageNos;
        const std::vector<int> order = randomIndexes(kReadOrderLength, kReadPages, 5);
        std::vector<uint8_t> out(kPageDataSize);
        size_t next = 0;
        for (auto _ : state) {
            DiskPageManager manager;
            openManager(manager, path, encrypted);
            const auto start = Clock::now();
            for (int i = 0; i < kColdReads; ++i)
                oursReadPage(manager, pageNos[order[next++ % kReadOrderLength]], out);
            state.SetIterationTime(secondsSince(start));
            manager.closeDatabaseFile();
        }
        state.SetItemsProcessed(state.iterations() * kColdReads);
    });
}

// The statement is prepared before the clock starts (that also reads SQLite's schema).
void sqliteColdRead(benchmark::State& state) {
    guarded(state, [&] {
        const ReadFiles& files = readFiles();
        const std::vector<int> order = randomIndexes(kReadOrderLength, kReadPages, 5);
        std::vector<uint8_t> out(kPageDataSize);
        size_t next = 0;
        for (auto _ : state) {
            SqliteDb db(files.sqlite, SQLITE_OPEN_READWRITE);
            setUpSqliteReads(db);
            {
                SqliteStatement select(db, "SELECT data FROM pages WHERE id=?1");
                const auto start = Clock::now();
                for (int i = 0; i < kColdReads; ++i)
                    sqliteReadRow(select, order[next++ % kReadOrderLength] + 1, out);
                state.SetIterationTime(secondsSince(start));
            }
            db.close();
        }
        state.SetItemsProcessed(state.iterations() * kColdReads);
    });
}

void add(const std::string& name, std::function<void(benchmark::State&)> body, bool manualTime = true) {
    registerWorkload(name, std::move(body), benchmark::kMicrosecond, manualTime ? Timing::Manual : Timing::WallClock);
}

}  // namespace

void registerStorageBenchmarks() {
    add("create_open/reelkeep", oursCreateOpen);
    add("create_open/sqlite", sqliteCreateOpen);
    addPair("Create, close, reopen, close an empty file", "create_open/reelkeep", "create_open/sqlite");

    for (const bool sync : {false, true}) {
        for (const int pages : {100, 1000}) {
            const std::string name = "write_" + std::to_string(pages) + (sync ? "_sync" : "_nosync");
            add(name + "/reelkeep", [=](benchmark::State& state) { oursWrite(state, pages, sync, false); });
            add(name + "/sqlite", [=](benchmark::State& state) { sqliteWrite(state, pages, sync); });
            addPair("Write " + std::to_string(pages) + " pages, one commit, " + (sync ? "sync" : "no sync"),
                    name + "/reelkeep", name + "/sqlite");
        }
    }
    for (const bool sync : {false, true}) {
        for (const int pages : {100, 1000}) {
            const std::string plain = "write_" + std::to_string(pages) + (sync ? "_sync" : "_nosync");
            const std::string name = plain + "_encrypted/reelkeep";
            add(name, [=](benchmark::State& state) { oursWrite(state, pages, sync, true); });
            addPair("Write " + std::to_string(pages) + " pages, " + (sync ? "sync" : "no sync") +
                        " (ours encrypted vs SQLite plain)",
                    name, plain + "/sqlite");
        }
    }

    add("write_1000_floor/pwritev", [](benchmark::State& state) { bareWriteFloor(state, 1000); });
    addPair("Write 1000 pages: bare pwritev floor", "write_1000_nosync/reelkeep", "write_1000_floor/pwritev", "Floor");

    add("read_warm/reelkeep", oursWarmRead, false);
    add("read_warm/sqlite", sqliteWarmRead, false);
    addPair("Read 1 random page, warm cache", "read_warm/reelkeep", "read_warm/sqlite");
    add("read_cold/reelkeep", [](benchmark::State& state) { oursColdRead(state, false); });
    add("read_cold/sqlite", sqliteColdRead);
    addPair("Read " + std::to_string(kColdReads) + " random pages after reopen", "read_cold/reelkeep",
            "read_cold/sqlite");
    add("read_cold_encrypted/reelkeep", [](benchmark::State& state) { oursColdRead(state, true); });
    addPair("Read " + std::to_string(kColdReads) + " random pages after reopen (ours encrypted vs SQLite plain)",
            "read_cold_encrypted/reelkeep", "read_cold/sqlite");
}

}  // namespace rk::bench
