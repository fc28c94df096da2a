#include "components/copying_repairer.h"

#include <cerrno>
#include <vector>

#include "components/component_messages.h"
#include "components/database_copier.h"
#include "engine/base/error_codes.h"
#include "engine/base/exception.h"
#include "engine/base/format.h"
#include "engine/os/os_file.h"
#include "engine/os/system.h"

namespace rk {

namespace {

// Second names tried for the original: FILE.damaged, FILE.damaged2, ... FILE.damaged99.
constexpr int kBackupNames = 99;
constexpr std::size_t kCopyChunk = 1 << 20;

void removeQuietly(os::FileSystem& fs, const std::string& path) {
    if (fs.exists(path))
        (void)fs.remove(path);
}

// Whether a failed link means the file system has no second names (rather than a real failure).
bool noSecondNames(int error) {
    return error == EPERM || error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EMLINK;
}

// Copies the bytes of `from` into a new file `to` and syncs it; the status of the first failure.
os::Status copyBytes(os::FileSystem& fs, const std::string& from, const std::string& to) {
    os::Status status;
    std::unique_ptr<os::OsFile> source = fs.open(from, os::Access::ReadOnly, false, status);
    if (!source)
        return status;
    std::unique_ptr<os::OsFile> target = fs.open(to, os::Access::ReadWrite, true, status);
    if (!target)
        return status;
    std::vector<char> chunk(kCopyChunk);
    int64_t position = 0;
    for (;;) {
        std::size_t done = 0;
        status = source->read(position, chunk.data(), chunk.size(), done);
        if (!status.ok() || done == 0)
            break;
        status = target->write(position, chunk.data(), done);
        if (!status.ok())
            break;
        position += static_cast<int64_t>(done);
    }
    if (status.ok())
        status = target->sync();
    target.reset();
    if (!status.ok())
        removeQuietly(fs, to);
    return status;
}

// Gives the original a second name beside it and returns that name; throws 30562.
std::string keepOriginal(os::FileSystem& fs, const std::string& file) {
    const std::string base = CopyingRepairer::backupBaseName(file);
    for (int n = 1; n <= kBackupNames; ++n) {
        const std::string name = n == 1 ? base : base + std::to_string(n);
        if (fs.exists(name))
            continue;
        os::Status status = fs.link(file, name);
        if (!status.ok() && noSecondNames(status.error))
            status = copyBytes(fs, file, name);
        if (!status.ok())
            throw Exception(error::kRepairKeepOriginal, name, status.text());
        return name;
    }
    throw Exception(error::kRepairKeepOriginal, base, os::Status{EEXIST, os::Operation::Link}.text());
}

// A database component of the repair's own on a file of it, in the repaired database's session.
void prepare(Database& made, const Database& repaired, std::string_view role, const std::string& fileName) {
    made.setSessionName(repaired.sessionName());
    made.setDatabaseName(std::string(role) + std::to_string(os::randomBelow(1000000)));
    made.setDatabaseFileName(fileName);
    made.setPassword(repaired.password());
    made.setFileSystem(repaired.fileSystem());
    made.setLockRetryBudget(repaired.lockRetryBudget());
    made.setSilentMode(true);
}

// Removes the file at `path` when it exists, on every way out.
class RemovedAtEnd {
public:
    RemovedAtEnd(os::FileSystem& fs, std::string path) : m_fs(fs), m_path(std::move(path)) {}
    ~RemovedAtEnd() { removeQuietly(m_fs, m_path); }
    RemovedAtEnd(const RemovedAtEnd&) = delete;
    RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;

private:
    os::FileSystem& m_fs;
    std::string m_path;
};

void removeStale(os::FileSystem& fs, const std::string& path) {
    if (!fs.exists(path))
        return;
    const os::Status removed = fs.remove(path);
    if (!removed.ok())
        throw Exception(error::kRepairRemoveCopy, path, removed.text());
}

}  // namespace

CopyingRepairer& CopyingRepairer::instance() {
    static CopyingRepairer repairer;
    return repairer;
}

std::string CopyingRepairer::repairDatabase(Database& database) {
    os::FileSystem& fs = database.fileSystem();
    const std::string file = database.databaseFileName();
    const std::string copy = copyName(file);
    const std::string snapshot = snapshotName(file);
    removeStale(fs, copy);
    removeStale(fs, snapshot);

    // The file stays open for this process alone, read-only, until the copy has taken its place:
    // no other program writes it meanwhile, and nothing here does.
    Database original;
    prepare(original, database, "RepairOriginal", file);
    original.setExclusive(true);
    original.setReadOnly(true);
    original.open();
    // The copy reads a snapshot of the file: opening damaged tables rebuilds what they need in
    // the snapshot, never in the original.
    RemovedAtEnd snapshotGone(fs, snapshot);
    const os::Status taken = copyBytes(fs, file, snapshot);
    if (!taken.ok())
        throw Exception(error::kRepairSnapshot, file, taken.text());
    Database source;
    prepare(source, database, "RepairSource", snapshot);

    DatabaseCopySettings settings;
    settings.targetFileName = copy;
    settings.ignoreErrors = true;
    settings.before = [&database] {
        if (database.beforeRepair)
            database.beforeRepair(database);
    };
    settings.progress = [&database](int percent) {
        return database.onRepairProgress ? database.onRepairProgress(database, percent) : true;
    };
    settings.after = [&database] {
        if (database.afterRepair)
            database.afterRepair(database);
    };
    std::string messages;
    bool complete = false;
    try {
        DatabaseCopier copier(source, settings);
        complete = copier.run(messages);
    } catch (...) {
        removeQuietly(fs, copy);
        throw;
    }
    if (!complete) {
        removeQuietly(fs, copy);
        return messages.empty() ? std::string(messages::kUnknownError) : messages;
    }

    std::string backup;
    try {
        os::Status status;
        std::unique_ptr<os::OsFile> written = fs.open(copy, os::Access::ReadWrite, false, status);
        if (written)
            status = written->sync();
        written.reset();
        if (!status.ok())
            throw Exception(error::kRepairSyncCopy, copy, status.text());
        if (!messages.empty())
            backup = keepOriginal(fs, file);
        status = fs.rename(copy, file);
        if (!status.ok())
            throw Exception(error::kRepairReplace, copy, file, status.text());
    } catch (...) {
        removeQuietly(fs, copy);
        if (!backup.empty())
            removeQuietly(fs, backup);
        throw;
    }
    const os::Status synced = fs.syncFolder(file);
    if (!synced.ok())
        throw Exception(error::kRepairSyncFolder, file, synced.text());
    if (!backup.empty()) {
        const FormatArg args[] = {FormatArg(backup)};
        messages += formatText(messages::kRepairBackupKept, args).value_or(std::string(messages::kRepairBackupKept));
        messages += '\n';
    }
    return messages;
}

}  // namespace rk
