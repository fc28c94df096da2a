// The temporary folder, the test data and the SQLite helpers of rkbench.
#include "bench_support.h"

#include <unistd.h>

#include <array>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "engine/storage/page_buffer_pool.h"

namespace rk::bench {
namespace {

// Makes a folder named from the process ID and a random number below one million, for example
// rkbench-4242-123456, below the system temporary folder. create_directories throws on failure and
// succeeds if the folder already exists.
std::filesystem::path makeBenchDir() {
    std::random_device device;
    const std::string name = "rkbench-" + std::to_string(::getpid()) + "-" + std::to_string(device() % 1000000);
    std::filesystem::path dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(dir);
    return dir;
}

// The one path shared by benchDir and removeBenchDir. It is empty when no folder has been made yet
// or the last one was removed.
std::filesystem::path& dirSlot() {
    static std::filesystem::path dir;
    return dir;
}

// Throws with SQLite's current message for the connection, and reports a null connection as out of
// memory. Because it is noreturn, callers such as step need no return after it.
[[noreturn]] void sqliteFailure(sqlite3* db, const std::string& what) {
    throw std::runtime_error("SQLite: " + what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

// Makes the folder lazily on first call. After removeBenchDir, a later call makes a new folder
// with a new name.
const std::filesystem::path& benchDir() {
    std::filesystem::path& dir = dirSlot();
    if (dir.empty())
        dir = makeBenchDir();
    return dir;
}

// Errors from remove_all go into the error code and are ignored, so the ending program does not
// throw here. The slot is cleared either way.
void removeBenchDir() {
    std::filesystem::path& dir = dirSlot();
    if (dir.empty())
        return;
    std::error_code error;
    std::filesystem::remove_all(dir, error);
    dir.clear();
}

// Removes a file of that name and the SQLite journal, WAL and shared-memory files beside it. The
// error code absorbs missing files, so a first use is not an error.
std::string freshPath(const std::string& name) {
    const std::filesystem::path path = benchDir() / name;
    std::error_code error;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        std::filesystem::remove(path.string() + suffix, error);
    return path.string();
}

// Built once on first call from a fixed seed, so every call and every run returns the same bytes.
// Each byte is the low 8 bits of one generator output.
const std::vector<uint8_t>& pageData() {
    static const std::vector<uint8_t> data = [] {
        std::mt19937 random(4056);
        std::vector<uint8_t> bytes(kPageDataSize);
        for (auto& byte : bytes)
            byte = static_cast<uint8_t>(random());
        return bytes;
    }();
    return data;
}

// limit must be at least 1, since the distribution covers 0 to limit - 1. A count of 0 gives an
// empty vector, and the same seed always gives the same sequence.
std::vector<int> randomIndexes(int count, int limit, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, limit - 1);
    std::vector<int> out(static_cast<size_t>(count));
    for (int& index : out)
        index = pick(random);
    return out;
}

// Builds 10000 titles once from a fixed seed. The same title can come up more than once, since
// every word is drawn at random.
const std::vector<std::string>& filmTitles() {
    static const std::vector<std::string> titles = [] {
        static constexpr std::array kAdjectives = {
            "Silent", "Last",    "Red",    "Hidden", "Broken",  "Golden",  "Dark", "Lost",     "Wild",  "Frozen",
            "Quiet",  "Burning", "Hollow", "Secret", "Endless", "Crimson", "Pale", "Northern", "Sweet", "Iron"};
        static constexpr std::array kNouns = {
            "River",   "Harbor", "Moon",   "Garden", "Station", "Mountain", "Letter",  "Summer", "Road",    "Island",
            "Mirror",  "Storm",  "Empire", "Window", "Forest",  "Castle",   "Widow",   "Engine", "Bride",   "Shadow",
            "Theatre", "Heart",  "Desert", "Tower",  "Winter",  "Father",   "Horizon", "Ocean",  "Kingdom", "Weather"};
        static constexpr std::array kPlaces = {"Paris", "Tokyo",     "Lisbon", "Cairo",  "Havana",
                                               "Oslo",  "Marrakesh", "Vienna", "Quebec", "Athens"};
        std::mt19937 random(10000);
        auto pick = [&](const auto& list) { return std::string(list[random() % list.size()]); };
        std::vector<std::string> out;
        out.reserve(10000);
        for (int i = 0; i < 10000; ++i) {
            // Every word is drawn in a fixed order, so the list does not depend on the order in
            // which a compiler evaluates the parts of an expression.
            const uint32_t form = random() % 7;
            // All four words are drawn for every title, even when its form uses fewer, so each
            // title takes the same number of outputs from the generator.
            const std::string adjective = pick(kAdjectives);
            const std::string noun = pick(kNouns);
            const std::string other = pick(kNouns);
            const std::string place = pick(kPlaces);
            std::string title;
            switch (form) {
                case 0:
                    title = "The " + adjective + " " + noun;
                    break;
                case 1:
                    title = adjective + " " + noun + " of " + place;
                    break;
                case 2:
                    title = "Return of the " + noun;
                    break;
                case 3:
                    title = "A " + noun + " in " + place;
                    break;
                case 4:
                    title = noun + " and " + other;
                    break;
                case 5:
                    // Begins in lower case and holds an upper-case word, so titles of this form
                    // differ in case from the others and exercise the case-ignoring order.
                    title = "the " + noun + " from THE " + other;
                    break;
                default:
                    title = adjective + " " + noun;
                    break;
            }
            // Four values out of twenty add a sequel number: sequel 0 gives " 2" and sequel 3
            // gives " 5", so about one title in five carries one.
            const uint32_t sequel = random() % 20;
            if (sequel < 4)
                title += " " + std::to_string(2 + sequel);
            out.push_back(std::move(title));
        }
        return out;
    }();
    return titles;
}

SqliteDb::SqliteDb(const std::string& path, int flags) {
    // sqlite3_open_v2 can hand back a connection even when it fails. The message is read from it
    // and it is closed before throwing, because the destructor does not run for a constructor that
    // throws.
    if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        m_db = nullptr;
        throw std::runtime_error("SQLite: open " + path + ": " + message);
    }
}

// close_v2 accepts the null that close() leaves behind, so a connection closed explicitly is not
// closed twice.
SqliteDb::~SqliteDb() {
    sqlite3_close_v2(m_db);
}

// Runs every statement in the text with no callback. On failure, the SQL itself is the context of
// the message.
void SqliteDb::exec(const std::string& sql) {
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        sqliteFailure(m_db, sql);
}

// The statement is finalized when it leaves scope. A NULL first column reads as 0, and any further
// rows are ignored.
int64_t SqliteDb::queryInt(const std::string& sql) {
    SqliteStatement statement(*this, sql);
    if (!statement.step())
        throw std::runtime_error("SQLite: no row from " + sql);
    return sqlite3_column_int64(statement.get(), 0);
}

// Unlike the destructor's call, sqlite3_close fails while any statement of the connection is
// unfinalized, and that failure is thrown. On success the handle is dropped, so the destructor has
// nothing left to close.
void SqliteDb::close() {
    if (m_db && sqlite3_close(m_db) != SQLITE_OK)
        sqliteFailure(m_db, "close");
    m_db = nullptr;
}

// The statement keeps a reference to the connection, so the SqliteDb must outlive it. Only the
// first statement of the text is prepared.
SqliteStatement::SqliteStatement(SqliteDb& db, const std::string& sql) : m_db(db) {
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &m_stmt, nullptr) != SQLITE_OK)
        sqliteFailure(db.get(), sql);
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_stmt);
}

// Any result other than a row or the end, such as busy or a constraint failure, throws with the
// connection's message.
bool SqliteStatement::step() {
    const int result = sqlite3_step(m_stmt);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    sqliteFailure(m_db.get(), "step");
}

// Readies the statement for another run but keeps its bindings, so callers rebind before the next
// step.
void SqliteStatement::reset() {
    sqlite3_reset(m_stmt);
}

// The body is moved into the registered lambda, which Google Benchmark keeps and calls later for
// each run.
void registerWorkload(const std::string& name, std::function<void(benchmark::State&)> body, benchmark::TimeUnit unit,
                      Timing timing) {
    auto* benchmark = benchmark::RegisterBenchmark(name.c_str(), [body = std::move(body)](benchmark::State& state) {
        body(state);
        PageBufferPool::instance().clear();
    });
    benchmark->Unit(unit);
    // Manual time takes the figures the body gives to SetIterationTime. Otherwise the loop's
    // wall-clock time is measured rather than its CPU time.
    if (timing == Timing::Manual)
        benchmark->UseManualTime();
    else
        benchmark->UseRealTime();
}

}  // namespace rk::bench
