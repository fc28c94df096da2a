/*
 * Keeps the BLOB contents of in-memory records outside the record bytes. Each BLOB slot holds a
 * 32-bit little-endian handle into m_values, and the owned BlobValue stores its field, block
 * count, uncompressed size and stored bytes. A modified value is new and not yet written; the
 * others are stored. Record calls open a compressed stream on a value, replace it from a stream or
 * raw data, read it or free it. Writing a record runs beginWrite, flushFields and finishWrite in
 * that order, which settles which values stay, which are copied and which are dropped.
 */
#include "engine/memory/memory_blob_values.h"

#include <limits>

#include "engine/base/byte_order.h"
#include "engine/base/exception.h"

namespace rk {

namespace {

// Handle 0 means the slot holds no value.
uint32_t handleIn(std::span<const uint8_t> slot) {
    return loadLE<uint32_t>(slot.data() + kBlobHandleOffset);
}

void setHandle(std::span<uint8_t> slot, uint32_t handle) {
    storeLE<uint32_t>(slot.data() + kBlobHandleOffset, handle);
}

void checkSizes(int64_t blockCount, int64_t uncompressedSize, int64_t storedSize) {
    // The block count must fit in 32 bits, since BlobValue keeps it as int32_t. The other
    // consistency tests are left to blobHeaderProblem.
    if (blockCount > std::numeric_limits<int32_t>::max() ||
        blobHeaderProblem(blockCount, uncompressedSize, storedSize) != nullptr)
        throw Exception(error::kInvalidBlobFieldSize);
}

}  // namespace

MemoryBlobValues::MemoryBlobValues(const RecordFormat& format) : m_format(format) {
    // True once any field has a BLOB storage type.
    for (int32_t i = 0; i < format.fieldCount(); ++i)
        m_hasBlobFields = m_hasBlobFields || isBlobStorageType(format.fields()[i].dataType());
}

// Counts only stored values; modified ones are skipped.
size_t MemoryBlobValues::storedCount() const {
    size_t count = 0;
    for (const auto& [handle, value] : m_values)
        count += value->modified ? 0 : 1;
    return count;
}

const FieldDef& MemoryBlobValues::blobField(int32_t field) const {
    if (field < 0 || field >= m_format.fieldCount())
        throw Exception(error::kGetFieldNoInvalid, field, m_format.fieldCount());
    const FieldDef& def = m_format.fields()[field];
    // Besides the index, the field must have a BLOB storage type and the in-memory slot size
    // kBlobMemoryDataSize.
    if (!isBlobStorageType(def.dataType()) || def.memoryDataSize() != FieldDef::kBlobMemoryDataSize)
        throw Exception(error::kNotBlobField, field);
    return def;
}

BlobValue* MemoryBlobValues::valueOf(std::span<const uint8_t> slot, int32_t field) {
    const uint32_t handle = handleIn(slot);
    if (handle == 0)
        return nullptr;
    const auto it = m_values.find(handle);
    // A handle that is unknown, or that belongs to another field, counts as no value.
    if (it == m_values.end() || it->second->field != field)
        return nullptr;
    return it->second.get();
}

uint32_t MemoryBlobValues::handleOf(std::span<const uint8_t> record, int32_t field) const {
    return handleIn(m_format.slot(record, field));
}

void MemoryBlobValues::attach(std::span<uint8_t> slot, int32_t field, BlobValue value) {
    value.field = field;
    auto owned = std::make_unique<BlobValue>(std::move(value));
    // The old value is still in the map while the new handle is drawn, so the new handle never
    // equals the old one. Any handle already in use is skipped.
    uint32_t handle = 0;
    do {
        handle = nextBlobValueHandle();
    } while (m_values.count(handle) != 0);
    m_values.emplace(handle, std::move(owned));
    // Frees the slot's previous value if it was modified, then stores the new handle in the slot.
    detach(slot, field);
    setHandle(slot, handle);
}

void MemoryBlobValues::detach(std::span<uint8_t> slot, int32_t field) {
    // Only modified values are erased. A stored value stays, since a stored record may still refer
    // to it until finishWrite or freeStoredFields. The slot's handle is cleared in every case.
    if (const BlobValue* value = valueOf(slot, field); value != nullptr && value->modified)
        m_values.erase(handleIn(slot));
    setHandle(slot, 0);
}

// ---- fields of a record buffer ----

OpenedBlobStream MemoryBlobValues::openStream(std::span<uint8_t> record, int32_t field, BlobStreamMode mode) {
    const FieldDef& def = blobField(field);
    if (def.blobBlockSize() == 0)
        throw Exception(error::kMemoryBlobStreamBlockSizeZero);
    OpenedBlobStream opened{std::make_unique<TemporaryStream>(true), nullptr};
    BlobDescriptor descriptor;
    descriptor.blockSize = def.blobBlockSize();
    descriptor.algorithm = static_cast<CompressionAlgorithm>(def.blobCompressionAlgorithm());
    descriptor.mode = def.blobCompressionMode();
    // Write mode, an empty record or a NULL field gets an empty stream over the temporary.
    // Otherwise the stored bytes are copied into the temporary and described by their block count
    // and size.
    if (mode == BlobStreamMode::Write || record.empty() || m_format.isNull(record, field)) {
        opened.stream = std::make_unique<CompressedBlobStream>(*opened.temporary, descriptor, false, true);
        return opened;
    }
    const BlobValue* value = valueOf(m_format.slot(record, field), field);
    if (value == nullptr)
        throw Exception(error::kMemoryBlobStreamNoValue);
    // The sizes are checked before the descriptor takes them.
    checkSizes(value->blockCount, value->uncompressedSize, value->data.size());
    if (!value->data.empty())
        opened.temporary->writeExact(value->data.data(), value->data.size(), error::kBlobValueWrite);
    descriptor.blockCount = value->blockCount;
    descriptor.uncompressedSize = value->uncompressedSize;
    opened.stream = std::make_unique<CompressedBlobStream>(*opened.temporary, descriptor, false, false);
    return opened;
}

void MemoryBlobValues::setFromStream(std::span<uint8_t> record, int32_t field, CompressedBlobStream& stream) {
    blobField(field);
    const std::span<uint8_t> slot = m_format.slot(record, field);
    const BlobDescriptor descriptor = stream.descriptor();
    // An empty result makes the field NULL and drops a modified value it held.
    if (descriptor.uncompressedSize == 0) {
        detach(slot, field);
        m_format.setNull(record, field, true);
        return;
    }
    const int64_t stored = stream.storedSize();
    checkSizes(descriptor.blockCount, descriptor.uncompressedSize, stored);
    BlobValue value;
    value.blockCount = static_cast<int32_t>(descriptor.blockCount);
    value.uncompressedSize = descriptor.uncompressedSize;
    value.modified = true;
    if (stored > 0) {
        value.data = MemoryBlock(stored, false);
        Stream& underlying = stream.underlying();
        // The underlying stream is read from the descriptor's start position. Its previous
        // position is restored afterwards, on failure too.
        const int64_t position = underlying.position();
        underlying.setPosition(descriptor.startPosition);
        try {
            underlying.readExact(value.data.data(), stored, error::kMemoryBlobRead);
        } catch (const Exception&) {
            underlying.setPosition(position);
            throw;
        }
        underlying.setPosition(position);
    }
    attach(slot, field, std::move(value));
    m_format.setNull(record, field, false);
}

BlobFieldData MemoryBlobValues::getData(std::span<uint8_t> record, int32_t field) {
    blobField(field);
    // A NULL field yields an empty BlobFieldData. A non-NULL field without a known value throws.
    if (m_format.isNull(record, field))
        return {};
    const BlobValue* value = valueOf(m_format.slot(record, field), field);
    if (value == nullptr)
        throw Exception(error::kMemoryBlobDataNoValue);
    return BlobFieldData{value->data.bytes(), value->blockCount, value->uncompressedSize, {}};
}

void MemoryBlobValues::setData(std::span<uint8_t> record, int32_t field, const BlobFieldData& data) {
    blobField(field);
    const std::span<uint8_t> slot = m_format.slot(record, field);
    // As in setFromStream: empty data makes the field NULL, otherwise the bytes are copied into a
    // new modified value.
    if (data.uncompressedSize == 0) {
        detach(slot, field);
        m_format.setNull(record, field, true);
        return;
    }
    checkSizes(data.blockCount, data.uncompressedSize, data.storedSize());
    BlobValue value;
    value.blockCount = data.blockCount;
    value.uncompressedSize = data.uncompressedSize;
    value.modified = true;
    value.data = MemoryBlock::copyOf(data.data);
    attach(slot, field, std::move(value));
    m_format.setNull(record, field, false);
}

// Unlike detach, this erases the value whether it is modified or stored, then makes the field
// NULL. A field that is already NULL is left alone.
void MemoryBlobValues::freeField(std::span<uint8_t> record, int32_t field) {
    blobField(field);
    if (m_format.isNull(record, field))
        return;
    const std::span<uint8_t> slot = m_format.slot(record, field);
    if (valueOf(slot, field) == nullptr)
        throw Exception(error::kMemoryBlobFreeNoValue);
    m_values.erase(handleIn(slot));
    setHandle(slot, 0);
    m_format.setNull(record, field, true);
}

// Drops only the modified values this record holds. Stored values and their handles stay in place.
void MemoryBlobValues::releaseNewValues(std::span<uint8_t> record) {
    for (int32_t i = 0; i < m_format.fieldCount(); ++i) {
        if (!isBlobStorageType(m_format.fields()[i].dataType()))
            continue;
        const std::span<uint8_t> slot = m_format.slot(record, i);
        if (const BlobValue* value = valueOf(slot, i); value != nullptr && value->modified)
            detach(slot, i);
    }
}

// ---- writes ----

void MemoryBlobValues::beginWrite(std::span<const uint8_t> stored) {
    const auto count = static_cast<size_t>(m_format.fieldCount());
    m_replaced.assign(count, 0);
    m_written.assign(count, 0);
    m_flushed = false;
    if (stored.empty())
        return;
    for (int32_t i = 0; i < m_format.fieldCount(); ++i) {
        if (!isBlobStorageType(m_format.fields()[i].dataType()))
            continue;
        const BlobValue* value = valueOf(m_format.slot(stored, i), i);
        if (value != nullptr && !value->modified)
            m_replaced[static_cast<size_t>(i)] = handleOf(stored, i);
    }
}

void MemoryBlobValues::flushFields(std::span<uint8_t> record) {
    const auto count = static_cast<size_t>(m_format.fieldCount());
    // resize keeps the entries from beginWrite, or fills zeros when it was not called.
    m_replaced.resize(count, 0);
    m_written.assign(count, 0);
    for (int32_t i = 0; i < m_format.fieldCount(); ++i) {
        if (!isBlobStorageType(m_format.fields()[i].dataType()))
            continue;
        const std::span<uint8_t> slot = m_format.slot(record, i);
        if (m_format.isNull(record, i)) {
            detach(slot, i);
            continue;
        }
        const BlobValue* value = valueOf(slot, i);
        if (value == nullptr) {
            // A handle not known is no value.
            setHandle(slot, 0);
            m_format.setNull(record, i, true);
            continue;
        }
        const uint32_t handle = handleIn(slot);
        // A new value, or the same stored value the old record held, is written as is.
        if (value->modified || handle == m_replaced[static_cast<size_t>(i)]) {
            m_written[static_cast<size_t>(i)] = handle;
            continue;
        }
        // A stored value of another record: this record gets a copy of its own.
        BlobValue copy;
        copy.field = i;
        copy.blockCount = value->blockCount;
        copy.uncompressedSize = value->uncompressedSize;
        copy.modified = true;
        copy.data = MemoryBlock::copyOf(value->data.bytes());
        uint32_t copyHandle = 0;
        do {
            copyHandle = nextBlobValueHandle();
        } while (m_values.count(copyHandle) != 0);
        m_values.emplace(copyHandle, std::make_unique<BlobValue>(std::move(copy)));
        setHandle(slot, copyHandle);
        m_written[static_cast<size_t>(i)] = copyHandle;
    }
    m_flushed = true;
}

void MemoryBlobValues::finishWrite() {
    // Does nothing to m_values unless flushFields ran. Written handles become stored values. A
    // replaced handle is erased unless the same field wrote it again: old 5 and written 9 erases
    // 5, while old 5 and written 5 keeps it.
    if (m_flushed) {
        for (const uint32_t handle : m_written) {
            if (const auto it = m_values.find(handle); handle != 0 && it != m_values.end())
                it->second->modified = false;
        }
        for (size_t i = 0; i < m_replaced.size(); ++i) {
            if (m_replaced[i] != 0 && (i >= m_written.size() || m_replaced[i] != m_written[i]))
                m_values.erase(m_replaced[i]);
        }
    }
    // The write state is cleared whether or not the write was flushed.
    m_replaced.clear();
    m_written.clear();
    m_flushed = false;
}

// Erases the stored values this record refers to; modified values are kept.
void MemoryBlobValues::freeStoredFields(std::span<const uint8_t> record) {
    for (int32_t i = 0; i < m_format.fieldCount(); ++i) {
        if (!isBlobStorageType(m_format.fields()[i].dataType()))
            continue;
        const BlobValue* value = valueOf(m_format.slot(record, i), i);
        if (value != nullptr && !value->modified)
            m_values.erase(handleOf(record, i));
    }
}

void MemoryBlobValues::freeStored() {
    // Erases every stored value and keeps only the modified ones.
    std::erase_if(m_values, [](const auto& entry) { return !entry.second->modified; });
}

}  // namespace rk
