/*
 * Ties a created memory table to its MemoryRecordManager, its MemoryPageManager and its
 * MemoryBlobValues. Each write first checks, under the lock, that the table was created, and for
 * insert and update that the cursor holds a record buffer, then hands the work to
 * ProcessTableData. The write hooks further down give the BLOB values the stored record at the
 * start of an update and close their write before the pages are committed. Record numbers for
 * bitmaps are slot numbers carried in RecordId::pageNo, while physical record numbers go through
 * the record manager's count of slots in use.
 */
#include "engine/memory/memory_table_data.h"

#include <limits>
#include <vector>

#include "engine/base/exception.h"
#include "engine/storage/memory_page_manager.h"

namespace rk {

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;
}

MemoryTableData::MemoryTableData(DatabaseData& database, std::string name)
    : ProcessTableData(database, std::move(name)) {}

MemoryTableData::~MemoryTableData() = default;

MemoryRecordManager& MemoryTableData::memoryRecords() {
    // The cast holds because the only record manager this class makes, in createRecordManager(),
    // is a MemoryRecordManager.
    return static_cast<MemoryRecordManager&>(recordManager());
}

std::unique_ptr<RecordManager> MemoryTableData::createRecordManager() {
    // Each slot holds one record of the fields' memory record size.
    return std::make_unique<MemoryRecordManager>(fields().memoryRecordSize(), MemoryRecordManager::kDefaultGrowBy);
}

std::unique_ptr<PageManager> MemoryTableData::createPageManager() {
    return std::make_unique<MemoryPageManager>();
}

void MemoryTableData::createBlobStorage() {
    m_blobs = std::make_unique<MemoryBlobValues>(format());
}

void MemoryTableData::dropBlobStorage() {
    m_blobs.reset();
}

void MemoryTableData::emptyBlobStorage() {
    m_blobs->freeStored();
}

MemoryBlobValues& MemoryTableData::blobsFor(int32_t field) {
    // The error carries the field number and 0.
    if (!m_blobs)
        throw Exception(error::kGetFieldNoInvalid, field, 0);
    return *m_blobs;
}

// --- Writing -------------------------------------------------------------------------------

bool MemoryTableData::insertRecord(TableCursor& cursor) {
    Guard guard(lock());
    if (!inUse())
        throw Exception(error::kMemoryInsertNoRecordManager);
    // The returned buffer is not used here; the call is kept for its buffer check and error, made
    // before the base write starts.
    recordOf(cursor, error::kMemoryInsertNoRecordBuffer);
    return ProcessTableData::insertRecord(cursor);
}

bool MemoryTableData::updateRecord(TableCursor& cursor) {
    Guard guard(lock());
    if (!inUse())
        throw Exception(error::kMemoryUpdateNoRecordManager);
    recordOf(cursor, error::kMemoryUpdateNoRecordBuffer);
    return ProcessTableData::updateRecord(cursor);
}

bool MemoryTableData::deleteRecord(TableCursor& cursor) {
    Guard guard(lock());
    if (!inUse())
        throw Exception(error::kMemoryDeleteNoRecordManager);
    // A delete needs no record buffer, so only the table's creation is checked.
    return ProcessTableData::deleteRecord(cursor);
}

void MemoryTableData::prepareWrite(TableCursor& cursor, bool inserting) {
    std::vector<uint8_t> stored;
    // Only an update of a table with BLOB fields needs the stored record; an insert, or a record
    // that cannot be read, gives beginWrite an empty one, and clear() drops whatever a failed read
    // left behind.
    if (!inserting && m_blobs->hasBlobFields() && !readRecord(cursor.sessionId(), cursor.state().position, stored))
        stored.clear();
    m_blobs->beginWrite(stored);
}

void MemoryTableData::flushBlobs(int32_t sessionId, std::span<uint8_t> record) {
    (void)sessionId;
    // Memory BLOB values belong to no session, so the session is ignored.
    m_blobs->flushFields(record);
}

void MemoryTableData::freeStoredBlobs(int32_t sessionId, std::span<uint8_t> record) {
    (void)sessionId;
    m_blobs->freeStoredFields(record);
}

void MemoryTableData::afterWrite(int32_t sessionId) {
    // The BLOB write is closed before the base commits the write's pages.
    m_blobs->finishWrite();
    ProcessTableData::afterWrite(sessionId);
}

// --- Reading -------------------------------------------------------------------------------

int64_t MemoryTableData::getRecordCount(TableCursor& cursor) {
    Guard guard(lock());
    if (!inUse())
        throw Exception(error::kMemoryRecordCountNoRecords);
    // A restricted cursor counts only the records it can see, through the base class; otherwise
    // the record manager's total is the answer.
    if (cursor.restricted())
        return restrictedRecordCount(cursor);
    return recordManager().recordCount();
}

int64_t MemoryTableData::physicalRecordSpan() {
    Guard guard(lock());
    if (!inUse() || recordManager().recordCount() == 0)
        return 0;
    // Slots 0, 2 and 5 in use after deletes give maxSlot 5, so the span is 6 while the count is 3;
    // widening to int64 keeps maxSlot + 1 from overflowing at the int32 limit.
    return int64_t{memoryRecords().maxSlot()} + 1;
}

int64_t MemoryTableData::recordIdToNumber(const RecordId& id) const {
    // The bitmap number is the slot itself, held in pageNo; the item number plays no part.
    return id.pageNo;
}

RecordId MemoryTableData::numberToRecordId(int64_t number) const {
    // A number that cannot be a slot, negative or past the int32 range, maps to an empty RecordId;
    // 7 maps to {7, 0}.
    if (number < 0 || number > std::numeric_limits<int32_t>::max())
        return RecordId{};
    return RecordId{static_cast<PageNo>(number), 0};
}

void MemoryTableData::gotoPhysicalRecNo(TableCursor& cursor, int64_t number) {
    Guard guard(lock());
    if (!inUse())
        throw Exception(error::kMemoryGotoPhysicalNoRecords);
    const int32_t slot = memoryRecords().slotOfNumber(number);
    // -1 means no record has that number, so the cursor is left untouched, bof and eof included.
    if (slot < 0)
        return;
    CursorState& state = cursor.state();
    state.position = RecordId{slot, 0};
    // A found record clears both ends, so the cursor reads as positioned on a record.
    state.bof = state.eof = false;
}

int64_t MemoryTableData::getPhysicalRecNo(TableCursor& cursor) {
    Guard guard(lock());
    if (!inUse())
        throw Exception(error::kMemoryPhysicalRecNoNoRecords);
    // The slot is the position's pageNo, which the record manager turns into a physical number.
    return memoryRecords().numberOfSlot(cursor.state().position.pageNo);
}

// --- BLOB fields ---------------------------------------------------------------------------

OpenedBlobStream MemoryTableData::openBlobStream(TableCursor& cursor, BlobStreamMode mode, int32_t field) {
    Guard guard(lock());
    // The stream is opened on the cursor's current record buffer, not on the stored record.
    return blobsFor(field).openStream(cursor.state().recordBuffer, field, mode);
}

void MemoryTableData::readBlob(std::span<uint8_t> record, int32_t field, CompressedBlobStream& stream) {
    Guard guard(lock());
    blobsFor(field).setFromStream(record, field, stream);
}

BlobFieldData MemoryTableData::getBlobData(TableCursor& cursor, std::span<uint8_t> record, int32_t field) {
    Guard guard(lock());
    (void)cursor;
    return blobsFor(field).getData(record, field);
}

void MemoryTableData::setBlobData(std::span<uint8_t> record, int32_t field, const BlobFieldData& data) {
    Guard guard(lock());
    blobsFor(field).setData(record, field, data);
}

void MemoryTableData::freeBlobField(std::span<uint8_t> record, int32_t field) {
    Guard guard(lock());
    blobsFor(field).freeField(record, field);
}

void MemoryTableData::beforeWrite(std::span<uint8_t> record) {
    Guard guard(lock());
    // Before creation, or after a failed one, there are no BLOB values and nothing to free.
    if (m_blobs)
        m_blobs->releaseNewValues(record);
}

}  // namespace rk
