// rkcrashstress: commits that a killed program had reported are still there.
//
// Each trial makes a fresh database file with one table, Records (Number, Batch, Title, Notes
// memo on every seventh record; Number indexed), and starts a writer process on it. The writer
// appends numbered records through the table component, a batch of them per transaction, and
// after each commit (with a sync) writes the highest number committed into a pipe. The parent
// kills it with SIGKILL at a random moment, then opens the file through a database component,
// repairing it when it needs repair and --repair is given (otherwise it is read as it is), and
// checks:
//   - every record the writer reported committed is there, exactly once, with its own values;
//   - the records form whole transactions: numbers 1 to M, M a multiple of the batch size;
//   - the file checks clean as `rkdb check` checks it (pages, system files, every table with
//     its trees and records). A file that needs repair and is read without it (no --repair)
//     is counted apart when its check finds what the cut-off commit left: that is what the
//     repair is for, and no record the writer reported is allowed to be missing from it.
// It prints one line of summary and exits with 1 when any trial lost a record or failed a check.
//
//   rkcrashstress [--trials N] [--batch N] [--max-delay MS] [--seed N] [--repair] [--folder DIR]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "components/database.h"
#include "components/table.h"
#include "engine/base/exception.h"
#include "engine/disk/table_check.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/file_checker.h"
#include "engine/storage/system_files.h"

namespace {

constexpr int kNotesEvery = 7;

struct Options {
    int trials = 50;
    int batch = 20;
    int maxDelayMs = 400;
    std::uint32_t seed = 0;
    bool seedGiven = false;
    bool repair = false;
    std::string folder;
};

// What one trial found.
struct TrialResult {
    std::int64_t reported = 0;  // highest number the writer reported committed
    std::int64_t found = 0;     // records in the file afterwards
    bool neededRepair = false;
    bool repaired = false;
    std::vector<std::string> problems;
    // The check's findings in a file that needed repair and was read without it.
    std::vector<std::string> unrepaired;
};

std::string titleOf(std::int64_t number) {
    return "Record " + std::to_string(number);
}

std::string notesOf(std::int64_t number) {
    return std::string(static_cast<std::size_t>(200 + number % 1800), static_cast<char>('a' + number % 26));
}

void prepare(rk::Database& database, const std::string& path, const std::string& name) {
    database.setDatabaseName(name);
    database.setDatabaseFileName(path);
}

void createFile(const std::string& path) {
    rk::Database database;
    prepare(database, path, "StressCreate");
    database.createDatabase();
    rk::Table records;
    records.setDatabaseName("StressCreate");
    records.setTableName("Records");
    records.fieldDefs().add("Number", rk::data::FieldType::Integer);
    records.fieldDefs().add("Batch", rk::data::FieldType::Integer);
    records.fieldDefs().add("Title", rk::data::FieldType::String, 40);
    records.fieldDefs().add("Notes", rk::data::FieldType::Memo);
    records.indexDefs().add("ByNumber", "Number");
    records.createTable();
    database.close();
}

void writeAll(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = ::write(fd, bytes, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            throw std::runtime_error(std::string("cannot write the pipe: ") + std::strerror(errno));
        bytes += done;
        size -= static_cast<std::size_t>(done);
    }
}

// The writer: commits batches until it is killed, reporting each commit's last number.
[[noreturn]] void runWriter(const std::string& path, int batch, int reportFd) {
    try {
        rk::Database database;
        prepare(database, path, "StressWriter");
        database.open();
        rk::Table records;
        records.setDatabaseName("StressWriter");
        records.setTableName("Records");
        records.open();
        std::int64_t number = 0;
        for (std::int64_t b = 1;; ++b) {
            database.startTransaction();
            for (int i = 0; i < batch; ++i) {
                ++number;
                records.append();
                records.fieldByName("Number").setAsInteger(static_cast<std::int32_t>(number));
                records.fieldByName("Batch").setAsInteger(static_cast<std::int32_t>(b));
                records.fieldByName("Title").setAsString(titleOf(number));
                if (number % kNotesEvery == 0)
                    records.fieldByName("Notes").setAsString(notesOf(number));
                records.post();
            }
            database.commit(true);
            writeAll(reportFd, &number, sizeof number);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "writer: %s\n", e.what());
    }
    std::_Exit(2);
}

// Reads every number the writer reported; the last one.
std::int64_t lastReported(int fd) {
    std::int64_t last = 0;
    std::vector<char> pending;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        pending.insert(pending.end(), buffer, buffer + got);
    }
    const std::size_t whole = pending.size() / sizeof(std::int64_t);
    if (whole > 0)
        std::memcpy(&last, pending.data() + (whole - 1) * sizeof(std::int64_t), sizeof last);
    return last;
}

// Opens the file as the catalogue does (repairing it when asked) and checks the records.
void checkRecords(const std::string& path, const Options& options, TrialResult& result) {
    rk::Database database;
    prepare(database, path, "StressReader");
    database.onNeedRepair = [&](rk::Database&) {
        result.neededRepair = true;
        result.repaired = options.repair;
        return options.repair;
    };
    database.onNotice = [](rk::Database&, rk::NoticeKind, std::string_view) {};
    database.beforeRepair = [](rk::Database&) {};
    database.afterRepair = [](rk::Database&) {};
    database.onRepairProgress = [](rk::Database&, int) { return true; };
    database.open();
    rk::Table records;
    records.setDatabaseName("StressReader");
    records.setTableName("Records");
    records.open();
    std::vector<std::uint8_t> seen;
    std::int64_t highest = 0;
    for (records.first(); !records.eof(); records.next()) {
        const std::int64_t number = records.fieldByName("Number").asLargeInt();
        const std::int64_t batch = records.fieldByName("Batch").asLargeInt();
        ++result.found;
        if (number < 1 || number > 100000000) {
            result.problems.push_back("a record numbered " + std::to_string(number));
            continue;
        }
        if (static_cast<std::size_t>(number) > seen.size())
            seen.resize(static_cast<std::size_t>(number), 0);
        if (seen[static_cast<std::size_t>(number - 1)]++ > 0)
            result.problems.push_back("record " + std::to_string(number) + " is there twice");
        highest = std::max(highest, number);
        const bool valuesRight =
            batch == (number - 1) / options.batch + 1 && records.fieldByName("Title").asString() == titleOf(number) &&
            records.fieldByName("Notes").asString() == (number % kNotesEvery == 0 ? notesOf(number) : std::string());
        if (!valuesRight)
            result.problems.push_back("record " + std::to_string(number) + " has values of another");
    }
    records.close();
    database.close();
    for (std::int64_t n = 1; n <= std::max(highest, result.reported); ++n) {
        if (static_cast<std::size_t>(n) > seen.size() || seen[static_cast<std::size_t>(n - 1)] == 0) {
            result.problems.push_back(n <= result.reported
                                          ? "committed record " + std::to_string(n) + " is missing"
                                          : "record " + std::to_string(n) + " of a transaction is missing");
            break;
        }
    }
    if (highest % options.batch != 0)
        result.problems.push_back("the last transaction is there in part (up to record " + std::to_string(highest) +
                                  ")");
}

// The file's check, as rkdb check makes it.
void checkFile(const std::string& path, TrialResult& result) {
    rk::DiskPageManager manager;
    rk::Password password{"", 0};
    rk::OpenOptions open;
    open.readOnly = true;
    bool needsRepair = false;
    manager.openDatabaseFile(path, password, open, needsRepair);
    rk::FileCheckResult check = rk::checkDatabaseFile(manager);
    if (check.systemFiles == rk::SystemFilesState::Readable) {
        rk::SystemFiles system(manager);
        system.open();
        const rk::TablesCheckResult tables = rk::checkTables(manager, system.tableList(), 0);
        check.problems.insert(check.problems.end(), tables.problems.begin(), tables.problems.end());
    } else {
        check.problems.push_back("the system files cannot be read");
    }
    manager.closeDatabaseFile();
    // A file read without its repair still shows what its cut-off commit left (its header's state,
    // counters or free-space marks ahead of its pages): what the repair is for, not a loss.
    std::vector<std::string>& into = needsRepair && !result.repaired ? result.unrepaired : result.problems;
    for (const std::string& problem : check.problems)
        into.push_back("check: " + problem);
}

TrialResult runTrial(const std::string& path, const Options& options, std::mt19937& random) {
    TrialResult result;
    createFile(path);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    std::cout.flush();
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        ::close(pipeFds[0]);
        runWriter(path, options.batch, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    std::uniform_int_distribution<int> delay(1, options.maxDelayMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.reported = lastReported(pipeFds[0]);
    ::close(pipeFds[0]);
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
        result.problems.push_back("the writer ended by itself before it was killed");
        return result;
    }
    try {
        checkRecords(path, options, result);
        checkFile(path, result);
    } catch (const std::exception& e) {
        result.problems.push_back(std::string("cannot read the file: ") + e.what());
    }
    return result;
}

int number(const std::string& option, const char* text, int low, int high) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high)
        throw std::invalid_argument(option + " takes a number from " + std::to_string(low) + " to " +
                                    std::to_string(high));
    return static_cast<int>(value);
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&] {
            if (i + 1 >= argc)
                throw std::invalid_argument(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--trials") {
            options.trials = number(arg, value(), 1, 100000);
        } else if (arg == "--batch") {
            options.batch = number(arg, value(), 1, 10000);
        } else if (arg == "--max-delay") {
            options.maxDelayMs = number(arg, value(), 1, 600000);
        } else if (arg == "--seed") {
            options.seed = static_cast<std::uint32_t>(number(arg, value(), 0, 2147483647));
            options.seedGiven = true;
        } else if (arg == "--repair") {
            options.repair = true;
        } else if (arg == "--folder") {
            options.folder = value();
        } else {
            throw std::invalid_argument("unknown argument " + arg +
                                        "\nusage: rkcrashstress [--trials N] [--batch N] [--max-delay MS] "
                                        "[--seed N] [--repair] [--folder DIR]");
        }
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = parseOptions(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "rkcrashstress: " << e.what() << '\n';
        return 2;
    }
    if (!options.seedGiven)
        options.seed = std::random_device{}();
    std::mt19937 random(options.seed);
    std::filesystem::path folder;
    try {
        folder = options.folder.empty()
                     ? std::filesystem::temp_directory_path() / ("rkcrashstress-" + std::to_string(::getpid()))
                     : std::filesystem::path(options.folder);
        std::filesystem::create_directories(folder);
    } catch (const std::exception& e) {
        std::cerr << "rkcrashstress: " << e.what() << '\n';
        return 2;
    }

    int failed = 0;
    int neededRepair = 0;
    int repaired = 0;
    int unrepairedDamage = 0;
    std::int64_t reported = 0;
    std::int64_t found = 0;
    for (int trial = 1; trial <= options.trials; ++trial) {
        const std::filesystem::path path = folder / ("trial" + std::to_string(trial) + ".rkdb");
        TrialResult result;
        try {
            result = runTrial(path.string(), options, random);
        } catch (const std::exception& e) {
            result.problems.push_back(e.what());
        }
        reported += result.reported;
        found += result.found;
        neededRepair += result.neededRepair ? 1 : 0;
        repaired += result.repaired ? 1 : 0;
        unrepairedDamage += result.unrepaired.empty() ? 0 : 1;
        if (!result.problems.empty()) {
            ++failed;
            std::cerr << "trial " << trial << " (" << path.string() << ", kept): " << result.problems.front();
            if (result.problems.size() > 1)
                std::cerr << " (and " << result.problems.size() - 1 << " more problems)";
            std::cerr << '\n';
            continue;
        }
        // The files of a sound trial go; a failing trial's stay for a look.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
            if (entry.path().filename().string().rfind(path.filename().string(), 0) == 0)
                std::filesystem::remove(entry.path(), ignored);
        }
    }
    if (failed == 0 && options.folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::cout << "rkcrashstress: " << options.trials << " trials (seed " << options.seed << ", batch " << options.batch
              << ", kill within " << options.maxDelayMs << " ms" << (options.repair ? ", repair" : "")
              << "): " << reported << " records reported committed, " << found << " found, " << neededRepair
              << " files needed repair, " << repaired << " repaired, " << unrepairedDamage
              << " read unrepaired failed check, " << failed << " trials failed\n";
    return failed == 0 ? 0 : 1;
}
