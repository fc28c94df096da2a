// The table component's long operations: restructuring, importing and copying a table, each
// built on the record-copy loop of record_copier.h.
#include <memory>
#include <string>
#include <utility>

#include "components/component_messages.h"
#include "components/record_copier.h"
#include "components/table.h"
#include "engine/base/error_codes.h"
#include "engine/base/exception.h"
#include "engine/base/format.h"
#include "engine/os/system.h"

namespace rk {

namespace {

// Records posted before a copy commits its batch and starts the next one.
constexpr int kCopyBatchRecords = 2000;

// Returns the format text unfilled when formatText yields no value, so a log line is written even
// when its arguments cannot be applied.
std::string formatted(std::string_view format, std::initializer_list<FormatArg> args) {
    return formatText(format, std::span<const FormatArg>(args.begin(), args.size())).value_or(std::string(format));
}

// One log line: `format` with the arguments, then a line break.
void appendLine(std::string& log, std::string_view format, std::initializer_list<FormatArg> args) {
    log += formatted(format, args);
    log += '\n';
}

// A random number of at most six digits, as the names of scratch tables and databases carry.
std::string randomSuffix() {
    // std::to_string does not pad, so a draw of 42 gives "42", not "000042".
    return std::to_string(os::randomBelow(1000000));
}

// Switches a dataset's filtering off for a scope.
class FilterOff {
public:
    // Remembers whether filtering was on and switches it off only then, so the destructor restores
    // only what this object changed.
    explicit FilterOff(data::DataSet& dataSet) : m_dataSet(dataSet), m_was(dataSet.filtered()) {
        if (m_was)
            m_dataSet.setFiltered(false);
    }
    // Re-enabling the filter may throw; the error goes to handleApplicationException instead of
    // leaving a destructor, which could run during unwinding.
    ~FilterOff() {
        if (!m_was)
            return;
        try {
            m_dataSet.setFiltered(true);
        } catch (...) {
            data::handleApplicationException(std::current_exception());
        }
    }
    // Not copyable, so the filter is restored exactly once.
    FilterOff(const FilterOff&) = delete;
    FilterOff& operator=(const FilterOff&) = delete;

private:
    data::DataSet& m_dataSet;
    bool m_was;
};

// Clears the target first, so it holds only the source's fields. Only name, type, size and the
// required flag are carried over. The target is then marked as updated.
void copyFieldDefs(const data::FieldDefs& source, data::FieldDefs& target) {
    target.clear();
    for (const data::FieldDef& def : source)
        target.add(def.name, def.dataType, def.size, def.required);
    target.setUpdated(true);
}

// Used on failure paths, so an error from closing is reported through handleApplicationException
// and does not replace the exception being handled.
void closeQuietly(data::DataSet& dataSet) {
    try {
        dataSet.close();
    } catch (...) {
        data::handleApplicationException(std::current_exception());
    }
}

// A negative objectId means the column carries no id. An empty list gives false.
bool hasObjectIds(const AdvFieldDefs& columns) {
    for (int i = 0; i < columns.count(); ++i) {
        if (columns.at(i).objectId >= 0)
            return true;
    }
    return false;
}

// The progress callback of the copier over a table's progress event.
RecordCopier::Progress progressOf(Table& table, const Table::ProgressEvent& event, bool* answer = nullptr) {
    // The callback holds `table` and `event` by reference, so it must not outlive them; each
    // copier below is destroyed before they are. `proceed` starts true, so without a handler the
    // copy goes on. `answer` receives the latest answer on each call.
    return [&table, &event, answer](int percent) {
        bool proceed = true;
        if (event)
            event(table, percent, proceed);
        if (answer != nullptr)
            *answer = proceed;
        return proceed;
    };
}

void notify(Table& table, const Table::NotifyEvent& event) {
    if (event)
        event(table);
}

}  // namespace

// ---- Restructuring -----------------------------------------------------------------------------

bool Table::restructureTable(std::string& log) {
    checkInactive();
    const std::string formerName = checkedTableName();
    {
        // The hold lives only for the transaction check and ends before the table is renamed.
        DatabaseHold hold(*this);
        refuseInTransaction(error::kRestructureInTransaction, "RestructureTable");
    }
    // The new structure as the program left it; renaming and opening read the old one afresh.
    const AdvFieldDefs columns(advFieldDefs());
    AdvIndexDefs indexList;
    indexList.assign(advIndexDefs(), true);
    data::FieldDefs frameworkFields;
    data::IndexDefs frameworkIndexes;
    // Without advanced columns, the framework field and index definitions are saved here, before
    // the rename reloads them.
    if (columns.count() == 0) {
        copyFieldDefs(fieldDefs(), frameworkFields);
        frameworkIndexes = indexDefs();
    }

    // Renaming first frees the name for the new table; "Orders" becomes, for example,
    // "OLD_Orders_48213".
    renameTable("OLD_" + formerName + "_" + randomSuffix());

    Table created;
    created.setSessionName(sessionName());
    created.setDatabaseName(databaseName());
    // The new table is placed in the same session and database as this one, and takes over its
    // temporary flag.
    created.m_temporary = m_temporary;
    created.setTableName(formerName);
    if (columns.count() > 0) {
        created.advFieldDefs().assign(columns);
        created.advIndexDefs().assign(indexList);
    } else {
        copyFieldDefs(frameworkFields, created.fieldDefs());
        created.indexDefs() = frameworkIndexes;
    }
    try {
        // If creation fails, the old table is renamed back with nothing to drop. A
        // create-in-transaction error is raised again as the restructure-in-transaction error; any
        // other error is only logged, and the call returns false.
        created.createTable();
    } catch (const std::exception& error) {
        appendLine(log, messages::kRestructureCreateFailed, {error.what()});
        putBackAfterFailedRestructure(formerName, nullptr);
        const auto* engineError = dynamic_cast<const Exception*>(&error);
        if (engineError != nullptr && engineError->code() == error::kCreateTableInTransaction.code)
            throw Exception(error::kRestructureInTransaction, "RestructureTable");
        return false;
    }
    // The definitions the table was made of: each column carries the id of the column it follows.
    const AdvFieldDefs made(created.advFieldDefs());

    bool copied = false;
    // The catch below adds its own line only when nothing was logged after this point.
    const std::size_t logBefore = log.size();
    try {
        open();
        created.open();
        notify(*this, beforeRestructure);
        {
            FilterOff unfiltered(*this);
            RecordCopier copier(*this, created, log);
            copier.setTableName(formerName);
            // This copy reports progress from 0 to 99.
            copier.setProgress(0, 99, progressOf(*this, onRestructureProgress));
            // Only when the created columns carry ids is the copier told to pair the renamed
            // table's columns with the new ones by identity.
            if (hasObjectIds(made))
                copier.matchByIdentity(advFieldDefs(), made);
            copier.setBatchSize(kCopyBatchRecords);
            // The copier runs inside this block, so FilterOff restores the filter before
            // afterRestructure fires and before the tables close.
            copied = copier.run();
        }
        notify(*this, afterRestructure);
        created.close();
        close();
    } catch (const std::exception& error) {
        if (log.size() == logBefore)
            appendLine(log, messages::kRestructureCopyFailed, {error.what()});
        closeQuietly(created);
        closeQuietly(*this);
        copied = false;
    }
    // On failure the new table is dropped and the old one gets its name back.
    if (!copied) {
        putBackAfterFailedRestructure(formerName, &created);
        return false;
    }

    bool result = true;
    try {
        // This component still names the renamed old table, so that is the table dropped here. A
        // failure is logged and makes the result false, but the new table stays in place.
        deleteTable();
    } catch (const std::exception& error) {
        appendLine(log, messages::kRestructureDeleteFailed, {error.what()});
        result = false;
    }
    // The component now refers to the new table under the former name.
    m_tableName = formerName;
    dataEvent(data::DataEvent::PropertyChange);
    return result;
}

// Returns true whenever it returns. Errors from dropping the new table are swallowed, but an error
// from the rename propagates to the caller.
bool Table::putBackAfterFailedRestructure(const std::string& formerName, Table* created) {
    if (created != nullptr) {
        try {
            created->deleteTable();
        } catch (...) {
            // The old table goes back under its name below whatever is left of the new one; a
            // new table that cannot be dropped keeps the name taken, and the rename reports it.
        }
    }
    renameTable(formerName);
    return true;
}

// ---- Importing ---------------------------------------------------------------------------------

bool Table::importTable(data::DataSet& source, std::string& log, const data::IndexDefs& indexes) {
    // Declared before the checks, so the source's filter comes back on any exit, including
    // exceptions thrown by the checks.
    FilterOff unfiltered(source);
    // The result is whether nothing was added to the log from here on.
    const std::size_t logBefore = log.size();
    checkInactive();
    checkedTableName();
    advIndexDefs().clear();
    advFieldDefs().clear();
    indexDefs().clear();
    fieldDefs().clear();
    fieldDefs().setUpdated(true);

    // A source of this library with advanced columns gives its advanced definitions. Any other
    // source gives its framework fields plus the `indexes` argument. Indexes without fields are
    // skipped, which logs a line and makes the import report false.
    auto* component = dynamic_cast<DataSet*>(&source);
    if (component != nullptr && component->advFieldDefs().count() > 0) {
        advFieldDefs().assign(component->advFieldDefs());
        advIndexDefs().assign(component->advIndexDefs(), true);
    } else {
        copyFieldDefs(source.fieldDefs(), fieldDefs());
        for (const data::IndexDef& index : indexes) {
            if (index.fieldList().empty()) {
                appendLine(log, messages::kImportIndexSkipped, {index.name});
                continue;
            }
            data::IndexDef& added = indexDefs().add(index.name, index.fields, index.options);
            added.descFields = index.descFields;
            added.caseInsFields = index.caseInsFields;
        }
    }
    bool named = false;
    // Only the first unnamed index gets the primary key name. The advanced list is searched before
    // the framework list, and `named` also stops the second loop.
    for (int i = 0; i < advIndexDefs().count() && !named; ++i) {
        if (advIndexDefs().at(i).name.empty()) {
            advIndexDefs().at(i).name = messages::kPrimaryKeyIndexName;
            named = true;
        }
    }
    for (int i = 0; i < indexDefs().count() && !named; ++i) {
        if (indexDefs().at(i).name.empty()) {
            indexDefs().at(i).name = messages::kPrimaryKeyIndexName;
            named = true;
        }
    }

    try {
        // If creation fails, the table is not opened and false is returned.
        createTable();
    } catch (const std::exception& error) {
        appendLine(log, messages::kImportCreateFailed, {error.what()});
        return false;
    }
    // From here on, any exception closes the table and is raised again. Copy errors are caught by
    // the inner handler and logged, and afterImport still fires.
    open();
    try {
        notify(*this, beforeImport);
        RecordCopier copier(source, *this, log);
        copier.setTableName(tableName());
        copier.setProgress(0, 100, progressOf(*this, onImportProgress));
        // Record errors are written to the log rather than thrown, and each one makes the result
        // false.
        copier.setIgnoreErrors(true);
        copier.setBatchSize(kCopyBatchRecords);
        try {
            copier.run();
        } catch (const std::exception& error) {
            appendLine(log, messages::kImportCopyFailed, {error.what()});
        }
        notify(*this, afterImport);
    } catch (...) {
        closeQuietly(*this);
        throw;
    }
    close();
    return log.size() == logBefore;
}

// ---- Copying -----------------------------------------------------------------------------------

bool Table::copyTable(const std::string& newName, std::string& log, const CopyOptions& options, bool& proceed) {
    // Starts true; only the copy's progress handler can set it to false.
    proceed = true;
    checkedTableName();
    const bool wasActive = active();
    data::Bookmark mark;
    // An open table must be in browse mode. Its position is saved as a bookmark, then the table is
    // closed and reopened. The position is restored at the end if the bookmark is still valid.
    if (wasActive) {
        checkBrowseMode();
        mark = bookmark();
        close();
    }
    open();
    bool result = false;
    try {
        std::unique_ptr<Database> targetFile;
        std::string targetDatabase = databaseName();
        std::string targetLabel = databaseName();
        bool ownDatabase = true;
        // An empty file name copies into this table's own database. The memory database name
        // selects the memory database. Any other name opens a separate silent Database on that
        // file under a random "TempDb" name.
        if (!options.targetFileName.empty()) {
            ownDatabase = false;
            if (data::sameName(options.targetFileName, kMemoryDatabaseName)) {
                targetDatabase = std::string(kMemoryDatabaseName);
                targetLabel = targetDatabase;
            } else {
                targetFile = std::make_unique<Database>();
                targetFile->setSessionName(sessionName());
                targetFile->setDatabaseName("TempDb" + randomSuffix());
                targetFile->setDatabaseFileName(options.targetFileName);
                targetFile->setPassword(options.targetPassword);
                targetFile->setSilentMode(true);
                targetLabel = options.targetFileName;
                try {
                    targetFile->open();
                } catch (const std::exception& error) {
                    // An open failure propagates unless errors are ignored. Otherwise it is
                    // logged, and the code below restores the table's state and returns false.
                    if (!options.ignoreErrors)
                        throw;
                    // Nothing is written anywhere else in its place.
                    appendLine(log, messages::kCopyTargetOpenFailed,
                               {tableName(), options.targetFileName, error.what()});
                    targetFile.reset();
                }
                if (targetFile == nullptr) {
                    if (wasActive && !mark.empty() && bookmarkValid(mark))
                        gotoBookmark(mark);
                    else if (!wasActive)
                        close();
                    return false;
                }
                targetDatabase = targetFile->databaseName();
                // The same file reached under this session is the same database.
                if (database()->engineSession() != nullptr && targetFile->engineSession() != nullptr &&
                    database()->engineSession()->databaseData() == targetFile->engineSession()->databaseData())
                    ownDatabase = true;
            }
        }
        result = copyIntoTarget(newName, log, options, proceed, targetDatabase, targetLabel, ownDatabase);
    } catch (...) {
        if (!wasActive)
            closeQuietly(*this);
        throw;
    }
    if (wasActive) {
        if (!mark.empty() && bookmarkValid(mark))
            gotoBookmark(mark);
    } else {
        close();
    }
    return result;
}

bool Table::copyIntoTarget(const std::string& newName, std::string& log, const CopyOptions& options, bool& proceed,
                           const std::string& targetDatabase, const std::string& targetLabel, bool ownDatabase) {
    const std::string name = tableName();
    // A copy under the same name is refused in this table's own database, and in the memory
    // database when this table is held in memory.
    const bool memoryTarget = data::sameName(targetDatabase, kMemoryDatabaseName);
    const bool sameDatabase = ownDatabase || (memoryTarget && inMemory());
    if (sameDatabase && data::sameName(newName, name)) {
        if (!options.ignoreErrors)
            throw Exception(error::kCopyTableIntoItself, databaseName(), name);
        appendLine(log, error::kCopyTableIntoItself.text, {databaseName(), name});
        return false;
    }
    // Every field definition must resolve to a field object, or the copy stops before anything is
    // created.
    for (const data::FieldDef& def : fieldDefs()) {
        if (findField(def.name) != nullptr)
            continue;
        if (!options.ignoreErrors)
            throw Exception(error::kCopyFieldObjectMissing, name, def.name);
        appendLine(log, error::kCopyFieldObjectMissing.text, {name, def.name});
        return false;
    }
    notify(*this, beforeCopy);

    Table target;
    target.setSessionName(sessionName());
    target.setDatabaseName(targetDatabase);
    // The temporary flag is carried over only within this table's own database.
    if (ownDatabase)
        target.m_temporary = m_temporary;
    target.setTableName(newName);
    target.advFieldDefs().assign(advFieldDefs());
    if (options.copyIndexes)
        target.advIndexDefs().assign(advIndexDefs(), true);

    // An existing target is refused unless overwrite is set, with a memory-specific message when
    // the target is the memory database. With overwrite set, it is dropped and then created again.
    if (target.exists()) {
        if (!options.overwrite) {
            const ErrorDef& exists = memoryTarget ? error::kCopyMemoryTableExists : error::kCopyTableExists;
            if (!options.ignoreErrors)
                throw Exception(exists, targetLabel, newName);
            appendLine(log, exists.text, {targetLabel, newName});
            return false;
        }
        target.deleteTable();
    }
    try {
        target.createTable();
    } catch (const std::exception& error) {
        if (!options.ignoreErrors)
            throw Exception(error::kCopyCreateTableFailed, targetLabel, newName, std::string_view(error.what()));
        appendLine(log, error::kCopyCreateTableFailed.text, {targetLabel, newName, error.what()});
        return false;
    }

    target.open();
    bool stopped = false;
    try {
        RecordCopier copier(*this, target, log);
        copier.setTableName(name);
        // `proceed` holds the handler's latest answer over the range taken from the options.
        copier.setProgress(options.progressStart, options.progressEnd, progressOf(*this, onCopyProgress, &proceed));
        copier.setIgnoreErrors(options.ignoreErrors);
        copier.setBatchSize(kCopyBatchRecords);
        copier.run();
        // The result is false when the copier reports that it stopped. If run() throws instead,
        // the target is closed and afterCopy does not fire.
        stopped = copier.stopped();
    } catch (...) {
        closeQuietly(target);
        throw;
    }
    target.close();
    notify(*this, afterCopy);
    return !stopped;
}

}  // namespace rk
