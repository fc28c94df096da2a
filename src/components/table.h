// Table: the dataset component that opens one table of a database by name. It chooses the
// table's current index (by name, or by a list of fields), follows a master dataset through a
// range over that index (master_link.h), edits search keys, and carries the operations on the
// table itself: creating, deleting, emptying and renaming it, renaming a column, adding and
// dropping indexes, repairing, the last autoincrement value of a column, and the sort state the
// relational operators of the SQL layer ask for.
//
// Protocol. Set DatabaseName (or InMemory / Temporary) and TableName while inactive, then open.
// The current index is one text with a flag telling whether it is an index name or a field list;
// reading the other property gives empty. Table operations run on a short-lived exclusive cursor
// (the table's own cursor for index changes of an open table), hold the database while they run,
// and refuse to run inside a transaction of the database's session with their own error number
// (20175 to 20183) and the operation's name; emptying a table has no such check.
//
// Errors: "Missing TableName property" and "Cannot access index field '%s'" are DatabaseError,
// prefixed by the component's name; the framework's checks are DataError; everything else is
// rk::Exception from the error table. A failed operation leaves the table as it was, and a
// failed CreateTable creates nothing.
//
// Ownership: the table owns its cursor while open and its master link; it borrows the master
// source, which must outlive the link or be unset first. Not thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "components/dataset.h"
#include "components/master_link.h"
#include "engine/session/cursor.h"

namespace rk {

class LocalCursor;

class Table : public DataSet {
public:
    static constexpr std::string_view kTemporaryDatabaseName = "TEMP";

    using NotifyEvent = std::function<void(Table&)>;
    // Sender, percent done, and whether to go on (true when called).
    using ProgressEvent = std::function<void(Table&, int percentDone, bool& proceed)>;

    explicit Table(ComponentOwner* owner = nullptr);
    ~Table() override;

    // ---- Properties ----
    const std::string& tableName() const { return m_tableName; }
    // Requires an inactive dataset.
    void setTableName(std::string name);
    // The current index by name; empty while the index is chosen by fields.
    std::string indexName() const { return m_indexByFields ? std::string() : m_indexText; }
    // The current index as a ";"-separated field list; empty while it is chosen by name.
    std::string indexFieldNames() const { return m_indexByFields ? m_indexText : std::string(); }
    // Both require browse mode on an open table; a change drops the range, switches the cursor to
    // the index, applies the master link again and re-reads the records around the current one.
    void setIndexName(std::string name);
    void setIndexFieldNames(std::string fields);
    bool exclusive() const { return m_exclusive; }
    // Requires an inactive dataset.
    void setExclusive(bool exclusive);
    // A table of the engine's temporary database; setting it requires an inactive dataset and,
    // when true, names the database "TEMP".
    bool temporary() const { return m_temporary; }
    void setTemporary(bool temporary);
    data::DataSource* masterSource() const { return m_master.source(); }
    // Throws "Circular datalinks are not allowed" for a source that shows this table or one of
    // its details.
    void setMasterSource(data::DataSource* source) { m_master.setSource(source); }
    const std::string& masterFields() const { return m_master.fieldNames(); }
    void setMasterFields(std::string fields) { m_master.setFieldNames(std::move(fields)); }
    // Whether the definitions are kept with the component (set when they are changed here).
    bool storeDefs() const { return m_storeDefs; }
    void setStoreDefs(bool store) { m_storeDefs = store; }
    // Whether the table exists in the database; false for an empty DatabaseName and on any error.
    bool exists();

    // Notifications and progress of the long operations (copying, importing, restructuring).
    NotifyEvent beforeCopy, afterCopy, beforeImport, afterImport, beforeRestructure, afterRestructure;
    ProgressEvent onCopyProgress, onImportProgress, onRestructureProgress;

    // ---- Table operations ----
    // Requires an inactive dataset. Builds the definitions from the component's field and index
    // definitions (the framework's when the component has none) and creates the table, replacing
    // one of that name. Throws 30499 for a field without a name, 30453 for a text or byte column
    // without a size, 20257 for a compressed BLOB column without a level of 1 to 9.
    void createTable();
    // Closes an open table first.
    void deleteTable();
    // Requires an inactive dataset.
    void emptyTable();
    // Requires an inactive dataset; TableName takes the new name.
    void renameTable(const std::string& newName);
    // Requires an inactive dataset; opens the table exclusively for the change and closes it.
    void renameField(const std::string& oldName, const std::string& newName);
    // Throws 20046 for an empty name, 20047 for no fields, 20228 when the table cannot be locked
    // exclusively. An open table must be browsing.
    void addIndex(const std::string& name, const std::string& fields, const std::string& descFields = {},
                  const std::string& caseInsFields = {}, data::IndexOptions options = {});
    void deleteIndex(const std::string& name);
    // The last value this session's autoincrement column `fieldName` took.
    std::int64_t lastAutoInc(std::string_view fieldName);
    // Opens the table once in repair mode (counters and page index checked and rebuilt).
    void repairTable();
    // Whether every open of the table checks and rebuilds its counters and page index (as
    // repairTable() does once); set while a damaged file is copied. Requires an inactive dataset.
    bool repairOnOpen() const { return m_repairing; }
    void setRepairOnOpen(bool repair);

    // ---- Long operations (records copied by record_copier.h) ----
    // Each returns whether it did all its work; what it could not do is appended to `log`, one
    // line (ending with a line break) per problem.

    // Rebuilds the table with the component's current field and index definitions (read them
    // with fieldDefs(), then change advFieldDefs() / advIndexDefs()): the table is renamed
    // "OLD_<name>_<random>", a table of the former name is created and the records are copied,
    // each column to the column of the same object id (so renamed and changed columns keep their
    // values; a new column has id -1 and starts null), and the old table is dropped. Any failure
    // before the old table is dropped puts it back under its name with all its rows. Requires an
    // inactive dataset; throws 20180 inside a transaction (nothing changed).
    bool restructureTable(std::string& log);
    // Creates this table with `source`'s structure and copies its records by column name, errors
    // ignored (logged). The structure of a component dataset is its component definitions; of any
    // other dataset its field definitions and `indexes` (an index without fields is skipped and
    // logged; the first one without a name is named "idxPrimaryKey"). Requires an inactive
    // dataset. True exactly when nothing was logged.
    bool importTable(data::DataSet& source, std::string& log, const data::IndexDefs& indexes = {});

    struct CopyOptions {
        // The progress range the copy reports through onCopyProgress.
        int progressStart = 0;
        int progressEnd = 100;
        bool copyIndexes = true;
        // Drop a table of the new name first; otherwise that is an error (30448; 10515 in the
        // in-memory database).
        bool overwrite = false;
        // Log failures and go on (a failing field is copied as null, a failing record skipped);
        // a failure before any record is copied logs it and stops.
        bool ignoreErrors = false;
        // The database file to copy into (it must exist); empty: this table's database; "MEMORY":
        // the process's in-memory database.
        std::string targetFileName;
        std::string targetPassword;
    };
    // Copies the table with its records (and indexes when asked) into a table `newName` of the
    // target. Throws 30447 when the target is the table itself, 20297 for a definition without a
    // field object, 30448 / 10515 for an existing target, 30450 when it cannot be created, and
    // what opening the target file throws, unless errors are ignored; then each of these is logged
    // and the copy stops, returning false. `proceed` receives the progress callback's last answer:
    // false when the user stopped the copy (which returns false too). An open table stays open on
    // its record; a closed one is closed again.
    bool copyTable(const std::string& newName, std::string& log, const CopyOptions& options, bool& proceed);

    // ---- Sort state (relational operators) ----
    // The cursor selects an index ordering the rows by the fields (a temporary one when none
    // fits); IndexName takes its name.
    void sortByFields(const SortFields& fields);
    // Takes over `other`'s current index and DISTINCT state.
    void copyIndexState(Table& other);
    // Whether the cursor holds a sort made by sortByFields(); throws 20300 without a cursor.
    bool isSortedByFields() const;
    SortIndex createIndexForFields(const SortFields& fields);
    bool findIndexForFields(const SortFields& fields);

    // Reads the table's index definitions (through a short-lived cursor when closed) when they
    // are out of date.
    void updateIndexDefs();
    // Reads the table's field and index definitions afresh, the framework's and the component's
    // (through a short-lived cursor when closed): what a restructure starts from.
    void readTableDefinitions();

    data::DataSource* getDataSource() const override { return m_master.source(); }

protected:
    friend class MasterLink;

    std::unique_ptr<Cursor> createHandle() override;
    void afterCursorOpen() override;
    void internalInitFieldDefs() override;
    void beginKeyEdit(bool clear) override;
    void endKeyEdit(bool commit) override;
    void doOnNewRecord() override;
    void dataEvent(data::DataEvent event, std::intptr_t info = 0) override;

    // The detail side of the master link.
    void masterChanged();
    void masterDisabled();
    // Index field `position` (from 0) of the current index: DataError "Field index out of range"
    // beyond the index, "Cannot access index field '%s'" when it has no field object.
    data::Field& indexField(int position);

private:
    // Holds the database for the duration of an operation.
    class DatabaseHold {
    public:
        explicit DatabaseHold(Table& table) : m_table(table), m_set(!table.dbFlag(DatabaseFlag::FieldDefs)) {
            if (m_set)
                m_table.setDBFlag(DatabaseFlag::FieldDefs, true);
        }
        ~DatabaseHold() {
            if (m_set)
                m_table.setDBFlag(DatabaseFlag::FieldDefs, false);
        }
        DatabaseHold(const DatabaseHold&) = delete;
        DatabaseHold& operator=(const DatabaseHold&) = delete;

    private:
        Table& m_table;
        bool m_set;
    };

    std::string checkedTableName() const;
    // A closed cursor on the table as the table operations use it: exclusive, writable.
    std::unique_ptr<LocalCursor> operationCursor(const std::string& name);
    // An opened cursor with its definitions loaded, for reading the table's structure.
    std::unique_ptr<LocalCursor> definitionsCursor(const std::string& name);
    void refuseInTransaction(const ErrorDef& error, std::string_view operation) const;
    // The index name the current setting stands for on `cursor`'s table.
    std::string resolveIndexName(Cursor& cursor);
    void readIndexDefs(Cursor& cursor);
    void changeIndex(std::string text, bool byFields);
    void buildCreateDefinitions(const std::string& table, FieldDefs& fields, IndexDefs& indexes,
                                ConstraintDefs& constraints);
    // Runs `work` on the table's own cursor when open (browsing), else on a short-lived opened one.
    void withIndexCursor(const std::function<void(Cursor&)>& work);
    bool lockForMove(Cursor& cursor);
    // The long operations' steps (table_copy.cpp).
    bool putBackAfterFailedRestructure(const std::string& formerName, Table* created);
    bool copyIntoTarget(const std::string& newName, std::string& log, const CopyOptions& options, bool& proceed,
                        const std::string& targetDatabase, const std::string& targetLabel, bool ownDatabase);

    std::string m_tableName;
    std::string m_indexText;
    bool m_indexByFields = false;
    bool m_exclusive = false;
    bool m_temporary = false;
    bool m_storeDefs = false;
    bool m_repairing = false;
    MasterLink m_master;
};

}  // namespace rk
