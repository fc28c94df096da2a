// LocalCursor: tables, definitions, record values and navigation (the edit protocol, BLOB streams
// and batches are in local_cursor_edit.cpp).
#include "engine/session/local_cursor.h"

#include <algorithm>
#include <cstring>

#include "engine/base/exception.h"
#include "engine/disk/disk_database_data.h"
#include "engine/disk/disk_table_data.h"
#include "engine/expr/expression.h"
#include "engine/memory/temporary_table_data.h"
#include "engine/os/system.h"
#include "engine/session/local_session.h"
#include "engine/types/collation.h"

namespace rk {

LocalCursor::LocalCursor() = default;

// Only the session and table name are set; the cursor stays closed until open() or openOnTable().
LocalCursor::LocalCursor(LocalSession& session, std::string tableName) {
    m_session = &session;
    m_tableName = std::move(tableName);
}

LocalCursor::~LocalCursor() {
    try {
        // Exceptions must not leave a destructor, so whatever close() throws is swallowed.
        close();
    } catch (...) {
        // The table lets go of the cursor in any case.
    }
}

// --- Helpers -------------------------------------------------------------------------------------

int32_t LocalCursor::sessionId() const {
    // -1 stands for no session; this id is what lock and index calls pass to the table.
    return m_session != nullptr ? m_session->sessionId() : -1;
}

bool LocalCursor::inTransaction() const {
    return m_session != nullptr && m_session->inTransaction();
}

// The session itself serves as the sequence source; without a session the same error as creating
// without a table object is thrown.
SessionSequences& LocalCursor::sequences() {
    if (m_session == nullptr)
        throw Exception(error::kCreateNoTableObject);
    return *m_session;
}

// Connects the session on first use and caches its database in m_database, which attach() later
// sets to the table's own database.
DatabaseData& LocalCursor::sessionDatabase() {
    if (m_session == nullptr)
        throw Exception(error::kCreateNoTableObject);
    if (!m_session->isConnected())
        m_session->setConnected(true);
    m_database = m_session->databaseData();
    return *m_database;
}

// Every table operation goes through here, so a closed cursor fails with the caller's own error
// code instead of dereferencing null.
TableData& LocalCursor::openTable(const ErrorDef& missing) const {
    if (m_table == nullptr)
        throw Exception(missing);
    return *m_table;
}

// Null when no table is open or the open table is not a disk table.
DiskTableData* LocalCursor::diskTable() const {
    return dynamic_cast<DiskTableData*>(m_table);
}

// Locks are shared with other sessions only when the session is multi-user, the table is on disk
// and its database is multi-user too.
bool LocalCursor::sharesLocks() const {
    return m_session != nullptr && m_session->multiUser() && diskTable() != nullptr && m_table->database().multiUser();
}

void LocalCursor::releaseIdleTable(DatabaseData& database, TableData* table) {
    if (table == nullptr || !table->cursors().empty())
        return;
    // A disk table keeps nothing between users; a table of the process's databases stays while it
    // was created.
    if (dynamic_cast<DiskTableData*>(table) != nullptr || !table->inUse())
        database.freeTableData(*table);
}

// Puts the cursor before the first record, drops any bitmap and index position cache left from an
// earlier table, forgets open streams and copies the index definitions; field definitions come
// later from loadFieldDefs().
void LocalCursor::attach(TableData& table) {
    m_table = &table;
    m_database = &table.database();
    m_state.bof = true;
    m_state.eof = false;
    m_indexDefs.assignDefs(table.indexDefs());
    m_openBlobs.clear();
    m_state.bitmap.clear();
    m_state.positionCache = IndexPositionCache{};
    m_opened = true;
}

// Re-reads index and constraint definitions after a change. If the current index is gone, the
// cursor falls back to physical order (indexId -1) and the bitmap built for that index is
// discarded.
void LocalCursor::refreshDefinitions() {
    m_indexDefs.assignDefs(m_table->indexDefs());
    m_constraints.assignDefs(m_table->constraintDefs());
    if (m_state.indexId >= 0 && m_indexDefs.findById(m_state.indexId) == nullptr) {
        m_state.indexId = -1;
        m_state.bitmap.clear();
    }
}

// Collects the object ids of the table's fields so that dropTable() can remove their named objects
// once the table is gone.
std::vector<int32_t> LocalCursor::fieldIdsOf(TableData& table) {
    std::vector<int32_t> ids;
    const auto collect = [&] {
        for (int i = 0; i < table.fieldDefs().count(); ++i)
            ids.push_back(table.fieldDefs()[i].objectId());
    };
    if (table.inUse() || dynamic_cast<DiskTableData*>(&table) == nullptr) {
        collect();
        return ids;
    }
    // A disk table reads its definitions when its first user opens it.
    table.addCursor(*this);
    // This cursor is a user only for the read, and it detaches on both paths so the table's cursor
    // list is left as it was.
    try {
        collect();
    } catch (...) {
        table.removeCursor(*this);
        throw;
    }
    table.removeCursor(*this);
    return ids;
}

// Field ids are gathered before checkCanDelete(), since the table object may be freed inside it.
void LocalCursor::dropTable(DatabaseData& database, const std::string& name) {
    TableData& table = database.getTableData(name);
    const bool disk = dynamic_cast<DiskTableData*>(&table) != nullptr;
    std::vector<int32_t> ids;
    try {
        ids = fieldIdsOf(table);
        // A table of the process's databases frees itself here.
        table.checkCanDelete(*this, false);
    } catch (...) {
        if (disk)
            releaseIdleTable(database, &table);
        throw;
    }
    if (disk)
        releaseIdleTable(database, &table);
    // Named objects of the fields are removed only after the drop succeeded.
    for (const int32_t id : ids)
        m_session->removeNamedObject(id);
}

// --- Tables -------------------------------------------------------------------------------------

void LocalCursor::createTable(const FieldDefs& fields, const IndexDefs& indexes, const ConstraintDefs& constraints) {
    // Creating a table leaves the cursor closed, as the protocol expects: it is closed before, on
    // failure and after.
    DatabaseData& database = sessionDatabase();
    Guard guard(database.lock());
    close();
    try {
        // A new name is created directly, and the table object is released again because no cursor
        // stays attached to it.
        if (!database.tableExists(m_tableName)) {
            TableData& table = database.getTableData(m_tableName);
            try {
                table.createTable(*this, fields, indexes, constraints);
            } catch (...) {
                releaseIdleTable(database, &table);
                throw;
            }
            releaseIdleTable(database, &table);
        } else {
            // The new table is made under a name of its own first, so that definitions the
            // storage refuses leave the old table as it was; then it takes the old one's place.
            std::string scratch;
            do {
                // Scratch names are drawn until one matches neither a stored table nor a table
                // object in memory, e.g. TEMPORARY_TABLE_48213.
                scratch = "TEMPORARY_TABLE_" + std::to_string(os::randomBelow(1000000));
            } while (database.tableExists(scratch) || database.findTableData(scratch) != nullptr);
            TableData& made = database.getTableData(scratch);
            try {
                made.createTable(*this, fields, indexes, constraints);
            } catch (...) {
                releaseIdleTable(database, &made);
                throw;
            }
            releaseIdleTable(database, &made);
            try {
                // The old table is dropped only after the replacement is fully built; if that drop
                // fails, the scratch table is dropped too and the first error is rethrown.
                dropTable(database, m_tableName);
            } catch (...) {
                try {
                    dropTable(database, scratch);
                } catch (...) {
                    // The replacement stays under its scratch name; the old table is intact.
                }
                throw;
            }
            // Looked up again by name instead of reusing `made`, which releaseIdleTable() above
            // may have freed.
            TableData& renamed = database.getTableData(scratch);
            // Renaming moves the replacement under the requested name, which completes the swap.
            renamed.renameTable(m_tableName, *this);
            releaseIdleTable(database, &renamed);
        }
    } catch (...) {
        close();
        throw;
    }
    close();
}

void LocalCursor::deleteTable() {
    DatabaseData& database = sessionDatabase();
    Guard guard(database.lock());
    close();
    if (!database.tableExists(m_tableName))
        throw Exception(error::kDeleteTableNotFound, m_tableName);
    try {
        dropTable(database, m_tableName);
    } catch (...) {
        close();
        throw;
    }
    close();
}

void LocalCursor::emptyTable() {
    DatabaseData& database = sessionDatabase();
    Guard guard(database.lock());
    close();
    if (!database.tableExists(m_tableName))
        throw Exception(error::kEmptyTableNotFound, m_tableName);
    // The table object is fetched or made by name, emptied, then released if no cursor remains, on
    // both the success and the failure path.
    TableData& table = database.getTableData(m_tableName);
    try {
        table.emptyTable(*this);
    } catch (...) {
        releaseIdleTable(database, &table);
        close();
        throw;
    }
    releaseIdleTable(database, &table);
    close();
}

void LocalCursor::renameTable(std::string_view newName) {
    DatabaseData& database = sessionDatabase();
    Guard guard(database.lock());
    close();
    if (!database.tableExists(m_tableName))
        throw Exception(error::kRenameTableNotFound, m_tableName);
    // A target that differs only in case is let through: e.g. "orders" to "ORDERS" passes here.
    // Any other existing name is refused.
    if (upperCase(newName) != upperCase(m_tableName) && database.tableExists(newName))
        throw Exception(error::kRenameTargetExists, newName);
    // Exact equality is refused, so a rename must change at least the case, e.g. "orders" to
    // "orders" stops here.
    if (newName == m_tableName)
        throw Exception(error::kRenameIntoItself, m_tableName);
    TableData& table = database.getTableData(m_tableName);
    try {
        table.renameTable(newName, *this);
    } catch (...) {
        releaseIdleTable(database, &table);
        close();
        throw;
    }
    releaseIdleTable(database, &table);
    close();
    // The cursor takes the new name only after the rename succeeded, so a later open() finds the
    // table under it.
    m_tableName = std::string(newName);
}

void LocalCursor::open() {
    if (m_opened)
        return;
    DatabaseData& database = sessionDatabase();
    Guard guard(database.lock());
    // Other cursors may already hold the table object. Only a disk database may make one here; in
    // any other database a missing object means the table does not exist.
    TableData* table = database.findTableData(m_tableName);
    if (table == nullptr) {
        if (dynamic_cast<DiskDatabaseData*>(&database) == nullptr)
            throw Exception(error::kOpenTableNotFound, m_tableName);
        table = &database.getTableData(m_tableName);
    }
    try {
        // If attaching fails, the object may be idle again, so it is released before rethrowing.
        table->addCursor(*this);
    } catch (...) {
        releaseIdleTable(database, table);
        throw;
    }
    // attach() loads no field definitions; the caller follows with loadFieldDefs().
    attach(*table);
}

// Opens on a table object the caller already has, without looking it up in the session's database,
// and loads the field definitions at once.
void LocalCursor::openOnTable(TableData& table) {
    if (m_opened)
        return;
    Guard guard(table.lock());
    table.addCursor(*this);
    attach(table);
    loadFieldDefs();
}

void LocalCursor::close() {
    if (m_table != nullptr) {
        TableData* table = m_table;
        DatabaseData& database = table->database();
        Guard guard(database.lock());
        // The caller's record buffer may be gone already: the streams go without storing what
        // they hold.
        while (!m_openBlobs.empty()) {
            std::unique_ptr<LocalBlobStream> stream = std::move(m_openBlobs.back());
            m_openBlobs.pop_back();
            // Owners are told before the stream is destroyed at the end of this iteration, so they
            // can let go of their pointer in time.
            if (stream->owner() != nullptr)
                stream->owner()->blobStreamClosed(*stream);
        }
        try {
            // Edit locks go before the cursor leaves the table, and a failure is ignored so that
            // close() always finishes.
            releaseEditLocks();
        } catch (...) {
            // The locks go with the table's last user at the latest.
        }
        // m_table is cleared here, so a second close(), such as the destructor's, skips this
        // block.
        m_table = nullptr;
        table->removeCursor(*this);
        releaseIdleTable(database, table);
    }
    m_state.bitmap.clear();
    m_state.filter = nullptr;
    m_filter.reset();
    m_tableFields.clear();
    // Projected visible fields survive, as projected() promises; every other copy taken from the
    // table is dropped.
    if (!m_projected)
        m_visibleFields.clear();
    m_indexDefs.clear();
    m_constraints.clear();
    m_editOriginal.clear();
    resetFormat();
    m_opened = false;
}

void LocalCursor::loadFieldDefs() {
    TableData& table = openTable(error::kReadNoRecordManager);
    Guard guard(table.lock());
    m_tableFields.assignDefs(table.fieldDefs());
    m_tableFields.calculateOffsets();
    // Without a projection each table field is visible under its own number, so visible field i
    // maps to table field i.
    if (!m_projected) {
        m_visibleFields.assignDefs(table.fieldDefs());
        for (int i = 0; i < m_visibleFields.count(); ++i)
            m_visibleFields[i].setSourceFieldNo(i);
    }
    // R comes from the last field after calculateOffsets(). For example, a last field at offset 40
    // with 8 data bytes gives R = 48, so recordSize() is 55 and keyBufferSize() is 54. With no
    // fields R is 0.
    int32_t imageSize = 0;
    if (m_tableFields.count() > 0) {
        const FieldDef& last = m_tableFields[m_tableFields.count() - 1];
        imageSize = last.memoryOffset() + last.memoryDataSize();
    }
    setSizes(imageSize);
    m_constraints.assignDefs(table.constraintDefs());
    // The cached record format described the old fields, so it is reset.
    resetFormat();
}

// --- Locks ------------------------------------------------------------------------------------

void LocalCursor::lock() {
    // The table's own lock is taken and held until unlock(), so the two calls must pair.
    openTable(error::kCursorLockNoTable).lock().lock();
}

void LocalCursor::unlock() {
    openTable(error::kCursorUnlockNoTable).lock().unlock();
}

bool LocalCursor::lockTable(TableLockKind kind, int tries, bool wait, uint32_t delayMs) {
    openTable(error::kCursorLockTableNoTable);
    DiskTableData* disk = diskTable();
    if (disk == nullptr)
        return true;
    // Tables that are not on disk always report success. With wait, at least one try is made (0 or
    // less becomes 1); without wait exactly one, e.g. tries 5 with wait false tries once.
    return disk->lockTable(sessionId(), kind, delayMs, wait ? std::max(tries, 1) : 1);
}

bool LocalCursor::unlockTable(TableLockKind kind, bool ignoreMissing) {
    openTable(error::kCursorUnlockTableNoTable);
    DiskTableData* disk = diskTable();
    if (disk == nullptr)
        return true;
    return disk->unlockTable(sessionId(), kind, ignoreMissing);
}

// --- Definitions ----------------------------------------------------------------------------------

void LocalCursor::renameField(std::string_view oldName, std::string_view newName) {
    // The table renames first, then the cursor's copies follow: the table fields are re-read, and
    // the constraint and index copies are refreshed.
    TableData& table = openTable(error::kReadNoRecordManager);
    Guard guard(table.lock());
    table.renameField(oldName, newName);
    const std::string old(oldName);
    m_tableFields.assignDefs(table.fieldDefs());
    m_tableFields.calculateOffsets();
    // A visible field under a display name of its own keeps it; only one named like the old field,
    // ignoring case, is renamed.
    for (int i = 0; i < m_visibleFields.count(); ++i) {
        if (upperCase(m_visibleFields[i].name()) == upperCase(old))
            m_visibleFields[i].setName(newName);
    }
    resetFormat();
    refreshDefinitions();
}

const IndexDefs& LocalCursor::getIndexDefs() {
    if (m_table != nullptr) {
        Guard guard(m_table->lock());
        m_indexDefs.assignDefs(m_table->indexDefs());
    }
    return m_indexDefs;
}

void LocalCursor::addIndex(const IndexDef& definition) {
    TableData& table = openTable(error::kReadNoRecordManager);
    Guard guard(table.lock());
    // Checked against the cursor's copy of the definitions; refreshDefinitions() brings the copy
    // back in line whether the add succeeds or fails.
    if (m_indexDefs.findByName(definition.name()) != nullptr)
        throw Exception(error::kAddIndexExists, definition.name());
    try {
        table.addIndex(definition, this);
    } catch (...) {
        refreshDefinitions();
        throw;
    }
    refreshDefinitions();
}

void LocalCursor::deleteIndex(std::string_view name) {
    TableData& table = openTable(error::kReadNoRecordManager);
    Guard guard(table.lock());
    // Found in the cursor's copy by name, then dropped in the table by object id.
    const IndexDef* index = m_indexDefs.findByName(name);
    if (index == nullptr)
        throw Exception(error::kDeleteIndexNotFound, name);
    try {
        table.dropIndex(index->objectId(), this);
    } catch (...) {
        refreshDefinitions();
        throw;
    }
    refreshDefinitions();
}

void LocalCursor::deleteAllIndexes() {
    TableData& table = openTable(error::kReadNoRecordManager);
    Guard guard(table.lock());
    // Ids are collected before dropping, because each drop changes the table's index list that
    // would otherwise be iterated.
    std::vector<int32_t> ids;
    for (int i = 0; i < table.indexDefs().count(); ++i)
        ids.push_back(table.indexDefs()[i].objectId());
    try {
        for (const int32_t id : ids)
            table.dropIndex(id, this);
    } catch (...) {
        // A failure partway leaves the indexes dropped so far gone, and the copy is refreshed to
        // show what remains.
        refreshDefinitions();
        throw;
    }
    refreshDefinitions();
}

// Maps each name to a table field name. A table field name stays; a visible name becomes the name
// of the table field behind it; an unknown name passes unchanged. E.g. display name "Total" over
// table field "AMOUNT" becomes "AMOUNT".
std::vector<std::string> LocalCursor::tableFieldNames(const std::vector<std::string>& names) const {
    std::vector<std::string> translated = names;
    for (std::string& name : translated) {
        // Table names are tried first, so a visible name that equals another table field's name
        // resolves to that table field.
        if (m_tableFields.indexOfName(name) >= 0)
            continue;
        const int visible = m_visibleFields.indexOfName(name);
        if (visible < 0)
            continue;
        const int32_t source = m_visibleFields[visible].sourceFieldNo();
        if (source >= 0 && source < m_tableFields.count())
            name = m_tableFields[source].name();
    }
    return translated;
}

SortIndex LocalCursor::createIndexForFields(const SortFields& fields) {
    TableData& table = openTable(error::kReadNoRecordManager);
    Guard guard(table.lock());
    const std::vector<std::string> names = tableFieldNames(fields.names);
    SortIndex result;
    try {
        // Finding or building the index may move the cursor, so the position is saved and put back
        // on both paths.
        const SavedPosition saved = saveRecordPosition();
        std::pair<int32_t, bool> found;
        try {
            // The callback hands out fresh object ids from the database for a new index;
            // found.second tells whether one was made.
            found =
                table.indexManager().findOrCreateSortIndex(sessionId(), names, fields.directions, fields.caseOptions,
                                                           [&] { return table.database().nextObjectId(); });
        } catch (...) {
            restoreRecordPosition(saved);
            throw;
        }
        restoreRecordPosition(saved);
        // The id comes from the index manager, and its definition must now be in the table's list.
        const IndexDef* index = table.indexDefs().findById(found.first);
        if (index == nullptr)
            throw Exception(error::kSortIndexNotFound, found.first);
        result = SortIndex{index->name(), found.second};
        // Changes are applied within the session's transaction when one is open; any failure in
        // this block cancels them instead.
        table.applyChanges(sessionId(), inTransaction());
    } catch (...) {
        try {
            table.cancelChanges(sessionId(), inTransaction());
        } catch (...) {
            // The first failure is the one to report.
        }
        // The copy of the index definitions is refreshed on both paths so that it matches the
        // table.
        m_indexDefs.assignDefs(table.indexDefs());
        throw;
    }
    m_indexDefs.assignDefs(table.indexDefs());
    return result;
}

// Only asks whether an existing index fits the ordering; nothing is created.
bool LocalCursor::findIndexForFields(const SortFields& fields) {
    TableData& table = openTable(error::kReadNoRecordManager);
    Guard guard(table.lock());
    const std::vector<std::string> names = tableFieldNames(fields.names);
    return table.indexDefs().findIndexForSort(&names, &fields.directions, &fields.caseOptions, table.fieldDefs(),
                                              sessionId()) >= 0;
}

void LocalCursor::sortByFields(const SortFields& fields) {
    TableData& table = openTable(error::kReadNoRecordManager);
    Guard guard(table.lock());
    const SortIndex index = createIndexForFields(fields);
    setIndexName(index.name);
    // The distinct field count becomes the number of sort fields, e.g. sorting on two fields sets
    // 2.
    setDistinctFieldCount(static_cast<int32_t>(fields.names.size()));
}

// --- Records and values ---------------------------------------------------------------------------

void LocalCursor::initRecord(std::span<uint8_t> buffer, bool applyDefaults) {
    // Only the record image, meaning the null flags and field slots, is checked and reset; the
    // position and flag bytes after it are left as they are.
    const size_t imageSize = static_cast<size_t>(m_tableFields.memoryRecordSize());
    if (buffer.size() < imageSize)
        throw Exception(error::kReadNoRecordBuffer);
    // Values the buffer held for its last record (loaded BLOB values) go first.
    if (m_table != nullptr) {
        // beforeWrite() needs the table lock and is skipped on a closed cursor.
        Guard guard(m_table->lock());
        m_table->beforeWrite(buffer);
    }
    const size_t flags = static_cast<size_t>(m_tableFields.nullFlagsSize());
    // The null-flag bytes are filled with 0xFF and every field slot with zeros, so the image keeps
    // nothing of its previous record.
    std::fill_n(buffer.begin(), flags, uint8_t{0xFF});
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(flags),
              buffer.begin() + static_cast<std::ptrdiff_t>(imageSize), uint8_t{0});
    // A temporary table ignores applyDefaults; otherwise a closed cursor asking for defaults
    // throws through openTable().
    if (applyDefaults && !temporaryTable()) {
        TableData& table = openTable(error::kReadNoRecordManager);
        Guard guard(table.lock());
        table.fieldManager().applyDefaults(buffer.first(imageSize));
    }
}

// A buffer smaller than a record image is freed without beforeWrite(), and so is every buffer of a
// closed cursor.
void LocalCursor::freeRecordBuffer(MemoryBlock& buffer) {
    if (m_table != nullptr && !buffer.empty() &&
        buffer.size() >= static_cast<int64_t>(m_table->fieldDefs().memoryRecordSize())) {
        Guard guard(m_table->lock());
        m_table->beforeWrite(std::span<uint8_t>(buffer.data(), static_cast<size_t>(buffer.size())));
    }
    buffer.reset();
}

// Copies one field of this record buffer into a visible field of another LocalCursor's record
// buffer. NULL stays NULL, same-type non-BLOB fields of equal slot size copy bytes, BLOBs move
// stored data, and everything else goes through a variant.
void LocalCursor::copyField(int32_t sourceFieldNo, bool tableNumbering, Cursor& target, int32_t targetFieldNo) {
    TableData& table = openTable(error::kReadNoRecordManager);
    Guard guard(table.lock());
    int32_t source = sourceFieldNo;
    // The source may use either numbering; the target always uses visible numbering.
    if (tableNumbering) {
        if (sourceFieldNo < 0 || sourceFieldNo >= m_tableFields.count())
            throw Exception(error::kCopyFieldSourceNoInvalid, sourceFieldNo, m_tableFields.count());
    } else {
        source = sourceOf(sourceFieldNo, error::kCopyFieldSourceNoInvalid);
    }
    auto* local = dynamic_cast<LocalCursor*>(&target);
    // The target must be an open LocalCursor; any other Cursor kind gets the same error as a bad
    // number.
    if (targetFieldNo < 0 || targetFieldNo >= target.visibleFields().count() || local == nullptr ||
        local->m_table == nullptr)
        throw Exception(error::kCopyFieldTargetNoInvalid, targetFieldNo, target.visibleFields().count());
    const int32_t destination = local->sourceOf(targetFieldNo, error::kCopyFieldTargetNoInvalid);
    const std::span<uint8_t> from = m_state.recordBuffer;
    const std::span<uint8_t> to = local->m_state.recordBuffer;
    const FieldDef& sourceDef = m_tableFields[source];
    const FieldDef& targetDef = local->m_tableFields[destination];
    if (format().isNull(from, source)) {
        local->format().setNull(to, destination, true);
        return;
    }
    const bool sourceBlob = isBlobStorageType(sourceDef.dataType());
    // E.g. two fields of one type with 8-byte slots copy all 8 bytes, and the target's null flag
    // is cleared.
    if (!sourceBlob && sourceDef.dataType() == targetDef.dataType() &&
        sourceDef.memoryDataSize() == targetDef.memoryDataSize()) {
        const std::span<const uint8_t> bytes = format().slot(std::span<const uint8_t>(from), source);
        const std::span<uint8_t> slot = local->format().slot(to, destination);
        std::copy(bytes.begin(), bytes.end(), slot.begin());
        local->format().setNull(to, destination, false);
        return;
    }
    if (sourceBlob) {
        // Both tables' locks are held while the BLOB data moves: the source's from the guard
        // above, the target's from the one below.
        const BlobFieldData data = table.getBlobData(*this, from, source);
        Guard targetGuard(local->m_table->lock());
        // Stored bytes move as they are only where the target reads them the same way.
        if (sameBlobEncoding(sourceDef, targetDef))
            local->m_table->setBlobData(to, destination, data);
        else
            local->m_table->setBlobData(to, destination, recodeBlobData(data, sourceDef, targetDef));
        return;
    }
    Variant value;
    getFieldValue(value, source, true);
    // A text read from its slot spans the whole slot; only its characters go to the target, so a
    // narrower column takes every text it can hold.
    if (value.isWideString())
        value.setAsWideString(value.asWideString());
    else if (value.isString())
        value.setAsString(value.asString());
    // setFieldValue() converts to the target's storage type and throws 20056 when the value still
    // does not fit its slot.
    local->setFieldValue(value, targetFieldNo, to, false);
}

// --- Navigation -----------------------------------------------------------------------------------

void LocalCursor::storeBookmark(std::span<uint8_t> record) const {
    // The position is written after the image only when the buffer is long enough; a buffer of
    // exactly recordSize() minus the flag may still take it, while a bare image skips it.
    const size_t at = static_cast<size_t>(bookmarkOffset());
    if (record.size() >= at + RecordId::kStoredSize)
        m_state.position.store(record.data() + at);
}

RecordId LocalCursor::bookmarkOf(std::span<const uint8_t> record) const {
    const size_t at = static_cast<size_t>(bookmarkOffset());
    if (record.size() >= at + RecordId::kStoredSize)
        return RecordId::load(record.data() + at);
    // A buffer too short to hold a position yields the cursor's current position.
    return m_state.position;
}

NavigationResult LocalCursor::getRecord(NavigationDirection direction) {
    TableData& table = openTable(error::kReadNoRecordManager);
    Guard guard(table.lock());
    if (m_state.recordBuffer.empty())
        throw Exception(error::kReadNoRecordBuffer);
    const NavigationResult result = table.getRecord(*this, direction);
    // Only a found record gets the position stored after its image; other results leave the
    // buffer's trailing bytes alone.
    if (result == NavigationResult::Found)
        storeBookmark(m_state.recordBuffer);
    return result;
}

int64_t LocalCursor::getRecordCount() {
    TableData& table = openTable(error::kReadNoRecordManager);
    Guard guard(table.lock());
    return table.getRecordCount(*this);
}

void LocalCursor::setRecNo(int64_t number) {
    TableData& table = openTable(error::kReadNoRecordManager);
    Guard guard(table.lock());
    table.setRecNo(*this, number);
}

int64_t LocalCursor::getRecNo() {
    TableData& table = openTable(error::kReadNoRecordManager);
    Guard guard(table.lock());
    // At BOF or EOF the answer is -1 without asking the table.
    if (m_state.bof || m_state.eof)
        return -1;
    return table.getRecNo(*this);
}

// first() and last() read nothing; they only set BOF and EOF and leave the stored position as it
// was.
void LocalCursor::first() {
    m_state.bof = true;
    m_state.eof = false;
}

void LocalCursor::last() {
    m_state.bof = false;
    m_state.eof = true;
}

void LocalCursor::setFilter(std::string_view text, bool caseInsensitive, bool partialCompare) {
    auto filter = std::make_unique<Expression>();
    filter->parseFilter(&m_binding, text, partialCompare, caseInsensitive);
    // The new filter is installed only after parsing succeeded, so a parse error leaves the
    // previous filter in place; the bitmap built under the old one is dropped.
    m_state.filter = filter.get();
    m_filter = std::move(filter);
    m_state.bitmap.clear();
}

void LocalCursor::clearFilter() {
    m_state.filter = nullptr;
    m_filter.reset();
    m_state.bitmap.clear();
}

// Shared by locate() and findByCondition(). The table searches with the condition: a miss or an
// error restores the position saved beforehand, and a hit stores the new position in the record
// buffer.
bool LocalCursor::find(Expression& condition) {
    TableData& table = openTable(error::kReadNoRecordManager);
    Guard guard(table.lock());
    if (m_state.recordBuffer.empty())
        throw Exception(error::kReadNoRecordBuffer);
    const SavedPosition saved = saveRecordPosition();
    bool found = false;
    try {
        found = table.findRecordByValues(*this, condition);
    } catch (...) {
        restoreRecordPosition(saved);
        throw;
    }
    if (!found) {
        restoreRecordPosition(saved);
        return false;
    }
    storeBookmark(m_state.recordBuffer);
    return true;
}

bool LocalCursor::locate(std::string_view keyFields, std::span<const Variant> keyValues, bool caseInsensitive,
                         bool partialKey) {
    Expression condition;
    condition.buildKeyCondition(&m_binding, keyFields, keyValues, partialKey, caseInsensitive);
    // An empty condition is refused with kLocateNoCondition before any search.
    if (condition.isEmpty())
        throw Exception(error::kLocateNoCondition);
    return find(condition);
}

bool LocalCursor::findByCondition(std::string_view fieldName, ExprOperator op, const Variant& value) {
    Expression condition;
    condition.buildFieldCondition(&m_binding, fieldName, value, op);
    if (condition.isEmpty())
        throw Exception(error::kLocateNoCondition);
    return find(condition);
}

bool LocalCursor::findKey(ScanKind kind) {
    TableData& table = openTable(error::kReadNoRecordManager);
    Guard guard(table.lock());
    const SavedPosition saved = saveRecordPosition();
    bool found = false;
    try {
        // Reads the key set by setSearchKey(), which must still be alive. A miss restores the
        // position; a hit keeps the table's new one.
        found = table.findKey(*this, kind, m_searchKey, m_searchKeyFieldCount);
    } catch (...) {
        restoreRecordPosition(saved);
        throw;
    }
    if (!found)
        restoreRecordPosition(saved);
    return found;
}

// --- Binding -------------------------------------------------------------------------------------

std::optional<CursorColumn> LocalCursor::Binding::findColumn(std::string_view, std::string_view name) const {
    // The first argument is ignored. A name is tried as a visible field mapped to its table field,
    // then as a table field name; columns always carry table numbering.
    const FieldDefs& fields = m_cursor.m_tableFields;
    const int visible = m_cursor.m_visibleFields.indexOfName(name);
    if (visible >= 0) {
        const int32_t source = m_cursor.m_visibleFields[visible].sourceFieldNo();
        if (source >= 0 && source < fields.count())
            return CursorColumn{&fields[source], source};
    }
    const int index = fields.indexOfName(name);
    if (index < 0)
        return std::nullopt;
    return CursorColumn{&fields[index], index};
}

bool LocalCursor::Binding::isFieldNull(std::span<const uint8_t> record, int32_t fieldNo) const {
    return rk::isFieldNull(record, fieldNo);
}

// Reads a BLOB field's whole value by briefly pointing the cursor's record buffer at a copy of the
// record, opening a read stream over it and reading all its bytes.
void LocalCursor::Binding::readBlob(std::span<const uint8_t> record, int32_t fieldNo, Variant& value) const {
    const FieldDef& field = m_cursor.m_tableFields[fieldNo];
    value.clear(field.dataType());
    TableData* table = m_cursor.m_table;
    if (table == nullptr || rk::isFieldNull(record, fieldNo)) {
        value.setNull();
        return;
    }
    // The value is opened over a copy of the record, so that what opening loads into it is
    // released here and the record itself stays as it is.
    std::vector<uint8_t> copy(record.begin(), record.end());
    const std::span<uint8_t> caller = m_cursor.m_state.recordBuffer;
    // openBlobStream() reads the cursor's record buffer, so the buffer is swapped to the copy and
    // put back on both the success and the failure path.
    m_cursor.m_state.recordBuffer = copy;
    OpenedBlobStream opened;
    try {
        opened = table->openBlobStream(m_cursor, BlobStreamMode::Read, fieldNo);
    } catch (...) {
        m_cursor.m_state.recordBuffer = caller;
        throw;
    }
    m_cursor.m_state.recordBuffer = caller;
    // If opening changed the 4 handle bytes in the copy, the value was loaded by this call and is
    // released from the copy afterwards; an unchanged handle belongs to the caller's record and is
    // left alone.
    const auto handleAt = static_cast<size_t>(field.memoryOffset()) + kBlobHandleOffset;
    const bool loadedHere =
        handleAt + 4 <= copy.size() && !std::equal(copy.begin() + static_cast<std::ptrdiff_t>(handleAt),
                                                   copy.begin() + static_cast<std::ptrdiff_t>(handleAt + 4),
                                                   record.begin() + static_cast<std::ptrdiff_t>(handleAt));
    std::vector<uint8_t> bytes;
    if (opened.stream) {
        const int64_t size = opened.stream->size();
        // A negative size reads nothing, and a short read trims the buffer to what arrived, e.g.
        // size 100 with 60 read keeps 60.
        bytes.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
        opened.stream->setPosition(0);
        const int64_t read = bytes.empty() ? 0 : opened.stream->read(bytes.data(), size);
        bytes.resize(static_cast<size_t>(std::max<int64_t>(read, 0)));
    }
    // The stream is dropped before the field is released.
    opened = OpenedBlobStream{};
    if (loadedHere)
        table->releaseBlobField(copy, fieldNo);
    value.setData(bytes, true, field.dataType());
}

int64_t LocalCursor::Binding::rowNumber() {
    // A nested call while a number is being computed returns 0 instead of recursing, and so does a
    // closed cursor; BOF or EOF (-1) also becomes 0.
    if (m_cursor.m_table == nullptr || m_numbering)
        return 0;
    m_numbering = true;
    int64_t number = -1;
    try {
        number = m_cursor.getRecNo();
    } catch (...) {
        m_numbering = false;
        throw;
    }
    m_numbering = false;
    return number < 0 ? 0 : number;
}

// Clears the slot, sets the null flag from the value, then copies the converted bytes cut to the
// slot's size, e.g. 12 bytes into a 10-byte slot keep the first 10.
void LocalCursor::Binding::writeField(std::span<uint8_t> record, int32_t fieldNo, const Variant& value) const {
    const FieldDef& field = m_cursor.m_tableFields[fieldNo];
    const std::span<uint8_t> slot = fieldSlot(record, field, fieldNo);
    std::fill(slot.begin(), slot.end(), uint8_t{0});
    setFieldNull(record, fieldNo, value.isNull());
    if (value.isNull())
        return;
    Variant converted = value;
    converted.convertTo(field.dataType());
    const auto bytes = converted.bytes();
    std::copy_n(bytes.begin(), std::min(bytes.size(), slot.size()), slot.begin());
}

}  // namespace rk
