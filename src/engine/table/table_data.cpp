/*
 * Holds a table's field, index and constraint definitions and the managers built from them, and
 * carries out each cursor operation under one recursive lock. Because the lock is recursive, an
 * operation may call another that also takes it. Reads move through the cursor's index or the
 * record manager's physical order. A restricted cursor moves through a TableSearch, or through a
 * per-cursor bitmap of passing records stamped with the record manager's change count. Writes
 * store through the record manager, then update index keys, the bitmap and the cursor's position,
 * and apply the session's changes unless batched; installManagers must run before any of this.
 */
#include "engine/table/table_data.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/base/exception.h"
#include "engine/expr/expression.h"
#include "engine/table/table_search.h"
#include "engine/types/collation.h"

namespace rk {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// The widest index-ordered bitmap a restricted cursor keeps (16 MiB of bits).
constexpr int64_t kMaxIndexBitmapBits = int64_t{1} << 27;

// Hands out the records of a table in the record manager's order.
class ManagerScanner final : public RecordScanner {
public:
    ManagerScanner(RecordManager& records, int32_t sessionId, int32_t recordSize)
        : m_records(records), m_sessionId(sessionId), m_recordSize(recordSize) {}

    // Each call resizes `record` to the memory record size and asks the manager for the record
    // after the last one returned. On the first call goFirst is set, so m_at is ignored. `id` is
    // written only when a record is found.
    bool nextRecord(std::vector<uint8_t>& record, RecordId& id) override {
        record.resize(static_cast<size_t>(m_recordSize));
        NavigationRequest request{NavigationDirection::Next, m_at, record, m_first};
        m_records.getRecord(m_sessionId, request);
        // Cleared even when the first call finds nothing, so later calls move Next from the
        // default id.
        m_first = false;
        if (request.result != NavigationResult::Found)
            return false;
        m_at = id = request.recordId;
        return true;
    }

private:
    // Held by reference, so the manager must outlive the scanner.
    RecordManager& m_records;
    int32_t m_sessionId;
    int32_t m_recordSize;
    RecordId m_at{};
    bool m_first = true;
};

}  // namespace

// `pages` may be null; installManagers then throws.
TableData::TableData(DatabaseData& database, std::string name, PageManager* pages)
    : m_database(database), m_name(std::move(name)), m_pages(pages) {}

TableData::~TableData() = default;

bool TableData::hasCursor(const TableCursor& cursor) const {
    return std::find(m_cursors.begin(), m_cursors.end(), &cursor) != m_cursors.end();
}

// Any earlier managers are released first. When `m_pages` is null the throw comes after the format
// and field manager are built, leaving the index, constraint and record managers empty. Operations
// that check for a record manager then throw.
void TableData::installManagers(bool disableTempFiles) {
    releaseManagers();
    m_format = std::make_unique<RecordFormat>(m_fields);
    m_fieldManager = std::make_unique<FieldManager>(m_fields);
    m_fieldManager->resetAutoinc();
    if (m_pages == nullptr)
        throw Exception(error::kReadNoRecordManager);
    m_indexManager = std::make_unique<IndexManager>(m_indexes, m_fields, *m_pages, *this, disableTempFiles);
    m_constraintManager = std::make_unique<ConstraintManager>(m_constraints, m_fields, m_indexes);
    m_recordManager = createRecordManager();
}

// Tears down in the reverse of the order installManagers builds in, record manager first.
void TableData::releaseManagers() {
    m_recordManager.reset();
    m_constraintManager.reset();
    m_indexManager.reset();
    m_fieldManager.reset();
    m_format.reset();
}

// --- Definitions ---------------------------------------------------------------------------

void TableData::setFieldDefs(const FieldDefs& fields) {
    Guard guard(lock());
    m_fields.assignDefs(fields);
    // Every field gets a fresh object id from the database, so assigning definitions again
    // renumbers all of them. Offsets are then computed from the new set.
    for (int i = 0; i < m_fields.count(); ++i)
        m_fields[i].setObjectId(m_database.nextObjectId());
    m_fields.calculateOffsets();
    // Runs only when managers are installed; otherwise installManagers resets the counters itself.
    if (m_fieldManager)
        m_fieldManager->resetAutoinc();
}

void TableData::setIndexDefs(const IndexDefs& indexes) {
    Guard guard(lock());
    m_indexes.assignDefs(indexes);
    for (int i = 0; i < m_indexes.count(); ++i)
        m_indexes[i].setObjectId(m_database.nextObjectId());
}

// Throws the given error at the first constraint that is not primary, unique, not-null or check.
// setConstraintDefs calls it before assigning anything, so a refused set leaves the old
// constraints in place.
void TableData::checkConstraintTypes(const ConstraintDefs& constraints, const ErrorDef& unsupported) {
    for (int i = 0; i < constraints.count(); ++i) {
        switch (constraints[i].constraintType()) {
            case ConstraintType::Primary:
            case ConstraintType::Unique:
            case ConstraintType::NotNull:
            case ConstraintType::Check:
                break;
            default:
                throw Exception(unsupported);
        }
    }
}

void TableData::setConstraintDefs(const ConstraintDefs& constraints) {
    Guard guard(lock());
    checkConstraintTypes(constraints, error::kSetConstraintTypeNotImplemented);
    m_constraints.assignDefs(constraints);
    for (int i = 0; i < m_constraints.count(); ++i) {
        m_constraints[i].setObjectId(m_database.nextObjectId());
        m_constraints[i].setTableName(m_name);
    }
    // A separate ConstraintManager resolves and names the new definitions; the installed
    // m_constraintManager is not rebuilt here.
    ConstraintManager resolver(m_constraints, m_fields, m_indexes);
    resolver.resolveAll();
    resolver.generateNames(m_name);
}

void TableData::renameField(std::string_view oldName, std::string_view newName) {
    Guard guard(lock());
    FieldDef* field = m_fields.fieldByName(oldName);
    if (field == nullptr)
        throw Exception(error::kRenameFieldNotFound, oldName);
    // Renaming a field to its own name passes this check, since `other` is then the field itself.
    if (FieldDef* other = m_fields.fieldByName(newName); other != nullptr && other != field)
        throw Exception(error::kRenameFieldExists, oldName, newName);
    // Every index's open tree is closed, whether or not one of its columns was renamed.
    for (int i = 0; i < m_indexes.count(); ++i) {
        IndexDef& index = m_indexes[i];
        for (int c = 0; c < index.columnCount(); ++c) {
            // Index columns match the old name case-insensitively through upperCase.
            if (upperCase(index.column(c).fieldName) == upperCase(oldName))
                index.column(c).fieldName = std::string(newName);
        }
        // Open trees keep a copy of their definition.
        if (m_indexManager)
            m_indexManager->closeIndex(index.objectId());
    }
    field->setName(newName);
}

int32_t TableData::addIndex(const IndexDef& definition, TableCursor* cursor) {
    Guard guard(lock());
    // Without a cursor the index is added for session 0.
    const int32_t sessionId = cursor != nullptr ? cursor->sessionId() : 0;
    const IndexDef& added = m_indexManager->addIndex(sessionId, definition, m_database.nextObjectId());
    // The id is copied out before the constraint step; the rollback drops the index by this id.
    const int32_t id = added.objectId();
    const bool temporaryTable = cursor != nullptr && cursor->state().temporaryTable;
    // Only a permanent primary or unique index on a non-temporary table gets a key constraint. If
    // adding that constraint throws, the new index is dropped again and the exception passes on,
    // so neither half remains.
    if (!added.temporary() && !temporaryTable && (added.primary() || added.unique())) {
        try {
            m_constraintManager->addConstraintForIndex(added, m_database.nextObjectId(), m_name);
        } catch (...) {
            m_indexManager->dropIndex(sessionId, id);
            throw;
        }
    }
    return id;
}

void TableData::dropIndex(int32_t indexId, TableCursor* cursor) {
    Guard guard(lock());
    const int32_t sessionId = cursor != nullptr ? cursor->sessionId() : 0;
    // Looked up before the drop, so the flag reflects the definition as it was. It holds for every
    // permanent index on a non-temporary table, not only primary or unique ones; an unknown id
    // gives false.
    const IndexDef* definition = m_indexes.findById(indexId);
    const bool keyConstraint =
        definition != nullptr && !definition->temporary() && !(cursor != nullptr && cursor->state().temporaryTable);
    m_indexManager->dropIndex(sessionId, indexId);
    if (keyConstraint)
        m_constraintManager->dropConstraintsOfIndex(indexId);
}

// --- The table itself --------------------------------------------------------------------

void TableData::checkCanDelete(TableCursor& cursor, bool force) {
    Guard guard(lock());
    // The calling cursor does not count; any other open cursor refuses the delete unless `force`
    // is set.
    const bool others = std::any_of(m_cursors.begin(), m_cursors.end(), [&](TableCursor* c) { return c != &cursor; });
    if (others && !force)
        throw Exception(error::kDeleteOpenTable, m_name);
}

void TableData::emptyTable(TableCursor& cursor) {
    Guard guard(lock());
    // Resets the autoincrement counters and empties the indexes for the cursor's session; the
    // records themselves are not touched here.
    m_fieldManager->resetAutoinc();
    m_indexManager->emptyIndexes(cursor.sessionId());
}

void TableData::renameTable(std::string_view newName, TableCursor& cursor) {
    Guard guard(lock());
    // Unlike checkCanDelete there is no force: any other open cursor refuses the rename.
    const bool others = std::any_of(m_cursors.begin(), m_cursors.end(), [&](TableCursor* c) { return c != &cursor; });
    if (others)
        throw Exception(error::kRenameOpenTable, m_name);
    m_name = std::string(newName);
}

void TableData::addCursor(TableCursor& cursor) {
    Guard guard(lock());
    // Adding a cursor already present changes nothing. removeCursor drops every entry for the
    // cursor and does nothing when it is absent.
    if (!hasCursor(cursor))
        m_cursors.push_back(&cursor);
}

void TableData::removeCursor(TableCursor& cursor) {
    Guard guard(lock());
    std::erase(m_cursors, &cursor);
}

void TableData::applyChanges(int32_t sessionId, bool inTransaction) {
    Guard guard(lock());
    // Inside a transaction the session's changes stay pending here; cancelChanges follows the same
    // rule.
    if (!inTransaction)
        m_database.applyChanges(sessionId, false);
}

void TableData::cancelChanges(int32_t sessionId, bool inTransaction) {
    Guard guard(lock());
    if (!inTransaction)
        m_database.cancelChanges(sessionId);
}

// --- Reading -----------------------------------------------------------------------------

std::span<uint8_t> TableData::recordOf(TableCursor& cursor, const ErrorDef& missing) const {
    std::span<uint8_t> record = cursor.state().recordBuffer;
    // The buffer must hold at least the memory record size. An empty buffer is refused even when
    // that size is 0.
    if (record.size() < static_cast<size_t>(m_fields.memoryRecordSize()) || record.empty())
        throw Exception(missing);
    return record;
}

NavigationResult TableData::navigate(TableCursor& cursor, NavigationDirection direction) {
    CursorState& state = cursor.state();
    const std::span<uint8_t> record = recordOf(cursor, error::kReadNoRecordBuffer);
    if (!m_recordManager)
        throw Exception(error::kReadNoRecordManager);
    const int32_t sessionId = cursor.sessionId();
    NavigationResult result;
    // Index order serves only Next and Prior. Current rereads the cursor's own record through the
    // record manager whatever the index.
    if (state.indexId >= 0 && direction != NavigationDirection::Current) {
        if (!m_indexManager)
            throw Exception(error::kReadNoIndexManager);
        RecordIndex& index = m_indexManager->indexById(state.indexId);
        NavigateRequest request{direction, state.bof, state.eof, state.position, record};
        result = index.navigate(sessionId, request, m_recordManager->changeCount(), state.positionCache);
        if (result == NavigationResult::NotFound) {
            // The cursor's record is gone: continue from its key.
            request = NavigateRequest{direction, false, false, state.position, record};
            result = index.navigateByKey(sessionId, request, m_recordManager->changeCount(), state.positionCache);
        }
        // The index's answer is copied back whatever the result, including bof or eof at either
        // end.
        state.position = request.recordId;
        state.bof = request.bof;
        state.eof = request.eof;
        return result;
    }
    NavigationRequest request{direction, state.position, record};
    if (direction != NavigationDirection::Current) {
        // Example: a cursor at bof asking Next sets goFirst, so the manager starts at the first
        // record and ignores `position`. Prior from eof likewise starts at the last record.
        request.goFirst = direction == NavigationDirection::Next && state.bof;
        request.goLast = direction == NavigationDirection::Prior && state.eof;
        // Moving further past the end the cursor already stands on asks nothing of the manager.
        if ((direction == NavigationDirection::Next && state.eof) ||
            (direction == NavigationDirection::Prior && state.bof))
            return direction == NavigationDirection::Next ? NavigationResult::AfterLast : NavigationResult::BeforeFirst;
    }
    m_recordManager->getRecord(sessionId, request);
    switch (request.result) {
        case NavigationResult::Found:
            state.position = request.recordId;
            state.bof = state.eof = false;
            break;
        case NavigationResult::BeforeFirst:
            state.bof = true;
            state.eof = false;
            break;
        case NavigationResult::AfterLast:
            state.bof = false;
            state.eof = true;
            break;
        // NotFound leaves position, bof and eof as they were.
        case NavigationResult::NotFound:
            break;
    }
    return request.result;
}

NavigationResult TableData::getRecord(TableCursor& cursor, NavigationDirection direction) {
    Guard guard(lock());
    if (!m_recordManager)
        throw Exception(error::kReadNoRecordManager);
    // An empty table answers AfterLast for every direction, Current and Prior included, without
    // touching the cursor.
    if (m_recordManager->recordCount() == 0)
        return NavigationResult::AfterLast;
    // Current on a restricted cursor rereads the record, then reports NotFound when the record no
    // longer passes. The reread image and the cleared bof/eof stay.
    if (!cursor.restricted() || direction == NavigationDirection::Current) {
        const NavigationResult result = navigate(cursor, direction);
        if (result == NavigationResult::Found && cursor.restricted() &&
            !passesRestrictions(cursor, cursor.state().recordBuffer))
            return NavigationResult::NotFound;
        return result;
    }
    CursorState& state = cursor.state();
    // Only Next and Prior reach here. The DISTINCT step below reads the current record into
    // scratchBuffer, which readRecord resizes, and returns NotFound when that record is gone.
    const bool forward = direction == NavigationDirection::Next;
    // DISTINCT moves go past the key of the record the cursor stands on.
    if (state.distinctFieldCount > 0 && !state.bof && !state.eof &&
        !readRecord(cursor.sessionId(), state.position, state.scratchBuffer))
        return NavigationResult::NotFound;
    bool read = false;
    const std::optional<RecordId> found = searchNext(cursor, forward, read);
    // When nothing is found the cursor stays as it was, and the result is the end in the direction
    // of travel.
    if (!found)
        return forward ? NavigationResult::AfterLast : NavigationResult::BeforeFirst;
    if (read) {
        state.position = *found;
        state.bof = state.eof = false;
        return NavigationResult::Found;
    }
    // Otherwise the cursor is moved onto the found id and the record is read through navigate. If
    // that read fails, the old position and bof/eof are restored.
    const RecordId position = state.position;
    const bool bof = state.bof;
    const bool eof = state.eof;
    state.position = *found;
    state.bof = state.eof = false;
    const NavigationResult result = navigate(cursor, NavigationDirection::Current);
    if (result != NavigationResult::Found) {
        state.position = position;
        state.bof = bof;
        state.eof = eof;
    }
    return result;
}

std::optional<RecordId> TableData::searchNext(TableCursor& cursor, bool forward, bool& read) {
    read = false;
    const RecordBitmap& bitmap = cursor.state().bitmap;
    // The bitmap serves only while it is valid and stamped with the current change count. That
    // path never sets `read`, so the caller reads the record itself.
    if (bitmap.valid() && !bitmap.isStale(changeCount()))
        return bitmapNext(cursor, forward);
    SearchOptions options;
    options.forward = forward;
    TableSearch search(*this, cursor, options);
    const std::optional<RecordId> found = search.findNext();
    // A record the search has just read goes to the cursor as it is, instead of being read again.
    if (found) {
        const std::span<const uint8_t> record = search.recordRead(*found);
        const std::span<uint8_t> buffer = cursor.state().recordBuffer;
        // The copy is skipped when the search kept no image or the cursor's buffer is too small.
        if (!record.empty() && buffer.size() >= record.size()) {
            std::copy(record.begin(), record.end(), buffer.begin());
            read = true;
        }
    }
    return found;
}

const uint8_t* TableData::currentRecord(TableCursor& cursor, std::vector<uint8_t>& record) {
    CursorState& state = cursor.state();
    // Reads the cursor's record as stored into `record`. When it is gone, falls back to the
    // cursor's buffer if that holds a whole record, else returns null. bitmapNext uses this to
    // place even a deleted record in the index.
    if (readRecord(cursor.sessionId(), state.position, record))
        return record.data();
    if (state.recordBuffer.size() >= static_cast<size_t>(m_fields.memoryRecordSize()))
        return state.recordBuffer.data();
    return nullptr;
}

std::optional<RecordId> TableData::bitmapNext(TableCursor& cursor, bool forward) {
    CursorState& state = cursor.state();
    const RecordBitmap& bitmap = state.bitmap;
    // A move restarts from bof going forward or from eof going back. Standing at the other end
    // there is nothing further.
    bool restart = forward ? state.bof : state.eof;
    if (!restart && (forward ? state.eof : state.bof))
        return std::nullopt;
    // Physical bitmaps are indexed by record number, so the cursor's position maps straight to a
    // bit. A number outside int32 yields nothing.
    if (!bitmap.byIndex()) {
        const int64_t from = restart ? 0 : recordIdToNumber(state.position);
        if (from < 0 || from > INT32_MAX)
            return std::nullopt;
        const int32_t bit = bitmap.findNext(static_cast<int32_t>(from), forward, restart);
        if (bit < 0)
            return std::nullopt;
        return numberToRecordId(bit);
    }
    const int32_t sessionId = cursor.sessionId();
    RecordIndex& index = m_indexManager->indexById(state.indexId);
    int64_t from = 0;
    if (!restart) {
        std::vector<uint8_t> record;
        const uint8_t* current = currentRecord(cursor, record);
        if (current == nullptr)
            return std::nullopt;
        KeyPath path;
        const bool exact = index.findPosition(sessionId, state.position, current, path);
        // An empty path means the record could not be placed in the index. Going forward there is
        // nothing left; going back, the search restarts from the end.
        if (path.empty()) {
            if (forward)
                return std::nullopt;
            restart = true;
        } else {
            // A record gone from the index: its successor's number, counted as the next one.
            from = index.tree().numberOf(path) - (!exact && forward ? 1 : 0);
        }
    }
    if (from > INT32_MAX)
        return std::nullopt;
    const int32_t bit = bitmap.findNext(static_cast<int32_t>(from), forward, restart);
    if (bit < 0)
        return std::nullopt;
    KeyPath path;
    // The bit is an index entry number; that entry holds the record id in stored form.
    if (!index.gotoNumber(sessionId, path, bit))
        return std::nullopt;
    uint8_t ref[RecordId::kStoredSize];
    index.tree().readEntry(sessionId, path, nullptr, ref);
    return RecordId::load(ref);
}

bool TableData::refreshBitmap(TableCursor& cursor) {
    // Returns true when the cursor's bitmap is current and false when it cannot be built. A false
    // leaves the bitmap cleared, so callers walk the search instead.
    Guard guard(lock());
    CursorState& state = cursor.state();
    RecordBitmap& bitmap = state.bitmap;
    // The version is read before the walk and stamped onto the new bitmap.
    const int32_t version = changeCount();
    if (bitmap.valid() && !bitmap.isStale(version))
        return true;
    bitmap.clear();
    const int32_t sessionId = cursor.sessionId();
    SearchOptions options;
    options.restart = true;
    if (state.indexId >= 0) {
        // Index order: bit n for the entry that key path numbering gives n.
        RecordIndex& index = m_indexManager->indexById(state.indexId);
        int64_t span = 1;
        KeyPath first;
        if (index.tree().first(sessionId, first, error::kIndexNoRootSearch)) {
            // The bitmap must cover every number the tree can give: (entries per page + 1) to the
            // power of the depth. Example: 255 entries per page at depth 3 give 256^3 = 16,777,216
            // bits, within 2^27; depth 4 gives 2^32, which is refused. An empty tree keeps span 1.
            const int64_t base = int64_t{index.maxEntriesPerPage()} + 1;
            for (int level = 0; level < first.depth(); ++level) {
                span *= base;
                if (span > kMaxIndexBitmapBits)
                    return false;
            }
        }
        options.ownOrder = true;
        TableSearch search(*this, cursor, options);
        // A search that can find nothing gets an empty bitmap.
        bitmap.start(search.nothingToFind() ? 0 : static_cast<int32_t>(span), true, version);
        search.forEach(
            [&](const RecordId&, const KeyPath* path) {
                bitmap.bits().put(static_cast<int32_t>(index.tree().numberOf(*path)), true);
                return true;
            },
            true);
        return true;
    }
    TableSearch search(*this, cursor, options);
    if (search.nothingToFind()) {
        bitmap.start(0, false, version);
        return true;
    }
    // Record numbers are bounded by the physical span; a span outside int32 is refused.
    const int64_t span = physicalRecordSpan();
    if (span < 0 || span > INT32_MAX)
        return false;
    bitmap.start(static_cast<int32_t>(span), false, version);
    // Nothing to check over numbers that leave no gaps: every record passes.
    if (search.conditions().count() == 0 && !state.filterCallback && span == recordCount(sessionId)) {
        bitmap.bits().setAll();
        return true;
    }
    // The walk stops at the first record whose number does not fit in int32, and the partly built
    // bitmap is dropped.
    bool numbered = true;
    search.forEach([&](const RecordId& id, const KeyPath*) {
        const int64_t number = recordIdToNumber(id);
        numbered = number >= 0 && number <= INT32_MAX;
        if (numbered)
            bitmap.include(static_cast<int32_t>(number));
        return numbered;
    });
    if (!numbered) {
        bitmap.clear();
        return false;
    }
    return true;
}

// Visits the passing records in the cursor's own order from the start; `visit` returning false
// ends the walk.
void TableData::walkRestricted(TableCursor& cursor, const std::function<bool(const RecordId&)>& visit) {
    SearchOptions options;
    options.restart = true;
    options.ownOrder = true;
    TableSearch search(*this, cursor, options);
    search.forEach([&](const RecordId& id, const KeyPath*) { return visit(id); }, true);
}

int64_t TableData::restrictedRecordCount(TableCursor& cursor) {
    Guard guard(lock());
    // refreshBitmap builds the bitmap as a side effect, so later moves and record numbers can use
    // it. Only when it cannot be built are the passing records counted one by one.
    if (refreshBitmap(cursor))
        return cursor.state().bitmap.count();
    int64_t count = 0;
    walkRestricted(cursor, [&](const RecordId&) {
        ++count;
        return true;
    });
    return count;
}

int64_t TableData::getRecordCount(TableCursor& cursor) {
    Guard guard(lock());
    if (cursor.restricted())
        return restrictedRecordCount(cursor);
    // An unrestricted count is the record manager's whole count.
    return recordCount(cursor.sessionId());
}

void TableData::setRecNo(TableCursor& cursor, int64_t number) {
    Guard guard(lock());
    CursorState& state = cursor.state();
    const int32_t sessionId = cursor.sessionId();
    if (cursor.restricted()) {
        // This also brings the bitmap up to date for the lookups below. An empty result leaves the
        // cursor alone; otherwise the number is clamped to 1..count.
        const int64_t count = restrictedRecordCount(cursor);
        if (count == 0)
            return;
        number = std::clamp<int64_t>(number, 1, count);
        const RecordBitmap& bitmap = state.bitmap;
        std::optional<RecordId> target;
        if (bitmap.valid()) {
            const int32_t bit = bitmap.positionOfRecNo(number);
            if (bit < 0)
                return;
            if (bitmap.byIndex()) {
                RecordIndex& index = m_indexManager->indexById(state.indexId);
                KeyPath path;
                if (!index.gotoNumber(sessionId, path, bit))
                    return;
                uint8_t ref[RecordId::kStoredSize];
                index.tree().readEntry(sessionId, path, nullptr, ref);
                target = RecordId::load(ref);
            } else {
                target = numberToRecordId(bit);
            }
        } else {
            int64_t at = 0;
            // Example: number 3 visits three records and stops on the third. target is always the
            // last record visited.
            walkRestricted(cursor, [&](const RecordId& id) {
                target = id;
                return ++at < number;
            });
        }
        // Only position and bof/eof move; the record buffer is not read here. Without a target the
        // cursor stays as it was.
        if (target) {
            state.position = *target;
            state.bof = state.eof = false;
        }
        return;
    }
    const int64_t count = recordCount(sessionId);
    if (count == 0)
        return;
    // Example: 0 becomes 1, and a number past the count becomes the last record.
    number = std::clamp<int64_t>(number, 1, count);
    if (state.indexId >= 0) {
        state.position = m_indexManager->indexById(state.indexId).setRecNo(sessionId, number);
        state.bof = state.eof = false;
    } else {
        gotoPhysicalRecNo(cursor, number);
    }
}

int64_t TableData::getRecNo(TableCursor& cursor) {
    Guard guard(lock());
    CursorState& state = cursor.state();
    const int32_t sessionId = cursor.sessionId();
    // Returns -1 at either end or in an empty table.
    if (state.bof || state.eof || recordCount(sessionId) == 0)
        return -1;
    if (cursor.restricted()) {
        // Counting first refreshes the bitmap read below.
        if (restrictedRecordCount(cursor) == 0)
            return -1;
        const RecordBitmap& bitmap = state.bitmap;
        if (bitmap.valid() && !bitmap.byIndex()) {
            const int64_t number = recordIdToNumber(state.position);
            return number < 0 || number > INT32_MAX ? -1 : bitmap.recNoOf(static_cast<int32_t>(number));
        }
        if (bitmap.valid()) {
            std::vector<uint8_t> record;
            if (!readRecord(sessionId, state.position, record))
                return -1;
            KeyPath path;
            RecordIndex& index = m_indexManager->indexById(state.indexId);
            // The cursor's record must sit exactly in the index; when it does not, the lookup
            // throws instead of answering.
            if (!index.findPosition(sessionId, state.position, record.data(), path))
                throw Exception(error::kSearchPositionRecNo, state.indexId, state.position.pageNo,
                                state.position.itemNo);
            const int64_t number = index.tree().numberOf(path);
            return number > INT32_MAX ? -1 : bitmap.recNoOf(static_cast<int32_t>(number));
        }
        int64_t at = 0;
        bool found = false;
        // Counts passing records until it meets the cursor's position. at is then its 1-based
        // number; -1 means the position never appeared.
        walkRestricted(cursor, [&](const RecordId& id) {
            ++at;
            found = id == state.position;
            return !found;
        });
        return found ? at : -1;
    }
    if (state.indexId < 0)
        return getPhysicalRecNo(cursor);
    // Index order needs the record's key, so the stored record is read; -1 when it is gone.
    std::vector<uint8_t> record;
    if (!readRecord(sessionId, state.position, record))
        return -1;
    return m_indexManager->indexById(state.indexId).getRecNo(sessionId, state.position, record.data());
}

// --- Searching ---------------------------------------------------------------------------

bool TableData::passesRestrictions(TableCursor& cursor, std::span<const uint8_t> record) {
    Guard guard(lock());
    CursorState& state = cursor.state();
    // A record shorter than the memory record size throws.
    if (record.size() < static_cast<size_t>(m_fields.memoryRecordSize()))
        throw Exception(error::kReadNoRecordBuffer);
    // Range ends apply only to a cursor with an index.
    if (state.indexId >= 0 && (state.rangeStart.present() || state.rangeEnd.present())) {
        RecordIndex& index = m_indexManager->indexById(state.indexId);
        const int parts = static_cast<int>(index.keyRef().parts().size());
        // Example: with a 3-part index, fieldCount 0 or 5 compares all 3 parts, and fieldCount 2
        // compares the first 2.
        const auto countOf = [&](const KeyRangeEnd& end) {
            return end.fieldCount <= 0 || end.fieldCount > parts ? parts : end.fieldCount;
        };
        const auto& start = state.rangeStart;
        if (start.present()) {
            const int r = index.compareRecordKeys(record.data(), start.key.data(), countOf(start));
            // An inclusive start refuses keys below it; an exclusive start also refuses keys equal
            // to it. The end mirrors this.
            if (start.exclusive ? r <= 0 : r < 0)
                return false;
        }
        const auto& end = state.rangeEnd;
        if (end.present()) {
            const int r = index.compareRecordKeys(record.data(), end.key.data(), countOf(end));
            if (end.exclusive ? r >= 0 : r > 0)
                return false;
        }
    }
    for (Expression* filter : {state.filter, state.sqlFilter}) {
        if (filter == nullptr)
            continue;
        // Each filter sees the record only for its evaluation and is unbound afterwards. A value
        // with no truth counts as failing.
        filter->setRecordBuffer(record);
        const bool passes = truthOf(filter->getValue()).value_or(false);
        filter->setRecordBuffer({});
        if (!passes)
            return false;
    }
    if (state.filterCallback) {
        // The callback gets a copy plus the cursor's position, which insertRecord has already set
        // to the new id. beforeWrite runs on the copy whether the callback returns or throws.
        std::vector<uint8_t> copy(record.begin(), record.end());
        bool accepted = false;
        try {
            accepted = state.filterCallback(copy, state.position);
        } catch (...) {
            beforeWrite(copy);
            throw;
        }
        beforeWrite(copy);
        return accepted;
    }
    return true;
}

bool TableData::findRecordByValues(TableCursor& cursor, Expression& condition) {
    Guard guard(lock());
    if (!m_recordManager)
        throw Exception(error::kReadNoRecordManager);
    CursorState& state = cursor.state();
    std::optional<RecordId> found;
    {
        // The search lives in its own block, so it is gone before the cursor moves and the record
        // is read.
        SearchOptions options;
        options.restart = true;
        options.extra = &condition;
        TableSearch search(*this, cursor, options);
        found = search.findNext();
    }
    if (!found)
        return false;
    const RecordId position = state.position;
    const bool bof = state.bof;
    const bool eof = state.eof;
    state.position = *found;
    state.bof = state.eof = false;
    // If the found id's record cannot be read, the cursor is restored and the result is false.
    if (navigate(cursor, NavigationDirection::Current) != NavigationResult::Found) {
        state.position = position;
        state.bof = bof;
        state.eof = eof;
        return false;
    }
    return true;
}

bool TableData::findKey(TableCursor& cursor, ScanKind kind, std::span<const uint8_t> key, int32_t keyFieldCount) {
    Guard guard(lock());
    if (!m_recordManager)
        throw Exception(error::kReadNoRecordManager);
    CursorState& state = cursor.state();
    // Key searches need an index: the physical order throws.
    if (state.indexId < 0)
        throw Exception(error::kFindKeyNoIndex);
    // The direct path needs an unrestricted cursor, a kind, and a key buffer holding a whole
    // record image.
    if (!cursor.restricted() && kind != ScanKind::None &&
        key.size() >= static_cast<size_t>(m_fields.memoryRecordSize())) {
        // Nothing else to check: the first entry of the range the kind names in the cursor's index.
        const IndexDef* definition = m_indexes.findById(state.indexId);
        RecordIndex& index = m_indexManager->indexById(state.indexId);
        const int columns = definition != nullptr ? definition->columnCount() : 0;
        // Example: a 3-column index with keyFieldCount 0 or 4 compares 3 fields; keyFieldCount 2
        // compares 2. An unknown definition gives 0.
        const int parts = keyFieldCount <= 0 || keyFieldCount > columns ? columns : keyFieldCount;
        RangeBound lower{SearchCondition::GreaterOrEqual, key.data(), parts};
        RangeBound upper{SearchCondition::LessOrEqual, key.data(), parts};
        const RangeBound* from = nullptr;
        const RangeBound* to = nullptr;
        switch (kind) {
            // Equal takes both inclusive bounds on the same key, so the range holds the keys equal
            // over `parts` fields.
            case ScanKind::Equal:
                from = &lower;
                to = &upper;
                break;
            case ScanKind::Greater:
            case ScanKind::GreaterOrEqual:
                // The kind's value is carried over unchanged as a SearchCondition.
                lower.condition = static_cast<SearchCondition>(kind);
                from = &lower;
                break;
            case ScanKind::Less:
            case ScanKind::LessOrEqual:
                upper.condition = static_cast<SearchCondition>(kind);
                to = &upper;
                break;
            case ScanKind::None:
                break;
        }
        std::optional<RecordId> first;
        // The callback keeps the first entry and returns false to stop the scan there.
        index.scanRange(cursor.sessionId(), from, to, true, nullptr, [&](const RangeEntry& entry) {
            first = entry.id;
            return false;
        });
        if (!first)
            return false;
        // Only the position moves; the record buffer is not read.
        state.position = *first;
        state.bof = state.eof = false;
        return true;
    }
    // Otherwise the key becomes a ScanSearchCondition for a search from the start, and every other
    // restriction of the cursor applies too.
    const ScanSearchCondition condition(kind, state.indexId, key, keyFieldCount, true);
    SearchOptions options;
    options.restart = true;
    options.keySearch = &condition;
    TableSearch search(*this, cursor, options);
    const std::optional<RecordId> found = search.findNext();
    if (!found)
        return false;
    state.position = *found;
    state.bof = state.eof = false;
    return true;
}

// --- Writing -----------------------------------------------------------------------------

void TableData::followInBitmap(TableCursor& cursor, const RecordId& id, bool passes, int32_t versionBefore) {
    // Keeps a valid bitmap in step with one write. `inStep` records whether the bitmap was current
    // before the write; only then is it stamped with the new change count, so one already stale
    // stays stale. A record number outside int32 drops the bitmap.
    RecordBitmap& bitmap = cursor.state().bitmap;
    if (!bitmap.valid())
        return;
    const bool inStep = !bitmap.isStale(versionBefore);
    const int64_t number = recordIdToNumber(id);
    if (number < 0 || number > INT32_MAX) {
        bitmap.clear();
        return;
    }
    if (passes)
        bitmap.include(static_cast<int32_t>(number));
    else
        bitmap.exclude(static_cast<int32_t>(number));
    if (inStep && bitmap.valid())
        bitmap.setTableVersion(m_recordManager->changeCount());
}

void TableData::applyUnlessBatch(TableCursor& cursor) {
    // Batch mode leaves the session's changes pending; otherwise they are applied unless a
    // transaction is open.
    if (!cursor.state().batchMode)
        applyChanges(cursor.sessionId(), cursor.inTransaction());
}

bool TableData::insertRecord(TableCursor& cursor) {
    Guard guard(lock());
    if (!m_recordManager)
        throw Exception(error::kInsertNoRecordManager);
    const std::span<uint8_t> record = recordOf(cursor, error::kInsertNoRecordBuffer);
    const int32_t sessionId = cursor.sessionId();
    // prepareWrite and flushBlobs run before the store. A failed store returns false with the
    // cursor unchanged.
    prepareWrite(cursor, true);
    flushBlobs(sessionId, record);
    const int32_t versionBefore = m_recordManager->changeCount();
    RecordId id{};
    if (!m_recordManager->insertRecord(sessionId, record, id))
        return false;
    CursorState& state = cursor.state();
    // The position is set before the restriction check, so a filter callback sees the new record's
    // id.
    state.position = id;
    // An unrestricted cursor counts every record as passing.
    followInBitmap(cursor, id, !cursor.restricted() || passesRestrictions(cursor, record), versionBefore);
    m_indexManager->insertKeys(sessionId, record, id);
    state.bof = state.eof = false;
    afterWrite(sessionId);
    applyUnlessBatch(cursor);
    return true;
}

bool TableData::updateRecord(TableCursor& cursor) {
    Guard guard(lock());
    if (!m_recordManager)
        throw Exception(error::kUpdateNoRecordManager);
    const std::span<uint8_t> record = recordOf(cursor, error::kUpdateNoRecordBuffer);
    const int32_t sessionId = cursor.sessionId();
    CursorState& state = cursor.state();
    prepareWrite(cursor, false);
    // The keys come out as the record is stored, whatever the caller believes it read.
    std::vector<uint8_t> stored;
    // A position whose record cannot be read fails the update before anything is written.
    const bool read = readRecord(sessionId, state.position, stored);
    if (!read)
        return false;
    // updateKeys runs around the store, with 1 before it and 0 after it. When the store fails, the
    // second call gets the stored image as the new record as well.
    m_indexManager->updateKeys(sessionId, stored, record, state.position, 1);
    flushBlobs(sessionId, record);
    const int32_t versionBefore = m_recordManager->changeCount();
    const bool updated = m_recordManager->updateRecord(sessionId, record, state.position);
    m_indexManager->updateKeys(sessionId, stored, updated ? std::span<const uint8_t>(record) : stored, state.position,
                               0);
    if (!updated)
        return false;
    followInBitmap(cursor, state.position, !cursor.restricted() || passesRestrictions(cursor, record), versionBefore);
    afterWrite(sessionId);
    applyUnlessBatch(cursor);
    return true;
}

bool TableData::deleteRecord(TableCursor& cursor) {
    Guard guard(lock());
    if (!m_recordManager)
        throw Exception(error::kDeleteNoRecordManager);
    const std::span<uint8_t> record = recordOf(cursor, error::kReadNoRecordBuffer);
    const int32_t sessionId = cursor.sessionId();
    CursorState& state = cursor.state();
    prepareWrite(cursor, false);

    std::vector<uint8_t> stored;
    if (!readRecord(sessionId, state.position, stored))
        return false;
    // The target is kept because finding the neighbour moves the cursor.
    const RecordId target = state.position;

    // Where the cursor goes afterwards: the next record in its order, else the prior one.
    const std::vector<uint8_t> saved(record.begin(), record.end());
    std::optional<RecordId> neighbour;
    const bool bof = state.bof;
    const bool eof = state.eof;
    state.bof = state.eof = false;
    // getRecord takes the lock again, which the recursive mutex allows, and honours the cursor's
    // restrictions, so the neighbour is a record the cursor may stand on. It also overwrites the
    // record buffer, which is why the image is saved and restored.
    if (getRecord(cursor, NavigationDirection::Next) == NavigationResult::Found) {
        neighbour = state.position;
    } else {
        // With no next record, the cursor goes back to the target to look for the prior one.
        state.position = target;
        state.bof = state.eof = false;
        if (getRecord(cursor, NavigationDirection::Prior) == NavigationResult::Found)
            neighbour = state.position;
    }
    std::copy(saved.begin(), saved.end(), record.begin());
    state.position = target;
    state.bof = bof;
    state.eof = eof;

    // The stored image's blobs and index keys are removed before the record itself.
    freeStoredBlobs(sessionId, stored);
    m_indexManager->deleteKeys(sessionId, stored, target);
    const int32_t versionBefore = m_recordManager->changeCount();
    RecordId id = target;
    if (!m_recordManager->deleteRecord(sessionId, id))
        return false;
    afterWrite(sessionId);
    applyUnlessBatch(cursor);
    // The deleted record is taken out of the bitmap.
    followInBitmap(cursor, target, false, versionBefore);
    // With a neighbour the position moves there, but the buffer still holds the deleted record's
    // image. With none, the cursor goes to bof.
    if (neighbour) {
        state.position = *neighbour;
        state.bof = state.eof = false;
    } else {
        state.bof = true;
        state.eof = false;
    }
    return true;
}

int64_t TableData::getLastAutoincValue(int32_t field, const SessionSequences& session) const {
    // Returns 0 when managers are not installed.
    if (!m_fieldManager)
        return 0;
    return m_fieldManager->getLastAutoincValue(session, field);
}

void TableData::refreshSessionIndexes(int32_t sessionId) {
    Guard guard(lock());
    if (m_indexManager)
        m_indexManager->refreshTemporaryIndexes(sessionId);
}

// --- TableRecords ------------------------------------------------------------------------

std::unique_ptr<RecordScanner> TableData::scan(int32_t sessionId) {
    // The record manager must be installed: it is dereferenced without a check.
    return std::make_unique<ManagerScanner>(*m_recordManager, sessionId, m_fields.memoryRecordSize());
}

bool TableData::readRecord(int32_t sessionId, const RecordId& id, std::vector<uint8_t>& record) {
    if (!m_recordManager)
        throw Exception(error::kReadNoRecordManager);
    // The buffer is resized to the memory record size; the result is true only for a Found answer.
    record.resize(static_cast<size_t>(m_fields.memoryRecordSize()));
    NavigationRequest request{NavigationDirection::Current, id, record};
    m_recordManager->getRecord(sessionId, request);
    return request.result == NavigationResult::Found;
}

int64_t TableData::recordCount(int32_t sessionId) {
    (void)sessionId;
    return m_recordManager ? m_recordManager->recordCount() : 0;
}

int32_t TableData::changeCount() const {
    // This is the version stamped on bitmaps; 0 without a record manager.
    return m_recordManager ? m_recordManager->changeCount() : 0;
}

}  // namespace rk
