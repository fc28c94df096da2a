/*
 * Binds the dataset framework's DataSet to an engine Cursor. Opening holds the database through a
 * bitmask of flags (setDBFlag), takes a prepared cursor or creates one, then reads definitions,
 * fields and key and record buffers. Each framework record buffer holds the record image up to the
 * cursor's bookmarkOffset, then the stored position (kPositionSize bytes), then one bookmark-flag
 * byte, with calculated fields at calcFieldsOffset. Before each read, edit or post the cursor's
 * record buffer is pointed at the framework buffer involved. Methods that move the cursor only to
 * inspect a record save and restore its position with CursorPositionGuard.
 */
#include "components/dataset.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "components/component_messages.h"
#include "components/database_error.h"
#include "components/dataset_blob_stream.h"
#include "components/definition_conversions.h"
#include "components/engine_error.h"
#include "components/field_data.h"
#include "engine/base/exception.h"

namespace rk {

namespace {

using data::DataSetState;

// The size handed to setBookmarkSize() on every open.
constexpr int kBookmarkSize = 7;
// The position bytes copied at bookmarkOffset by getBookmarkData() and setBookmarkData(); the
// bookmark-flag byte follows them.
constexpr int kPositionSize = RecordId::kStoredSize;
// Raised by openCursor() when no database name is set.
constexpr std::string_view kDatabaseNameBlank = "DatabaseName property is blank";
// The state block Cursor::restoreRecordPosition() takes: BOF, EOF, then the position.
constexpr int kSavedPositionSize = 2 + kPositionSize;

// True for Edit and Insert; used by internalPost() and blobFieldChanged().
bool isEditing(DataSetState state) {
    return state == DataSetState::Edit || state == DataSetState::Insert;
}

// Restores the cursor's position and record buffer on leaving a scope.
class CursorPositionGuard {
public:
    // Saves both the cursor's position and the record buffer it points at, so a method that moves
    // the cursor to inspect another record leaves it as the framework had it, even when an
    // exception leaves the scope.
    explicit CursorPositionGuard(Cursor& cursor)
        : m_cursor(cursor), m_saved(cursor.saveRecordPosition()), m_buffer(cursor.recordBuffer()) {}
    ~CursorPositionGuard() {
        m_cursor.restoreRecordPosition(m_saved);
        m_cursor.setRecordBuffer(m_buffer);
    }
    // Not copyable, so each saved position is restored once.
    CursorPositionGuard(const CursorPositionGuard&) = delete;
    CursorPositionGuard& operator=(const CursorPositionGuard&) = delete;

private:
    Cursor& m_cursor;
    SavedPosition m_saved;
    std::span<std::uint8_t> m_buffer;
};

}  // namespace

DataSet::DataSet(ComponentOwner* owner) : Component(owner) {}

// Closes first, then gives the database back if any flag bit still holds it; exceptions go to the
// framework's handler because a destructor must not throw.
DataSet::~DataSet() {
    try {
        close();
    } catch (...) {
        data::handleApplicationException(std::current_exception());
    }
    if (m_dbFlags != 0 && m_database != nullptr) {
        try {
            closeDatasetDatabase(*this, *m_database);
        } catch (...) {
            data::handleApplicationException(std::current_exception());
        }
    }
}

// ---- Names ----

void DataSet::setDatabaseName(std::string name) {
    // m_database stays set while any flag bit is held, so the name can change only when the
    // dataset is inactive and holds no database.
    checkInactive();
    if (m_database != nullptr)
        fail(messages::kDatabaseOpen);
    m_databaseName = std::move(name);
    dataEvent(data::DataEvent::PropertyChange);
}

void DataSet::setSessionName(std::string name) {
    checkInactive();
    m_sessionName = std::move(name);
    dataEvent(data::DataEvent::PropertyChange);
}

bool DataSet::inMemory() const {
    return data::sameName(m_databaseName, kMemoryDatabaseName);
}

// Passing false changes nothing: the database name stays as it is.
void DataSet::setInMemory(bool inMemory) {
    if (inMemory)
        setDatabaseName(std::string(kMemoryDatabaseName));
}

// ---- Database and cursor ----

void DataSet::setDBFlag(DatabaseFlag flag, bool value) {
    // The flags work as a shared hold: setting the first bit opens the database and clearing the
    // last closes it. Example: Open then Prepared set opens it once; clearing Open keeps it;
    // clearing Prepared then closes it.
    const auto bit = static_cast<std::uint16_t>(flag);
    if (value) {
        // Only when no bit is held yet; setting a bit already held opens nothing.
        if (m_dbFlags == 0)
            m_database = &openDatasetDatabase(*this, m_sessionName, m_databaseName, owner());
        m_dbFlags |= bit;
        return;
    }
    // Clearing a bit that is not held returns at once, so it can never close a database held by
    // another bit.
    if ((m_dbFlags & bit) == 0)
        return;
    m_dbFlags &= static_cast<std::uint16_t>(~bit);
    if (m_dbFlags == 0 && m_database != nullptr) {
        // m_database is cleared before the close runs, so a close that throws leaves no database
        // attached.
        Database* database = std::exchange(m_database, nullptr);
        closeDatasetDatabase(*this, *database);
    }
}

// Raises the framework's closed-dataset error instead of returning a null cursor.
Cursor& DataSet::requireCursor() const {
    if (m_cursor == nullptr)
        dataSetError(data::message::kDataSetClosed);
    return *m_cursor;
}

void DataSet::destroyHandle() {
    // A prepared cursor is not owned by the dataset, so only a cursor it created is destroyed;
    // m_cursor is cleared in both cases.
    if (m_cursor != m_preparedCursor)
        m_ownedCursor.reset();
    m_cursor = nullptr;
}

// ---- Opening and closing ----

void DataSet::openCursor() {
    // Steps run in order: name check, Open flag, cursor, framework open; a failure undoes the
    // cursor and the flag before rethrowing.
    if (m_databaseName.empty())
        fail(kDatabaseNameBlank);
    setDBFlag(DatabaseFlag::Open, true);
    try {
        if (m_cursor == nullptr) {
            // A prepared cursor is used in preference to creating one.
            if (m_preparedCursor != nullptr) {
                m_cursor = m_preparedCursor;
            } else {
                m_ownedCursor = createHandle();
                m_cursor = m_ownedCursor.get();
            }
        }
        // createHandle() may hand back no cursor, which is reported as an engine error.
        if (m_cursor == nullptr)
            throw Exception(error::kCreateTableHandleFailed);
        data::DataSet::openCursor();
    } catch (...) {
        // m_keepCursor is set only while setProjection() closes and reopens, so the cursor
        // survives that cycle.
        if (!m_keepCursor)
            destroyHandle();
        setDBFlag(DatabaseFlag::Open, false);
        throw;
    }
}

// The Open flag is given back whether or not the framework's close throws; the cursor is dropped
// unless it is being kept.
void DataSet::closeCursor() {
    try {
        data::DataSet::closeCursor();
    } catch (...) {
        if (!m_keepCursor)
            destroyHandle();
        setDBFlag(DatabaseFlag::Open, false);
        throw;
    }
    if (m_cursor != nullptr && !m_keepCursor)
        destroyHandle();
    setDBFlag(DatabaseFlag::Open, false);
}

void DataSet::internalOpen() {
    // prepareOpen() runs after the framework has opened the cursor; any failure in it is cleaned
    // up by internalClose(), whose own failure is handled so that the original exception is the
    // one rethrown.
    try {
        prepareOpen();
    } catch (...) {
        // Nothing of a failed open stays: default fields, bindings, buffers of the cursor.
        try {
            internalClose();
        } catch (...) {
            internalHandleException(std::current_exception());
        }
        throw;
    }
}

void DataSet::prepareOpen() {
    Cursor& cursor = requireCursor();
    // Order matters: field definitions and index fields are read before fields are created and
    // bound, and the buffer size depends on the bound calculated fields.
    setBookmarkSize(kBookmarkSize);
    dataEvent(data::DataEvent::PropertyChange);
    updateFieldDefs();
    readIndexFields();
    m_oldRecord.clear();
    if (defaultFields())
        createFields();
    bindFields(true);
    // A buffer holds the record plus the calculated fields' area: a 120-byte record with 16 bytes
    // of calculated fields gives 136-byte buffers.
    cursor.setRecordBufferSize(cursor.recordSize() + calcFieldsSize());
    try {
        // Two working buffers: one for filter candidates and a scratch buffer that recNoOf(),
        // bookmarkValid() and closeBlob() read into.
        m_filterCandidate = cursor.allocRecordBuffer();
        m_scratch = cursor.allocRecordBuffer();
        // The third argument only says whether a filter callback is assigned.
        if (filtered())
            applyFilter(filter(), filterOptions(), static_cast<bool>(onFilterRecord()));
        else
            clearCursorFilter();
        // On any failure all key buffers are released, so none stays half allocated.
        for (MemoryBlock& key : m_keyBuffers)
            key = cursor.allocKeyBuffer();
    } catch (...) {
        freeKeyBuffers();
        throw;
    }
    const std::size_t infoOffset = static_cast<std::size_t>(cursor.keyInfoOffset());
    MemoryBlock& rangeStart = m_keyBuffers[static_cast<std::size_t>(KeyBuffer::CurrentRangeStart)];
    MemoryBlock& rangeEnd = m_keyBuffers[static_cast<std::size_t>(KeyBuffer::CurrentRangeEnd)];
    // When either range buffer carries a nonzero byte at the cursor's key-info offset, both are
    // reinitialised before the range is cleared.
    if (rangeStart.data()[infoOffset] != 0 || rangeEnd.data()[infoOffset] != 0) {
        cursor.initKeyBuffer(rangeStart.bytes());
        cursor.initKeyBuffer(rangeEnd.bytes());
    }
    cursor.clearRange();
    afterCursorOpen();
}

void DataSet::internalClose() {
    // Undoes prepareOpen(): old record, key buffers, cursor buffers, field bindings, default
    // fields and every definition list.
    m_oldRecord.clear();
    freeKeyBuffers();
    if (m_cursor != nullptr) {
        // A prepared cursor outlives the dataset's buffers the callback uses.
        m_cursor->setFilterCallback({});
        m_cursor->freeRecordBuffer(m_filterCandidate);
        m_cursor->freeRecordBuffer(m_scratch);
    }
    // Reset even when no cursor was left to free them through.
    m_filterCandidate = MemoryBlock();
    m_scratch = MemoryBlock();
    bindFields(false);
    if (defaultFields())
        destroyFields();
    m_advFields.clear();
    m_advIndexes.clear();
    m_storedAdvFields.clear();
    m_storedAdvIndexes.clear();
    m_engineFields.clear();
    m_engineIndexes.clear();
    m_engineConstraints.clear();
    m_indexFieldNumbers.clear();
    m_keySize = 0;
}

// m_currentKey is cleared before the buffers are released, so it never points into a freed buffer.
void DataSet::freeKeyBuffers() {
    m_currentKey = nullptr;
    for (MemoryBlock& key : m_keyBuffers)
        key = MemoryBlock();
}

// The field definitions end up empty when there is no cursor.
void DataSet::internalInitFieldDefs() {
    data::FieldDefs& defs = fieldDefs();
    defs.clear();
    if (m_cursor == nullptr)
        return;
    m_cursor->loadFieldDefs();
    readDefinitions(*m_cursor);
}

// The engine's fields, indexes and constraints are copied first, then converted both to the
// framework's FieldDefs and to the adv lists, whose copies are kept in the stored lists.
void DataSet::readDefinitions(Cursor& cursor) {
    data::FieldDefs& defs = fieldDefs();
    defs.clear();
    m_engineFields.assignDefs(cursor.visibleFields());
    m_engineIndexes.assignDefs(cursor.getIndexDefs());
    m_engineConstraints.assignDefs(cursor.constraints());
    engineToFieldDefs(m_engineFields, m_engineConstraints, defs);
    engineToAdv(cursor.tableFields(), m_engineIndexes, m_engineConstraints, m_advFields);
    engineIndexesToAdv(m_engineIndexes, m_advIndexes);
    m_storedAdvFields.assign(m_advFields);
    m_storedAdvIndexes.assign(m_advIndexes);
}

void DataSet::readIndexFields() {
    // m_indexFieldNumbers holds 1-based field numbers; a column missing from the visible fields
    // gives 0 and adds nothing to m_keySize. Example: columns at visible indexes 2 and 5 give {3,
    // 6}.
    m_indexFieldNumbers.clear();
    m_keySize = 0;
    Cursor& cursor = requireCursor();
    if (cursor.indexName().empty())
        return;
    const IndexDef* index = cursor.getIndexDefs().findByName(cursor.indexName());
    // A named index that the cursor does not define is an error carrying its name.
    if (index == nullptr)
        throw Exception(error::kDataSetIndexNotFound, cursor.indexName());
    for (const IndexColumn& column : index->columns()) {
        const int fieldIndex = cursor.visibleFields().indexOfName(column.fieldName);
        m_indexFieldNumbers.push_back(fieldIndex + 1);
        if (fieldIndex >= 0)
            m_keySize += cursor.visibleFields()[fieldIndex].memoryDataSize();
    }
}

// ---- Record buffers ----

std::span<std::uint8_t> DataSet::bufferSpan(data::RecordBuffer buffer) const {
    // The whole buffer, calculated fields included.
    return {buffer, static_cast<std::size_t>(requireCursor().recordBufferSize())};
}

std::span<std::uint8_t> DataSet::imageSpan(data::RecordBuffer buffer) const {
    // Only the record image, up to the stored position.
    return {buffer, static_cast<std::size_t>(requireCursor().bookmarkOffset())};
}

std::uint8_t* DataSet::calcArea(data::RecordBuffer buffer) const {
    return buffer + requireCursor().calcFieldsOffset();
}

data::RecordBuffer DataSet::allocRecordBuffer() {
    // The framework gets a raw pointer; the block itself is kept in m_buffers so
    // freeRecordBuffer() can find it by that pointer.
    MemoryBlock block = requireCursor().allocRecordBuffer();
    data::RecordBuffer buffer = block.data();
    m_buffers.push_back(std::move(block));
    return buffer;
}

void DataSet::freeRecordBuffer(data::RecordBuffer& buffer) {
    // A pointer not found in m_buffers is only set to null; a found block goes back to the cursor
    // only while one is open.
    const auto it = std::find_if(m_buffers.begin(), m_buffers.end(),
                                 [&](const MemoryBlock& block) { return block.data() == buffer; });
    if (it != m_buffers.end()) {
        MemoryBlock block = std::move(*it);
        m_buffers.erase(it);
        if (m_cursor != nullptr)
            m_cursor->freeRecordBuffer(block);
    }
    buffer = nullptr;
}

int DataSet::getRecordSize() const {
    // The framework's record size is the image alone, without position, flag or calculated fields.
    return requireCursor().bookmarkOffset();
}

void DataSet::getBookmarkData(data::RecordBuffer buffer, std::uint8_t* data) {
    std::memcpy(data, buffer + requireCursor().bookmarkOffset(), kPositionSize);
}

void DataSet::setBookmarkData(data::RecordBuffer buffer, const std::uint8_t* data) {
    if (data != nullptr)
        std::memcpy(buffer + requireCursor().bookmarkOffset(), data, kPositionSize);
}

data::BookmarkFlag DataSet::getBookmarkFlag(data::RecordBuffer buffer) {
    // The flag byte sits just after the position bytes.
    return static_cast<data::BookmarkFlag>(buffer[requireCursor().bookmarkOffset() + kPositionSize]);
}

void DataSet::setBookmarkFlag(data::RecordBuffer buffer, data::BookmarkFlag flag) {
    const auto value = static_cast<std::uint8_t>(flag);
    // Values numerically above Inserted are not written.
    if (value <= static_cast<std::uint8_t>(data::BookmarkFlag::Inserted))
        buffer[requireCursor().bookmarkOffset() + kPositionSize] = value;
}

data::GetResult DataSet::getRecord(data::RecordBuffer buffer, data::GetMode mode, bool check) {
    // On Found the position is stored in the buffer, the flag set to Current and calculated fields
    // recomputed; NotFound throws when `check` is set and returns Error otherwise.
    Cursor& cursor = requireCursor();
    cursor.setRecordBuffer(bufferSpan(buffer));
    const NavigationResult result = cursor.getRecord(static_cast<NavigationDirection>(mode));
    switch (result) {
        case NavigationResult::Found:
            cursor.position().store(buffer + cursor.bookmarkOffset());
            setBookmarkFlag(buffer, data::BookmarkFlag::Current);
            clearCalcFields(buffer);
            getCalcFields(buffer);
            return data::GetResult::Ok;
        case NavigationResult::BeforeFirst:
            return data::GetResult::Bof;
        case NavigationResult::AfterLast:
            return data::GetResult::Eof;
        case NavigationResult::NotFound:
            break;
    }
    if (check)
        throw Exception(error::kDataSetGetRecordFailed);
    return data::GetResult::Error;
}

// ---- Positions ----

void DataSet::moveCursorTo(const std::uint8_t* bookmark) {
    // A saved-position block of BOF byte 0, EOF byte 0, then the bookmark's position, so restoring
    // it puts the cursor on that record.
    SavedPosition position{MemoryBlock(kSavedPositionSize)};
    position.block.data()[0] = 0;
    position.block.data()[1] = 0;
    std::memcpy(position.block.data() + 2, bookmark, kPositionSize);
    requireCursor().restoreRecordPosition(position);
}

void DataSet::internalFirst() {
    requireCursor().first();
}

void DataSet::internalLast() {
    requireCursor().last();
}

void DataSet::internalGotoBookmark(const std::uint8_t* bookmark) {
    moveCursorTo(bookmark);
}

void DataSet::internalSetToRecord(data::RecordBuffer buffer) {
    moveCursorTo(buffer + requireCursor().bookmarkOffset());
}

std::int64_t DataSet::getRecordCount() {
    // An inactive dataset counts 0 records.
    if (!active())
        return 0;
    return requireCursor().getRecordCount();
}

std::int64_t DataSet::getRecNo() {
    // -1 while inserting, without a buffer or cursor, or when the buffer does not hold a read
    // record (flag other than Current); the CalcFields state uses the calculation buffer.
    if (state() == DataSetState::Insert)
        return -1;
    data::RecordBuffer buffer = state() == DataSetState::CalcFields ? calcBuffer() : activeBuffer();
    if (buffer == nullptr || m_cursor == nullptr || getBookmarkFlag(buffer) != data::BookmarkFlag::Current)
        return -1;
    // The cursor is moved to the buffer's record to ask its number, then the guard puts it back.
    CursorPositionGuard guard(*m_cursor);
    moveCursorTo(buffer + m_cursor->bookmarkOffset());
    return m_cursor->getRecNo();
}

bool DataSet::internalSetRecNo(std::int64_t recNo) {
    Cursor& cursor = requireCursor();
    // Numbers outside 1..count return false without moving the cursor.
    if (recNo < 1 || recNo > cursor.getRecordCount())
        return false;
    cursor.setRecNo(recNo);
    return true;
}

std::int64_t DataSet::recNoOf(const std::uint8_t* bookmark) {
    // Moves the cursor and overwrites the scratch buffer; callers guard the position. -1 when the
    // record is not found.
    Cursor& cursor = requireCursor();
    moveCursorTo(bookmark);
    cursor.setRecordBuffer(bufferSpan(m_scratch.data()));
    if (cursor.getRecord(NavigationDirection::Current) != NavigationResult::Found)
        return -1;
    return cursor.getRecNo();
}

int DataSet::compareBookmarks(const data::Bookmark& a, const data::Bookmark& b) {
    // Empty bookmarks order after non-empty ones and equal each other: empty `a` with non-empty
    // `b` gives 1.
    if (a.empty() && b.empty())
        return 0;
    if (a.empty())
        return 1;
    if (b.empty())
        return -1;
    // A bookmark shorter than a position is reported as not found.
    if (a.size() < kPositionSize || b.size() < kPositionSize)
        dataSetError(data::message::kBookmarkNotFound);
    CursorPositionGuard guard(requireCursor());
    const std::int64_t first = recNoOf(a.data());
    const std::int64_t second = recNoOf(b.data());
    // Two bookmarks whose records are both missing compare equal, both numbering -1.
    return first > second ? 1 : (first < second ? -1 : 0);
}

bool DataSet::bookmarkValid(const data::Bookmark& bookmark) {
    // True only when the bookmark's record can be read back into the scratch buffer; the guard
    // then restores the cursor.
    if (m_cursor == nullptr || bookmark.size() < kPositionSize)
        return false;
    cursorPosChanged();
    CursorPositionGuard guard(*m_cursor);
    moveCursorTo(bookmark.data());
    m_cursor->setRecordBuffer(bufferSpan(m_scratch.data()));
    return m_cursor->getRecord(NavigationDirection::Current) == NavigationResult::Found;
}

bool DataSet::getCurrentRecord(data::RecordBuffer buffer) {
    // False for an empty dataset or an active buffer not holding a read record, such as an
    // inserted one.
    if (m_cursor == nullptr || isEmpty() || getBookmarkFlag(activeBuffer()) != data::BookmarkFlag::Current)
        return false;
    cursorPosChanged();
    const std::span<std::uint8_t> previous = m_cursor->recordBuffer();
    moveCursorTo(activeBuffer() + m_cursor->bookmarkOffset());
    m_cursor->setRecordBuffer(bufferSpan(buffer));
    const bool read = m_cursor->getRecord(NavigationDirection::Current) == NavigationResult::Found;
    // Only the cursor's record buffer is put back; its position stays on the active record.
    m_cursor->setRecordBuffer(previous);
    return read;
}

// ---- New records ----

void DataSet::internalInitRecord(data::RecordBuffer buffer) {
    // Initialises the whole buffer, calculated area included, through the cursor.
    requireCursor().initRecord(bufferSpan(buffer), true);
}

void DataSet::initRecord(data::RecordBuffer buffer) {
    data::DataSet::initRecord(buffer);
    // A new record is flagged Inserted and its position bytes are all set to 0xFF.
    setBookmarkFlag(buffer, data::BookmarkFlag::Inserted);
    std::uint8_t* bookmark = buffer + requireCursor().bookmarkOffset();
    std::memset(bookmark, 0xFF, kPositionSize);
}

void DataSet::clearCalcFields(data::RecordBuffer buffer) {
    // Zeroes the calculated area; getRecord() does this before computing calculated fields.
    std::memset(calcArea(buffer), 0, static_cast<std::size_t>(calcFieldsSize()));
}

// ---- Editing ----

void DataSet::checkEditResult() const {
    // Raises the cursor's last edit result as an EngineError with its code, message and error.
    const Cursor& cursor = requireCursor();
    if (cursor.resultCode() != EditResult::Ok)
        throw EngineError(static_cast<std::int32_t>(cursor.resultCode()), cursor.resultMessage(), cursor.resultError());
}

void DataSet::internalInsert() {
    // A read-only dataset starts no engine insert; internalPost() then refuses the post.
    if (!m_readOnly)
        requireCursor().beginInsert();
}

void DataSet::internalEdit() {
    // The record image before the edit is kept in m_oldRecord and handed to the cursor when
    // posting; it is dropped if the edit cannot begin.
    if (m_readOnly)
        return;
    Cursor& cursor = requireCursor();
    data::RecordBuffer buffer = activeBuffer();
    m_oldRecord.assign(buffer, buffer + cursor.recordSize());
    cursor.setRecordBuffer(bufferSpan(buffer));
    cursor.beginEdit();
    if (cursor.resultCode() != EditResult::Ok) {
        m_oldRecord.clear();
        checkEditResult();
    }
}

void DataSet::internalCancel() {
    // Drops the old image first, then cancels an insert or an edit according to the state.
    m_oldRecord.clear();
    Cursor& cursor = requireCursor();
    cursor.setOldRecord({});
    cursor.setRecordBuffer(bufferSpan(currentStateBuffer()));
    cursor.cancel(state() == DataSetState::Insert);
    checkEditResult();
}

void DataSet::internalPost() {
    // Checks in order: open, editing, writable.
    if (!active())
        throw Exception(error::kPostNotOpened);
    if (!isEditing(state()))
        throw Exception(error::kPostNotEditing);
    if (m_readOnly)
        throw Exception(error::kPostReadOnly);
    Cursor& cursor = requireCursor();
    const bool inserting = state() == DataSetState::Insert;
    cursor.setRecordBuffer(bufferSpan(currentStateBuffer()));
    // Only an edit passes the old image; it is detached again right after the post.
    cursor.setOldRecord(inserting ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(m_oldRecord));
    cursor.post(inserting);
    cursor.setOldRecord({});
    // After a failed edit post the old image is kept, so a retry posts against the same image.
    if (cursor.resultCode() == EditResult::Ok && !inserting)
        m_oldRecord.clear();
    checkEditResult();
}

void DataSet::internalAddRecord(data::RecordBuffer buffer, bool /*append*/) {
    // The `append` argument does not change what is posted.
    if (!active())
        throw Exception(error::kAddRecordNotOpened);
    if (state() != DataSetState::Insert)
        throw Exception(error::kAddRecordNotInserting);
    if (m_readOnly)
        throw Exception(error::kAddRecordReadOnly);
    Cursor& cursor = requireCursor();
    cursor.setRecordBuffer(bufferSpan(buffer));
    cursor.post(true);
    checkEditResult();
}

void DataSet::internalDelete() {
    // Checks open and writable before deleting the active buffer's record.
    if (!active())
        throw Exception(error::kDeleteNotOpened);
    if (m_readOnly)
        throw Exception(error::kDeleteReadOnly);
    Cursor& cursor = requireCursor();
    cursor.setRecordBuffer(bufferSpan(activeBuffer()));
    cursor.deleteRecord();
    checkEditResult();
}

void DataSet::internalRefresh() {
    // Reapplies the filter only when a filter callback is assigned.
    if (active() && filtered() && onFilterRecord())
        applyFilter(filter(), filterOptions(), true);
}

bool DataSet::getCanModify() const {
    return data::DataSet::getCanModify() && !m_readOnly;
}

bool DataSet::getIsIndexField(const data::Field& field) const {
    // Field numbers 0 and below never count, so index columns missing from the visible fields
    // never match.
    return field.fieldNo() > 0 && std::find(m_indexFieldNumbers.begin(), m_indexFieldNumbers.end(), field.fieldNo()) !=
                                      m_indexFieldNumbers.end();
}

// ---- Field data ----

bool DataSet::fieldDataOf(data::RecordBuffer buffer, const data::Field& field, void* destination) {
    // Calculated fields come from the calculated area; fields numbered 0 or below give false;
    // others are read from the record image by their 0-based index.
    if (field.isCalculated()) {
        return readCalcField(field, calcArea(buffer), destination);
    }
    if (field.fieldNo() <= 0)
        return false;
    return readFieldData(requireCursor(), field.fieldNo() - 1, imageSpan(buffer), field, destination, m_fieldScratch);
}

bool DataSet::getFieldData(const data::Field& field, void* destination) {
    if (!active() || m_cursor == nullptr)
        return false;
    data::RecordBuffer buffer = currentStateBuffer();
    if (buffer == nullptr)
        return false;
    // A key buffer is a record image alone: it holds no calculated fields.
    if (field.isCalculated() && buffer == keyBuffer())
        return false;
    return fieldDataOf(buffer, field, destination);
}

void DataSet::setFieldData(data::Field& field, const void* source) {
    const DataSetState current = state();
    // In SetKey state a calculated field is refused, and so is a field outside the index when an
    // index is set. Example: index fields {3, 6}: field 4 throws; with no index any data field is
    // accepted.
    if (!data::fieldsWritable(current))
        throw Exception(error::kDataSetFieldNotEditing);
    if (current == DataSetState::SetKey &&
        (field.isCalculated() || (!m_indexFieldNumbers.empty() && !getIsIndexField(field))))
        throw Exception(error::kKeyFieldNotInIndex, field.displayLabel());
    data::RecordBuffer buffer = currentStateBuffer();
    if (buffer == nullptr)
        dataSetError(data::message::kNotEditing);
    if (field.isCalculated()) {
        writeCalcField(field, calcArea(buffer), source);
        // A wide-string calculated field gets its last two bytes zeroed. Example: offset 10 and
        // dataSize 20 zero the area's bytes 29 and 30.
        if (source != nullptr && field.dataType() == data::FieldType::WideString && field.dataSize() >= 2) {
            std::uint8_t* end = calcArea(buffer) + field.offset() + 1 + field.dataSize();
            end[-1] = 0;
            end[-2] = 0;
        }
    } else {
        writeFieldData(requireCursor(), field.fieldNo() - 1, imageSpan(buffer), field, source, m_fieldScratch);
    }
    // No FieldChange event in the CalcFields, Filter or NewValue states.
    if (current != DataSetState::CalcFields && current != DataSetState::Filter && current != DataSetState::NewValue)
        dataEvent(data::DataEvent::FieldChange, reinterpret_cast<std::intptr_t>(&field));
}

// ---- BLOB streams ----

std::unique_ptr<data::BlobStream> DataSet::createBlobStream(data::Field& field, data::BlobStreamMode mode) {
    // A stream that did not open triggers one refresh; m_refreshing stops a nested call from
    // refreshing again. The stream made before the refresh is returned either way.
    if (mode != data::BlobStreamMode::Read && m_readOnly)
        throw Exception(error::kCreateBlobStreamReadOnly);
    auto stream = std::make_unique<DataSetBlobStream>(*this, field, mode);
    if (!stream->opened() && !m_refreshing) {
        m_refreshing = true;
        try {
            refresh();
        } catch (...) {
            m_refreshing = false;
            throw;
        }
        m_refreshing = false;
    }
    return stream;
}

void DataSet::closeBlob(data::Field& field) {
    // Uses the scratch buffer when no state buffer is current.
    if (m_cursor == nullptr || field.fieldNo() <= 0)
        return;
    data::RecordBuffer buffer = currentStateBuffer();
    if (buffer == nullptr)
        buffer = m_scratch.data();
    if (buffer == nullptr)
        return;
    m_cursor->setRecordBuffer(bufferSpan(buffer));
    m_cursor->closeBlob(field.fieldNo() - 1);
}

void DataSet::blobFieldChanged(data::Field& field) {
    // Only editing states report a BLOB change.
    if (isEditing(state()))
        dataEvent(data::DataEvent::FieldChange, reinterpret_cast<std::intptr_t>(&field));
}

// ---- Operations of the SQL layer ----

void DataSet::getFieldValue(int fieldIndex, Variant& value) {
    // Non-BLOB fields, and BLOBs without a data field, are read directly; a BLOB the cursor
    // reports as empty becomes a null of its type.
    Cursor& cursor = requireCursor();
    data::RecordBuffer buffer = currentStateBuffer();
    if (buffer == nullptr) {
        value.clear();
        return;
    }
    cursor.setRecordBuffer(bufferSpan(buffer));
    const FieldDef& def = cursor.visibleFields()[fieldIndex];
    if (!isBlobColumnType(def.columnType())) {
        cursor.getFieldValue(value, fieldIndex, false);
        return;
    }
    data::Field* field = fieldOfNumber(fieldIndex + 1);
    if (field == nullptr) {
        cursor.getFieldValue(value, fieldIndex, false);
        return;
    }
    if (!cursor.getFieldData(fieldIndex, nullptr, bufferSpan(buffer))) {
        value.clear(def.dataType());
        return;
    }
    std::unique_ptr<data::BlobStream> stream = createBlobStream(*field, data::BlobStreamMode::Read);
    const std::int64_t size = stream->size();
    if (size <= 0) {
        value.clear(def.dataType());
        return;
    }
    MemoryBlock content(size, false);
    std::int64_t done = 0;
    // Reads until `size` bytes or a read of zero, so `done` may end below `size`; only `done`
    // bytes are stored.
    while (done < size) {
        const std::size_t read = stream->read(content.data() + done, static_cast<std::size_t>(size - done));
        if (read == 0)
            break;
        done += static_cast<std::int64_t>(read);
    }
    value.setData(content.data(), static_cast<std::int32_t>(done), true, def.dataType());
}

void DataSet::setFieldValue(int fieldIndex, const Variant& value) {
    Cursor& cursor = requireCursor();
    data::RecordBuffer buffer = currentStateBuffer();
    if (buffer == nullptr)
        dataSetError(data::message::kNotEditing);
    const FieldDef& def = cursor.visibleFields()[fieldIndex];
    data::Field* field = fieldOfNumber(fieldIndex + 1);
    // A null value, a non-BLOB column or a BLOB without a data field is set directly; other BLOBs
    // are written through a stream.
    if (!isBlobColumnType(def.columnType()) || value.isNull() || field == nullptr) {
        cursor.setFieldValue(value, fieldIndex, bufferSpan(buffer), false);
        return;
    }
    std::unique_ptr<data::BlobStream> stream = createBlobStream(*field, data::BlobStreamMode::Write);
    // A text goes in without its terminator, in the BLOB's own encoding: UTF-16 for a wide one,
    // UTF-8 otherwise.
    const bool text = value.isString() || value.isWideString();
    if (text && def.dataType() == StorageType::WideClob) {
        const std::u16string wide = value.asWideString();
        stream->write(wide.data(), wide.size() * sizeof(char16_t));
    } else if (text) {
        const std::string narrow = value.asString();
        stream->write(narrow.data(), narrow.size());
    } else {
        stream->write(value.data(), static_cast<std::size_t>(value.dataSize()));
    }
}

std::span<const std::uint8_t> DataSet::activeRecordImage() const {
    // The record image only; empty when there is no active buffer or cursor.
    const data::RecordBuffer buffer = activeBuffer();
    if (buffer == nullptr || m_cursor == nullptr)
        return {};
    return {buffer, static_cast<std::size_t>(m_cursor->bookmarkOffset())};
}

void DataSet::copyRecordFrom(DataSet& source) {
    Cursor& target = requireCursor();
    Cursor& from = source.requireCursor();
    data::RecordBuffer sourceBuffer = source.currentStateBuffer();
    data::RecordBuffer targetBuffer = currentStateBuffer();
    if (sourceBuffer == nullptr || targetBuffer == nullptr)
        dataSetError(data::message::kNotEditing);
    from.setRecordBuffer(source.bufferSpan(sourceBuffer));
    target.setRecordBuffer(bufferSpan(targetBuffer));
    // Fields are matched by position up to the smaller count: 5 source fields and 3 target fields
    // copy fields 0 to 2.
    const int count = std::min(from.visibleFields().count(), target.visibleFields().count());
    for (int i = 0; i < count; ++i)
        from.copyField(i, false, target, i);
}

void DataSet::copyFieldFrom(DataSet& source, int sourceField, int targetField) {
    // Both cursors are pointed at their datasets' current state buffers before the field is
    // copied.
    Cursor& target = requireCursor();
    Cursor& from = source.requireCursor();
    data::RecordBuffer sourceBuffer = source.currentStateBuffer();
    data::RecordBuffer targetBuffer = currentStateBuffer();
    if (sourceBuffer == nullptr || targetBuffer == nullptr)
        dataSetError(data::message::kNotEditing);
    from.setRecordBuffer(source.bufferSpan(sourceBuffer));
    target.setRecordBuffer(bufferSpan(targetBuffer));
    from.copyField(sourceField, false, target, targetField);
}

void DataSet::setExpressionFilter(Expression* expression) {
    requireCursor().setSqlFilter(expression);
}

void DataSet::setProjection(const std::vector<std::string>& fieldNames, const std::vector<std::string>& outputNames) {
    Cursor& cursor = requireCursor();
    cursor.setProjection(fieldNames, outputNames);
    cursor.setProjected(true);
    // The cursor and its database stay while the dataset closes and opens again on them.
    const bool held = dbFlag(DatabaseFlag::Prepared);
    setDBFlag(DatabaseFlag::Prepared, true);
    m_keepCursor = true;
    // Undoes only what this call added: m_keepCursor always, the Prepared flag only when it was
    // not held before.
    auto release = [&] {
        m_keepCursor = false;
        if (!held)
            setDBFlag(DatabaseFlag::Prepared, false);
    };
    try {
        close();
        open();
    } catch (...) {
        // A failed reopen is tried once more if the dataset ended inactive; the original exception
        // is rethrown unless that retry throws its own.
        try {
            if (!active())
                open();
        } catch (...) {
            release();
            throw;
        }
        release();
        throw;
    }
    release();
}

data::Field* DataSet::fieldOfNumber(int fieldNo) const {
    // The first non-calculated field with that number; null when none has it.
    for (const auto& field : fields()) {
        if (field->fieldNo() == fieldNo && !field->isCalculated())
            return field.get();
    }
    return nullptr;
}

}  // namespace rk
