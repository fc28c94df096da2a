/*
 * Locates field slots inside memory records, converts whole records between the memory and stored
 * layouts, and moves single values in and out in the dataset layer's representation. Field
 * accessors check the field number through field() and then the record span through checkRecord
 * before touching a byte. The free functions isFieldNull and setFieldNull handle the null-flag
 * bits that lead both layouts. normalizeRecord and recordsEqual treat text as ending at its first
 * zero unit, so bytes after a terminator never make two records differ.
 */
#include "engine/table/record_format.h"

#include <algorithm>
#include <cstring>

#include "engine/base/byte_order.h"
#include "engine/base/exception.h"

namespace rk {
namespace {

// Slots of these storage types hold zero-terminated text.
bool isTextSlot(StorageType type) {
    return isStringType(type);
}

// The number of bytes of a text slot up to and including its terminating zero (the whole slot
// when it has none).
size_t textLength(StorageType type, std::span<const uint8_t> slot) {
    // Wide text is scanned in aligned 2-byte units, so a trailing odd byte of the slot is never
    // taken for part of a terminator.
    if (isWideStorageType(type)) {
        for (size_t i = 0; i + 1 < slot.size(); i += 2) {
            if (slot[i] == 0 && slot[i + 1] == 0)
                return i + 2;
        }
        return slot.size();
    }
    const auto* zero = static_cast<const uint8_t*>(std::memchr(slot.data(), 0, slot.size()));
    // Example: slot bytes 'a','b',0,'x' give 3, because the terminator is counted and the 'x'
    // after it is not.
    return zero ? static_cast<size_t>(zero - slot.data()) + 1 : slot.size();
}

void storeFloat(StorageType type, void* data, double value) {
    if (type == StorageType::Single) {
        storeLE<float>(data, static_cast<float>(value));
        return;
    }
    // Extended: the 80-bit form, its first ten bytes.
    const long double extended = value;
    std::memcpy(data, &extended, 10);
}

}  // namespace

bool isFieldNull(std::span<const uint8_t> record, int32_t field) {
    // Example: field 10 lives in byte 1 at bit 2, so a record needs at least 2 bytes; shorter ones
    // throw instead of reading past the span.
    if (field < 0 || static_cast<size_t>(field / 8) >= record.size())
        throw Exception(error::kGetFieldNoInvalid, field, static_cast<int64_t>(record.size()) * 8);
    return (record[static_cast<size_t>(field / 8)] >> (field % 8)) & 1;
}

void setFieldNull(std::span<uint8_t> record, int32_t field, bool null) {
    if (field < 0 || static_cast<size_t>(field / 8) >= record.size())
        throw Exception(error::kSetFieldNoInvalid, field, static_cast<int64_t>(record.size()) * 8);
    uint8_t& byte = record[static_cast<size_t>(field / 8)];
    const auto bit = static_cast<uint8_t>(1u << (field % 8));
    // Only the field's own bit changes; the other seven flags sharing the byte are kept.
    byte = null ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

std::span<const uint8_t> fieldSlot(std::span<const uint8_t> record, const FieldDef& def, int32_t field) {
    // The sum is taken in 64 bits so that a large offset plus size cannot overflow before it is
    // compared with the record size.
    if (static_cast<int64_t>(def.memoryOffset()) + def.memoryDataSize() > static_cast<int64_t>(record.size()))
        throw Exception(error::kGetFieldDataFailed, field, def.memoryOffset(), def.memoryDataSize());
    return record.subspan(static_cast<size_t>(def.memoryOffset()), static_cast<size_t>(def.memoryDataSize()));
}

std::span<uint8_t> fieldSlot(std::span<uint8_t> record, const FieldDef& def, int32_t field) {
    const std::span<const uint8_t> slot = fieldSlot(std::span<const uint8_t>(record), def, field);
    // Reuses the read-only check, then rebuilds a mutable view at the same offset from the
    // caller's mutable span, so no const is cast away.
    return record.subspan(static_cast<size_t>(slot.data() - record.data()), slot.size());
}

RecordFormat::RecordFormat(const FieldDefs& fields) : m_fields(fields) {
    if (fields.count() == 0)
        throw Exception(error::kNoFieldsSpecified);
}

// The caller supplies the error, so get-side and set-side calls report a bad field number
// differently.
const FieldDef& RecordFormat::field(int32_t field, const ErrorDef& badNumber) const {
    if (field < 0 || field >= fieldCount())
        throw Exception(badNumber, field, fieldCount());
    return m_fields[field];
}

void RecordFormat::checkRecord(std::span<const uint8_t> record, const FieldDef& def, int32_t field) const {
    if (record.empty())
        throw Exception(error::kGetFieldNoRecord);
    // The slot is discarded; the call only throws when the record is too short for this field.
    fieldSlot(record, def, field);
}

bool RecordFormat::isNull(std::span<const uint8_t> record, int32_t field) const {
    if (field < 0 || field >= fieldCount())
        throw Exception(error::kGetFieldNoInvalid, field, fieldCount());
    return isFieldNull(record, field);
}

void RecordFormat::setNull(std::span<uint8_t> record, int32_t field, bool null) const {
    if (field < 0 || field >= fieldCount())
        throw Exception(error::kSetFieldNoInvalid, field, fieldCount());
    setFieldNull(record, field, null);
}

std::span<uint8_t> RecordFormat::slot(std::span<uint8_t> record, int32_t fieldNo) const {
    const FieldDef& def = field(fieldNo, error::kGetFieldNoInvalid);
    checkRecord(record, def, fieldNo);
    return fieldSlot(record, def, fieldNo);
}

std::span<const uint8_t> RecordFormat::slot(std::span<const uint8_t> record, int32_t fieldNo) const {
    const FieldDef& def = field(fieldNo, error::kGetFieldNoInvalid);
    checkRecord(record, def, fieldNo);
    return fieldSlot(record, def, fieldNo);
}

void RecordFormat::memoryToDisk(std::span<const uint8_t> memory, std::span<uint8_t> disk) const {
    // The sizes are sums over the fields: each is taken once per record.
    const int32_t memorySize = memoryRecordSize();
    const int32_t diskSize = diskRecordSize();
    if (memory.size() < static_cast<size_t>(memorySize) || disk.size() < static_cast<size_t>(diskSize))
        throw Exception(error::kGetFieldDataFailed, -1, 0, memorySize);
    // Zero-filling first leaves any bytes that no field's disk slot covers as zero in the stored
    // record.
    std::fill(disk.begin(), disk.begin() + diskSize, uint8_t{0});
    std::memcpy(disk.data(), memory.data(), static_cast<size_t>(nullFlagsSize()));
    for (int32_t i = 0; i < fieldCount(); ++i) {
        const FieldDef& def = m_fields[i];
        // Only diskDataSize bytes of each memory slot are stored; for a BLOB this is its 6-byte
        // reference, dropping the 4 bytes of in-memory state.
        std::memcpy(disk.data() + def.diskOffset(), memory.data() + def.memoryOffset(),
                    static_cast<size_t>(def.diskDataSize()));
    }
}

void RecordFormat::diskToMemory(std::span<const uint8_t> disk, std::span<uint8_t> memory) const {
    const int32_t memorySize = memoryRecordSize();
    const int32_t diskSize = diskRecordSize();
    if (memory.size() < static_cast<size_t>(memorySize) || disk.size() < static_cast<size_t>(diskSize))
        throw Exception(error::kGetFieldDataFailed, -1, 0, memorySize);
    // Because memory is zeroed first and only diskDataSize bytes are copied back, a BLOB slot's 4
    // in-memory bytes start as zero after loading.
    std::fill(memory.begin(), memory.begin() + memorySize, uint8_t{0});
    std::memcpy(memory.data(), disk.data(), static_cast<size_t>(nullFlagsSize()));
    for (int32_t i = 0; i < fieldCount(); ++i) {
        const FieldDef& def = m_fields[i];
        std::memcpy(memory.data() + def.memoryOffset(), disk.data() + def.diskOffset(),
                    static_cast<size_t>(def.diskDataSize()));
    }
}

bool RecordFormat::getFieldData(int32_t fieldNo, std::span<const uint8_t> record, void* destination) const {
    const FieldDef& def = field(fieldNo, error::kGetFieldNoInvalid);
    checkRecord(record, def, fieldNo);
    // Order matters: the number and record checks come first so that a bad call throws even when
    // the field is NULL.
    if (isNull(record, fieldNo))
        return false;
    if (!destination || isBlobColumnType(def.columnType()))
        return true;
    const uint8_t* value = record.data() + def.memoryOffset();
    switch (def.columnType()) {
        case ColumnType::ShortInt:
        case ColumnType::AutoIncShortInt:
            // loadInteger reads by storage type; the result is narrowed to 16 bits for ShortInt
            // columns.
            storeLE<int16_t>(destination, static_cast<int16_t>(loadInteger(def.dataType(), value)));
            break;
        case ColumnType::Cardinal:
        case ColumnType::AutoIncCardinal:
            storeLE<int64_t>(destination, loadInteger(def.dataType(), value));
            break;
        case ColumnType::Single:
        case ColumnType::Extended:
            storeLE<double>(destination, static_cast<double>(loadFloat(def.dataType(), value)));
            break;
        default:
            std::memcpy(destination, value, static_cast<size_t>(def.memoryDataSize()));
            break;
    }
    return true;
}

void RecordFormat::setFieldData(int32_t fieldNo, const void* source, std::span<uint8_t> record) const {
    const FieldDef& def = field(fieldNo, error::kSetFieldNoInvalid);
    checkRecord(record, def, fieldNo);
    const auto* bytes = static_cast<const uint8_t*>(source);
    // The first byte, or the first 2-byte unit for wide text, is read only for text columns; any
    // other non-null source is stored as given.
    const bool empty = !bytes || (isWideTextColumnType(def.columnType()) && bytes[0] == 0 && bytes[1] == 0) ||
                       (isTextColumnType(def.columnType()) && !isWideTextColumnType(def.columnType()) && bytes[0] == 0);
    if (empty) {
        setNull(record, fieldNo, true);
        return;
    }
    uint8_t* value = record.data() + def.memoryOffset();
    const bool text = isTextSlot(def.dataType()) && !isBlobStorageType(def.dataType());
    size_t textLength = 0;
    if (text) {
        // Text ends at its terminating zero (never read past the slot's size); a text with no
        // room for its terminator does not fit and is refused whole, never cut.
        const size_t slotSize = static_cast<size_t>(def.memoryDataSize());
        const size_t unit = isWideStorageType(def.dataType()) ? 2 : 1;
        // Reads at most slotSize source bytes. Example: a narrow 5-byte slot with "abcd" plus its
        // zero stops at 4, and 4 + 1 <= 5 fits; "abcde" with no zero inside 5 bytes ends at 5 and
        // throws.
        while (textLength + unit <= slotSize && !(bytes[textLength] == 0 && bytes[textLength + unit - 1] == 0))
            textLength += unit;
        // The throw comes before setNull and before any store, so a refused text leaves the record
        // as it was.
        if (textLength + unit > slotSize)
            throw Exception(error::kBufferSizeExceeded);
    }
    setNull(record, fieldNo, false);
    switch (def.columnType()) {
        case ColumnType::ShortInt:
        case ColumnType::AutoIncShortInt:
            // The 16-bit value is sign-extended through the cast before storeInteger writes it in
            // the slot's storage type.
            storeInteger(def.dataType(), value, static_cast<uint64_t>(loadLE<int16_t>(bytes)));
            break;
        case ColumnType::Cardinal:
        case ColumnType::AutoIncCardinal:
            storeInteger(def.dataType(), value, static_cast<uint64_t>(loadLE<int64_t>(bytes)));
            break;
        case ColumnType::Single:
        case ColumnType::Extended:
            storeFloat(def.dataType(), value, loadLE<double>(bytes));
            break;
        default:
            if (text) {
                const std::span<uint8_t> target(value, static_cast<size_t>(def.memoryDataSize()));
                // The terminator is not copied; the zero fill that follows supplies it and clears
                // whatever an earlier, longer text left behind.
                std::memcpy(target.data(), bytes, textLength);
                std::fill(target.begin() + static_cast<std::ptrdiff_t>(textLength), target.end(), uint8_t{0});
            } else {
                std::memcpy(value, bytes, static_cast<size_t>(def.memoryDataSize()));
            }
            break;
    }
}

void RecordFormat::normalizeRecord(std::span<uint8_t> record) const {
    for (int32_t i = 0; i < fieldCount(); ++i) {
        const FieldDef& def = m_fields[i];
        // BLOB slots hold a reference rather than text, so only plain text slots are trimmed.
        if (!isTextSlot(def.dataType()) || isBlobStorageType(def.dataType()))
            continue;
        std::span<uint8_t> value = slot(record, i);
        // For a NULL field keep is 0 and the whole slot is zeroed; a slot with no terminator keeps
        // every byte.
        const size_t keep = isNull(record, i) ? 0 : textLength(def.dataType(), value);
        std::fill(value.begin() + static_cast<std::ptrdiff_t>(keep), value.end(), uint8_t{0});
    }
}

bool RecordFormat::recordsEqual(std::span<const uint8_t> a, std::span<const uint8_t> b) const {
    const auto flags = static_cast<size_t>(nullFlagsSize());
    // Spans shorter than the null flags compare unequal instead of being read; differing flags end
    // the comparison at once.
    if (a.size() < flags || b.size() < flags || std::memcmp(a.data(), b.data(), flags) != 0)
        return false;
    for (int32_t i = 0; i < fieldCount(); ++i) {
        const FieldDef& def = m_fields[i];
        // slot throws when either record is too short for the field; only the stored part of each
        // slot is compared, so a BLOB's in-memory state is ignored.
        const std::span<const uint8_t> x = slot(a, i).first(static_cast<size_t>(def.diskDataSize()));
        const std::span<const uint8_t> y = slot(b, i).first(static_cast<size_t>(def.diskDataSize()));
        if (!isTextSlot(def.dataType()) || isBlobStorageType(def.dataType())) {
            // Numbers, dates and bytes hold zero bytes inside their values: all of them count.
            if (std::memcmp(x.data(), y.data(), x.size()) != 0)
                return false;
            continue;
        }
        // Up to the terminating zero both share (a 16-bit unit in wide text): what follows it is
        // not the text's.
        const size_t unit = isWideStorageType(def.dataType()) ? 2 : 1;
        for (size_t k = 0; k + unit <= x.size(); k += unit) {
            if (std::memcmp(x.data() + k, y.data() + k, unit) != 0)
                return false;
            // The terminator test runs after the units were found equal, so it ends the scan only
            // at a terminator shared by both. Example: "ab", 0, 'x' and "ab", 0, 'y' compare
            // equal.
            if (x[k] == 0 && x[k + unit - 1] == 0)
                break;
        }
    }
    return true;
}

}  // namespace rk
