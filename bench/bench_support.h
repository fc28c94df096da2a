// Shared pieces of rkbench: the temporary folder of the run, the test data both engines get,
// a small RAII layer over SQLite's C interface, and a guard that turns any failure inside a
// workload into a skipped benchmark instead of an aborted run.
#pragma once

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace rk::bench {

// Bytes of one page's data area at the 4 KiB page size (4096 minus the 40-byte page header);
// SQLite gets blobs of this size, which still fit one 4 KiB leaf page each.
constexpr int kPageSize = 4096;
constexpr int kPageDataSize = 4056;

// The folder of this run's files: a unique folder below the system temporary folder, made on
// first use and removed with everything in it when the program ends.
const std::filesystem::path& benchDir();
void removeBenchDir();
// A path in the run's folder; any file of that name (and SQLite's journal beside it) is removed.
std::string freshPath(const std::string& name);

// The same 4056 pseudo-random bytes on every call (fixed seed).
const std::vector<uint8_t>& pageData();
// `count` indexes in [0, limit) from a fixed seed: the order of the random reads.
std::vector<int> randomIndexes(int count, int limit, uint32_t seed);
// About `count` film titles, deterministic, plain ASCII so both engines see the same letters.
const std::vector<std::string>& filmTitles();

using Clock = std::chrono::steady_clock;
inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One SQLite connection. Throws std::runtime_error with SQLite's message on failure.
class SqliteDb {
public:
    explicit SqliteDb(const std::string& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    sqlite3* get() const { return m_db; }
    void exec(const std::string& sql);
    // Runs a query whose first row's first column is an integer and returns it.
    int64_t queryInt(const std::string& sql);
    void close();

private:
    sqlite3* m_db = nullptr;
};

// One prepared statement of a connection; finalized on destruction.
class SqliteStatement {
public:
    SqliteStatement(SqliteDb& db, const std::string& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    sqlite3_stmt* get() const { return m_stmt; }
    // One step: true for a row, false when done; throws on an error.
    bool step();
    void reset();

private:
    SqliteDb& m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// How a workload's time is taken: by the body (state.SetIterationTime, leaving set-up out) or as
// the wall-clock time of each iteration.
enum class Timing { Manual, WallClock };

// Registers one side of a pair with Google Benchmark under `name`. After every run of the body
// the engine's pool of page buffers goes back to the C library, so that the next workload (often
// the other engine's) finds the heap as a program that never ran ours would.
void registerWorkload(const std::string& name, std::function<void(benchmark::State&)> body, benchmark::TimeUnit unit,
                      Timing timing);

// Runs a workload body; an exception marks the benchmark as failed with its message.
template <typename Body>
void guarded(benchmark::State& state, Body&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

}  // namespace rk::bench
