// DataSet: the dataset framework's base for every record source of the program (the engine's
// table and query components, test datasets). It owns the state machine (browse, edit,
// insert...), the ring of record buffers sized by the attached data links, the fields, the
// events, the data sources that show it, and the order in which a concrete dataset's record
// protocol is called. A concrete dataset supplies the records: it derives from DataSet and
// implements the protected virtual protocol below; docs/data_framework.md describes which of
// them the framework calls when, with which buffer, and what it expects back.
//
// Record buffers are opaque to the framework: allocRecordBuffer() makes them, getRecord() fills
// them, and fields read and write them only through getFieldData()/setFieldData(). The only
// parts the framework asks about are the bookmark (getBookmarkData()/setBookmarkData(),
// bookmarkSize() bytes) and the bookmark flag, and the calculated-fields area whose layout
// (Field::offset(), calcFieldsSize()) the framework fixes when it binds the fields.
//
// Invariants: state() is Inactive exactly when the dataset is closed; while open, the ring holds
// the records around the current one, activeBuffer() is the current record's buffer (nullptr
// when the dataset is empty) and in Edit/Insert it holds the record being changed. Temporary
// states (CalcFields, Filter, NewValue, InternalCalc) are entered and left within one framework
// call. Failures throw DataError (or the concrete dataset's errors) and leave the state as it
// was. A concrete dataset calls close() in its own destructor: the base can no longer reach the
// protocol when it is destroyed. Not thread-safe: a dataset belongs to one thread.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/blob_stream.h"
#include "data/buffer_ring.h"
#include "data/field.h"
#include "data/field_defs.h"
#include "data/field_list.h"
#include "data/value.h"

namespace rk::data {

class DataSource;

enum class DataSetState : std::uint8_t {
    Inactive,
    Browse,
    Edit,
    Insert,
    SetKey,
    CalcFields,
    Filter,
    NewValue,
    InternalCalc,
};

// Whether fields may be written in `state`: editing, inserting, a key being set, and the states in
// which calculated, filtered and new values are produced.
constexpr bool fieldsWritable(DataSetState state) {
    switch (state) {
        case DataSetState::Edit:
        case DataSetState::Insert:
        case DataSetState::SetKey:
        case DataSetState::CalcFields:
        case DataSetState::Filter:
        case DataSetState::NewValue:
        case DataSetState::InternalCalc:
            return true;
        case DataSetState::Inactive:
        case DataSetState::Browse:
            return false;
    }
    return false;
}

// Which record getRecord() reads relative to the dataset's cursor.
enum class GetMode : std::uint8_t { Current = 0, Next = 1, Prior = 2 };
enum class GetResult : std::uint8_t { Ok = 0, Bof = 1, Eof = 2, Error = 3 };
// What a buffer's bookmark stands for: a record, the position before the first or after the last
// record, or a record being inserted.
enum class BookmarkFlag : std::uint8_t { Current = 0, Bof = 1, Eof = 2, Inserted = 3 };

// Notifications a dataset sends to its data sources (and they to their links).
enum class DataEvent : std::uint8_t {
    FieldChange,      // info: the Field* changed
    RecordChange,     // the active record changed as a whole (edit started)
    DataSetChange,    // the records shown changed
    DataSetScroll,    // info: how far the ring moved (negative: records moved toward position 0)
    LayoutChange,     // fields were added, removed or changed their display
    UpdateRecord,     // links should write pending control values into the fields
    UpdateState,      // the state changed
    CheckBrowseMode,  // the dataset is about to leave the record or the edit state
    PropertyChange,   // the definition changed (field definitions out of date)
    FieldListChange,  // the field list changed
};

// Locate options.
struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false;
};

// Filter options (of Filter texts).
struct FilterOptions {
    bool caseInsensitive = false;
    bool noPartialCompare = false;
    friend bool operator==(const FilterOptions&, const FilterOptions&) = default;
};

// What an error event answers: raise the error, abort silently, or try the operation again.
enum class DataAction : std::uint8_t { Fail, Abort, Retry };

using Bookmark = std::vector<std::uint8_t>;

class DataSet;
using DataSetNotifyEvent = std::function<void(DataSet&)>;
using FilterRecordEvent = std::function<void(DataSet&, bool& accept)>;
using DataSetErrorEvent = std::function<void(DataSet&, const std::exception& error, DataAction& action)>;

// The program's handler for exceptions the framework cannot pass on (an exception in a filter
// callback, in a notification while a BLOB stream closes). By default the message is written to
// standard error.
void setApplicationErrorHandler(std::function<void(std::exception_ptr)> handler);
void handleApplicationException(std::exception_ptr error);

class DataSet {
public:
    DataSet();
    virtual ~DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    // The name that prefixes this dataset's messages ("Query1: ..."); empty for none.
    virtual std::string componentName() const { return m_componentName; }
    void setComponentName(std::string name) { m_componentName = std::move(name); }

    // ---- State and opening ----
    DataSetState state() const { return m_state; }
    bool active() const { return m_state != DataSetState::Inactive; }
    // Opens (before-open event, openCursor(), records read from the first, browse state,
    // after-open and, when not empty, after-scroll) or closes (before-close, cancel of an edit,
    // closeCursor(), after-close). A dataset that is already in the state asked for is left alone.
    virtual void setActive(bool active);
    void open() { setActive(true); }
    void close() { setActive(false); }

    // ---- Navigation ----
    void first();
    void last();
    void next() { moveBy(1); }
    void prior() { moveBy(-1); }
    // Moves up to `distance` records (negative: backwards); returns how far it moved.
    int moveBy(int distance);
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    bool isEmpty() const { return active() && m_ring.recordCount() == 0; }
    // The number of records (0 when inactive); the dataset's getRecordCount().
    std::int64_t recordCount();
    // The current record's number from 1, or -1 (inserting, empty, not known).
    std::int64_t recNo();
    void setRecNo(std::int64_t recNo);
    // Visits records first .. first + count - 1 (numbers from 1; fewer at the end) for a view
    // that shows many records at once, and returns how many it visited (0 when closed, for
    // count < 1 or a record number that does not exist). Each record is read into the scratch
    // buffer and visit(recNo) reads it through the fields (value(), displayText()), the dataset
    // being in the Filter state meanwhile; the visitor must not move or change the dataset. The
    // current record, Bof/Eof, the state (an edit or insert in progress included) and its values
    // stay as they were: nothing is posted, no scroll event fires and no link is notified. The
    // next operation on the current record puts the cursor back on it first.
    int readRecords(std::int64_t first, int count, const std::function<void(std::int64_t recNo)>& visit);
    // Re-reads the records around the current one.
    void refresh();

    // ---- Editing ----
    // Starts editing the current record (inserting when the dataset is empty).
    void edit();
    // Starts a new record before the current one / after the last one.
    void insert();
    void append();
    // Posts the record being edited or inserted: links write their pending values, required
    // fields are checked ("Field '%s' must have a value"), before-post, internalPost() (with the
    // post-error event), browse state, records re-read, after-post. In set-key state ends key
    // editing keeping the key. Nothing in browse state.
    virtual void post();
    // Discards the edit or insert (before-cancel, internalCancel(), after-cancel) or the key
    // being edited. Nothing in browse state.
    virtual void cancel();
    // Deletes the current record (cancels an insert instead).
    void deleteRecord();
    // Leaves edit, insert or set-key state: posts a modified record, cancels an unmodified one.
    void checkBrowseMode();
    // Links write their pending control values into the fields (requires edit or insert).
    void updateRecord();
    // Whether a field was changed since the edit or insert began.
    bool modified() const { return m_modified; }
    bool canModify() const { return active() && getCanModify(); }

    // ---- Controls ----
    // Holds notifications to data links until the matching enableControls(); calls nest. The
    // last enable tells the links of a state change and then that the data set changed.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    // ---- Searching ----
    // Makes the first record whose `keyFields` (";"-separated) match `keyValues` (a value, or an
    // array with one value per field) current; false and no move when none does. The framework's
    // version scans the records from the first through getRecord() with the scratch buffer; a
    // dataset may search faster by overriding it.
    virtual bool locate(std::string_view keyFields, const Value& keyValues, LocateOptions options = {});
    // The `resultFields` of the first record matching as locate() without options, or Null; the
    // current record does not move. Several result fields give an array.
    virtual Value lookup(std::string_view keyFields, const Value& keyValues, std::string_view resultFields);
    bool findFirst() { return findRecord(true, true); }
    bool findLast() { return findRecord(true, false); }
    bool findNext() { return findRecord(false, true); }
    bool findPrior() { return findRecord(false, false); }
    // Whether the last find found a record.
    bool found() const { return m_found; }

    // ---- Filters ----
    const std::string& filter() const { return m_filterText; }
    bool filtered() const { return m_filtered; }
    FilterOptions filterOptions() const { return m_filterOptions; }
    const FilterRecordEvent& onFilterRecord() const { return m_onFilterRecord; }
    // The framework stores the setting and, on an active dataset, leaves edit state and moves to
    // the first record; which records pass is the dataset's getRecord() (which may use
    // filterRecord() for the handler).
    virtual void setFiltered(bool filtered);
    virtual void setFilterText(std::string text);
    virtual void setFilterOptions(FilterOptions options);
    virtual void setOnFilterRecord(FilterRecordEvent handler);

    // ---- Bookmarks ----
    int bookmarkSize() const { return m_bookmarkSize; }
    // The current record's bookmark; empty when there is none.
    Bookmark bookmark();
    // Makes the bookmarked record current (before/after scroll); throws when it is gone.
    void gotoBookmark(const Bookmark& bookmark);
    virtual bool bookmarkValid(const Bookmark& bookmark) = 0;
    // -1, 0 or 1 as `a` comes before, with or after `b`; an empty bookmark sorts last.
    virtual int compareBookmarks(const Bookmark& a, const Bookmark& b) = 0;

    // ---- Key editing ----
    // Enter set-key state with a cleared key (setKey) or the last key (editKey); post() keeps the
    // key, cancel() restores the previous one. The dataset supplies the key buffer
    // (beginKeyEdit()); one that has none refuses.
    void setKey();
    void editKey();

    // ---- Fields ----
    FieldList& fields() { return m_fields; }
    const FieldList& fields() const { return m_fields; }
    int fieldCount() const { return m_fields.count(); }
    Field* findField(std::string_view name) const { return m_fields.find(name); }
    // Throws DataError "Field '%s' not found", prefixed by the dataset's name.
    Field& fieldByName(std::string_view name) const;
    // Makes a persistent field of `type` (requires an inactive dataset); the field list owns it.
    Field& createField(FieldType type, std::string name, int size = 0, FieldKind kind = FieldKind::Data);
    // The definitions, read through internalInitFieldDefs() when out of date (also while closed).
    FieldDefs& fieldDefs();
    IndexDefs& indexDefs() { return m_indexDefs; }
    bool autoCalcFields() const { return m_autoCalcFields; }
    void setAutoCalcFields(bool on) { m_autoCalcFields = on; }

    // ---- BLOB streams ----
    // A stream over `field` of the record of the current state (field_type.h BLOB types).
    virtual std::unique_ptr<BlobStream> createBlobStream(Field& field, BlobStreamMode mode) = 0;

    // ---- Data sources ----
    // Whether `source` shows this dataset or a dataset whose master chain reaches this one.
    bool isLinkedTo(const DataSource* source) const;
    // The master source this dataset follows (a detail table's, a query's); none by default.
    virtual DataSource* getDataSource() const { return nullptr; }
    const std::vector<DataSource*>& dataSources() const { return m_dataSources; }

    // ---- Events ----
    DataSetNotifyEvent beforeOpen, afterOpen, beforeClose, afterClose;
    DataSetNotifyEvent beforeInsert, afterInsert, beforeEdit, afterEdit;
    DataSetNotifyEvent beforePost, afterPost, beforeCancel, afterCancel;
    DataSetNotifyEvent beforeDelete, afterDelete, beforeScroll, afterScroll;
    DataSetNotifyEvent onCalcFields, onNewRecord;
    DataSetErrorEvent onPostError, onEditError, onDeleteError;

    // Copies the active record into `buffer`; false without a current record. The framework's
    // version reads it through internalSetToRecord() and getRecord(Current).
    virtual bool getCurrentRecord(RecordBuffer buffer);

protected:
    // ---- Record buffers ----
    // A new record buffer large enough for the record, the bookmark, its flag and
    // calcFieldsSize() bytes of calculated fields; called when the dataset opens and whenever the
    // ring grows.
    virtual RecordBuffer allocRecordBuffer() = 0;
    // Frees a buffer of allocRecordBuffer() and sets it to nullptr.
    virtual void freeRecordBuffer(RecordBuffer& buffer) = 0;
    // Reads the current, next or prior record at the dataset's cursor into `buffer` (moving the
    // cursor for Next and Prior), fills its bookmark and sets its flag to Current, and calls
    // getCalcFields(buffer). Bof/Eof when there is no such record (the buffer is then
    // undefined); Error for a failure, which it throws instead when `check` is true.
    virtual GetResult getRecord(RecordBuffer buffer, GetMode mode, bool check) = 0;
    // The size of the record part of a buffer (reported, not used for layout).
    virtual int getRecordSize() const = 0;
    virtual void getBookmarkData(RecordBuffer buffer, std::uint8_t* data) = 0;
    // Copies bookmarkSize() bytes; nothing when `data` is nullptr.
    virtual void setBookmarkData(RecordBuffer buffer, const std::uint8_t* data) = 0;
    virtual BookmarkFlag getBookmarkFlag(RecordBuffer buffer) = 0;
    virtual void setBookmarkFlag(RecordBuffer buffer, BookmarkFlag flag) = 0;

    // ---- Opening and closing ----
    // Open: the default openCursor() calls internalOpen(), which must make the cursor, set the
    // bookmark size (setBookmarkSize()), read the field definitions (refreshFieldDefs()), create
    // default fields when defaultFields() and bind the fields (bindFields(true)). The framework
    // allocates the record buffers after it.
    virtual void openCursor();
    // Close: the default closeCursor() frees the record buffers (while the dataset can still free
    // them) and calls internalClose(), which must unbind the fields
    // (bindFields(false)), destroy default fields (destroyFields() when defaultFields()) and
    // release the cursor.
    virtual void closeCursor();
    virtual void internalOpen() = 0;
    virtual void internalClose() = 0;
    virtual bool isCursorOpen() const = 0;
    // Fills fieldDefs() with the structure (called by updateFieldDefs(), also while closed).
    virtual void internalInitFieldDefs() = 0;

    // ---- Moving the cursor ----
    // Before the first / after the last record (the framework then reads Next / Prior).
    virtual void internalFirst() = 0;
    virtual void internalLast() = 0;
    // Makes the bookmarked record the cursor's position.
    virtual void internalGotoBookmark(const std::uint8_t* bookmark) = 0;
    // Makes the record of `buffer` (its bookmark) the cursor's position. Called with buffers
    // whose flag is Current, or Inserted with the bookmark of the record it goes before (for a
    // buffer flagged Bof or Eof the framework calls internalFirst() or internalLast() instead).
    virtual void internalSetToRecord(RecordBuffer buffer) = 0;
    virtual std::int64_t getRecordCount() = 0;
    // The active record's number from 1, or -1.
    virtual std::int64_t getRecNo() = 0;
    // Moves the cursor to record `recNo` (from 1); the framework fires the scroll events and
    // re-reads the buffers centred on it (see setRecNo()). Returns false when there is no such
    // record.
    virtual bool internalSetRecNo(std::int64_t recNo) = 0;

    // ---- Editing ----
    // Make `buffer` an empty new record (no values).
    virtual void internalInitRecord(RecordBuffer buffer) = 0;
    // The framework's new-record initialisation: internalInitRecord(), clearCalcFields() and
    // the flag Inserted. Overrides call it first.
    virtual void initRecord(RecordBuffer buffer);
    // Zero-fills the calculated-fields area of `buffer`.
    virtual void clearCalcFields(RecordBuffer buffer) = 0;
    // Called after the active buffer became the new record and before the insert state; a
    // dataset tells its cursor that an insert begins.
    virtual void internalInsert() {}
    // Called before the edit state, with the cursor on the active record.
    virtual void internalEdit() {}
    // Writes the active buffer (state Edit or Insert) to the records; afterwards the cursor
    // must be on the posted record.
    virtual void internalPost() = 0;
    // Drops the edit or insert of the active buffer; the cursor stays on a record near it.
    virtual void internalCancel() {}
    // Deletes the cursor's (active) record; afterwards the cursor is at a record near it.
    virtual void internalDelete() = 0;
    // Adds `buffer` as a new record (used by a dataset's own bulk insert; the framework itself
    // never calls it).
    virtual void internalAddRecord(RecordBuffer buffer, bool append) = 0;
    // Called by refresh() before the buffers are re-read.
    virtual void internalRefresh() {}
    // An exception the framework cannot pass on; by default the application's handler.
    virtual void internalHandleException(std::exception_ptr error);
    virtual bool getCanModify() const { return true; }
    // Whether `field` is a field of the current index.
    virtual bool getIsIndexField(const Field& /*field*/) const { return false; }

    // ---- Field data ----
    // Reads the native data (field_type.h) of `field` from the buffer of the current state
    // (currentStateBuffer()) into `destination` (dataSize() bytes); false when the field is null
    // or there is no buffer. `destination` nullptr only asks whether there is a value. Calculated
    // and lookup fields are read from the calculated-fields area (readCalcField()).
    virtual bool getFieldData(const Field& field, void* destination) = 0;
    // Writes `field`'s native data (nullptr: null) into the buffer of the current state; throws
    // DataError kNotEditing outside Edit, Insert, SetKey, CalcFields, Filter, NewValue and
    // InternalCalc. Except in CalcFields, Filter and NewValue it then calls
    // dataEvent(DataEvent::FieldChange, &field).
    virtual void setFieldData(Field& field, const void* source) = 0;
    // Closes the BLOB of `field` in the record of the current state (a stream was destroyed).
    virtual void closeBlob(Field& /*field*/) {}

    // ---- Searching ----
    // Finds the first/last (restart) or next/prior record passing the OnFilterRecord handler and
    // makes it current. The framework's version scans through getRecord() with the scratch
    // buffer; a dataset with its own filter evaluation overrides it.
    virtual bool findRecord(bool restart, bool forward);

    // ---- Key editing ----
    // Prepare the key buffer (cleared or holding the last key) for set-key state; the
    // framework's version refuses (kNoKeyEditing).
    virtual void beginKeyEdit(bool clear);
    // Leave set-key state keeping (`commit`) or restoring the key.
    virtual void endKeyEdit(bool /*commit*/) {}
    // The key buffer fields read and write in set-key state.
    virtual RecordBuffer keyBuffer() const { return nullptr; }

    // ---- Notifications ----
    // Sends `event` to the data sources (held while controls are disabled); FieldChange marks
    // the record modified and recalculates calculated fields.
    virtual void dataEvent(DataEvent event, std::intptr_t info = 0);
    // The new record's handler, called in insert state.
    virtual void doOnNewRecord();

    // ---- Services for concrete datasets ----
    void setBookmarkSize(int size) { m_bookmarkSize = size; }
    // Re-reads the definitions through internalInitFieldDefs() when they are out of date.
    void updateFieldDefs();
    // Marks the definitions out of date and re-reads them (what internalOpen() does).
    void refreshFieldDefs();
    // Whether the dataset made its fields from the definitions at this open.
    bool defaultFields() const { return m_defaultFields; }
    // Makes one field per definition (skipping Unknown types).
    void createFields();
    void destroyFields();
    // Binding: data fields take their definition's fieldNo (kFieldNotFound when it has none),
    // calculated and lookup fields their offset; calcFieldsSize() follows. Unbinding clears them.
    void bindFields(bool binding);
    int calcFieldsSize() const { return m_calcFieldsSize; }
    // Computes the calculated and lookup fields of `buffer` in CalcFields state: clears them,
    // takes the lookup values and calls onCalcFields. getRecord() calls it for each record read.
    void getCalcFields(RecordBuffer buffer);
    // Calls the filter handler for `candidate` in Filter state; true when it accepts (or there is
    // no handler; an exception in the handler goes to internalHandleException() and accepts).
    bool filterRecord(RecordBuffer candidate);
    // The buffer fields read in the current state (see getFieldData()).
    RecordBuffer currentStateBuffer() const;
    RecordBuffer activeBuffer() const { return m_ring.active(); }
    RecordBuffer calcBuffer() const { return m_calcBuffer; }
    // The scratch buffer for searches.
    RecordBuffer tempBuffer() const { return m_tempBuffer; }
    // Temporary states: enter one and return the state to restore.
    DataSetState setTempState(DataSetState state);
    void restoreState(DataSetState state);
    // The buffers fields read in the Filter and the CalcFields states; each returns the previous
    // one for the caller to put back (a dataset's own search exposes tempBuffer() this way).
    RecordBuffer exchangeFilterBuffer(RecordBuffer buffer);
    RecordBuffer exchangeCalcBuffer(RecordBuffer buffer);
    // The scroll events, for a dataset's own searches and moves.
    void doBeforeScroll() { fire(beforeScroll); }
    void doAfterScroll() { fire(afterScroll); }
    // Reads and writes calculated-field values in a buffer's calculated-fields area, which
    // starts at `calcArea` (not-null byte, then dataSize() bytes).
    static bool readCalcField(const Field& field, const std::uint8_t* calcArea, void* destination);
    static void writeCalcField(const Field& field, std::uint8_t* calcArea, const void* source);
    // The cursor was moved outside the framework: the next operation on the active record
    // repositions it first.
    void cursorPosChanged() { m_currentRecord = -1; }
    // Re-reads the buffers around the cursor's record: `exact` throws when the record is gone,
    // `center` places it in the middle of the ring.
    void resync(bool exact, bool center);
    // Throws DataError with `text` prefixed by componentName().
    [[noreturn]] void dataSetError(std::string_view text) const;
    void checkActive() const;
    void checkInactive() const;

private:
    friend class Field;
    friend class DataSource;
    friend class DataLink;

    void setState(DataSetState state);
    int wantedBufferCount() const;
    void updateBufferCount();
    void setBufferCount(int count);
    void releaseBuffers();
    void clearBuffers();
    // first() (`last` false) or last(): the ring refilled from that end of the records.
    void moveToEnd(bool last);
    void activateBuffers();
    bool getNextRecord();
    bool getPriorRecord();
    int getNextRecords();
    int getPriorRecords();
    void updateCursorPos();
    void setCurrentRecord(int index);
    void beginInsertAppend();
    void endInsertAppend();
    void checkRequiredFields();
    void checkOperation(const std::function<void()>& operation, const DataSetErrorEvent& errorEvent);
    void deliver(DataEvent event, std::intptr_t info);
    void fire(const DataSetNotifyEvent& event);
    void calculateLookup(Field& field);
    bool scanForKey(std::string_view keyFields, const Value& keyValues, LocateOptions options);
    void addDataSource(DataSource* source);
    void removeDataSource(DataSource* source);

    std::string m_componentName;
    DataSetState m_state = DataSetState::Inactive;
    BufferRing m_ring;
    RecordBuffer m_tempBuffer = nullptr;
    RecordBuffer m_calcBuffer = nullptr;
    RecordBuffer m_filterBuffer = nullptr;
    int m_currentRecord = -1;  // ring position the cursor is on, -1 when unknown
    int m_bookmarkSize = 0;
    int m_calcFieldsSize = 0;
    bool m_bof = true;
    bool m_eof = true;
    bool m_modified = false;
    bool m_found = false;
    bool m_defaultFields = false;
    bool m_autoCalcFields = true;
    int m_disableCount = 0;
    DataSetState m_disableState = DataSetState::Inactive;
    DataEvent m_enableEvent = DataEvent::DataSetChange;
    std::string m_filterText;
    bool m_filtered = false;
    FilterOptions m_filterOptions;
    FilterRecordEvent m_onFilterRecord;
    FieldList m_fields;
    FieldDefs m_fieldDefs;
    IndexDefs m_indexDefs;
    std::vector<DataSource*> m_dataSources;
};

}  // namespace rk::data
