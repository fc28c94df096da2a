// rk::DataSet: the common base of the engine's table and query components. It implements the
// dataset framework's record protocol (data/dataset.h, docs/data_framework.md) over an engine
// cursor (engine/session/cursor.h): the framework keeps the states, the ring of buffers, the
// fields and the links; this class translates each of its calls into cursor calls and never
// interprets a record itself.
//
// Where it sits: a dataset names its session and database (SessionName, DatabaseName; "MEMORY"
// is the process's in-memory database, InMemory says so); while it holds the database for any
// reason (a DatabaseFlag) it is attached to that Database component (database.h). A concrete
// dataset makes the cursor in createHandle() (the table component opens a table; a query hands
// over a prepared cursor instead) and applies its own settings in afterCursorOpen().
//
// Record buffers come from the cursor (allocRecordBuffer(), recordBufferSize() bytes) and are laid
// out as, R being the cursor's record image size (Cursor::bookmarkOffset()):
//
//   0       R bytes   the record image in the engine's layout (the cursor reads and writes it)
//   R       6 bytes   bookmark: the record's position, page number (4 bytes) and item (2 bytes)
//   R+6     1 byte    bookmark flag: 0 current, 1 before first, 2 after last, 3 inserted
//   R+7     calcFieldsSize() bytes: calculated and lookup fields at each field's offset(), a
//                     not-null byte followed by the field's native data (wide strings included,
//                     with their terminating zero)
//
// The framework's bookmark is 7 bytes of which the first 6 carry the position. The six key
// buffers (KeyBuffer) are cursor key buffers: a record image of R bytes followed by the modified
// byte, the exclusive byte and a 4-byte field count.
//
// Which framework call maps to which cursor call:
//   internalFirst / internalLast      Cursor::first / last (before the first / after the last)
//   getRecord(Current/Next/Prior)     Cursor::getRecord with the buffer as the cursor's record
//   internalGotoBookmark, internalSetToRecord
//                                     the position restored from the bookmark (BOF and EOF cleared)
//   getRecordCount / getRecNo / internalSetRecNo
//                                     Cursor::getRecordCount / getRecNo / setRecNo
//   internalInitRecord                Cursor::initRecord with the defaults
//   internalInsert / internalEdit / internalPost / internalCancel / internalDelete
//                                     Cursor::beginInsert / beginEdit / post / cancel / deleteRecord;
//                                     a non-zero result code raises EngineError
//   locate / lookup                   Cursor::locate into the scratch buffer
//   filters                           Cursor::setFilter (Filter text) and setFilterCallback
//                                     (OnFilterRecord); findRecord applies them for the scan
//   getFieldData / setFieldData       Cursor::getFieldData / setFieldData of column fieldNo - 1,
//                                     converted between the engine's and the framework's native
//                                     forms (field_data.h)
//   createBlobStream                  Cursor::openBlob through DataSetBlobStream
//
// Errors: the checks of the editing operations raise rk::Exception with the numbers of the error
// table (10029, 10032, 10069, 10107...); refused edits EngineError; the component checks
// ("DatabaseName property is blank", "Cannot perform this operation on an open database")
// DatabaseError. Invariants: a cursor exists exactly while isCursorOpen(); the database is attached
// exactly while a DatabaseFlag is set; the old-record copy exists only between a successful
// internalEdit() and the end of that edit. Not thread-safe: a dataset belongs to one thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "components/adv_field_defs.h"
#include "components/adv_index_defs.h"
#include "components/component.h"
#include "components/database.h"
#include "data/dataset.h"
#include "engine/session/cursor.h"

namespace rk {

class DataSetBlobStream;
class Expression;

// The reasons a dataset holds its database; it stays attached while any is set.
enum class DatabaseFlag : std::uint16_t { Open = 1, FieldDefs = 2, IndexDefs = 4, Prepared = 8 };

// The six key buffers, in their order.
enum class KeyBuffer : std::uint8_t { Lookup, RangeStart, RangeEnd, CurrentRangeStart, CurrentRangeEnd, Saved };
inline constexpr int kKeyBufferCount = 6;

class DataSet : public data::DataSet, public Component, public SessionBound, public AttachedDataset {
public:
    static constexpr std::string_view kCurrentVersion = "5.12 ";
    static constexpr std::string_view kMemoryDatabaseName = "MEMORY";

    explicit DataSet(ComponentOwner* owner = nullptr);
    // Closes the dataset (errors go to the application's handler) and leaves the database.
    ~DataSet() override;

    std::string componentName() const override { return name(); }
    std::string_view currentVersion() const { return kCurrentVersion; }

    // ---- Names ----
    const std::string& databaseName() const { return m_databaseName; }
    // Requires an inactive dataset (DataError) and no attached database (DatabaseError).
    void setDatabaseName(std::string name);
    const std::string& sessionName() const override { return m_sessionName; }
    // Requires an inactive dataset.
    void setSessionName(std::string name) override;
    // True exactly when DatabaseName is "MEMORY" (ignoring case); setting it true names "MEMORY".
    bool inMemory() const;
    void setInMemory(bool inMemory);
    bool readOnly() const { return m_readOnly; }
    // Refuses edit, insert, post, delete and writing BLOB streams from then on.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // ---- Database and cursor ----
    // The database while a flag is set, else null.
    Database* database() const { return m_database; }
    Cursor* cursor() const { return m_cursor; }
    // Sets or clears a reason to hold the database: the first flag set opens the database through
    // the session and attaches the dataset; clearing the last detaches it and lets the session
    // close it.
    void setDBFlag(DatabaseFlag flag, bool value);
    bool dbFlag(DatabaseFlag flag) const { return (m_dbFlags & static_cast<std::uint16_t>(flag)) != 0; }
    // Closes the dataset (queries also unprepare).
    virtual void disconnect() { close(); }

    // The engine's definitions of the cursor and the components' ones (current and stored), filled
    // when the field definitions are read; cleared when the dataset closes.
    const FieldDefs& engineFieldDefs() const { return m_engineFields; }
    const IndexDefs& engineIndexDefs() const { return m_engineIndexes; }
    const ConstraintDefs& engineConstraints() const { return m_engineConstraints; }
    AdvFieldDefs& advFieldDefs() { return m_advFields; }
    AdvIndexDefs& advIndexDefs() { return m_advIndexes; }
    const AdvFieldDefs& storedAdvFieldDefs() const { return m_storedAdvFields; }
    const AdvIndexDefs& storedAdvIndexDefs() const { return m_storedAdvIndexes; }
    // The current index's fields (numbers from 1) and the sum of their key sizes.
    const std::vector<int>& indexFieldNumbers() const { return m_indexFieldNumbers; }
    int keySize() const { return m_keySize; }

    // ---- Framework overrides (public part) ----
    bool locate(std::string_view keyFields, const data::Value& keyValues, data::LocateOptions options = {}) override;
    data::Value lookup(std::string_view keyFields, const data::Value& keyValues,
                       std::string_view resultFields) override;
    void setFiltered(bool filtered) override;
    void setFilterText(std::string text) override;
    void setFilterOptions(data::FilterOptions options) override;
    void setOnFilterRecord(data::FilterRecordEvent handler) override;
    bool bookmarkValid(const data::Bookmark& bookmark) override;
    int compareBookmarks(const data::Bookmark& a, const data::Bookmark& b) override;
    // Throws 10107 for a writing stream on a read-only dataset.
    std::unique_ptr<data::BlobStream> createBlobStream(data::Field& field, data::BlobStreamMode mode) override;
    bool getCurrentRecord(data::RecordBuffer buffer) override;

    // ---- Operations of the SQL layer (visible field numbers from 0) ----
    // The field of the record of the current state; a BLOB's whole content is read through a
    // stream.
    void getFieldValue(int fieldIndex, Variant& value);
    // Writes the field of the record of the current state; a BLOB's content (unless null) goes
    // through a write-mode stream.
    void setFieldValue(int fieldIndex, const Variant& value);
    // Copies `source`'s record of its current state into this dataset's, field by field.
    void copyRecordFrom(DataSet& source);
    // The record image (the engine's layout, Cursor::bookmarkOffset() bytes) of the active record;
    // empty when there is none. Valid until the dataset moves or changes state.
    std::span<const std::uint8_t> activeRecordImage() const;
    // Copies visible field `sourceField` of `source`'s record of its current state into visible
    // field `targetField` of this dataset's (numbers from 0), as the engine converts a value
    // between column types; a BLOB's content is copied whole. Throws the engine's conversion
    // errors.
    void copyFieldFrom(DataSet& source, int sourceField, int targetField);
    // An expression tree of the SQL layer restricting the records (null clears); it must outlive
    // its use.
    void setExpressionFilter(Expression* expression);
    // Keeps only `fieldNames` under `outputNames` (the cursor's errors 10321, 10322, 10323); the
    // dataset is closed and reopened on the same cursor, and reopened as it was when that fails.
    void setProjection(const std::vector<std::string>& fieldNames, const std::vector<std::string>& outputNames);

    // AttachedDataset.
    bool isQuery() const override { return false; }
    void closeDataset() override { close(); }

protected:
    friend class DataSetBlobStream;

    // ---- New protocol ----
    // A new cursor for opening, or null (the base has none; tables and queries make theirs).
    virtual std::unique_ptr<Cursor> createHandle() { return nullptr; }
    // Frees the cursor unless it is the prepared one, and forgets it.
    virtual void destroyHandle();
    // Called at the end of internalOpen(): a table applies its settings.
    virtual void afterCursorOpen() {}
    // A cursor made before opening (queries); used instead of createHandle() and kept at close.
    void setPreparedCursor(Cursor* cursor) { m_preparedCursor = cursor; }
    Cursor* preparedCursor() const { return m_preparedCursor; }
    // Key buffers (valid while open) and the one fields read and write in set-key state.
    std::uint8_t* keyBufferOf(KeyBuffer which) { return m_keyBuffers[static_cast<std::size_t>(which)].data(); }
    void setCurrentKeyBuffer(KeyBuffer which) { m_currentKey = keyBufferOf(which); }
    data::RecordBuffer keyBuffer() const override { return m_currentKey; }

    // ---- Framework protocol ----
    void openCursor() override;
    void closeCursor() override;
    void internalOpen() override;
    void internalClose() override;
    bool isCursorOpen() const override { return m_cursor != nullptr; }
    void internalInitFieldDefs() override;

    data::RecordBuffer allocRecordBuffer() override;
    void freeRecordBuffer(data::RecordBuffer& buffer) override;
    data::GetResult getRecord(data::RecordBuffer buffer, data::GetMode mode, bool check) override;
    int getRecordSize() const override;
    void getBookmarkData(data::RecordBuffer buffer, std::uint8_t* data) override;
    void setBookmarkData(data::RecordBuffer buffer, const std::uint8_t* data) override;
    data::BookmarkFlag getBookmarkFlag(data::RecordBuffer buffer) override;
    void setBookmarkFlag(data::RecordBuffer buffer, data::BookmarkFlag flag) override;

    void internalFirst() override;
    void internalLast() override;
    void internalGotoBookmark(const std::uint8_t* bookmark) override;
    void internalSetToRecord(data::RecordBuffer buffer) override;
    std::int64_t getRecordCount() override;
    std::int64_t getRecNo() override;
    bool internalSetRecNo(std::int64_t recNo) override;

    void internalInitRecord(data::RecordBuffer buffer) override;
    void initRecord(data::RecordBuffer buffer) override;
    void clearCalcFields(data::RecordBuffer buffer) override;
    void internalInsert() override;
    void internalEdit() override;
    // Throws 10029 when closed, 10030 outside edit and insert, 10032 when read-only.
    void internalPost() override;
    void internalCancel() override;
    // Throws 10068 when closed, 10069 when read-only.
    void internalDelete() override;
    // Throws 10075 when closed, 10076 outside insert, 10077 when read-only; EngineError for any
    // refusal of the cursor.
    void internalAddRecord(data::RecordBuffer buffer, bool append) override;
    void internalRefresh() override;
    bool getCanModify() const override;
    bool getIsIndexField(const data::Field& field) const override;

    bool getFieldData(const data::Field& field, void* destination) override;
    // Throws 10007 outside the writing states, 20019 in set-key state for a field outside the
    // current index.
    void setFieldData(data::Field& field, const void* source) override;
    void closeBlob(data::Field& field) override;
    bool findRecord(bool restart, bool forward) override;

    // The cursor, or the internal "closed" failure when there is none.
    Cursor& requireCursor() const;
    // Reads the definitions of `cursor`'s table (its field definitions loaded) into the
    // framework's and the components' definitions and keeps the stored copies.
    void readDefinitions(Cursor& cursor);
    // Keeps the current component index definitions as the stored ones.
    void keepStoredIndexDefs() { m_storedAdvIndexes.assign(m_advIndexes); }
    // The current index's field numbers and key size, read again from the cursor; throws 10325
    // when the cursor's index is not among its definitions.
    void readIndexFields();

private:
    // A whole record buffer, and its record image alone (all a key buffer shares with it).
    std::span<std::uint8_t> bufferSpan(data::RecordBuffer buffer) const;
    std::span<std::uint8_t> imageSpan(data::RecordBuffer buffer) const;
    std::uint8_t* calcArea(data::RecordBuffer buffer) const;
    // The cursor's position: the bookmark's record (BOF and EOF cleared).
    void moveCursorTo(const std::uint8_t* bookmark);
    // The record number of a bookmark, -1 when its record cannot be read (position kept).
    std::int64_t recNoOf(const std::uint8_t* bookmark);
    void applyFilter(std::string_view text, data::FilterOptions options, bool withHandler);
    void clearCursorFilter();
    // Raises the cursor's last edit result as EngineError when it is not Ok.
    void checkEditResult() const;
    // The steps of internalOpen(), which undoes them when one fails.
    void prepareOpen();
    void freeKeyBuffers();
    bool fieldDataOf(data::RecordBuffer buffer, const data::Field& field, void* destination);
    // A BLOB stream closed: tells the framework that `field` changed.
    void blobFieldChanged(data::Field& field);
    // The data field bound to visible column `fieldNo` (from 1), or null.
    data::Field* fieldOfNumber(int fieldNo) const;

    std::string m_databaseName;
    std::string m_sessionName;
    bool m_readOnly = false;
    std::uint16_t m_dbFlags = 0;
    Database* m_database = nullptr;

    Cursor* m_cursor = nullptr;
    std::unique_ptr<Cursor> m_ownedCursor;
    Cursor* m_preparedCursor = nullptr;
    bool m_keepCursor = false;

    // Blocks of the record buffers handed to the framework, by address.
    std::vector<MemoryBlock> m_buffers;
    std::vector<std::uint8_t> m_oldRecord;
    std::array<MemoryBlock, kKeyBufferCount> m_keyBuffers;
    data::RecordBuffer m_currentKey = nullptr;
    // The candidate the filter handler sees, and a buffer for reads that must not disturb others.
    MemoryBlock m_filterCandidate;
    MemoryBlock m_scratch;
    std::vector<std::uint8_t> m_fieldScratch;

    std::vector<int> m_indexFieldNumbers;
    int m_keySize = 0;
    bool m_refreshing = false;

    FieldDefs m_engineFields;
    IndexDefs m_engineIndexes;
    ConstraintDefs m_engineConstraints;
    AdvFieldDefs m_advFields;
    AdvIndexDefs m_advIndexes;
    AdvFieldDefs m_storedAdvFields;
    AdvIndexDefs m_storedAdvIndexes;
};

}  // namespace rk
