/*
 * Keeps an append-only table for the temporary database, holding records in a
 * TemporaryRecordManager, index pages in a TemporaryPageManager and BLOB values in one
 * TemporaryBlobStore shared by all BLOB fields. The base class calls the create/drop/empty hooks,
 * and each public operation takes the database lock before it touches a manager or the store.
 * Record numbers map to record ids through TemporaryRecordManager, masked to 48 bits. A BLOB value
 * goes into the store when it is written, and only its 6-byte position goes back into the record
 * buffer, where the getters later find it.
 */
#include "engine/memory/temporary_table_data.h"

#include <algorithm>

#include "engine/base/byte_order.h"
#include "engine/base/exception.h"
#include "engine/base/memory_stream.h"
#include "engine/storage/memory_page_manager.h"

namespace rk {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Value positions fit the 6 bytes a BLOB field keeps with its record.
constexpr int64_t kPositionLimit = int64_t{1} << 48;

// Each set holds the three errors the store raises for one kind of call; kSetDataErrors shows the
// order: failed seek, then header, then data.
constexpr TemporaryBlobErrors kOpenErrors{error::kTemporaryBlobOpenSeek, error::kTemporaryBlobOpenRead,
                                          error::kTemporaryBlobOpenRead};
constexpr TemporaryBlobErrors kReadBlobErrors{error::kTemporaryBlobAppendSeek, error::kTemporaryBlobAppend,
                                              error::kTemporaryBlobAppend};
constexpr TemporaryBlobErrors kGetDataErrors{error::kTemporaryBlobDataSeek, error::kTemporaryBlobDataRead,
                                             error::kTemporaryBlobDataRead};
constexpr TemporaryBlobErrors kSetDataErrors{error::kTemporaryBlobAppendSeek, error::kTemporaryBlobDataWriteHeader,
                                             error::kTemporaryBlobDataWrite};

}  // namespace

TemporaryTableData::TemporaryTableData(DatabaseData& database, std::string name)
    : ProcessTableData(database, std::move(name)) {}

TemporaryTableData::~TemporaryTableData() = default;

TemporaryRecordManager& TemporaryTableData::temporaryRecords() {
    // The cast holds because createRecordManager below makes a TemporaryRecordManager.
    return static_cast<TemporaryRecordManager&>(recordManager());
}

std::unique_ptr<RecordManager> TemporaryTableData::createRecordManager() {
    // A limit below 0 leaves the manager to its own default; m_limits is read here, so setLimits
    // must come before creation.
    return std::make_unique<TemporaryRecordManager>(fields().memoryRecordSize(), disableTempFiles(),
                                                    m_limits.maxMemoryRecords);
}

std::unique_ptr<PageManager> TemporaryTableData::createPageManager() {
    return std::make_unique<TemporaryPageManager>(disableTempFiles(), m_limits.maxMemoryPages);
}

void TemporaryTableData::createBlobStorage() {
    // Any single BLOB-storage field is enough; the loop returns at the first one, so a table gets
    // at most one store whatever its BLOB field count.
    for (int32_t i = 0; i < fields().count(); ++i) {
        if (isBlobStorageType(fields()[i].dataType())) {
            m_blobStore = std::make_unique<TemporaryBlobStore>(disableTempFiles());
            return;
        }
    }
}

void TemporaryTableData::dropBlobStorage() {
    m_blobStore.reset();
}

void TemporaryTableData::emptyBlobStorage() {
    // Emptying swaps in a fresh store, so positions left in old records no longer mean anything; a
    // table without BLOB fields stays without a store.
    if (m_blobStore)
        m_blobStore = std::make_unique<TemporaryBlobStore>(disableTempFiles());
}

// --- Writing -------------------------------------------------------------------------------

bool TemporaryTableData::insertRecord(TableCursor& cursor) {
    Guard guard(lock());
    // The check comes after the lock so it cannot race with creation or dropping; recordOf is
    // called only for its throw when the cursor has no record buffer.
    if (!inUse())
        throw Exception(error::kTemporaryInsertNoRecordManager);
    recordOf(cursor, error::kTemporaryInsertNoRecordBuffer);
    return ProcessTableData::insertRecord(cursor);
}

bool TemporaryTableData::updateRecord(TableCursor& cursor) {
    (void)cursor;
    return false;
}

bool TemporaryTableData::deleteRecord(TableCursor& cursor) {
    (void)cursor;
    return false;
}

int32_t TemporaryTableData::addIndex(const IndexDef& definition, TableCursor* cursor) {
    Guard guard(lock());
    // The index is added first so its id is known; constraints the base attached to that id are
    // then dropped, so temporary indexes carry no key constraints.
    const int32_t id = ProcessTableData::addIndex(definition, cursor);
    constraintManager().dropConstraintsOfIndex(id);
    return id;
}

// --- Reading -------------------------------------------------------------------------------

int64_t TemporaryTableData::getRecordCount(TableCursor& cursor) {
    Guard guard(lock());
    if (!inUse())
        throw Exception(error::kTemporaryRecordCountNoRecords);
    // A restricted cursor counts only the records its restriction lets through; otherwise the
    // manager's total is the answer.
    if (cursor.restricted())
        return restrictedRecordCount(cursor);
    return recordManager().recordCount();
}

int64_t TemporaryTableData::physicalRecordSpan() {
    Guard guard(lock());
    // Unlike getRecordCount, this answers 0 rather than throwing for a table not yet created.
    return inUse() ? recordManager().recordCount() : 0;
}

int64_t TemporaryTableData::recordIdToNumber(const RecordId& id) const {
    return TemporaryRecordManager::numberOfId(id);
}

RecordId TemporaryTableData::numberToRecordId(int64_t number) const {
    // The mask keeps the low 48 bits: 2^48 + 5 maps to the id of 5, and -1 to the id of 2^48 - 1.
    return TemporaryRecordManager::idOfNumber(number & (kPositionLimit - 1));
}

void TemporaryTableData::gotoPhysicalRecNo(TableCursor& cursor, int64_t number) {
    Guard guard(lock());
    if (!inUse())
        throw Exception(error::kTemporaryGotoPhysicalNoRecords);
    CursorState& state = cursor.state();
    // Physical numbers are 1-based: 5 lands on record 4, and 1, 0 or any negative number land on
    // record 0.
    state.position = TemporaryRecordManager::idOfNumber(number < 2 ? 0 : (number - 1) & (kPositionLimit - 1));
    state.bof = state.eof = false;
}

int64_t TemporaryTableData::getPhysicalRecNo(TableCursor& cursor) {
    Guard guard(lock());
    if (!inUse())
        throw Exception(error::kTemporaryPhysicalRecNoNoRecords);
    // Adding 1 mirrors the subtraction in gotoPhysicalRecNo, so record 0 reports 1.
    return TemporaryRecordManager::numberOfId(cursor.state().position) + 1;
}

// --- BLOB fields ---------------------------------------------------------------------------

TemporaryBlobStore& TemporaryTableData::storeFor(const ErrorDef& missing) {
    if (!m_blobStore)
        throw Exception(missing);
    return *m_blobStore;
}

const FieldDef& TemporaryTableData::blobField(int32_t field) const {
    if (field < 0 || field >= format().fieldCount())
        throw Exception(error::kGetFieldNoInvalid, field, format().fieldCount());
    const FieldDef& def = format().fields()[field];
    // Both tests are needed: the type must store BLOBs and the slot must have the size that holds
    // the 6-byte position layout.
    if (!isBlobStorageType(def.dataType()) || def.memoryDataSize() != FieldDef::kBlobMemoryDataSize)
        throw Exception(error::kNotBlobField, field);
    return def;
}

std::span<uint8_t> TemporaryTableData::blobSlot(std::span<uint8_t> record, int32_t field) const {
    // blobField is called only for its checks; the slot comes from the record format.
    blobField(field);
    return format().slot(record, field);
}

int64_t TemporaryTableData::positionIn(std::span<const uint8_t> slot) {
    // Bytes 05 00 00 00 01 00 give low word 5 and high word 1, so the position is 5 | 1 << 32 =
    // 4294967301.
    return int64_t{loadLE<uint32_t>(slot.data())} | (int64_t{loadLE<uint16_t>(slot.data() + 4)} << 32);
}

void TemporaryTableData::setPosition(std::span<uint8_t> record, int32_t field, int64_t position) const {
    // Anything from 2^48 on would not fit the 6 bytes and is refused before the slot changes.
    if (position < 0 || position >= kPositionLimit)
        throw Exception(error::kInvalidBlobFieldSize);
    const std::span<uint8_t> slot = format().slot(record, field);
    storeLE<uint32_t>(slot.data(), static_cast<uint32_t>(position & 0xFFFFFFFF));
    storeLE<uint16_t>(slot.data() + 4, static_cast<uint16_t>((position >> 32) & 0xFFFF));
    // The handle part of the slot is zeroed so that only the position describes the value.
    storeLE<uint32_t>(slot.data() + kBlobHandleOffset, 0);
    format().setNull(record, field, false);
}

void TemporaryTableData::setEmpty(std::span<uint8_t> record, int32_t field) const {
    const std::span<uint8_t> slot = format().slot(record, field);
    // The whole slot is zeroed and the NULL flag set; no store space is used for an empty value.
    std::fill(slot.begin(), slot.end(), uint8_t{0});
    format().setNull(record, field, true);
}

OpenedBlobStream TemporaryTableData::openBlobStream(TableCursor& cursor, BlobStreamMode mode, int32_t field) {
    Guard guard(lock());
    // The checks run in a set order: missing store, bad field, zero block size, each before any
    // stream is made.
    TemporaryBlobStore& store = storeFor(error::kTemporaryBlobOpenNoStream);
    const std::span<uint8_t> record = cursor.state().recordBuffer;
    const FieldDef& def = blobField(field);
    if (def.blobBlockSize() == 0)
        throw Exception(error::kMemoryBlobStreamBlockSizeZero);
    OpenedBlobStream opened{std::make_unique<TemporaryStream>(disableTempFiles()), nullptr};
    BlobDescriptor descriptor;
    descriptor.blockSize = def.blobBlockSize();
    descriptor.algorithm = static_cast<CompressionAlgorithm>(def.blobCompressionAlgorithm());
    descriptor.mode = def.blobCompressionMode();
    // Writing, no record buffer and a NULL field all give an empty compressed stream over the new
    // temporary stream; the store is not read.
    if (mode == BlobStreamMode::Write || record.empty() || format().isNull(record, field)) {
        opened.stream = std::make_unique<CompressedBlobStream>(*opened.temporary, descriptor, false, true);
        return opened;
    }
    // copyValue copies the stored bytes into the temporary stream and returns the header whose
    // block count and uncompressed size the descriptor needs to decode them.
    const TemporaryBlobHeader header =
        store.copyValue(positionIn(blobSlot(record, field)), *opened.temporary, kOpenErrors);
    descriptor.blockCount = header.blockCount;
    descriptor.uncompressedSize = header.uncompressedSize;
    opened.stream = std::make_unique<CompressedBlobStream>(*opened.temporary, descriptor, false, false);
    return opened;
}

void TemporaryTableData::readBlob(std::span<uint8_t> record, int32_t field, CompressedBlobStream& stream) {
    Guard guard(lock());
    TemporaryBlobStore& store = storeFor(error::kTemporaryBlobReadNoStream);
    blobSlot(record, field);
    // An empty stream makes the field NULL and appends nothing to the store.
    if (stream.descriptor().uncompressedSize == 0) {
        setEmpty(record, field);
        return;
    }
    // append returns where the value now starts; setPosition writes it into the slot and clears
    // NULL.
    setPosition(record, field, store.append(stream, kReadBlobErrors));
}

BlobFieldData TemporaryTableData::getBlobData(TableCursor& cursor, std::span<uint8_t> record, int32_t field) {
    Guard guard(lock());
    (void)cursor;
    TemporaryBlobStore& store = storeFor(error::kTemporaryBlobDataNoStream);
    const std::span<uint8_t> slot = blobSlot(record, field);
    // A NULL field gives a default BlobFieldData with no bytes.
    if (format().isNull(record, field))
        return {};
    const int64_t position = positionIn(slot);
    // The header is read first so its sizes fill the result; a value with stored size 0 keeps data
    // empty.
    const TemporaryBlobHeader header = store.readHeader(position, kGetDataErrors);
    BlobFieldData data;
    data.blockCount = header.blockCount;
    data.uncompressedSize = header.uncompressedSize;
    if (header.storedSize > 0) {
        // The copy buffer is sized from storedSize, and data points into the released bytes so the
        // result owns what it shows.
        MemoryStream copy(header.storedSize);
        store.copyValue(position, copy, kGetDataErrors);
        data.copy = copy.release();
        data.data = std::span<const uint8_t>(data.copy.data(), static_cast<size_t>(header.storedSize));
    }
    return data;
}

void TemporaryTableData::setBlobData(std::span<uint8_t> record, int32_t field, const BlobFieldData& data) {
    Guard guard(lock());
    TemporaryBlobStore& store = storeFor(error::kTemporaryBlobDataNoStream);
    blobSlot(record, field);
    // An uncompressed size of 0 makes the field NULL whatever bytes come with it.
    if (data.uncompressedSize == 0) {
        setEmpty(record, field);
        return;
    }
    // blobHeaderProblem returns non-null for block count, uncompressed size and stored size that
    // do not fit together; nothing is appended then.
    if (blobHeaderProblem(data.blockCount, data.uncompressedSize, data.storedSize()) != nullptr)
        throw Exception(error::kInvalidBlobFieldSize);
    setPosition(record, field, store.append(data.blockCount, data.uncompressedSize, data.data, kSetDataErrors));
}

}  // namespace rk
