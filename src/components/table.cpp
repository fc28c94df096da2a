/*
 * Implements the Table dataset: it opens one named table through a LocalCursor, keeps the current
 * index as one text plus a by-fields flag, and drives the master link on that index. Cursor setup
 * happens in createHandle(), which also resolves the index once the index definitions are read.
 * Structure reads and table operations use short-lived cursors built by operationCursor() and
 * definitionsCursor(), under a DatabaseHold for their scope. Index definitions are cached by their
 * updated flag; any property change, and every index add or drop, clears it so the next read
 * fetches them again.
 */
#include "components/table.h"

#include <cstring>
#include <utility>

#include "components/component_messages.h"
#include "components/definition_conversions.h"
#include "data/data_errors.h"
#include "engine/base/error_codes.h"
#include "engine/base/exception.h"
#include "engine/base/format.h"
#include "engine/session/local_cursor.h"
#include "engine/types/data_types.h"

namespace rk {

namespace {

// Only spaces, tabs, CR and LF count as blanks: "  T1 " gives "T1", and "   " gives the empty
// string.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

std::string formatted(std::string_view format, std::string_view argument) {
    const FormatArg args[] = {FormatArg(argument)};
    // When formatText gives no value, the raw format text is returned instead.
    return formatText(format, args).value_or(std::string(format));
}

// Column types whose values have a declared length that must be positive.
bool needsLength(ColumnType type) {
    // Guid is rejected before the storage check, so it never needs a length, whatever its storage
    // type.
    if (type == ColumnType::Guid)
        return false;
    return isStringType(columnTypeToStorageType(type)) || isBytesColumnType(type);
}

}  // namespace

Table::Table(ComponentOwner* owner) : DataSet(owner), m_master(*this) {}

Table::~Table() {
    // A destructor must not throw, so a failing close is handed to the application's exception
    // handler.
    try {
        close();
    } catch (...) {
        data::handleApplicationException(std::current_exception());
    }
    m_master.setSource(nullptr);
}

// ---- Properties ------------------------------------------------------------------------------

void Table::setTableName(std::string name) {
    checkInactive();
    // An unchanged name sends no PropertyChange, so the cached index definitions stay valid.
    if (name == m_tableName)
        return;
    m_tableName = std::move(name);
    dataEvent(data::DataEvent::PropertyChange);
}

void Table::setExclusive(bool exclusive) {
    checkInactive();
    m_exclusive = exclusive;
}

void Table::setTemporary(bool temporary) {
    checkInactive();
    m_temporary = temporary;
    // Switching back to false leaves the database name as it was.
    if (temporary)
        setDatabaseName(std::string(kTemporaryDatabaseName));
}

void Table::setIndexName(std::string name) {
    changeIndex(std::move(name), false);
}

void Table::setIndexFieldNames(std::string fields) {
    changeIndex(std::move(fields), true);
}

void Table::changeIndex(std::string text, bool byFields) {
    if (active())
        checkBrowseMode();
    if (text == m_indexText && byFields == m_indexByFields)
        return;
    // A closed table only records the setting; createHandle() resolves it at the next open.
    if (!active()) {
        m_indexText = std::move(text);
        m_indexByFields = byFields;
        return;
    }
    Cursor& cursor = requireCursor();
    // The previous text and flag are kept so that a failure below restores them before rethrowing.
    const std::string oldText = std::exchange(m_indexText, std::move(text));
    const bool oldByFields = std::exchange(m_indexByFields, byFields);
    try {
        const std::string name = resolveIndexName(cursor);
        // The range is dropped before the switch, and the master link is applied again only after
        // the new index's fields are read.
        m_master.dropRange();
        cursor.setIndexName(name);
        readIndexFields();
        m_master.apply();
    } catch (...) {
        m_indexText = oldText;
        m_indexByFields = oldByFields;
        throw;
    }
    // The current record is made current on the cursor before the resync re-reads the records
    // around it.
    if (activeBuffer() != nullptr)
        internalSetToRecord(activeBuffer());
    resync(false, false);
}

std::string Table::resolveIndexName(Cursor& cursor) {
    // A name is used as it stands; a field list is looked up among the index definitions, and a
    // blank list or one matching no index gives the empty name.
    if (!m_indexByFields)
        return m_indexText;
    if (trimmed(m_indexText).empty())
        return {};
    readIndexDefs(cursor);
    const data::IndexDef* index = indexDefs().findForFields(m_indexText);
    return index != nullptr ? index->name : std::string();
}

bool Table::exists() {
    if (databaseName().empty())
        return false;
    // Any exception, including a failed database lookup, reports the table as missing.
    try {
        DatabaseHold hold(*this);
        return database()->tableExists(trimmed(m_tableName));
    } catch (...) {
        return false;
    }
}

// ---- Opening ---------------------------------------------------------------------------------

std::string Table::checkedTableName() const {
    std::string name = trimmed(m_tableName);
    if (name.empty())
        fail(messages::kMissingTableName);
    return name;
}

std::unique_ptr<Cursor> Table::createHandle() {
    const std::string name = checkedTableName();
    auto cursor = std::make_unique<LocalCursor>(*database()->engineSession(), name);
    cursor->setExclusive(m_exclusive);
    cursor->setReadOnly(readOnly() || database()->readOnly());
    cursor->setInMemory(inMemory());
    cursor->setTemporaryTable(m_temporary);
    // In memory, temp files are always off; a temporary table always allows them; otherwise the
    // database's setting decides.
    cursor->setDisableTempFiles(inMemory() ? true : (m_temporary ? false : database()->disableTempFiles()));
    cursor->setRepairOnOpen(m_repairing);
    cursor->open();
    // The cursor may open read-only even when asked otherwise, and the dataset follows what it
    // reports.
    setReadOnly(cursor->readOnly());
    // Cleared so the definitions are read from this new cursor rather than from an earlier cache.
    indexDefs().setUpdated(false);
    readIndexDefs(*cursor);
    const std::string index = resolveIndexName(*cursor);
    if (!index.empty())
        cursor->setIndexName(index);
    return cursor;
}

void Table::afterCursorOpen() {
    m_master.apply();
}

void Table::internalInitFieldDefs() {
    if (cursor() != nullptr) {
        DataSet::internalInitFieldDefs();
        return;
    }
    // Closed: the definitions are cleared first, so a blank name, no database or a missing table
    // leaves them empty rather than stale.
    fieldDefs().clear();
    const std::string name = trimmed(m_tableName);
    if (name.empty() || databaseName().empty())
        return;
    DatabaseHold hold(*this);
    if (!database()->tableExists(name))
        return;
    // The cursor lives only until this method returns.
    std::unique_ptr<LocalCursor> shortLived = definitionsCursor(name);
    readDefinitions(*shortLived);
}

void Table::readIndexDefs(Cursor& cursor) {
    // Cached definitions are kept until something clears the updated flag.
    if (indexDefs().updated())
        return;
    engineIndexesToAdv(cursor.getIndexDefs(), advIndexDefs());
    advIndexesToIndexDefs(advIndexDefs(), indexDefs());
    keepStoredIndexDefs();
    indexDefs().setUpdated(true);
}

void Table::updateIndexDefs() {
    if (indexDefs().updated())
        return;
    if (cursor() != nullptr) {
        readIndexDefs(*cursor());
        return;
    }
    DatabaseHold hold(*this);
    std::unique_ptr<LocalCursor> shortLived = definitionsCursor(checkedTableName());
    readIndexDefs(*shortLived);
}

void Table::readTableDefinitions() {
    if (cursor() != nullptr) {
        readDefinitions(*cursor());
    } else {
        DatabaseHold hold(*this);
        std::unique_ptr<LocalCursor> shortLived = definitionsCursor(checkedTableName());
        readDefinitions(*shortLived);
    }
    // Both caches are marked current, so the next index read does not reach the cursor again.
    fieldDefs().setUpdated(true);
    keepStoredIndexDefs();
    advIndexesToIndexDefs(advIndexDefs(), indexDefs());
    indexDefs().setUpdated(true);
}

void Table::dataEvent(data::DataEvent event, std::intptr_t info) {
    // Every property change marks the index definitions out of date before the framework handles
    // the event.
    if (event == data::DataEvent::PropertyChange)
        indexDefs().setUpdated(false);
    DataSet::dataEvent(event, info);
}

// ---- Keys and the master link ----------------------------------------------------------------

void Table::beginKeyEdit(bool clear) {
    Cursor& cursor = requireCursor();
    const auto size = static_cast<std::size_t>(cursor.keyBufferSize());
    std::uint8_t* key = keyBufferOf(KeyBuffer::Lookup);
    // The lookup key is saved first so that endKeyEdit(false) can put it back.
    std::memcpy(keyBufferOf(KeyBuffer::Saved), key, size);
    if (clear)
        cursor.initKeyBuffer({key, size});
    setCurrentKeyBuffer(KeyBuffer::Lookup);
}

void Table::endKeyEdit(bool commit) {
    Cursor& cursor = requireCursor();
    const auto size = static_cast<std::size_t>(cursor.keyBufferSize());
    std::uint8_t* key = keyBufferOf(KeyBuffer::Lookup);
    if (commit)
        key[cursor.keyInfoOffset()] = modified() ? 1 : 0;
    else
        std::memcpy(key, keyBufferOf(KeyBuffer::Saved), size);
}

void Table::doOnNewRecord() {
    // The master values go in before the framework's handler runs, so a new detail record starts
    // with the link fields filled.
    m_master.copyMasterValues();
    DataSet::doOnNewRecord();
}

data::Field& Table::indexField(int position) {
    const std::vector<int>& numbers = indexFieldNumbers();
    // For an index of two fields, positions 0 and 1 are valid and 2 raises the out-of-range error.
    if (position < 0 || position >= static_cast<int>(numbers.size()))
        dataSetError(data::message::kFieldIndexOutOfRange);
    const int fieldNo = numbers[static_cast<std::size_t>(position)];
    // A data field with that field number is returned; with none, the error names the column from
    // the cursor's current index definition.
    for (int i = 0; i < fields().count(); ++i) {
        data::Field& field = fields().at(i);
        if (field.fieldKind() == data::FieldKind::Data && field.fieldNo() == fieldNo)
            return field;
    }
    Cursor& cursor = requireCursor();
    std::string name;
    if (const IndexDef* index = cursor.getIndexDefs().findByName(cursor.indexName()))
        name = index->columns()[static_cast<std::size_t>(position)].fieldName;
    fail(formatted(messages::kCannotAccessIndexField, name));
}

bool Table::lockForMove(Cursor& cursor) {
    try {
        // A lock that throws counts as not taken, and the move then goes on without it.
        return cursor.lockTable(TableLockKind::Read, 1, false, 0);
    } catch (const Exception&) {
        return false;
    }
}

void Table::masterChanged() {
    checkBrowseMode();
    // Nothing moves when applying the link changed nothing.
    if (!m_master.apply())
        return;
    Cursor& cursor = requireCursor();
    const bool locked = lockForMove(cursor);
    // The read lock, when taken, is released both when first() succeeds and when it throws.
    try {
        first();
    } catch (...) {
        if (locked)
            cursor.unlockTable(TableLockKind::Read, true);
        throw;
    }
    if (locked)
        cursor.unlockTable(TableLockKind::Read, true);
}

void Table::masterDisabled() {
    checkBrowseMode();
    Cursor& cursor = requireCursor();
    // The active record is set on the cursor before the range goes, so the resync can find it
    // again.
    if (activeBuffer() != nullptr)
        internalSetToRecord(activeBuffer());
    // Without a range to drop there is nothing to re-read.
    if (!m_master.dropRange())
        return;
    const bool locked = lockForMove(cursor);
    try {
        resync(false, false);
    } catch (...) {
        if (locked)
            cursor.unlockTable(TableLockKind::Read, true);
        throw;
    }
    if (locked)
        cursor.unlockTable(TableLockKind::Read, true);
}

// ---- Table operations ------------------------------------------------------------------------

std::unique_ptr<LocalCursor> Table::operationCursor(const std::string& name) {
    auto cursor = std::make_unique<LocalCursor>(*database()->engineSession(), name);
    // The cursor is returned unopened; each caller opens it or runs its operation on it.
    cursor->setReadOnly(false);
    cursor->setExclusive(true);
    cursor->setInMemory(inMemory());
    cursor->setTemporaryTable(m_temporary);
    cursor->setDisableTempFiles(inMemory() ? true : (m_temporary ? false : database()->disableTempFiles()));
    return cursor;
}

std::unique_ptr<LocalCursor> Table::definitionsCursor(const std::string& name) {
    std::unique_ptr<LocalCursor> cursor = operationCursor(name);
    // Unlike an operation cursor, this one follows the table's own Exclusive setting and only
    // reads.
    cursor->setExclusive(m_exclusive);
    cursor->setReadOnly(true);
    cursor->open();
    cursor->loadFieldDefs();
    return cursor;
}

void Table::refuseInTransaction(const ErrorDef& error, std::string_view operation) const {
    // Without a database there is no transaction to refuse.
    if (database() != nullptr && database()->inTransaction())
        throw Exception(error, operation);
}

void Table::buildCreateDefinitions(const std::string& table, FieldDefs& fields, IndexDefs& indexes,
                                   ConstraintDefs& constraints) {
    data::FieldDefs& frameworkFields = fieldDefs();
    // Data fields missing from the framework's definitions are added with their type, size and
    // required flag.
    for (int i = 0; i < this->fields().count(); ++i) {
        const data::Field& field = this->fields().at(i);
        if (field.fieldKind() == data::FieldKind::Data && frameworkFields.find(field.fieldName()) == nullptr)
            frameworkFields.add(field.fieldName(), field.dataType(), field.size(), field.required());
    }
    AdvFieldDefs columns;
    // The component's own column definitions win; otherwise they are derived from the framework's.
    if (advFieldDefs().count() == 0)
        fieldDefsToAdv(frameworkFields, columns);
    else
        columns.assign(advFieldDefs());
    for (int i = 0; i < columns.count(); ++i) {
        const AdvFieldDef& column = columns.at(i);
        // Columns are counted from 1 in the error: the third column is field 3.
        if (trimmed(column.name).empty())
            throw Exception(error::kMissingFieldName, i + 1, table);
        if (needsLength(column.columnType) && column.size <= 0)
            throw Exception(error::kCreateTableBadFieldSize, table, column.name, columnTypeName(column.columnType),
                            column.size);
        // The level is checked only for a compressed BLOB: with an algorithm set, levels 0 and 10
        // are rejected and 1 to 9 pass.
        if (isBlobColumnType(column.columnType) && column.blobCompressionAlgorithm != 0 &&
            (column.blobCompressionMode < 1 || column.blobCompressionMode > 9))
            throw Exception(error::kInvalidBlobCompressionMode, column.name, table);
    }
    normalizeFieldsForCreate(columns);

    AdvIndexDefs indexList;
    if (advIndexDefs().count() == 0)
        indexDefsToAdvIndexes(indexDefs(), indexList);
    else
        indexList.assign(advIndexDefs());
    normalizeIndexesForCreate(indexList, columns);

    data::FieldDefs columnDefs;
    advToFieldDefs(columns, columnDefs);
    // Index definitions are converted against the field definitions made from the checked columns.
    advIndexesToEngine(indexList, columnDefs, indexes);
    advToEngine(columns, fields, indexes, constraints, m_temporary);

    // Accepted: the component's definitions become what the table is made of.
    advFieldDefs().assign(columns);
    advIndexDefs().assign(indexList);
    advToFieldDefs(columns, frameworkFields);
    advIndexesToIndexDefs(indexList, indexDefs());
}

void Table::createTable() {
    checkInactive();
    const std::string name = checkedTableName();
    DatabaseHold hold(*this);
    refuseInTransaction(error::kCreateTableInTransaction, "CreateTable");
    FieldDefs fields;
    IndexDefs indexes;
    ConstraintDefs constraints;
    buildCreateDefinitions(name, fields, indexes, constraints);
    // The cursor exists only for this statement.
    operationCursor(name)->createTable(fields, indexes, constraints);
    // The table now has new indexes, so the cached definitions are read again when next needed.
    indexDefs().setUpdated(false);
}

void Table::deleteTable() {
    const std::string name = checkedTableName();
    // An open table is closed before its file is dropped.
    if (active())
        close();
    DatabaseHold hold(*this);
    refuseInTransaction(error::kDeleteTableInTransaction, "DeleteTable");
    operationCursor(name)->deleteTable();
    dataEvent(data::DataEvent::PropertyChange);
}

void Table::emptyTable() {
    checkInactive();
    const std::string name = checkedTableName();
    DatabaseHold hold(*this);
    // Unlike the other table operations, emptying has no transaction check.
    operationCursor(name)->emptyTable();
}

void Table::renameTable(const std::string& newName) {
    checkInactive();
    const std::string name = checkedTableName();
    DatabaseHold hold(*this);
    refuseInTransaction(error::kRenameTableInTransaction, "RenameTable");
    operationCursor(name)->renameTable(newName);
    // The new name is stored only after the engine renamed the table.
    m_tableName = newName;
    dataEvent(data::DataEvent::PropertyChange);
}

void Table::renameField(const std::string& oldName, const std::string& newName) {
    checkInactive();
    checkedTableName();
    DatabaseHold hold(*this);
    refuseInTransaction(error::kRenameFieldInTransaction, "RenameField");
    const bool wasExclusive = m_exclusive;
    // Exclusive is forced only for the open and is restored on success and on failure.
    m_exclusive = true;
    try {
        open();
        requireCursor().renameField(oldName, newName);
        close();
    } catch (...) {
        m_exclusive = wasExclusive;
        close();
        throw;
    }
    m_exclusive = wasExclusive;
    dataEvent(data::DataEvent::PropertyChange);
}

void Table::withIndexCursor(const std::function<void(Cursor&)>& work) {
    if (active()) {
        checkBrowseMode();
        work(requireCursor());
        return;
    }
    // A closed table gets an opened cursor with its fields loaded, destroyed when this method
    // returns.
    std::unique_ptr<LocalCursor> shortLived = operationCursor(checkedTableName());
    shortLived->open();
    shortLived->loadFieldDefs();
    work(*shortLived);
}

void Table::addIndex(const std::string& name, const std::string& fields, const std::string& descFields,
                     const std::string& caseInsFields, data::IndexOptions options) {
    if (trimmed(name).empty())
        throw Exception(error::kAddIndexInvalidName, name);
    // A list that parses to no field names is refused before the database is touched.
    if (parseFieldList(fields).empty())
        throw Exception(error::kAddIndexFieldNotFound, fields);
    const std::string table = checkedTableName();
    DatabaseHold hold(*this);
    refuseInTransaction(error::kAddIndexInTransaction, "AddIndex");
    withIndexCursor([&](Cursor& cursor) {
        data::FieldDefs columns;
        engineToFieldDefs(cursor.visibleFields(), cursor.constraints(), columns);
        IndexDef definition;
        indexPartsToEngine(definition, name, fields, columns, {}, caseInsFields, descFields, false, options);
        // The exclusive lock is released whether adding the index succeeds or throws.
        if (!cursor.lockTable(TableLockKind::Exclusive, 1, false, 0))
            throw Exception(error::kAddIndexTableLocked, table);
        try {
            cursor.addIndex(definition);
        } catch (...) {
            cursor.unlockTable(TableLockKind::Exclusive, true);
            throw;
        }
        cursor.unlockTable(TableLockKind::Exclusive, true);
    });
    // The cache is cleared and, for an open table, filled again at once from its cursor.
    indexDefs().setUpdated(false);
    if (active())
        updateIndexDefs();
}

void Table::deleteIndex(const std::string& name) {
    checkedTableName();
    DatabaseHold hold(*this);
    refuseInTransaction(error::kDeleteIndexInTransaction, "DeleteIndex");
    withIndexCursor([&](Cursor& cursor) { cursor.deleteIndex(name); });
    indexDefs().setUpdated(false);
    if (active())
        updateIndexDefs();
}

void Table::setRepairOnOpen(bool repair) {
    checkInactive();
    m_repairing = repair;
}

void Table::repairTable() {
    DatabaseHold hold(*this);
    std::unique_ptr<LocalCursor> repairing = operationCursor(checkedTableName());
    repairing->setExclusive(m_exclusive);
    repairing->setRepairOnOpen(true);
    // The cursor is destroyed on return, so the table is repaired and closed again.
    repairing->open();
}

// ---- Sort state --------------------------------------------------------------------------------

void Table::sortByFields(const SortFields& fields) {
    Cursor& cursor = requireCursor();
    cursor.sortByFields(fields);
    // After the sort the table is set by name to the cursor's index, so IndexFieldNames reads
    // empty.
    m_indexText = cursor.indexName();
    m_indexByFields = false;
    readIndexFields();
}

void Table::copyIndexState(Table& other) {
    Cursor& source = other.requireCursor();
    Cursor& target = requireCursor();
    target.setIndexName(source.indexName());
    // The DISTINCT field count goes with the index name so that both tables report the same sort
    // state.
    target.setDistinctFieldCount(source.distinctFieldCount());
    m_indexText = source.indexName();
    m_indexByFields = false;
    readIndexFields();
}

bool Table::isSortedByFields() const {
    if (cursor() == nullptr)
        throw Exception(error::kSortStateNoCursor);
    // A positive DISTINCT field count is what marks a sort made by sortByFields().
    return cursor()->distinctFieldCount() > 0;
}

SortIndex Table::createIndexForFields(const SortFields& fields) {
    return requireCursor().createIndexForFields(fields);
}

bool Table::findIndexForFields(const SortFields& fields) {
    return requireCursor().findIndexForFields(fields);
}

std::int64_t Table::lastAutoInc(std::string_view fieldName) {
    Cursor& cursor = requireCursor();
    // The field is found by name among the cursor's table fields and passed by its position.
    return cursor.getLastAutoincValue(cursor.tableFields().indexOfName(fieldName));
}

}  // namespace rk
