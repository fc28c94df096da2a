/*
 * Connects record-buffer slots to stored BLOB values: each slot holds a BlobReference plus a
 * handle into m_values, the map of owned BlobValue objects. Reads go through loadSlot(), which
 * reuses an attached value or reads the stored one, checks it with headerProblem() and
 * checkFitsField() and attaches it. Setters attach new Modified values via attach(), and
 * flushField() writes them through m_store and swaps the references. Table-wide operations walk
 * every record with m_records, then empty or drop m_store's page index. checkReleased() passes
 * only once every value has gone through release().
 */
#include "engine/disk/disk_blob_manager.h"

#include <limits>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/exception.h"

namespace rk {
namespace {

constexpr size_t kHandleOffset = kBlobHandleOffset;

BlobReference referenceIn(std::span<const uint8_t> slot) {
    return BlobReference::load(slot.data());
}

void setReference(std::span<uint8_t> slot, const BlobReference& reference) {
    reference.store(slot.data());
}

// The handle is kept little-endian at kHandleOffset whatever the host byte order.
uint32_t handleIn(std::span<const uint8_t> slot) {
    return loadLE<uint32_t>(slot.data() + kHandleOffset);
}

void setHandle(std::span<uint8_t> slot, uint32_t handle) {
    storeLE<uint32_t>(slot.data() + kHandleOffset, handle);
}

// A field's own positive block size wins; otherwise the default for its compression mode is used.
int32_t blockSizeOf(const FieldDef& def) {
    return def.blobBlockSize() > 0 ? def.blobBlockSize()
                                   : CompressedBlobStream::defaultBlockSize(def.blobCompressionMode());
}

// What a value's header fields must agree with whatever its field: sizes not negative, stored
// bytes equal to the size without blocks, room for every block's header and a byte of it.
const char* headerProblem(const StoredBlob& blob) {
    const auto stored = static_cast<int64_t>(blob.data.size());
    if (blob.blockCount < 0)
        return "negative block count";
    if (blob.uncompressedSize < 0)
        return "negative size";
    if (blob.blockCount == 0 && stored != blob.uncompressedSize)
        return "size differs from the stored bytes";
    // The cast widens before multiplying, so a large block count cannot overflow; each block needs
    // its header plus at least one byte, so 3 blocks need at least 3 * (kSize + 1) stored bytes.
    if (blob.blockCount > 0 && stored < static_cast<int64_t>(blob.blockCount) * (BlobBlockHeader::kSize + 1))
        return "more blocks than the stored bytes hold";
    // Each block carries at least one uncompressed byte, so 5 blocks with a size of 4 are refused.
    if (blob.blockCount > 0 && blob.uncompressedSize < blob.blockCount)
        return "more blocks than the size needs";
    return nullptr;
}

}  // namespace

DiskBlobManager::DiskBlobManager(PageManager& pages, const RecordFormat& format, RecordManager& records,
                                 PageNo indexRoot)
    : m_format(format), m_records(records), m_store(pages, indexRoot) {
    // Computed once; every table-wide operation below does nothing when it stays false.
    for (int32_t i = 0; i < format.fieldCount(); ++i)
        m_hasBlobFields = m_hasBlobFields || isBlobStorageType(format.fields()[i].dataType());
}

DiskBlobManager::~DiskBlobManager() = default;

void DiskBlobManager::checkReleased() const {
    if (!m_values.empty())
        throw Exception(error::kBlobCacheNotReleased);
}

// ---- stored values ----

BlobValue DiskBlobManager::readValue(int32_t session, const BlobReference& reference) {
    StoredBlob blob = m_store.readValue(session, reference);
    // The header is checked before any bytes are copied; the error names the reference's page.
    if (const char* problem = headerProblem(blob))
        throw Exception(error::kBlobDamaged, reference.pageNo, problem);
    BlobValue value;
    value.blockCount = blob.blockCount;
    value.uncompressedSize = blob.uncompressedSize;
    value.data = MemoryBlock::copyOf(blob.data);
    return value;
}

BlobReference DiskBlobManager::writeValue(int32_t session, const BlobValue& value) {
    StoredBlob blob{value.blockCount, value.uncompressedSize, {}};
    // Empty data leaves blob.data empty, so only the header fields are stored.
    if (!value.data.empty())
        blob.data.assign(value.data.data(), value.data.data() + value.data.size());
    return m_store.writeValue(session, blob);
}

void DiskBlobManager::deleteValue(int32_t session, BlobReference& reference) {
    if (!reference.isSet())
        return;
    m_store.deleteValue(session, reference);
    // Resetting to a default reference means a second call with the same variable is a no-op.
    reference = BlobReference{};
}

// ---- value objects ----

const FieldDef& DiskBlobManager::blobField(int32_t field) const {
    if (field < 0 || field >= m_format.fieldCount())
        throw Exception(error::kGetFieldNoInvalid, field, m_format.fieldCount());
    const FieldDef& def = m_format.fields()[field];
    // Both the type and the memory size are checked, so the slot has room for the reference and
    // the handle.
    if (!isBlobStorageType(def.dataType()) || def.memoryDataSize() != FieldDef::kBlobMemoryDataSize)
        throw Exception(error::kNotBlobField, field);
    return def;
}

std::span<uint8_t> DiskBlobManager::slotOf(std::span<uint8_t> record, int32_t field) const {
    // Called only for its checks; the field definition itself is not needed here.
    blobField(field);
    return m_format.slot(record, field);
}

BlobValue* DiskBlobManager::valueOf(std::span<uint8_t> slot, int32_t field) {
    const uint32_t handle = handleIn(slot);
    if (handle == 0)
        return nullptr;
    const auto it = m_values.find(handle);
    // A stale handle, left by a released copy of the record or naming another field's value,
    // counts as none and is never followed.
    if (it == m_values.end() || it->second->field != field)
        return nullptr;
    return it->second.get();
}

BlobValue& DiskBlobManager::attach(std::span<uint8_t> slot, int32_t field, BlobValue value) {
    value.field = field;
    auto owned = std::make_unique<BlobValue>(std::move(value));
    uint32_t handle = 0;
    do {
        handle = nextBlobValueHandle();
    } while (m_values.count(handle) != 0);
    // The reference stays valid after the move because the map owns the same heap object.
    BlobValue& attached = *owned;
    m_values.emplace(handle, std::move(owned));
    // Releasing the old value after emplace is safe: the old handle is either unknown or already
    // in the map, so it cannot equal the new one.
    release(slot, field);
    setHandle(slot, handle);
    return attached;
}

void DiskBlobManager::release(std::span<uint8_t> slot, int32_t field) {
    if (valueOf(slot, field) != nullptr)
        m_values.erase(handleIn(slot));
    // Cleared even when the handle named nothing known, so no stale handle survives.
    setHandle(slot, 0);
}

void DiskBlobManager::checkFitsField(const BlobValue& value, const FieldDef& def,
                                     const BlobReference& reference) const {
    auto damaged = [&](const char* why) { return Exception(error::kBlobDamaged, reference.pageNo, why); };
    // Without compression a value may only be stored whole, with no blocks.
    if (def.blobCompressionAlgorithm() == static_cast<uint8_t>(CompressionAlgorithm::None)) {
        if (value.blockCount > 0)
            throw damaged("compressed blocks in a field stored without compression");
        return;
    }
    // With compression, zero blocks is allowed only for an empty value.
    if (value.blockCount == 0) {
        if (value.uncompressedSize > 0)
            throw damaged("no blocks for a compressed value");
        return;
    }
    // Every block but the last is full.
    const int64_t blockSize = blockSizeOf(def);
    // Example: block size 65536 and 3 blocks require 131072 < size <= 196608.
    if (value.uncompressedSize > value.blockCount * blockSize ||
        value.uncompressedSize <= (value.blockCount - 1) * blockSize)
        throw damaged("size does not match the block count");
}

// ---- fields of a record buffer ----

BlobValue* DiskBlobManager::loadSlot(int32_t session, std::span<uint8_t> slot, int32_t field) {
    // An attached value wins over the reference, so a Modified value hides the stored one.
    if (BlobValue* value = valueOf(slot, field))
        return value;
    const BlobReference reference = referenceIn(slot);
    if (!reference.isSet())
        return nullptr;
    BlobValue value = readValue(session, reference);
    checkFitsField(value, m_format.fields()[field], reference);
    return &attach(slot, field, std::move(value));
}

void DiskBlobManager::loadField(int32_t session, std::span<uint8_t> record, int32_t field) {
    loadSlot(session, slotOf(record, field), field);
}

void DiskBlobManager::flushField(int32_t session, std::span<uint8_t> record, int32_t field) {
    const std::span<uint8_t> slot = slotOf(record, field);
    const BlobValue* value = valueOf(slot, field);
    if (value == nullptr || !value->modified)
        return;
    // The new value first: when anything fails, the old one is still stored and named.
    BlobReference stored;
    // An empty value stores nothing; stored stays unset, and the field becomes NULL below.
    if (value->uncompressedSize > 0)
        stored = writeValue(session, *value);
    BlobReference old = referenceIn(slot);
    try {
        // deleteValue() works on the copy `old`; the slot keeps its reference until
        // setReference(), so a throw leaves the record as it was.
        deleteValue(session, old);
    } catch (const Exception&) {
        if (stored.isSet()) {
            try {
                // Undoes the new write through the store directly, so the reference variable stays
                // set after the attempt.
                m_store.deleteValue(session, stored);
            } catch (const Exception&) {
                // The page changes of the session are dropped with the failed write anyway.
            }
        }
        throw;
    }
    // Reference, null flag and handle change only after both store operations succeeded.
    setReference(slot, stored);
    m_format.setNull(record, field, !stored.isSet());
    release(slot, field);
}

void DiskBlobManager::flushFields(int32_t session, std::span<uint8_t> record) {
    for (int32_t i = 0; i < m_format.fieldCount(); ++i) {
        if (isBlobStorageType(m_format.fields()[i].dataType()))
            flushField(session, record, i);
    }
}

void DiskBlobManager::freeStoredField(int32_t session, std::span<uint8_t> record, int32_t field) {
    const std::span<uint8_t> slot = slotOf(record, field);
    if (BlobValue* value = valueOf(slot, field))
        value->modified = false;
    // A NULL field has nothing stored to delete.
    if (m_format.isNull(record, field))
        return;
    BlobReference reference = referenceIn(slot);
    if (!reference.isSet())
        return;
    deleteValue(session, reference);
    // Writes the reset reference back so the slot no longer names the freed value.
    setReference(slot, reference);
}

void DiskBlobManager::freeStoredFields(int32_t session, std::span<uint8_t> record) {
    for (int32_t i = 0; i < m_format.fieldCount(); ++i) {
        if (isBlobStorageType(m_format.fields()[i].dataType()))
            freeStoredField(session, record, i);
    }
}

BlobFieldData DiskBlobManager::getStream(int32_t session, std::span<uint8_t> record, int32_t field, Stream& target) {
    const std::span<uint8_t> slot = slotOf(record, field);
    // The null check comes first, so a NULL field never reads a reference.
    if (m_format.isNull(record, field))
        return {};
    const BlobValue* value = loadSlot(session, slot, field);
    // Reached for a non-NULL field with neither an attached value nor a set reference.
    if (value == nullptr)
        throw Exception(error::kStreamBlobNotLoaded);
    if (!value->data.empty())
        target.writeExact(value->data.data(), value->data.size(), error::kBlobValueWrite);
    return BlobFieldData{value->data.bytes(), value->blockCount, value->uncompressedSize};
}

void DiskBlobManager::setFromStream(std::span<uint8_t> record, int32_t field, CompressedBlobStream& stream) {
    const std::span<uint8_t> slot = slotOf(record, field);
    const BlobDescriptor descriptor = stream.descriptor();
    // The descriptor's count is wider than the field's, so it is checked before narrowing.
    if (descriptor.blockCount > std::numeric_limits<int32_t>::max())
        throw Exception(error::kInvalidBlobFieldSize);
    BlobValue value;
    value.blockCount = static_cast<int32_t>(descriptor.blockCount);
    value.uncompressedSize = descriptor.uncompressedSize;
    value.modified = true;
    const int64_t stored = stream.storedSize();
    if (stored > 0) {
        value.data = MemoryBlock(stored, false);
        Stream& underlying = stream.underlying();
        const int64_t position = underlying.position();
        // The underlying position is restored on success and on failure alike.
        underlying.setPosition(descriptor.startPosition);
        try {
            underlying.readExact(value.data.data(), stored, error::kBlobValueRead);
        } catch (const Exception&) {
            underlying.setPosition(position);
            throw;
        }
        underlying.setPosition(position);
    }
    // Computed before the move; a size of 0 makes the field NULL once the value is attached.
    const bool empty = value.uncompressedSize == 0;
    attach(slot, field, std::move(value));
    m_format.setNull(record, field, empty);
}

BlobFieldData DiskBlobManager::getData(int32_t session, std::span<uint8_t> record, int32_t field) {
    const std::span<uint8_t> slot = slotOf(record, field);
    if (m_format.isNull(record, field))
        return {};
    const BlobValue* value = loadSlot(session, slot, field);
    if (value == nullptr)
        throw Exception(error::kDataBlobNotLoaded);
    return BlobFieldData{value->data.bytes(), value->blockCount, value->uncompressedSize};
}

void DiskBlobManager::setData(std::span<uint8_t> record, int32_t field, std::span<const uint8_t> data,
                              int32_t blockCount, int64_t uncompressedSize) {
    const std::span<uint8_t> slot = slotOf(record, field);
    BlobValue value;
    value.blockCount = blockCount;
    value.uncompressedSize = uncompressedSize;
    value.modified = true;
    value.data = MemoryBlock::copyOf(data);
    attach(slot, field, std::move(value));
    m_format.setNull(record, field, uncompressedSize == 0);
}

void DiskBlobManager::freeValue(std::span<uint8_t> record, int32_t field, bool force) {
    const std::span<uint8_t> slot = slotOf(record, field);
    const BlobValue* value = valueOf(slot, field);
    // With no value, release() still clears a stale handle; with force even a Modified value is
    // dropped.
    if (value == nullptr || force || !value->modified)
        release(slot, field);
}

void DiskBlobManager::freeValues(std::span<uint8_t> record, bool force) {
    for (int32_t i = 0; i < m_format.fieldCount(); ++i) {
        if (isBlobStorageType(m_format.fields()[i].dataType()))
            freeValue(record, i, force);
    }
}

OpenedBlobStream DiskBlobManager::openStream(int32_t session, std::span<uint8_t> record, int32_t field,
                                             BlobStreamMode mode, bool disableTempFiles, os::FileSystem& fileSystem) {
    const FieldDef& def = blobField(field);
    // Checks the field's own block size, not the mode default that blockSizeOf() falls back to.
    if (def.blobBlockSize() == 0)
        throw Exception(error::kBlobStreamBlockSizeZero);
    OpenedBlobStream opened{std::make_unique<TemporaryStream>(disableTempFiles, fileSystem), nullptr};
    BlobDescriptor descriptor;
    descriptor.blockSize = def.blobBlockSize();
    descriptor.algorithm = static_cast<CompressionAlgorithm>(def.blobCompressionAlgorithm());
    descriptor.mode = def.blobCompressionMode();
    // A new write, a missing record or a NULL field starts from an empty temporary stream.
    if (mode == BlobStreamMode::Write || record.empty() || m_format.isNull(record, field)) {
        opened.stream = std::make_unique<CompressedBlobStream>(*opened.temporary, descriptor, false, true);
        return opened;
    }
    try {
        // getStream() loads the value if needed and copies its stored bytes into the temporary
        // stream.
        const BlobFieldData value = getStream(session, record, field, *opened.temporary);
        if (value.uncompressedSize < 0)
            throw Exception(error::kInvalidBlobFieldSize);
        descriptor.blockCount = value.blockCount;
        descriptor.uncompressedSize = value.uncompressedSize;
        opened.stream = std::make_unique<CompressedBlobStream>(*opened.temporary, descriptor, false, false);
    } catch (const Exception&) {
        // Forced, so a value loaded by this call or already Modified is dropped before the error
        // passes on.
        freeValue(record, field, true);
        throw;
    }
    return opened;
}

// ---- the table ----

void DiskBlobManager::freeLargeValues(int32_t session) {
    // One buffer sized to a memory record is reused for every record read.
    std::vector<uint8_t> record(static_cast<size_t>(m_format.memoryRecordSize()));
    NavigationRequest request{NavigationDirection::Next, {}, record, true, false};
    for (m_records.getRecord(session, request); request.result == NavigationResult::Found;
         m_records.getRecord(session, request)) {
        for (int32_t i = 0; i < m_format.fieldCount(); ++i) {
            if (!isBlobStorageType(m_format.fields()[i].dataType()) || m_format.isNull(record, i))
                continue;
            // A small entry goes with its page; 255 may be either.
            BlobReference reference = referenceIn(m_format.slot(std::span<uint8_t>(record), i));
            if (reference.blobId == BlobReference::kLargeBlobId || reference.blobId == BlobReference::kAmbiguousBlobId)
                deleteValue(session, reference);
        }
    }
}

void DiskBlobManager::emptyBlobs(int32_t session) {
    if (!m_hasBlobFields)
        return;
    // Stored values are freed from the records' references first; the index is emptied only
    // afterwards.
    freeLargeValues(session);
    m_store.emptyIndex(session);
}

void DiskBlobManager::dropBlobs(int32_t session) {
    if (!m_hasBlobFields)
        return;
    freeLargeValues(session);
    m_store.dropIndex(session);
}

PageNo DiskBlobManager::createPageIndex(int32_t session) {
    if (!m_hasBlobFields)
        return kNoPage;
    return m_store.createPageIndex(session);
}

void DiskBlobManager::loadIndexRoot(const TableHeader& header) {
    // Without BLOB fields the header's root is ignored and the index gets kNoPage.
    m_store.pageIndex().attachRoot(m_hasBlobFields ? header.blobIndexRoot : kNoPage);
}

void DiskBlobManager::saveIndexRoot(TableHeader& header) const {
    header.blobIndexRoot = m_hasBlobFields ? m_store.pageIndex().rootPageNo() : kNoPage;
}

}  // namespace rk
