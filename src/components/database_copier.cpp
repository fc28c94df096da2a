/*
 * Copies every table of a closed database into a new file. DatabaseCopier::run opens the source
 * exclusively and silently, in repair mode inside a transaction, then creates and opens a target
 * database on the target file and copies the tables one by one through copyTable, which relies on
 * a Table component's copy. The target reaches its file through a wrapper that records the first
 * failed file call, and run turns that record into a kCopyNotWritten error. With ignoreErrors,
 * each table is first repaired in the source session, and lost records or tables become lines of
 * the messages instead of exceptions. However run ends, a guard rolls back and closes the source,
 * restores Exclusive and SilentMode, and calls the after callback.
 */
#include "components/database_copier.h"

#include <exception>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

#include "components/component_messages.h"
#include "components/database.h"
#include "components/table.h"
#include "engine/base/error_codes.h"
#include "engine/base/exception.h"
#include "engine/base/format.h"
#include "engine/os/os_file.h"
#include "engine/os/system.h"
#include "engine/session/local_cursor.h"
#include "engine/session/local_session.h"

namespace rk {

namespace {

// When formatText fails, the format text itself is appended unformatted, so a line is still
// written.
void appendLine(std::string& log, std::string_view format, std::initializer_list<FormatArg> args) {
    log += formatText(format, std::span<const FormatArg>(args.begin(), args.size())).value_or(std::string(format));
    log += '\n';
}

// The file system the new file is written through: it passes every call on and remembers the
// first that failed, so that a copy the file system refused is never taken for a complete one
// (with errors ignored, a failure inside a table's copy only becomes a line of the messages).
class WatchedFile final : public os::OsFile {
public:
    WatchedFile(std::unique_ptr<os::OsFile> inner, std::optional<os::Status>& failure)
        : m_inner(std::move(inner)), m_failure(failure) {}

    os::Status read(int64_t position, void* buffer, size_t count, size_t& done) override {
        return seen(m_inner->read(position, buffer, count, done));
    }
    os::Status write(int64_t position, const void* buffer, size_t count) override {
        return seen(m_inner->write(position, buffer, count));
    }
    os::Status writeGather(int64_t position, const os::WriteSlice* slices, size_t sliceCount) override {
        return seen(m_inner->writeGather(position, slices, sliceCount));
    }
    os::Status size(int64_t& size) override { return seen(m_inner->size(size)); }
    os::Status truncate(int64_t size) override { return seen(m_inner->truncate(size)); }
    os::Status sync() override { return seen(m_inner->sync()); }
    // Locks, unlocks and access pass through unwatched, so a refused lock is not recorded as a
    // failed write.
    os::LockResult lock(int64_t position, int64_t count, os::LockKind kind, os::Status& status) override {
        return m_inner->lock(position, count, kind, status);
    }
    os::Status unlock(int64_t position, int64_t count) override { return m_inner->unlock(position, count); }
    os::Access access() const override { return m_inner->access(); }

private:
    // Keeps only the first failing status and returns each status unchanged, so the engine sees
    // the same result it would without the wrapper.
    os::Status seen(os::Status status) {
        if (!status.ok() && !m_failure)
            m_failure = status;
        return status;
    }

    std::unique_ptr<os::OsFile> m_inner;
    std::optional<os::Status>& m_failure;
};

class WatchedFileSystem final : public os::FileSystem {
public:
    explicit WatchedFileSystem(os::FileSystem& inner) : m_inner(inner) {}

    // The first failed call, if any.
    const std::optional<os::Status>& failure() const { return m_failure; }

    std::unique_ptr<os::OsFile> open(const std::string& path, os::Access access, bool create,
                                     os::Status& status) override {
        // An open that yields no file counts as a failure too; openTemporary and the path
        // operations below pass straight through and are not watched.
        std::unique_ptr<os::OsFile> file = m_inner.open(path, access, create, status);
        if (!file) {
            if (!m_failure)
                m_failure = status;
            return nullptr;
        }
        return std::make_unique<WatchedFile>(std::move(file), m_failure);
    }
    std::unique_ptr<os::OsFile> openTemporary(const std::string& prefix, os::Status& status) override {
        return m_inner.openTemporary(prefix, status);
    }
    bool exists(const std::string& path) override { return m_inner.exists(path); }
    bool isRegularFile(const std::string& path) override { return m_inner.isRegularFile(path); }
    bool isReadOnly(const std::string& path) override { return m_inner.isReadOnly(path); }
    os::Status makeWritable(const std::string& path) override { return m_inner.makeWritable(path); }
    os::Status remove(const std::string& path) override { return m_inner.remove(path); }
    os::Status rename(const std::string& from, const std::string& to) override { return m_inner.rename(from, to); }
    os::Status link(const std::string& from, const std::string& to) override { return m_inner.link(from, to); }
    os::Status syncFolder(const std::string& path) override { return m_inner.syncFolder(path); }

private:
    os::FileSystem& m_inner;
    std::optional<os::Status> m_failure;
};

// Used while an exception is already being handled, so a second error from close goes to the
// application handler instead of replacing it.
void closeQuietly(data::DataSet& dataSet) {
    try {
        dataSet.close();
    } catch (...) {
        data::handleApplicationException(std::current_exception());
    }
}

}  // namespace

DatabaseCopier::DatabaseCopier(Database& source, DatabaseCopySettings settings)
    : m_source(source), m_settings(std::move(settings)) {}

bool DatabaseCopier::run(std::string& messages) {
    // These checks run before the before callback and before the guard exists, so if one throws,
    // neither callback is called.
    m_source.checkDatabaseName();
    m_source.bindSession();
    m_source.checkClosed();
    m_stopped = false;
    m_tablesCopied = 0;
    if (m_settings.before)
        m_settings.before();
    messages.clear();

    // Whatever happens: the source closed without a write, its settings back, the after callback.
    const bool wasExclusive = m_source.exclusive();
    const bool wasSilent = m_source.silentMode();
    // Declared before written and target, so both are destroyed first. The target closes while its
    // watched file system still exists, and the source is closed only afterwards. The rollback
    // discards whatever repair mode wrote during the copy.
    struct Restore {
        DatabaseCopier& copier;
        bool exclusive;
        bool silent;
        ~Restore() {
            Database& source = copier.m_source;
            try {
                if (LocalSession* engine = source.engineSession()) {
                    if (engine->inTransaction())
                        engine->rollback();
                    engine->setRepairMode(false);
                }
                source.close();
            } catch (...) {
                data::handleApplicationException(std::current_exception());
            }
            source.setExclusive(exclusive);
            source.setSilentMode(silent);
            if (copier.m_settings.after)
                copier.m_settings.after();
        }
    } restore{*this, wasExclusive, wasSilent};

    m_source.setExclusive(true);
    m_source.setSilentMode(true);
    m_source.open();
    LocalSession& engine = *m_source.engineSession();
    // Repair mode and the open transaction let copyTable repair tables in this session; the
    // guard's rollback undoes those repairs, leaving the source file unchanged.
    engine.setRepairMode(true);
    engine.startTransaction();

    WatchedFileSystem written(m_source.fileSystem());
    const auto checkWritten = [&] {
        if (written.failure())
            throw Exception(error::kCopyNotWritten, m_settings.targetFileName, written.failure()->text());
    };
    Database target;
    target.setSessionName(m_source.sessionName());
    // A random suffix below 1000000, e.g. TempDatabase482913, keeps the target's name from
    // clashing with another database of the session.
    target.setDatabaseName("TempDatabase" + std::to_string(os::randomBelow(1000000)));
    target.setDatabaseFileName(m_settings.targetFileName);
    target.setFileSystem(written);
    // Any setting left empty in the copy settings is taken from the open source, so by default the
    // copy keeps the source's password, cipher and page layout.
    target.setPassword(m_settings.password.value_or(engine.password().password));
    target.setCryptoAlgorithm(m_settings.cryptoAlgorithm.value_or(engine.password().cryptoAlgorithm));
    target.setPageSize(m_settings.pageSize.value_or(engine.pageSize()));
    target.setExtentPageCount(m_settings.extentPageCount.value_or(engine.extentPageCount()));
    target.setMaxConnections(m_settings.maxConnections.value_or(engine.maxConnections()));
    target.setSilentMode(true);
    target.createDatabase();
    target.open();

    const std::vector<std::string> names = engine.tableNames();
    const int count = static_cast<int>(names.size());
    // A false from copyTable stops the remaining tables. checkWritten after each table turns a
    // refused write into an exception, even when ignoreErrors let the table's copy report it only
    // as a message.
    for (int i = 0; i < count && !m_stopped; ++i) {
        if (!copyTable(names[static_cast<std::size_t>(i)], i, count, messages))
            m_stopped = true;
        checkWritten();
    }
    // A stopped copy returns false without the final 100 percent report and without truncation.
    if (m_stopped) {
        target.close();
        return false;
    }
    if (m_settings.progress)
        m_settings.progress(100);
    target.close();
    // truncateFreeSpace opens the file exclusively, so the target must be closed first; it writes
    // through written, hence the second check.
    target.truncateFreeSpace();
    checkWritten();
    // With ignoreErrors the copy counts as complete even when the messages record lost records or
    // tables.
    return m_settings.ignoreErrors || messages.empty();
}

bool DatabaseCopier::copyTable(const std::string& name, int index, int count, std::string& messages) {
    const bool ignore = m_settings.ignoreErrors;
    Table table;
    table.setSessionName(m_source.sessionName());
    table.setDatabaseName(m_source.databaseName());
    table.setTableName(name);
    bool proceed = true;
    try {
        if (ignore) {
            // The count the table's counters claim, against the records its readable pages hold
            // once the table is repaired; the rebuilt index stays in this session's transaction
            // for the copy. Plain cursors: they read no record when they open.
            LocalSession& engine = *m_source.engineSession();
            // -1 marks counters that could not be read; it is never greater than readable, so it
            // never produces a loss line.
            std::int64_t stored = -1;
            try {
                LocalCursor counted(engine, name);
                counted.open();
                stored = counted.getRecordCount();
            } catch (const Exception&) {
                // Counters that cannot be read say nothing.
            }
            // For example, counters claiming 120 while the repaired cursor reads 100 give a line
            // reporting 20 records lost.
            LocalCursor repairing(engine, name);
            repairing.setRepairOnOpen(true);
            repairing.open();
            const std::int64_t readable = repairing.getRecordCount();
            if (stored > readable)
                appendLine(messages, messages::kRepairRecordsLost, {name, stored - readable});
        }
        table.onCopyProgress = [this](Table&, int percent, bool& answer) {
            if (m_settings.progress)
                answer = m_settings.progress(percent);
        };
        Table::CopyOptions options;
        // Each table gets an equal share of the progress range: table 1 of 3 reports from 33 to 66
        // percent, by integer division. count is at least 1 here, because run calls this only
        // inside its loop.
        options.progressStart = index * 100 / count;
        options.progressEnd = (index + 1) * 100 / count;
        options.copyIndexes = true;
        options.overwrite = false;
        options.ignoreErrors = ignore;
        options.targetFileName = m_settings.targetFileName;
        options.targetPassword = m_settings.password.value_or(m_source.engineSession()->password().password);
        if (table.copyTable(name, messages, options, proceed))
            ++m_tablesCopied;
    } catch (const std::exception& error) {
        // Without ignoreErrors the error leaves run after the table is closed. With it, the table
        // becomes a message line and the copy goes on, with proceed unchanged.
        closeQuietly(table);
        if (!ignore)
            throw;
        appendLine(messages, messages::kRepairTableLost, {name, error.what()});
    }
    return proceed;
}

}  // namespace rk
