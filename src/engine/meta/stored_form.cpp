/*
 * Writes and reads the pieces of a stored definition: single bytes, little-endian 32- and 64-bit
 * integers, length-prefixed names and Variant values. Every write and read goes through the
 * stream's exact calls with the caller's error, so a short transfer throws that error. checkCount
 * and readValue refuse values that cannot be right, and throwDamaged reports each such value with
 * the position where it starts.
 */
#include "engine/meta/stored_form.h"

#include "engine/base/byte_order.h"
#include "engine/base/exception.h"
#include "engine/types/data_types.h"

namespace rk::stored {

void checkName(std::string_view name) {
    if (name.size() > kMaxNameLength)
        throw Exception(error::kNameTooLong, name);
}

void writeByte(Stream& stream, uint8_t value, const ErrorDef& error) {
    stream.writeExact(&value, 1, error);
}

void writeBool(Stream& stream, bool value, const ErrorDef& error) {
    writeByte(stream, value ? 1 : 0, error);
}

void writeInt32(Stream& stream, int32_t value, const ErrorDef& error) {
    // storeLE lays the bytes out lowest first, whatever the host's byte order; e.g. 1 becomes 01
    // 00 00 00.
    uint8_t bytes[4];
    storeLE(bytes, value);
    stream.writeExact(bytes, 4, error);
}

void writeInt64(Stream& stream, int64_t value, const ErrorDef& error) {
    uint8_t bytes[8];
    storeLE(bytes, value);
    stream.writeExact(bytes, 8, error);
}

void writeName(Stream& stream, std::string_view name, const ErrorDef& error) {
    checkName(name);
    // checkName has limited the size to 255, so it fits the single length byte without wrapping.
    std::string bytes(1, static_cast<char>(name.size()));
    bytes += name;
    stream.writeExact(bytes.data(), static_cast<int64_t>(bytes.size()), error);
}

uint8_t readByte(Stream& stream, const ErrorDef& error) {
    uint8_t value = 0;
    stream.readExact(&value, 1, error);
    return value;
}

bool readBool(Stream& stream, const ErrorDef& error) {
    return readByte(stream, error) != 0;
}

int32_t readInt32(Stream& stream, const ErrorDef& error) {
    uint8_t bytes[4];
    stream.readExact(bytes, 4, error);
    return loadLE<int32_t>(bytes);
}

int64_t readInt64(Stream& stream, const ErrorDef& error) {
    uint8_t bytes[8];
    stream.readExact(bytes, 8, error);
    return loadLE<int64_t>(bytes);
}

std::string readName(Stream& stream, const ErrorDef& lengthError, const ErrorDef& textError) {
    // The length comes from one byte, so the string sized here holds at most 255 characters.
    std::string name(readByte(stream, lengthError), '\0');
    stream.readExact(name.data(), static_cast<int64_t>(name.size()), textError);
    return name;
}

void throwDamaged(const ErrorDef& error, std::string_view what, int64_t value, int64_t position) {
    throw Exception(error, what, value, position);
}

void checkCount(Stream& stream, int64_t count, int64_t minItemSize, int width, const ErrorDef& error,
                std::string_view what) {
    const int64_t at = stream.position();
    // Dividing the bytes left, rather than multiplying the count, keeps a large count from
    // overflowing.
    const int64_t left = stream.size() - at;
    if (count < 0 || count > left / minItemSize)
        throwDamaged(error, what, count, at - width);
}

void writeValue(Stream& stream, const Variant& value) {
    value.saveToStream(stream);
}

namespace {

// Whether a non-NULL value buffer of `type` with these bytes is one a Variant can hold.
bool isWellFormed(StorageType type, std::span<const uint8_t> bytes) {
    const size_t size = bytes.size();
    if (isStringType(type)) {
        if (isWideStorageType(type))
            return size >= 2 && size % 2 == 0 && bytes[size - 1] == 0 && bytes[size - 2] == 0;
        return bytes[size - 1] == 0;
    }
    if (isBlobStorageType(type) || type == StorageType::Bytes || type == StorageType::VarBytes)
        return true;
    // A fixed-size type must hold exactly the size that valueSize gives for it.
    return static_cast<int64_t>(size) == valueSize(type, 0);
}

}  // namespace

Variant readValue(Stream& stream, std::string_view what) {
    // Taken before loading so that an error points at where the value starts.
    const int64_t at = stream.position();
    Variant value;
    value.loadFromStream(stream);
    const auto type = static_cast<uint8_t>(value.dataType());
    // A type byte past the last storage type names no known type.
    if (type > static_cast<uint8_t>(StorageType::VarBytes))
        throwDamaged(error::kVariantBadStoredValue, what, type, at);
    if (!value.isNull() && (value.dataType() == StorageType::None || !isWellFormed(value.dataType(), value.bytes())))
        throwDamaged(error::kVariantBadStoredValue, what, type, at);
    return value;
}

}  // namespace rk::stored
