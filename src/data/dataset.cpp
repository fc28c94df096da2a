/*
 * Runs a dataset over a cursor reached through internal* hooks. m_ring holds a window of record
 * buffers around the active record, and navigation refills it with getNextRecord and
 * getPriorRecord. Editing follows the Browse, Edit, Insert and SetKey states, and every DataEvent
 * is sent to the registered DataSources and on to their links. Temporary states such as Filter and
 * CalcFields point currentStateBuffer at a scratch buffer, so field reads during filtering,
 * searching and calculation use it; each such section saves and restores state and buffer, on
 * exceptions too. disableControls and enableControls fold notifications into one event at the end.
 * Errors are thrown as DataError through dataSetError.
 */
#include "data/dataset.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "data/data_errors.h"
#include "data/data_link.h"
#include "data/data_source.h"
#include "data/field_kinds.h"

namespace rk::data {
namespace {

std::function<void(std::exception_ptr)>& applicationErrorHandler() {
    // A function-local static is constructed on first use, so the handler exists whenever either
    // function needs it.
    static std::function<void(std::exception_ptr)> handler;
    return handler;
}

bool isEditState(DataSetState state) {
    return state == DataSetState::Edit || state == DataSetState::Insert;
}

}  // namespace

void setApplicationErrorHandler(std::function<void(std::exception_ptr)> handler) {
    applicationErrorHandler() = std::move(handler);
}

void handleApplicationException(std::exception_ptr error) {
    // With a handler installed the error goes there; otherwise the message is printed to stderr
    // and the error never propagates.
    if (applicationErrorHandler()) {
        applicationErrorHandler()(error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "%s\n", message::kUnknownError.data());
    }
}

DataSet::DataSet() = default;

DataSet::~DataSet() {
    const std::vector<DataSource*> sources = m_dataSources;
    for (DataSource* source : sources) {
        // The pointer is cleared directly instead of through setDataSet, which would call
        // removeDataSource on this dataset while it is being destroyed. updateState then makes
        // each source Inactive and deactivates its links.
        source->m_dataSet = nullptr;
        source->updateState();
    }
}

// ---- Opening and closing ----

void DataSet::setActive(bool value) {
    if (value == active()) {
        return;
    }
    if (value) {
        fire(beforeOpen);
        // Remembers whether the dataset opens without any fields.
        m_defaultFields = m_fields.count() == 0;
        try {
            openCursor();
            // The ring is sized to the largest link window before anything is read. internalFirst
            // puts the cursor before the first record; the first getNextRecord activates the ring,
            // and getNextRecords fills the rest.
            setBufferCount(wantedBufferCount());
            clearBuffers();
            internalFirst();
            getNextRecord();
            getNextRecords();
            m_bof = true;
            setState(DataSetState::Browse);
        } catch (...) {
            // On failure the state is forced to Inactive without events. A cleanup error is only
            // reported, so the caller receives the original exception.
            m_state = DataSetState::Inactive;
            try {
                if (isCursorOpen()) {
                    closeCursor();
                } else {
                    releaseBuffers();
                }
            } catch (...) {
                internalHandleException(std::current_exception());
            }
            throw;
        }
        // DataSetChange comes after the Browse state change, so links are already active and slide
        // their windows.
        dataEvent(DataEvent::DataSetChange);
        fire(afterOpen);
        // afterScroll fires only when a record was read.
        if (!isEmpty()) {
            fire(afterScroll);
        }
    } else {
        fire(beforeClose);
        // Pending changes are dropped, not posted, when the dataset closes.
        if (isEditState(m_state)) {
            internalCancel();
        }
        // The state goes Inactive before the cursor closes, so links deactivate while the buffers
        // still exist.
        setState(DataSetState::Inactive);
        closeCursor();
        fire(afterClose);
    }
}

void DataSet::openCursor() {
    internalOpen();
}

void DataSet::closeCursor() {
    releaseBuffers();
    internalClose();
}

void DataSet::updateFieldDefs() {
    if (m_fieldDefs.updated()) {
        return;
    }
    // The flag is set before internalInitFieldDefs, so a nested call returns at once; it is reset
    // on failure so the next call tries again.
    m_fieldDefs.setUpdated(true);
    try {
        internalInitFieldDefs();
    } catch (...) {
        m_fieldDefs.setUpdated(false);
        throw;
    }
}

void DataSet::refreshFieldDefs() {
    m_fieldDefs.setUpdated(false);
    updateFieldDefs();
}

FieldDefs& DataSet::fieldDefs() {
    updateFieldDefs();
    return m_fieldDefs;
}

void DataSet::createFields() {
    for (const FieldDef& def : m_fieldDefs) {
        // Definitions of Unknown type get no field; fields made here are not marked persistent,
        // unlike those from createField.
        if (def.dataType == FieldType::Unknown) {
            continue;
        }
        std::unique_ptr<Field> field = makeField(def.dataType, def.size);
        field->m_fieldName = def.name;
        field->m_required = def.required;
        field->m_readOnly = def.readOnly;
        field->m_dataSet = this;
        m_fields.add(std::move(field));
    }
}

void DataSet::destroyFields() {
    m_fields.removeDefaultFields();
}

void DataSet::bindFields(bool binding) {
    // Data fields take their definition's number; Calculated and Lookup fields get consecutive
    // slots in the calc area, each a flag byte plus dataSize(). Sizes 4 and 8 give offsets 0 and 5
    // and m_calcFieldsSize 14.
    int calcOffset = 0;
    for (const auto& field : m_fields) {
        if (!binding) {
            field->m_fieldNo = 0;
            field->m_offset = 0;
            continue;
        }
        if (field->m_fieldKind == FieldKind::Data) {
            const FieldDef* def = m_fieldDefs.find(field->m_fieldName);
            if (def == nullptr) {
                // dataSetError always throws, so def is not null past this point.
                dataSetError(formatMessage(message::kFieldNotFound, {field->m_fieldName}));
            }
            field->m_fieldNo = def->fieldNo;
        } else {
            // A lookup field needs its dataset, key fields, lookup keys and result field all set.
            if (field->m_fieldKind == FieldKind::Lookup &&
                (field->m_lookupDataSet == nullptr || field->m_keyFields.empty() || field->m_lookupKeyFields.empty() ||
                 field->m_lookupResultField.empty())) {
                dataSetError(formatMessage(message::kLookupIncomplete, {field->displayLabel()}));
            }
            field->m_fieldNo = 0;
            field->m_offset = calcOffset;
            calcOffset += 1 + field->dataSize();
        }
    }
    m_calcFieldsSize = binding ? calcOffset : 0;
}

Field& DataSet::createField(FieldType type, std::string name, int size, FieldKind kind) {
    // Fields can be added only while the dataset is closed.
    checkInactive();
    std::unique_ptr<Field> field = makeField(type, size);
    field->m_fieldName = std::move(name);
    field->m_fieldKind = kind;
    field->m_persistent = true;
    field->m_dataSet = this;
    return m_fields.add(std::move(field));
}

Field& DataSet::fieldByName(std::string_view name) const {
    Field* field = m_fields.find(name);
    if (field == nullptr) {
        // Unlike a plain find, a missing name throws.
        dataSetError(formatMessage(message::kFieldNotFound, {name}));
    }
    return *field;
}

// ---- Buffers ----

int DataSet::wantedBufferCount() const {
    // Starting at 1 gives a ring of one buffer even without any link.
    int count = 1;
    for (DataSource* source : m_dataSources) {
        for (DataLink* link : source->dataLinks()) {
            count = std::max(count, link->bufferCount());
        }
    }
    return count;
}

void DataSet::updateBufferCount() {
    // Only an open cursor is resized; a closed dataset sizes its ring when it opens.
    if (active() && isCursorOpen()) {
        setBufferCount(wantedBufferCount());
    }
}

void DataSet::setBufferCount(int count) {
    const auto allocate = [this] { return allocRecordBuffer(); };
    const auto release = [this](RecordBuffer& buffer) { freeRecordBuffer(buffer); };
    // The first allocation also creates the temp buffer used by readRecords, scanForKey and
    // findRecord.
    if (!m_ring.allocated()) {
        m_ring.resize(count, allocate, release);
        m_tempBuffer = allocRecordBuffer();
        return;
    }
    if (count == m_ring.capacity()) {
        return;
    }
    // Shrinking keeps the active record: records after it go first, then those before it.
    while (m_ring.recordCount() > count) {
        const int last = m_ring.recordCount() - 1;
        // When the active record is not last, the last record is dropped; otherwise the first is
        // dropped and the active position moves down one. Five records with active 1 shrunk to 3
        // keep records 0 to 2; with active 4 they keep the last three, active 2.
        if (m_ring.activeRecord() < last) {
            m_ring.setRecordCount(last);
        } else {
            m_ring.move(0, m_ring.capacity());
            m_ring.setRecordCount(last);
            m_ring.setActiveRecord(m_ring.activeRecord() - 1);
        }
        // Ring positions no longer match the cursor, so its cached position is marked unknown.
        m_currentRecord = -1;
    }
    m_ring.resize(count, allocate, release);
    // A grown ring in Browse is filled forward first, then backward when the end was reached.
    if (m_state == DataSetState::Browse && m_ring.recordCount() > 0) {
        getNextRecords();
        getPriorRecords();
    }
    if (active()) {
        // Links re-check their windows against the new ring.
        dataEvent(DataEvent::DataSetChange);
    }
}

void DataSet::releaseBuffers() {
    const auto release = [this](RecordBuffer& buffer) { freeRecordBuffer(buffer); };
    m_ring.release(release);
    if (m_tempBuffer != nullptr) {
        freeRecordBuffer(m_tempBuffer);
        m_tempBuffer = nullptr;
    }
    m_calcBuffer = nullptr;
    m_filterBuffer = nullptr;
    // Nothing is read any more, so the cursor mark is unknown and both end flags are set.
    m_currentRecord = -1;
    m_bof = true;
    m_eof = true;
}

void DataSet::clearBuffers() {
    m_ring.clear();
    m_currentRecord = -1;
    m_bof = true;
    m_eof = true;
}

void DataSet::activateBuffers() {
    // The first record read becomes the only and active one.
    m_ring.setRecordCount(1);
    m_ring.setActiveRecord(0);
    m_bof = false;
    m_eof = false;
}

void DataSet::setCurrentRecord(int index) {
    // m_currentRecord caches the ring slot the cursor sits on (-1: unknown), so repositioning is
    // skipped when it already matches.
    if (m_currentRecord == index) {
        return;
    }
    RecordBuffer buffer = m_ring.at(index);
    // The slot's bookmark flag decides how the cursor gets there: Current and Inserted records by
    // their bookmark, Bof and Eof by going to that end.
    switch (getBookmarkFlag(buffer)) {
        case BookmarkFlag::Current:
        case BookmarkFlag::Inserted:
            internalSetToRecord(buffer);
            break;
        case BookmarkFlag::Bof:
            internalFirst();
            break;
        case BookmarkFlag::Eof:
            internalLast();
            break;
    }
    m_currentRecord = index;
}

void DataSet::updateCursorPos() {
    if (m_ring.recordCount() > 0) {
        setCurrentRecord(m_ring.activeRecord());
    }
}

bool DataSet::getNextRecord() {
    const int count = m_ring.recordCount();
    if (count > 0) {
        // The cursor is first put on the last record so Next reads the one after it.
        setCurrentRecord(count - 1);
    }
    // The record is read into the slot after the last record; on failure the cursor may have
    // moved, so its position is marked unknown.
    if (getRecord(m_ring.at(count), GetMode::Next, true) != GetResult::Ok) {
        cursorPosChanged();
        return false;
    }
    if (count == 0) {
        activateBuffers();
    } else if (count < m_ring.capacity()) {
        m_ring.setRecordCount(count + 1);
    } else {
        // In a full ring the slots rotate: the oldest record drops out and the new one becomes the
        // last.
        m_ring.move(0, count);
    }
    m_currentRecord = m_ring.recordCount() - 1;
    return true;
}

bool DataSet::getPriorRecord() {
    const int count = m_ring.recordCount();
    if (count > 0) {
        // The cursor goes to the first record so Prior reads the one before it.
        setCurrentRecord(0);
    }
    if (getRecord(m_ring.at(count), GetMode::Prior, true) != GetResult::Ok) {
        cursorPosChanged();
        return false;
    }
    if (count == 0) {
        activateBuffers();
    } else {
        // The new record is moved to the front; with room left the count grows and the active
        // position moves up one to stay on the same record.
        m_ring.move(count, 0);
        if (count < m_ring.capacity()) {
            m_ring.setRecordCount(count + 1);
            m_ring.setActiveRecord(m_ring.activeRecord() + 1);
        }
    }
    m_currentRecord = 0;
    return true;
}

int DataSet::getNextRecords() {
    int read = 0;
    // Reading stops when the ring is full or no record is left.
    while (m_ring.recordCount() < m_ring.capacity() && getNextRecord()) {
        ++read;
    }
    return read;
}

int DataSet::getPriorRecords() {
    int read = 0;
    while (m_ring.recordCount() < m_ring.capacity() && getPriorRecord()) {
        ++read;
    }
    return read;
}

void DataSet::resync(bool exact, bool center) {
    const int count = m_ring.recordCount();
    // The slot after the last record serves as scratch for finding where the cursor now is.
    RecordBuffer spare = m_ring.at(count);
    if (exact) {
        cursorPosChanged();
        // An exact resync requires the cursor's own record and throws when it is gone.
        if (getRecord(spare, GetMode::Current, true) != GetResult::Ok) {
            dataSetError(message::kRecordNotFound);
        }
    } else if (getRecord(spare, GetMode::Current, false) != GetResult::Ok &&
               getRecord(spare, GetMode::Next, false) != GetResult::Ok &&
               getRecord(spare, GetMode::Prior, false) != GetResult::Ok) {
        // Otherwise the current, next and prior records are tried in turn; when none exists the
        // ring is emptied.
        clearBuffers();
        dataEvent(DataEvent::DataSetChange);
        return;
    }
    // Records to read before the found one: centring gives (5 - 1) / 2 = 2 for a capacity of 5;
    // otherwise the old active position is kept.
    int before = center ? (m_ring.capacity() - 1) / 2 : std::min(m_ring.activeRecord(), m_ring.capacity() - 1);
    // The found record becomes the only one in the ring, at position 0.
    m_ring.move(count, 0);
    activateBuffers();
    m_currentRecord = 0;
    try {
        while (before > 0 && getPriorRecord()) {
            --before;
        }
        getNextRecords();
        // Records after it are read next, then more before it when the end came early, so the ring
        // ends up full when enough records exist.
        getPriorRecords();
    } catch (...) {
        // Links are told even on failure, so they show the ring as far as it was filled.
        dataEvent(DataEvent::DataSetChange);
        throw;
    }
    dataEvent(DataEvent::DataSetChange);
}

// ---- Navigation ----

void DataSet::first() {
    moveToEnd(false);
}

void DataSet::last() {
    moveToEnd(true);
}

void DataSet::moveToEnd(bool last) {
    // Pending edits are posted or cancelled before the ring is discarded.
    checkBrowseMode();
    fire(beforeScroll);
    clearBuffers();
    // The flag of the end moved to is set even when reading fails, so that the dataset shows an
    // empty ring at that end rather than records from before the move.
    bool& atEnd = last ? m_eof : m_bof;
    try {
        if (last) {
            internalLast();
            getPriorRecord();
            getPriorRecords();
        } else {
            internalFirst();
            getNextRecord();
            getNextRecords();
        }
    } catch (...) {
        atEnd = true;
        dataEvent(DataEvent::DataSetChange);
        throw;
    }
    atEnd = true;
    dataEvent(DataEvent::DataSetChange);
    fire(afterScroll);
}

int DataSet::moveBy(int distance) {
    checkBrowseMode();
    int moved = 0;
    // Moving towards an end already reached, or by 0, does nothing and sends no events.
    if ((distance > 0 && m_eof) || (distance < 0 && m_bof) || distance == 0) {
        return 0;
    }
    fire(beforeScroll);
    m_bof = false;
    m_eof = false;
    int scrolled = 0;
    try {
        while (distance > 0) {
            if (m_ring.activeRecord() < m_ring.recordCount() - 1) {
                m_ring.setActiveRecord(m_ring.activeRecord() + 1);
            } else {
                // A read that has to drop a record from a full ring shifts positions by one; the
                // scroll count lets links keep their windows on the same records.
                const int shift = m_ring.recordCount() < m_ring.capacity() ? 0 : 1;
                if (!getNextRecord()) {
                    m_eof = true;
                    break;
                }
                scrolled -= shift;
                // Capacity 3 full, active 2, moveBy(2): two reads, each dropping the oldest
                // record, give scrolled -2 and moved 2.
                m_ring.setActiveRecord(m_ring.recordCount() - 1);
            }
            --distance;
            ++moved;
        }
        while (distance < 0) {
            if (m_ring.activeRecord() > 0) {
                m_ring.setActiveRecord(m_ring.activeRecord() - 1);
            } else {
                const int shift = m_ring.recordCount() < m_ring.capacity() ? 0 : 1;
                if (!getPriorRecord()) {
                    m_bof = true;
                    break;
                }
                scrolled += shift;
                m_ring.setActiveRecord(0);
            }
            ++distance;
            --moved;
        }
    } catch (...) {
        // The scroll made so far is reported before rethrowing, so link windows match the ring.
        dataEvent(DataEvent::DataSetScroll, scrolled);
        throw;
    }
    dataEvent(DataEvent::DataSetScroll, scrolled);
    fire(afterScroll);
    return moved;
}

std::int64_t DataSet::recordCount() {
    // A closed dataset reports 0 records and record number -1.
    return active() ? getRecordCount() : 0;
}

std::int64_t DataSet::recNo() {
    return active() ? getRecNo() : -1;
}

void DataSet::setRecNo(std::int64_t recNo) {
    checkBrowseMode();
    // A failed positioning leaves the ring alone but marks the cursor position unknown.
    if (!internalSetRecNo(recNo)) {
        cursorPosChanged();
        return;
    }
    fire(beforeScroll);
    resync(true, true);
    fire(afterScroll);
}

int DataSet::readRecords(std::int64_t first, int count, const std::function<void(std::int64_t recNo)>& visit) {
    // Reads records without touching the ring or the active record; returns 0 for a closed dataset
    // or invalid arguments.
    if (!active() || m_tempBuffer == nullptr || count < 1 || first < 1) {
        return 0;
    }
    // In Filter state with the temp buffer, field reads inside visit see each record read; visit
    // gets first + index, so first 10 and count 3 give 10, 11, 12.
    const DataSetState previous = setTempState(DataSetState::Filter);
    const RecordBuffer previousBuffer = std::exchange(m_filterBuffer, m_tempBuffer);
    const auto restore = [&] {
        m_filterBuffer = previousBuffer;
        restoreState(previous);
        // The cursor was moved by the reads, so its position is marked unknown.
        cursorPosChanged();
    };
    int visited = 0;
    try {
        GetResult result = internalSetRecNo(first) ? getRecord(m_tempBuffer, GetMode::Current, false) : GetResult::Eof;
        while (result == GetResult::Ok) {
            visit(first + visited);
            if (++visited == count) {
                break;
            }
            result = getRecord(m_tempBuffer, GetMode::Next, false);
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return visited;
}

void DataSet::refresh() {
    checkBrowseMode();
    // The cursor is put on the active record so resync can find it again after internalRefresh.
    updateCursorPos();
    internalRefresh();
    resync(false, false);
}

// ---- Editing ----

void DataSet::checkOperation(const std::function<void()>& operation, const DataSetErrorEvent& errorEvent) {
    // The operation reruns until it succeeds, or until the handler leaves action Fail (rethrow) or
    // sets Abort; any other action reruns it.
    for (;;) {
        try {
            // Each attempt first puts the cursor on the active record.
            updateCursorPos();
            operation();
            return;
        } catch (const AbortError&) {
            throw;
        } catch (const std::exception& error) {
            DataAction action = DataAction::Fail;
            if (errorEvent) {
                errorEvent(*this, error, action);
            }
            if (action == DataAction::Fail) {
                throw;
            }
            if (action == DataAction::Abort) {
                rk::data::abort();
            }
        }
    }
}

void DataSet::edit() {
    if (isEditState(m_state)) {
        return;
    }
    checkActive();
    // An empty dataset has no record to edit, so edit starts an insert instead.
    if (m_ring.recordCount() == 0) {
        insert();
        return;
    }
    checkBrowseMode();
    if (!getCanModify()) {
        dataSetError(message::kDataSetReadOnly);
    }
    fire(beforeEdit);
    checkOperation([this] { internalEdit(); }, onEditError);
    // Calculated fields are refreshed in the active buffer before links learn of the edit.
    getCalcFields(activeBuffer());
    setState(DataSetState::Edit);
    dataEvent(DataEvent::RecordChange);
    fire(afterEdit);
}

void DataSet::beginInsertAppend() {
    checkBrowseMode();
    if (!getCanModify()) {
        dataSetError(message::kDataSetReadOnly);
    }
    fire(beforeInsert);
    fire(beforeScroll);
}

void DataSet::endInsertAppend() {
    setState(DataSetState::Insert);
    try {
        doOnNewRecord();
    } catch (...) {
        // When onNewRecord fails, the insert is undone: cursor back, state Browse, ring rebuilt.
        updateCursorPos();
        setState(DataSetState::Browse);
        resync(false, false);
        throw;
    }
    // Values set by onNewRecord do not count as changes, so checkBrowseMode cancels an untouched
    // new record instead of posting it.
    m_modified = false;
    dataEvent(DataEvent::DataSetChange);
    fire(afterInsert);
    fire(afterScroll);
}

void DataSet::insert() {
    beginInsertAppend();
    const int count = m_ring.recordCount();
    Bookmark current(static_cast<std::size_t>(m_bookmarkSize));
    if (count > 0) {
        // The bookmark of the record being displaced is saved for the new record, so the cursor
        // can be put at that place.
        getBookmarkData(m_ring.at(m_ring.activeRecord()), current.data());
    }
    // The scratch slot is moved into the active position, shifting later records back by one; the
    // count grows only when the ring has room.
    m_ring.move(count, m_ring.activeRecord());
    RecordBuffer buffer = m_ring.at(m_ring.activeRecord());
    initRecord(buffer);
    if (count == 0) {
        // In an empty dataset the new record is marked Bof, so positioning goes to the start.
        setBookmarkFlag(buffer, BookmarkFlag::Bof);
    } else {
        setBookmarkData(buffer, current.data());
    }
    if (count < m_ring.capacity()) {
        m_ring.setRecordCount(count + 1);
    }
    cursorPosChanged();
    internalInsert();
    endInsertAppend();
}

void DataSet::append() {
    beginInsertAppend();
    // The ring is cleared and the new Eof-flagged record is the only one; getPriorRecords then
    // fills it with records before the end.
    clearBuffers();
    RecordBuffer buffer = m_ring.at(0);
    initRecord(buffer);
    setBookmarkFlag(buffer, BookmarkFlag::Eof);
    m_ring.setRecordCount(1);
    m_ring.setActiveRecord(0);
    m_bof = false;
    getPriorRecords();
    internalLast();
    cursorPosChanged();
    internalInsert();
    endInsertAppend();
}

void DataSet::initRecord(RecordBuffer buffer) {
    internalInitRecord(buffer);
    clearCalcFields(buffer);
    setBookmarkFlag(buffer, BookmarkFlag::Inserted);
}

void DataSet::doOnNewRecord() {
    fire(onNewRecord);
}

void DataSet::checkRequiredFields() {
    for (const auto& field : m_fields) {
        // Only writable Data fields marked required are checked.
        if (field->m_required && !field->m_readOnly && field->m_fieldKind == FieldKind::Data && field->isNull()) {
            dataSetError(formatMessage(message::kFieldRequired, {field->displayLabel()}));
        }
    }
}

void DataSet::post() {
    if (isEditState(m_state)) {
        // Links write their controls' values first, then detail datasets settle their edits,
        // before beforePost runs.
        dataEvent(DataEvent::UpdateRecord);
        dataEvent(DataEvent::CheckBrowseMode);
        fire(beforePost);
        checkOperation(
            [this] {
                // The required-field check is inside the retry loop, so an onPostError handler
                // that fills the value can retry.
                checkRequiredFields();
                internalPost();
            },
            onPostError);
        setState(DataSetState::Browse);
        // An inexact resync keeps the ring valid when the posted record moved or vanished.
        resync(false, false);
        fire(afterPost);
    } else if (m_state == DataSetState::SetKey) {
        // Posting key edits keeps the key; cancelling them discards it.
        endKeyEdit(true);
        setState(DataSetState::Browse);
        dataEvent(DataEvent::DataSetChange);
    }
}

void DataSet::cancel() {
    if (isEditState(m_state)) {
        dataEvent(DataEvent::CheckBrowseMode);
        fire(beforeCancel);
        // The cursor is put on the active record before internalCancel.
        updateCursorPos();
        internalCancel();
        setState(DataSetState::Browse);
        resync(false, false);
        fire(afterCancel);
    } else if (m_state == DataSetState::SetKey) {
        endKeyEdit(false);
        setState(DataSetState::Browse);
        dataEvent(DataEvent::DataSetChange);
    }
}

void DataSet::deleteRecord() {
    checkActive();
    // Deleting an unsaved insert or key edit just cancels it.
    if (m_state == DataSetState::Insert || m_state == DataSetState::SetKey) {
        cancel();
        return;
    }
    if (m_ring.recordCount() == 0) {
        dataSetError(message::kDataSetEmpty);
    }
    if (!getCanModify()) {
        dataSetError(message::kDataSetReadOnly);
    }
    dataEvent(DataEvent::CheckBrowseMode);
    fire(beforeDelete);
    fire(beforeScroll);
    checkOperation([this] { internalDelete(); }, onDeleteError);
    setState(DataSetState::Browse);
    resync(false, false);
    fire(afterDelete);
    fire(afterScroll);
}

void DataSet::checkBrowseMode() {
    // Throws when closed. A pending edit is posted only if a field changed since the state was
    // entered; otherwise it is cancelled.
    checkActive();
    dataEvent(DataEvent::CheckBrowseMode);
    if (isEditState(m_state)) {
        updateRecord();
        if (m_modified) {
            post();
        } else {
            cancel();
        }
    } else if (m_state == DataSetState::SetKey) {
        post();
    }
}

void DataSet::updateRecord() {
    // Outside Edit, Insert and SetKey this throws.
    if (!isEditState(m_state) && m_state != DataSetState::SetKey) {
        dataSetError(message::kNotEditing);
    }
    dataEvent(DataEvent::UpdateRecord);
}

// ---- Key editing ----

void DataSet::setKey() {
    checkBrowseMode();
    beginKeyEdit(true);
    setState(DataSetState::SetKey);
    dataEvent(DataEvent::DataSetChange);
}

void DataSet::editKey() {
    checkBrowseMode();
    beginKeyEdit(false);
    setState(DataSetState::SetKey);
    dataEvent(DataEvent::DataSetChange);
}

void DataSet::beginKeyEdit(bool /*clear*/) {
    // Here beginKeyEdit always throws, so setKey and editKey fail before the state changes.
    dataSetError(message::kNoKeyEditing);
}

// ---- Controls and notifications ----

void DataSet::disableControls() {
    // Calls nest; the first one saves the state and the default event to send later.
    if (m_disableCount == 0) {
        m_disableState = m_state;
        m_enableEvent = DataEvent::DataSetChange;
    }
    ++m_disableCount;
}

void DataSet::enableControls() {
    // An enable without a matching disable is ignored.
    if (m_disableCount == 0) {
        return;
    }
    if (--m_disableCount == 0) {
        // On the last enable, links get UpdateState if the state changed, then one DataSetChange
        // or LayoutChange, only when the dataset was open before and is open now.
        if (m_disableState != m_state) {
            deliver(DataEvent::UpdateState, 0);
        }
        if (m_disableState != DataSetState::Inactive && m_state != DataSetState::Inactive) {
            deliver(m_enableEvent, 0);
        }
    }
}

void DataSet::setState(DataSetState state) {
    if (m_state == state) {
        return;
    }
    m_state = state;
    // Every state change clears the modified mark.
    m_modified = false;
    dataEvent(DataEvent::UpdateState);
}

void DataSet::dataEvent(DataEvent event, std::intptr_t info) {
    switch (event) {
        case DataEvent::FieldChange: {
            const auto* field = reinterpret_cast<const Field*>(info);
            // Changes to Data fields mark the record modified; during editing calculated fields
            // are recomputed on each field change.
            if (field != nullptr && field->fieldKind() == FieldKind::Data) {
                m_modified = true;
            }
            if (isEditState(m_state) && m_autoCalcFields && m_calcFieldsSize > 0) {
                getCalcFields(activeBuffer());
            }
            break;
        }
        case DataEvent::PropertyChange:
            m_fieldDefs.setUpdated(false);
            break;
        default:
            break;
    }
    // While controls are disabled, events are dropped; closing or a layout change upgrades the
    // pending event to LayoutChange.
    if (m_disableCount == 0) {
        deliver(event, info);
    } else if ((event == DataEvent::UpdateState && m_state == DataSetState::Inactive) ||
               event == DataEvent::LayoutChange) {
        m_enableEvent = DataEvent::LayoutChange;
    }
}

void DataSet::deliver(DataEvent event, std::intptr_t info) {
    // A copy is iterated because handlers may remove sources.
    const std::vector<DataSource*> sources = m_dataSources;
    for (DataSource* source : sources) {
        source->dataEvent(event, info);
    }
}

void DataSet::fire(const DataSetNotifyEvent& event) {
    if (event) {
        event(*this);
    }
}

void DataSet::addDataSource(DataSource* source) {
    m_dataSources.push_back(source);
    updateBufferCount();
}

void DataSet::removeDataSource(DataSource* source) {
    std::erase(m_dataSources, source);
    if (active()) {
        updateBufferCount();
    }
}

bool DataSet::isLinkedTo(const DataSource* source) const {
    // Walks source → its dataset → that dataset's master source until it reaches this dataset or
    // the chain ends.
    while (source != nullptr) {
        const DataSet* dataSet = source->dataSet();
        if (dataSet == nullptr) {
            return false;
        }
        if (dataSet == this) {
            return true;
        }
        source = dataSet->getDataSource();
    }
    return false;
}

// ---- Calculated fields and temporary states ----

DataSetState DataSet::setTempState(DataSetState state) {
    // Temporary states change no flags and send no events; the caller must restore them with
    // restoreState.
    const DataSetState previous = m_state;
    m_state = state;
    return previous;
}

void DataSet::restoreState(DataSetState state) {
    m_state = state;
}

RecordBuffer DataSet::exchangeFilterBuffer(RecordBuffer buffer) {
    return std::exchange(m_filterBuffer, buffer);
}

RecordBuffer DataSet::exchangeCalcBuffer(RecordBuffer buffer) {
    return std::exchange(m_calcBuffer, buffer);
}

void DataSet::getCalcFields(RecordBuffer buffer) {
    if (m_calcFieldsSize == 0 || buffer == nullptr) {
        return;
    }
    // CalcFields state with this buffer makes field writes go into it; lookups run before
    // onCalcFields so the handler can read their results.
    const DataSetState previous = setTempState(DataSetState::CalcFields);
    RecordBuffer previousBuffer = m_calcBuffer;
    m_calcBuffer = buffer;
    try {
        clearCalcFields(buffer);
        for (const auto& field : m_fields) {
            if (field->m_fieldKind == FieldKind::Lookup) {
                calculateLookup(*field);
            }
        }
        fire(onCalcFields);
    } catch (...) {
        m_calcBuffer = previousBuffer;
        restoreState(previous);
        throw;
    }
    m_calcBuffer = previousBuffer;
    restoreState(previous);
}

void DataSet::calculateLookup(Field& field) {
    std::vector<Value> keys;
    for (const std::string& name : splitFieldNames(field.m_keyFields)) {
        Value key = fieldByName(name).value();
        // A null key field leaves the lookup field cleared.
        if (key.isNull()) {
            return;
        }
        keys.push_back(std::move(key));
    }
    // One key is passed as a plain value, several as an array.
    const Value key = keys.size() == 1 ? keys.front() : Value(std::move(keys));
    field.setValue(field.m_lookupDataSet->lookup(field.m_lookupKeyFields, key, field.m_lookupResultField));
}

bool DataSet::filterRecord(RecordBuffer candidate) {
    // Without a handler every record is accepted.
    if (!m_onFilterRecord) {
        return true;
    }
    const DataSetState previous = setTempState(DataSetState::Filter);
    RecordBuffer previousBuffer = m_filterBuffer;
    m_filterBuffer = candidate;
    bool accept = true;
    try {
        m_onFilterRecord(*this, accept);
    } catch (...) {
        // A failing handler is reported and the record accepted, so a broken filter does not stop
        // navigation.
        internalHandleException(std::current_exception());
        accept = true;
    }
    m_filterBuffer = previousBuffer;
    restoreState(previous);
    return accept;
}

RecordBuffer DataSet::currentStateBuffer() const {
    // Picks the buffer field access reads and writes for the current state; Inactive gives none.
    switch (m_state) {
        case DataSetState::Browse:
            return m_ring.active();
        case DataSetState::Edit:
        case DataSetState::Insert:
            return m_ring.at(m_ring.activeRecord());
        case DataSetState::SetKey:
            return keyBuffer();
        case DataSetState::CalcFields:
        case DataSetState::NewValue:
        case DataSetState::InternalCalc:
            return m_calcBuffer;
        case DataSetState::Filter:
            return m_filterBuffer;
        case DataSetState::Inactive:
            return nullptr;
    }
    return nullptr;
}

bool DataSet::readCalcField(const Field& field, const std::uint8_t* calcArea, void* destination) {
    const std::uint8_t* slot = calcArea + field.offset();
    // Each slot is one flag byte then dataSize() bytes; flag 0 means null. A null destination only
    // tests for null.
    if (slot[0] == 0) {
        return false;
    }
    if (destination != nullptr) {
        std::memcpy(destination, slot + 1, static_cast<std::size_t>(field.dataSize()));
    }
    return true;
}

void DataSet::writeCalcField(const Field& field, std::uint8_t* calcArea, const void* source) {
    std::uint8_t* slot = calcArea + field.offset();
    // Writing null sets the flag to 0 and zeroes the data bytes.
    slot[0] = source != nullptr ? 1 : 0;
    if (source != nullptr) {
        std::memcpy(slot + 1, source, static_cast<std::size_t>(field.dataSize()));
    } else {
        std::memset(slot + 1, 0, static_cast<std::size_t>(field.dataSize()));
    }
}

// ---- Searching ----

bool DataSet::scanForKey(std::string_view keyFields, const Value& keyValues, LocateOptions options) {
    std::vector<Field*> fields;
    for (const std::string& name : splitFieldNames(keyFields)) {
        fields.push_back(&fieldByName(name));
    }
    const std::vector<Value> keys =
        fields.size() == 1 && !keyValues.isArray() ? std::vector<Value>{keyValues} : keyValues.elements();
    if (fields.empty() || keys.size() != fields.size()) {
        dataSetError(
            formatMessage(message::kKeyValueCount, {std::to_string(fields.size()), std::to_string(keys.size())}));
    }
    internalFirst();
    cursorPosChanged();
    // Records are read into the temp buffer in Filter state, so field values come from each
    // candidate; on success the cursor rests on the match for the caller's resync.
    const DataSetState previous = setTempState(DataSetState::Filter);
    bool found = false;
    try {
        for (;;) {
            m_filterBuffer = m_tempBuffer;
            if (getRecord(m_tempBuffer, GetMode::Next, true) != GetResult::Ok) {
                break;
            }
            m_filterBuffer = m_tempBuffer;
            found = true;
            for (std::size_t i = 0; i < fields.size() && found; ++i) {
                found = keyMatches(fields[i]->value(), keys[i], options.caseInsensitive, options.partialKey);
            }
            if (found) {
                break;
            }
        }
    } catch (...) {
        restoreState(previous);
        throw;
    }
    restoreState(previous);
    return found;
}

bool DataSet::locate(std::string_view keyFields, const Value& keyValues, LocateOptions options) {
    checkBrowseMode();
    // The cursor is moved only by the scan; the ring changes only when a match was found.
    if (!scanForKey(keyFields, keyValues, options)) {
        return false;
    }
    fire(beforeScroll);
    // The ring is rebuilt centred on the found record.
    resync(true, true);
    fire(afterScroll);
    return true;
}

Value DataSet::lookup(std::string_view keyFields, const Value& keyValues, std::string_view resultFields) {
    checkBrowseMode();
    if (!scanForKey(keyFields, keyValues, {})) {
        return Value();
    }
    // The result is read from the temp buffer through CalcFields state, without moving the ring; a
    // miss gives a null Value, one field a plain value, several an array.
    const DataSetState previous = setTempState(DataSetState::CalcFields);
    RecordBuffer previousBuffer = m_calcBuffer;
    m_calcBuffer = m_tempBuffer;
    std::vector<Value> results;
    try {
        for (const std::string& name : splitFieldNames(resultFields)) {
            results.push_back(fieldByName(name).value());
        }
    } catch (...) {
        m_calcBuffer = previousBuffer;
        restoreState(previous);
        throw;
    }
    m_calcBuffer = previousBuffer;
    restoreState(previous);
    if (results.size() == 1) {
        return results.front();
    }
    return Value(std::move(results));
}

bool DataSet::findRecord(bool restart, bool forward) {
    checkBrowseMode();
    // A restart begins at the start or end in the search direction; otherwise the search continues
    // from the active record.
    if (restart) {
        if (forward) {
            internalFirst();
        } else {
            internalLast();
        }
        cursorPosChanged();
    } else {
        updateCursorPos();
    }
    const DataSetState previous = setTempState(DataSetState::Filter);
    bool found = false;
    try {
        while (getRecord(m_tempBuffer, forward ? GetMode::Next : GetMode::Prior, true) == GetResult::Ok) {
            // Each record read is tested with filterRecord; m_found keeps the outcome.
            if (filterRecord(m_tempBuffer)) {
                found = true;
                break;
            }
        }
    } catch (...) {
        restoreState(previous);
        cursorPosChanged();
        throw;
    }
    restoreState(previous);
    cursorPosChanged();
    m_found = found;
    if (found) {
        fire(beforeScroll);
        resync(true, true);
        fire(afterScroll);
    }
    return found;
}

// ---- Filters ----

void DataSet::setFiltered(bool filtered) {
    // While open, a filter change reopens at the first record so the ring shows only accepted
    // records.
    if (active()) {
        checkBrowseMode();
        m_filtered = filtered;
        first();
    } else {
        m_filtered = filtered;
    }
}

void DataSet::setFilterText(std::string text) {
    if (active()) {
        checkBrowseMode();
    }
    m_filterText = std::move(text);
    if (active() && m_filtered) {
        first();
    }
}

void DataSet::setFilterOptions(FilterOptions options) {
    if (active()) {
        checkBrowseMode();
    }
    m_filterOptions = options;
    if (active() && m_filtered) {
        first();
    }
}

void DataSet::setOnFilterRecord(FilterRecordEvent handler) {
    if (active()) {
        checkBrowseMode();
    }
    m_onFilterRecord = std::move(handler);
    if (active() && m_filtered) {
        first();
    }
}

// ---- Bookmarks ----

Bookmark DataSet::bookmark() {
    // Only a real record in Browse or Edit (flag Current) has a bookmark; in every other case the
    // result is empty.
    if ((m_state != DataSetState::Browse && m_state != DataSetState::Edit) || m_ring.recordCount() == 0) {
        return {};
    }
    RecordBuffer buffer = activeBuffer();
    if (getBookmarkFlag(buffer) != BookmarkFlag::Current) {
        return {};
    }
    Bookmark data(static_cast<std::size_t>(m_bookmarkSize));
    getBookmarkData(buffer, data.data());
    return data;
}

void DataSet::gotoBookmark(const Bookmark& bookmark) {
    // An empty bookmark is ignored; one of the wrong size throws.
    if (bookmark.empty()) {
        return;
    }
    if (bookmark.size() != static_cast<std::size_t>(m_bookmarkSize)) {
        dataSetError(message::kBookmarkNotFound);
    }
    checkBrowseMode();
    fire(beforeScroll);
    cursorPosChanged();
    internalGotoBookmark(bookmark.data());
    resync(true, true);
    fire(afterScroll);
}

bool DataSet::getCurrentRecord(RecordBuffer buffer) {
    // Reads the active record afresh into the caller's buffer; false when there is none.
    if (!active() || m_ring.recordCount() == 0 || getBookmarkFlag(activeBuffer()) != BookmarkFlag::Current) {
        return false;
    }
    updateCursorPos();
    return getRecord(buffer, GetMode::Current, false) == GetResult::Ok;
}

// ---- Errors ----

void DataSet::internalHandleException(std::exception_ptr error) {
    handleApplicationException(error);
}

void DataSet::dataSetError(std::string_view text) const {
    // The message is built from componentName() and the text.
    throw DataError(componentMessage(componentName(), text));
}

void DataSet::checkActive() const {
    if (!active()) {
        dataSetError(message::kDataSetClosed);
    }
}

void DataSet::checkInactive() const {
    if (active()) {
        dataSetError(message::kDataSetOpen);
    }
}

}  // namespace rk::data
