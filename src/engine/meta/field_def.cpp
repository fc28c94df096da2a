/*
 * Validates and stores one column's type, size, default, BLOB and autoincrement settings, and
 * works out where each column's bytes lie in a record. Both setDataType() and loadFromStream() end
 * in calculateDataSizes(), so a field's two slot sizes stay in step with its storage type and
 * size. FieldDefs sums those sizes in recordSize() and assigns offsets in calculateOffsets();
 * loading the list runs calculateOffsets() once every field has been read. The default expression
 * is rebuilt whenever the default value is set, copied or read, using the parser held in a
 * process-wide atomic pointer.
 */
#include "engine/meta/field_def.h"

#include <atomic>
#include <limits>

#include "engine/base/exception.h"
#include "engine/meta/stored_form.h"

namespace rk {

namespace {

// Atomic so that installing the parser and reading it in prepareDefaultExpression() do not race. A
// null pointer means no parser, and every default stays a literal.
std::atomic<const DefaultExpressionParser*> g_defaultExpressionParser{nullptr};

// A column type whose storage type exists, for a stored field.
bool isKnownColumnType(uint8_t type) {
    // The range check runs first, so a byte read from a stream is never cast to a ColumnType past
    // Guid. A type inside the range still fails when its storage type is None.
    return type <= static_cast<uint8_t>(ColumnType::Guid) &&
           columnTypeToStorageType(static_cast<ColumnType>(type)) != StorageType::None;
}

}  // namespace

void setDefaultExpressionParser(const DefaultExpressionParser* parser) {
    // Only the pointer is kept. The parser is not owned here and must stay alive while fields
    // prepare their defaults.
    g_defaultExpressionParser.store(parser);
}

void FieldDef::setDataType(ColumnType type, int32_t size) {
    // Nothing changes until both checks pass, so a throw leaves the field's old type, size and
    // slot sizes in place.
    const StorageType storage = columnTypeToStorageType(type);
    if (storage == StorageType::None)
        throw Exception(error::kUnsupportedDataType, columnTypeName(type));
    if (size < 0 || size > kMaxSize)
        throw Exception(error::kInvalidDefinitionValue, "field size", size);
    m_columnType = type;
    m_dataType = storage;
    m_size = size;
    // The slot sizes are recomputed here, but the offsets are not: after this call,
    // FieldDefs::calculateOffsets() must run for the record layout to change.
    calculateDataSizes();
}

void FieldDef::calculateDataSizes() {
    // A field with no type yet takes no room in a record.
    if (m_dataType == StorageType::None) {
        m_memoryDataSize = m_diskDataSize = 0;
    } else if (isBlobStorageType(m_dataType)) {
        // A BLOB slot has the same fixed sizes whatever m_size says: 10 bytes in memory and 6 on
        // disk.
        m_memoryDataSize = kBlobMemoryDataSize;
        m_diskDataSize = kBlobDiskDataSize;
    } else {
        // Other types use one slot size for memory and disk, as valueSize() gives it for the type
        // and the declared size.
        m_memoryDataSize = m_diskDataSize = valueSize(m_dataType, m_size);
    }
}

void FieldDef::setDefaultValue(const Variant& value) {
    m_defaultValue = value;
    // Parsing again here keeps defaultExpression() in step with the new value.
    prepareDefaultExpression();
}

void FieldDef::prepareDefaultExpression() {
    // The old expression is dropped first, so it ends up null if there is no parser, the default
    // is not a string, or the parser judges the text a literal.
    m_defaultExpression.reset();
    const DefaultExpressionParser* parser = g_defaultExpressionParser.load();
    if (parser && !m_defaultValue.isNull() && m_defaultValue.isString())
        m_defaultExpression = parser->parse(m_defaultValue.asString());
}

void FieldDef::setBlobCompressionAlgorithm(uint8_t algorithm) {
    // Each BLOB setter checks its range before assigning, so a rejected value leaves the current
    // setting unchanged.
    if (algorithm > kMaxCompressionAlgorithm)
        throw Exception(error::kInvalidDefinitionValue, "compression algorithm", algorithm);
    m_blobCompressionAlgorithm = algorithm;
}

void FieldDef::setBlobCompressionMode(uint8_t mode) {
    if (mode > kMaxCompressionMode)
        throw Exception(error::kInvalidDefinitionValue, "compression mode", mode);
    m_blobCompressionMode = mode;
}

void FieldDef::setBlobBlockSize(int32_t size) {
    // 0 is accepted; only negative sizes are rejected.
    if (size < 0)
        throw Exception(error::kInvalidDefinitionValue, "BLOB block size", size);
    m_blobBlockSize = size;
}

void FieldDef::resetBlobSettings() {
    // Restores the settings a new FieldDef starts with. loadFromStream() relies on this so that a
    // non-BLOB field, whose stored form has no BLOB settings, does not keep values from an earlier
    // load.
    m_blobCompressionAlgorithm = 0;
    m_blobCompressionMode = 0;
    m_blobBlockSize = kDefaultBlobBlockSize;
}

void FieldDef::assign(const MetaObjectDef& other) {
    MetaObjectDef::assign(other);
    // The caller must pass a FieldDef; the cast is not checked.
    const auto& field = static_cast<const FieldDef&>(other);
    m_dataType = field.m_dataType;
    m_columnType = field.m_columnType;
    m_size = field.m_size;
    m_memoryDataSize = field.m_memoryDataSize;
    m_diskDataSize = field.m_diskDataSize;
    // Offsets are copied as well, so the copy matches the source's layout without calling
    // calculateOffsets().
    m_memoryOffset = field.m_memoryOffset;
    m_diskOffset = field.m_diskOffset;
    m_sourceFieldNo = field.m_sourceFieldNo;
    m_defaultValue = field.m_defaultValue;
    m_blobCompressionAlgorithm = field.m_blobCompressionAlgorithm;
    m_blobCompressionMode = field.m_blobCompressionMode;
    m_blobBlockSize = field.m_blobBlockSize;
    m_autoincIncrement = field.m_autoincIncrement;
    m_autoincInitialValue = field.m_autoincInitialValue;
    m_autoincMinValue = field.m_autoincMinValue;
    m_autoincMaxValue = field.m_autoincMaxValue;
    m_autoincCycled = field.m_autoincCycled;
    // Each field owns its own expression, so it is parsed again from the copied default instead of
    // being shared.
    prepareDefaultExpression();
}

void FieldDef::saveToStream(Stream& stream) const {
    MetaObjectDef::saveToStream(stream);
    // The write order is the stored format and must match loadFromStream(): base header, storage
    // type, column type, size, BLOB settings, four autoincrement int64 values, the cycled flag,
    // and then the default.
    stored::writeByte(stream, static_cast<uint8_t>(m_dataType), error::kFieldWriteDataType);
    stored::writeByte(stream, static_cast<uint8_t>(m_columnType), error::kFieldWriteColumnType);
    stored::writeInt32(stream, m_size, error::kFieldWriteSize);
    // Non-BLOB fields write nothing here, which is why the smallest stored field in
    // minStoredSize() counts no BLOB bytes.
    if (isBlobStorageType(m_dataType)) {
        stored::writeByte(stream, m_blobCompressionAlgorithm, error::kFieldWriteBlobCompressionAlgorithm);
        stored::writeByte(stream, m_blobCompressionMode, error::kFieldWriteBlobCompressionMode);
        stored::writeInt32(stream, m_blobBlockSize, error::kFieldWriteBlobBlockSize);
    }
    stored::writeInt64(stream, m_autoincIncrement, error::kFieldWriteAutoincIncrement);
    stored::writeInt64(stream, m_autoincInitialValue, error::kFieldWriteAutoincInitialValue);
    stored::writeInt64(stream, m_autoincMinValue, error::kFieldWriteAutoincMinValue);
    stored::writeInt64(stream, m_autoincMaxValue, error::kFieldWriteAutoincMaxValue);
    stored::writeBool(stream, m_autoincCycled, error::kFieldWriteAutoincCycled);
    stored::writeValue(stream, m_defaultValue);
}

void FieldDef::loadFromStream(Stream& stream) {
    MetaObjectDef::loadFromStream(stream);
    const uint8_t dataType = stored::readByte(stream, error::kFieldReadDataType);
    const uint8_t columnType = stored::readByte(stream, error::kFieldReadColumnType);
    // The storage type byte is not trusted. It must equal the one the column type implies.
    // position() - 1 points back at the column type byte; the data type byte comes just before it,
    // hence - 2 below.
    if (!isKnownColumnType(columnType))
        stored::throwDamaged(error::kFieldBadColumnType, "column type", columnType, stream.position() - 1);
    if (dataType != static_cast<uint8_t>(columnTypeToStorageType(static_cast<ColumnType>(columnType))))
        stored::throwDamaged(error::kFieldBadDataType, "data type", dataType, stream.position() - 2);
    const int32_t size = stored::readInt32(stream, error::kFieldReadSize);
    // Uses the same limits as setDataType(). The offset reported is that of the int32 just read.
    if (size < 0 || size > kMaxSize)
        stored::throwDamaged(error::kFieldBadSize, "field size", size, stream.position() - 4);
    // Members are assigned only after every check has passed.
    m_dataType = static_cast<StorageType>(dataType);
    m_columnType = static_cast<ColumnType>(columnType);
    m_size = size;
    calculateDataSizes();

    // Reset before the BLOB branch, so a non-BLOB field ends with the default BLOB settings.
    resetBlobSettings();
    if (isBlobStorageType(m_dataType)) {
        const uint8_t algorithm = stored::readByte(stream, error::kFieldReadBlobCompressionAlgorithm);
        if (algorithm > kMaxCompressionAlgorithm)
            stored::throwDamaged(error::kFieldBadBlobCompressionAlgorithm, "compression algorithm", algorithm,
                                 stream.position() - 1);
        const uint8_t mode = stored::readByte(stream, error::kFieldReadBlobCompressionMode);
        if (mode > kMaxCompressionMode)
            stored::throwDamaged(error::kFieldBadBlobCompressionMode, "compression mode", mode, stream.position() - 1);
        const int32_t blockSize = stored::readInt32(stream, error::kFieldReadBlobBlockSize);
        if (blockSize < 0)
            stored::throwDamaged(error::kFieldBadBlobBlockSize, "BLOB block size", blockSize, stream.position() - 4);
        m_blobCompressionAlgorithm = algorithm;
        m_blobCompressionMode = mode;
        m_blobBlockSize = blockSize;
    }
    m_autoincIncrement = stored::readInt64(stream, error::kFieldReadAutoincIncrement);
    m_autoincInitialValue = stored::readInt64(stream, error::kFieldReadAutoincInitialValue);
    m_autoincMinValue = stored::readInt64(stream, error::kFieldReadAutoincMinValue);
    m_autoincMaxValue = stored::readInt64(stream, error::kFieldReadAutoincMaxValue);
    m_autoincCycled = stored::readBool(stream, error::kFieldReadAutoincCycled);
    m_defaultValue = stored::readValue(stream, "default value");
    // Runs last, once the default value it parses has been read.
    prepareDefaultExpression();
}

// Both record sizes share this loop through the member pointer. The total is summed in 64 bits so
// it cannot overflow before the check. For example, 9 fields with 4-byte slots give 2 null-flag
// bytes plus 36, which is 38.
int32_t FieldDefs::recordSize(int32_t FieldDef::*slot) const {
    int64_t total = nullFlagsSize();
    for (int i = 0; i < count(); ++i)
        total += item(i).*slot;
    if (total > std::numeric_limits<int32_t>::max())
        throw Exception(error::kRecordTooLarge, total);
    return static_cast<int32_t>(total);
}

int32_t FieldDefs::memoryRecordSize() const {
    return recordSize(&FieldDef::m_memoryDataSize);
}

int32_t FieldDefs::diskRecordSize() const {
    return recordSize(&FieldDef::m_diskDataSize);
}

void FieldDefs::calculateOffsets() {
    // Both sizes are checked first, so every running offset below fits 32 bits.
    memoryRecordSize();
    diskRecordSize();
    // Memory and disk layouts start after the same null-flag bytes but advance by different slot
    // sizes. For example, one null-flag byte, a 4-byte field, a BLOB and another field give memory
    // offsets 1, 5, 15 and disk offsets 1, 5, 11.
    int32_t memoryOffset = nullFlagsSize();
    int32_t diskOffset = nullFlagsSize();
    for (int i = 0; i < count(); ++i) {
        FieldDef& field = item(i);
        field.m_memoryOffset = memoryOffset;
        field.m_diskOffset = diskOffset;
        memoryOffset += field.m_memoryDataSize;
        diskOffset += field.m_diskDataSize;
    }
}

void FieldDefs::loadFromStream(Stream& stream) {
    MetaObjectDefs::loadFromStream(stream);
    // Offsets are never written to the stream, so they are rebuilt once all fields have been read.
    calculateOffsets();
}

// These overrides supply the field-list errors for writing, reading and validating the count.
const ErrorDef& FieldDefs::countWriteError() const {
    return error::kFieldDefsWriteCount;
}

const ErrorDef& FieldDefs::countReadError() const {
    return error::kFieldDefsReadCount;
}

const ErrorDef& FieldDefs::badCountError() const {
    return error::kFieldDefsBadCount;
}

// The parts total 46 bytes. This is a field of a non-BLOB type, since that kind writes no BLOB
// settings.
int64_t FieldDefs::minStoredSize() const {
    // Header, types and size, the autoincrement settings, a NULL default.
    return 5 + 1 + 1 + 4 + 4 * 8 + 1 + 2;
}

}  // namespace rk
