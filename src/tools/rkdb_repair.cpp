#include "tools/rkdb_repair.h"

#include <charconv>
#include <iostream>
#include <memory>
#include <sstream>

#include "components/database.h"
#include "engine/base/error_codes.h"
#include "engine/base/exception.h"
#include "engine/os/os_file.h"
#include "engine/storage/retry_lock.h"
#include "tools/password_input.h"
#include "tools/rkdb_commands.h"

namespace rk::tools {
namespace {

constexpr long kDefaultWaitSeconds = 5;
constexpr uint32_t kLockRetryPauseMs = 20;

// FILE and --wait SECONDS, each at most once.
struct FileArguments {
    std::string file;
    long waitSeconds = kDefaultWaitSeconds;
};

FileArguments parseFileArguments(const std::vector<std::string>& args) {
    FileArguments parsed;
    bool waitGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--wait") {
            if (waitGiven)
                throw UsageError("--wait is given twice");
            if (i + 1 >= args.size())
                throw UsageError("--wait needs a value");
            const std::string& text = args[++i];
            long value = -1;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (ec != std::errc{} || end != text.data() + text.size() || value < 0 || value > 3600)
                throw UsageError("--wait takes a number from 0 to 3600");
            parsed.waitSeconds = value;
            waitGiven = true;
        } else if (arg.rfind("--", 0) == 0) {
            throw UsageError("unknown option " + arg);
        } else if (parsed.file.empty()) {
            parsed.file = arg;
        } else {
            throw UsageError("unexpected argument " + arg);
        }
    }
    if (parsed.file.empty())
        throw UsageError("a database file name is needed");
    return parsed;
}

// A database component on the file, silent, with the password of RKDB_PASSWORD or one asked on
// the terminal until the engine takes it, waiting within --wait while another program holds the
// database lock. The component is left closed, its password the right one: opened read-only once
// to learn it, and to tell whether the file needs repair.
struct CheckedDatabase {
    std::unique_ptr<Database> database;
    bool needsRepair = false;
};

CheckedDatabase checkedDatabase(const FileArguments& parsed) {
    if (!os::FileSystem::native().isRegularFile(parsed.file))
        throw Failure("'" + parsed.file + "' is not a database file");
    CheckedDatabase checked;
    auto& database = checked.database;
    database = std::make_unique<Database>();
    database->setDatabaseName(parsed.file);
    database->setDatabaseFileName(parsed.file);
    database->setSilentMode(true);
    database->setLockRetryBudget(RetryBudget{static_cast<int>(parsed.waitSeconds * 1000 / kLockRetryPauseMs) + 1,
                                             kLockRetryPauseMs,
                                             [] { std::cerr << "waiting for the database lock..." << std::endl; }});
    usePasswordOfUser(*database);
    database->setReadOnly(true);
    database->open();
    checked.needsRepair = database->engineSession()->needsRepair();
    database->close();
    database->setReadOnly(false);
    return checked;
}

// Runs `work`, which opens the file for itself alone; the exclusive open refused because another
// program has the file open is said so, with the engine's message.
template <typename Work>
auto holdingAlone(const std::string& file, Work&& work) {
    try {
        return work();
    } catch (const Exception& e) {
        if (e.code() != error::kOpenFileFailed.code || e.message().find("'" + file + "'") == std::string::npos)
            throw;
        throw Failure("'" + file + "' is open in another program; close it there first (" + e.message() + ")");
    }
}

}  // namespace

int runRepair(const std::vector<std::string>& args) {
    const FileArguments parsed = parseFileArguments(args);
    CheckedDatabase checked = checkedDatabase(parsed);
    const std::string messages = holdingAlone(parsed.file, [&] { return checked.database->repairDatabase(); });
    std::cout << (messages.empty() ? std::string("ok\n") : messages);
    return 0;
}

int runCompact(const std::vector<std::string>& args) {
    const FileArguments parsed = parseFileArguments(args);
    CheckedDatabase checked = checkedDatabase(parsed);
    if (checked.needsRepair)
        throw Failure("the file needs repair first (rkdb repair " + parsed.file + ")");
    std::int64_t before = 0;
    std::int64_t after = 0;
    os::Status status;
    if (auto file = os::FileSystem::native().open(parsed.file, os::Access::ReadOnly, false, status))
        (void)file->size(before);
    holdingAlone(parsed.file, [&] { checked.database->truncateFreeSpace(); });
    if (auto file = os::FileSystem::native().open(parsed.file, os::Access::ReadOnly, false, status))
        (void)file->size(after);
    std::cout << "Size: " << before << " bytes before, " << after << " bytes after\n";
    return 0;
}

}  // namespace rk::tools
