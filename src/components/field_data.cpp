/*
 * Copies one column value between the engine's record and a framework field's native buffer,
 * converting representations on the way. Both directions first work out the type the cursor
 * delivers for the column. They then pick a conversion branch from that type and the framework's
 * field type: integer widths, integer to float, date-time split or joined, VarBytes with its
 * length prefix, or a plain byte copy. The per-call `scratch` vector is resized here and holds the
 * cursor-side slot. Writes check integers against the column's real storage range, not the widened
 * delivered type.
 */
#include "components/field_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "data/data_errors.h"
#include "engine/base/byte_order.h"

namespace rk {

namespace {

using FrameworkType = data::FieldType;

// The framework's native data is in the machine's byte order; the engine's slots little-endian.
template <typename T>
T loadNative(const void* source) {
    // memcpy avoids any alignment requirement on the source buffer, since field buffers may sit at
    // arbitrary offsets.
    T value;
    std::memcpy(&value, source, sizeof value);
    return value;
}

template <typename T>
void storeNative(void* target, T value) {
    std::memcpy(target, &value, sizeof value);
}

// The storage type of what the cursor hands out for a column.
StorageType deliveredType(const FieldDef& def) {
    // Only these four column types are widened. Every other column is handed out in its own
    // storage type.
    switch (def.columnType()) {
        case ColumnType::ShortInt:
        case ColumnType::AutoIncShortInt:
            return StorageType::SmallInt;
        case ColumnType::Cardinal:
        case ColumnType::AutoIncCardinal:
            return StorageType::LargeInt;
        case ColumnType::Single:
        case ColumnType::Extended:
            return StorageType::Double;
        default:
            return def.dataType();
    }
}

bool isIntegerField(FrameworkType type) {
    return type == FrameworkType::SmallInt || type == FrameworkType::Integer || type == FrameworkType::Word ||
           type == FrameworkType::AutoInc || type == FrameworkType::LargeInt;
}

bool isFloatField(FrameworkType type) {
    return type == FrameworkType::Float || type == FrameworkType::Currency || type == FrameworkType::Bcd;
}

bool isTextField(FrameworkType type) {
    return type == FrameworkType::String || type == FrameworkType::FixedChar || type == FrameworkType::WideString;
}

// The default branch reads Integer and AutoInc, both 32-bit signed. Callers use this only for the
// integer types isIntegerField() accepts.
std::int64_t loadFrameworkInteger(FrameworkType type, const void* data) {
    switch (type) {
        case FrameworkType::SmallInt:
            return loadNative<std::int16_t>(data);
        case FrameworkType::Word:
            return loadNative<std::uint16_t>(data);
        case FrameworkType::LargeInt:
            return loadNative<std::int64_t>(data);
        default:
            return loadNative<std::int32_t>(data);
    }
}

// The narrowing casts wrap silently. readFieldData relies on the framework field being wide enough
// for the delivered value.
void storeFrameworkInteger(FrameworkType type, void* data, std::int64_t value) {
    switch (type) {
        case FrameworkType::SmallInt:
            storeNative<std::int16_t>(data, static_cast<std::int16_t>(value));
            break;
        case FrameworkType::Word:
            storeNative<std::uint16_t>(data, static_cast<std::uint16_t>(value));
            break;
        case FrameworkType::LargeInt:
            storeNative<std::int64_t>(data, value);
            break;
        default:
            storeNative<std::int32_t>(data, static_cast<std::int32_t>(value));
            break;
    }
}

// Whether a column of storage type `type` holds `value`.
bool fitsStorage(StorageType type, std::int64_t value) {
    switch (type) {
        case StorageType::ShortInt:
            return value >= -128 && value <= 127;
        case StorageType::SmallInt:
            return value >= std::numeric_limits<std::int16_t>::min() &&
                   value <= std::numeric_limits<std::int16_t>::max();
        case StorageType::Integer:
            return value >= std::numeric_limits<std::int32_t>::min() &&
                   value <= std::numeric_limits<std::int32_t>::max();
        case StorageType::Byte:
            return value >= 0 && value <= 255;
        case StorageType::Word:
            return value >= 0 && value <= 65535;
        case StorageType::Cardinal:
            return value >= 0 && value <= std::numeric_limits<std::uint32_t>::max();
        default:
            return true;
    }
}

// Copies the shorter of the two sizes and zero-fills the rest of the target. A target of 10 with a
// source of 4 gets 4 bytes copied and 6 zeroed; a longer source is cut to the target's size.
void copyPadded(void* target, std::size_t targetSize, const void* source, std::size_t sourceSize) {
    const std::size_t count = std::min(targetSize, sourceSize);
    std::memcpy(target, source, count);
    std::memset(static_cast<std::uint8_t*>(target) + count, 0, targetSize - count);
}

}  // namespace

bool readFieldData(const Cursor& cursor, std::int32_t fieldNo, std::span<const std::uint8_t> record,
                   const data::Field& field, void* destination, std::vector<std::uint8_t>& scratch) {
    // With no destination, or for a blob, only the cursor's NULL test matters, so no conversion is
    // done.
    if (!destination || field.isBlob())
        return cursor.getFieldData(fieldNo, nullptr, record);
    const FieldDef& def = cursor.visibleFields()[fieldNo];
    // The scratch slot is zeroed and at least 16 bytes long, so fixed-size loads such as the
    // date-time's 8 bytes never read past it.
    scratch.assign(static_cast<std::size_t>(std::max<std::int32_t>(def.memoryDataSize(), 16)), 0);
    if (!cursor.getFieldData(fieldNo, scratch.data(), record))
        return false;
    const StorageType delivered = deliveredType(def);
    const FrameworkType type = field.dataType();
    const auto dataSize = static_cast<std::size_t>(field.dataSize());
    const auto slotSize = static_cast<std::size_t>(def.memoryDataSize());
    if (isIntegerField(type) && isIntegerStorageType(delivered)) {
        storeFrameworkInteger(type, destination, loadInteger(delivered, scratch.data()));
    } else if (isFloatField(type) && isIntegerStorageType(delivered)) {
        storeNative<double>(destination, static_cast<double>(loadInteger(delivered, scratch.data())));
    } else if (type == FrameworkType::DateTime && delivered == StorageType::DateTime) {
        // Both halves are little-endian 32-bit. Day 2 at 1000 ms becomes 2 x 86400000 + 1000 =
        // 172801000.0.
        const std::int64_t day = loadLE<std::int32_t>(scratch.data());
        const std::int64_t milliseconds = loadLE<std::int32_t>(scratch.data() + 4);
        storeNative<double>(destination, static_cast<double>(day * data::kMillisecondsPerDay + milliseconds));
    } else if (type == FrameworkType::VarBytes) {
        // The stored length is capped by the column's size and by the room after the 2-byte
        // prefix.
        const auto length =
            static_cast<std::uint16_t>(std::min<std::size_t>(dataSize - 2, static_cast<std::size_t>(def.size())));
        storeNative<std::uint16_t>(destination, length);
        copyPadded(static_cast<std::uint8_t*>(destination) + 2, dataSize - 2, scratch.data(), length);
    } else if (type == FrameworkType::Bytes) {
        // Bytes fields take at most the column's declared size from the slot. The rest of the
        // field is zero-filled.
        copyPadded(destination, dataSize, scratch.data(), std::min(slotSize, static_cast<std::size_t>(def.size())));
    } else {
        // Remaining cases copy the slot unchanged, truncated or zero-padded to the field's size.
        copyPadded(destination, dataSize, scratch.data(), slotSize);
        if (isTextField(type) && dataSize > 0) {
            // The text ends inside the field's data whatever the column holds.
            auto* bytes = static_cast<std::uint8_t*>(destination);
            bytes[dataSize - 1] = 0;
            if (type == FrameworkType::WideString && dataSize > 1)
                bytes[dataSize - 2] = 0;
        }
    }
    return true;
}

void writeFieldData(const Cursor& cursor, std::int32_t fieldNo, std::span<std::uint8_t> record,
                    const data::Field& field, const void* source, std::vector<std::uint8_t>& scratch) {
    // A null source or a blob only sets the column NULL.
    if (!source || field.isBlob()) {
        cursor.setFieldData(fieldNo, nullptr, record);
        return;
    }
    const FieldDef& def = cursor.visibleFields()[fieldNo];
    const StorageType delivered = deliveredType(def);
    const FrameworkType type = field.dataType();
    const auto dataSize = static_cast<std::size_t>(field.dataSize());
    const auto slotSize = static_cast<std::size_t>(def.memoryDataSize());
    // The slot is zeroed first, so any bytes the branches leave unwritten reach the cursor as
    // zeros.
    scratch.assign(std::max<std::size_t>(slotSize, 16), 0);
    if (isIntegerField(type) && isIntegerStorageType(delivered)) {
        const std::int64_t value = loadFrameworkInteger(type, source);
        // The check uses the column's real storage type, not the widened delivered one. For
        // example, a ShortInt column delivered as SmallInt still rejects 200, and a Cardinal
        // column rejects -1.
        if (!fitsStorage(def.dataType(), value))
            throw data::DataError(
                data::formatMessage(data::message::kFieldValueOutOfRange, {std::to_string(value), field.fieldName()}));
        storeInteger(delivered, scratch.data(), static_cast<std::uint64_t>(value));
    } else if (isFloatField(type) && isIntegerStorageType(delivered)) {
        // Float values are rounded to the nearest integer, halves away from zero, with no range
        // check. 2.5 becomes 3.
        storeInteger(delivered, scratch.data(), static_cast<std::uint64_t>(std::llround(loadNative<double>(source))));
    } else if (type == FrameworkType::DateTime && delivered == StorageType::DateTime) {
        const double value = loadNative<double>(source);
        const auto milliseconds = static_cast<std::int64_t>(std::llround(value));
        // C++ division truncates toward zero, so a negative remainder is moved into the previous
        // day. For -1 ms, 0 and -1 become day -1 and 86399999 ms.
        std::int64_t day = milliseconds / data::kMillisecondsPerDay;
        std::int64_t rest = milliseconds % data::kMillisecondsPerDay;
        if (rest < 0) {
            --day;
            rest += data::kMillisecondsPerDay;
        }
        storeLE<std::int32_t>(scratch.data(), static_cast<std::int32_t>(day));
        storeLE<std::int32_t>(scratch.data() + 4, static_cast<std::int32_t>(rest));
    } else if (type == FrameworkType::VarBytes) {
        // The length prefix is trusted only up to the bytes the field buffer actually holds after
        // it.
        const std::size_t length = std::min<std::size_t>(loadNative<std::uint16_t>(source), dataSize - 2);
        copyPadded(scratch.data(), slotSize, static_cast<const std::uint8_t*>(source) + 2, length);
    } else {
        // The copy is cut or zero-padded to the slot. Text longer than its column is left for the
        // cursor's own checks.
        copyPadded(scratch.data(), slotSize, source, dataSize);
    }
    cursor.setFieldData(fieldNo, scratch.data(), record);
}

}  // namespace rk
