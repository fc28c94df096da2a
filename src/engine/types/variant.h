// Variant: the engine's typed, nullable value holder.
//
// Records, keys, expression results, SQL parameters, default values and constraint limits all
// travel as Variants. A Variant has a storage type, a value buffer laid out as that type's
// encoding (see data_types.h and value_buffer.h) and a null flag. Once it has a type, a value of
// another type given to it is converted into that type. It can borrow a buffer owned by someone
// else (a record image, another Variant) to avoid copies.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "engine/base/memory_manager.h"
#include "engine/types/compare_result.h"
#include "engine/types/data_types.h"
#include "engine/types/date_time.h"

namespace rk {

// A stream the stored form of a Variant can be written to or read from: read() and write()
// return the number of bytes moved.
template <typename S>
concept ValueStream = requires(S& stream, void* out, const void* in, int64_t count) {
    { stream.read(out, count) } -> std::convertible_to<int64_t>;
    { stream.write(in, count) } -> std::convertible_to<int64_t>;
};

// Ownership: the value buffer is either an owned MemoryBlock or a span of bytes borrowed from
// someone else (a record image, another Variant), which must outlive the Variant or its next
// set/clear; a borrowed buffer is never written through. Copying a Variant copies the value into
// an owned buffer; moving takes the buffer (owned or borrowed) over.
// Thread-safety: none; a Variant is used by one thread at a time.
// Invariants: the Variant is NULL when the null flag is set or there is no buffer; the type only
// changes through construction, clear(), assign(), setData(), convertTo(), changeType() or the
// first typed set of a Variant without a type.
class Variant {
public:
    explicit Variant(StorageType type = StorageType::None) : m_type(type) {}
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();

    StorageType dataType() const { return m_type; }
    // The value buffer, owned or borrowed; empty without one.
    std::span<const uint8_t> bytes() const;
    // Size of the value buffer in bytes (0 without one).
    int32_t dataSize() const { return static_cast<int32_t>(bytes().size()); }
    const uint8_t* data() const { return bytes().data(); }
    bool isBorrowed() const { return std::holds_alternative<std::span<const uint8_t>>(m_buffer); }

    bool isNull() const { return m_null || bytes().empty(); }
    // Frees an owned buffer and leaves a NULL of `type`.
    void clear(StorageType type = StorageType::None);
    // Sets the null flag only: type and buffer stay.
    void setNull() { m_null = true; }
    // Throws 30016 "Value is Null".
    void checkNotNull() const;

    // Copies type, size and null flag of `source`; the value is copied into an owned buffer, or
    // with copyData false borrowed from the source.
    void assign(const Variant& source, bool copyData = true);
    // Takes a ready value buffer of `type`: copied, or borrowed when copyData is false. No bytes
    // leave a NULL of `type`.
    void setData(std::span<const uint8_t> buffer, bool copyData, StorageType type);
    void setData(const void* buffer, int32_t size, bool copyData, StorageType type) {
        setData(buffer && size > 0 ? std::span(static_cast<const uint8_t*>(buffer), static_cast<size_t>(size))
                                   : std::span<const uint8_t>(),
                copyData, type);
    }
    // Copies the value buffer out. False when NULL or empty text. bufferSize -1 means unchecked;
    // a smaller bufferSize than the value throws 20056 "Buffer size exceeded".
    bool getData(void* buffer, int32_t bufferSize) const;

    // Generic setter: `value` points at a native value of `type` (text: zero-terminated UTF-8 or
    // UTF-16). A Variant without a type takes `type`; otherwise the value is converted into the
    // Variant's type (conversion errors as convertValue()). Empty text leaves it NULL.
    void setTypedValue(const void* value, StorageType type);

    // Typed setters, converting into the Variant's type when it has another one.
    void setAsShortInt(int8_t value);
    void setAsSmallInt(int16_t value);
    void setAsInteger(int32_t value);
    void setAsLargeInt(int64_t value);
    void setAsByte(uint8_t value);
    void setAsWord(uint16_t value);
    void setAsCardinal(uint32_t value);
    void setAsSingle(float value);
    void setAsDouble(double value);
    void setAsExtended(long double value);
    void setAsCurrency(double value);
    void setAsBoolean(bool value);
    // UTF-8 text; text after an embedded zero byte is dropped.
    void setAsString(std::string_view value);
    // UTF-16 text; text after an embedded zero unit is dropped.
    void setAsWideString(std::u16string_view value);
    void setAsDateNumber(int32_t dayNumber);
    void setAsDate(DateTime value);
    void setAsTimeNumber(int32_t milliseconds);
    void setAsTime(DateTime value);
    void setAsTimeStamp(TimeStamp value);
    void setAsDateTime(DateTime value);

    // Typed getters, converting from the Variant's type. Non-text getters throw 30016 "Value is
    // Null" on NULL; text getters give the empty text.
    int8_t asShortInt() const;
    int16_t asSmallInt() const;
    int32_t asInteger() const;
    int64_t asLargeInt() const;
    uint8_t asByte() const;
    uint16_t asWord() const;
    uint32_t asCardinal() const;
    float asSingle() const;
    double asDouble() const;
    long double asExtended() const;
    double asCurrency() const;
    bool asBoolean() const;
    std::string asString() const;
    std::u16string asWideString() const;
    int32_t asDateNumber() const;
    DateTime asDate() const;
    int32_t asTimeNumber() const;
    DateTime asTime() const;
    TimeStamp asTimeStamp() const;
    DateTime asDateTime() const;

    // Changes the type in place, converting the value (errors as convertValue()).
    void convertTo(StorageType type);
    // As convertTo(), but a failed conversion leaves a NULL of the new type.
    void changeType(StorageType type);

    bool isNumeric() const { return isNumericType(m_type); }
    bool isString() const { return isStringType(m_type); }
    bool isWideString() const { return isWideStorageType(m_type); }
    bool isBlob() const { return isBlobStorageType(m_type); }
    bool isDateTime() const { return isDateTimeType(m_type); }
    // Characters of the text (UTF-8 bytes or UTF-16 units); -1 when NULL or not a text type.
    int32_t stringLength() const;

    // Arithmetic in place, this Variant being the left operand.
    // Throws 30123 "Cannot invert value with not numeric type '%s'".
    void negate();
    // Throws 30124 "Not numeric argument in numeric operator '%s'" with "+".
    void add(const Variant& other);
    // Throws 30126 (the same text) with "*".
    void multiply(const Variant& other);
    // Throws 30127 (the same text) with "/", 30128 "Division error: %s" on division by zero.
    void divide(const Variant& other);

    // The engine's comparison (compareValues()) with this Variant as the first operand. With
    // partial and a text `other`, `other` is a key searched for at the start of this value (see
    // collateTextPrefix()). Without nullCodes, FirstNull folds to Less, SecondNull to Greater and
    // BothNull to Equal.
    CompareResult compare(const Variant& other, bool nullCodes = false, bool caseInsensitive = false,
                          bool partial = false) const;

    // Stored form: type (1 byte), null flag (1 byte: 0 or 255), then for a value its size
    // (4 bytes) and buffer. Short writes throw 10179..10182, short reads 10183..10186.
    template <ValueStream S>
    void saveToStream(S& stream) const;
    template <ValueStream S>
    void loadFromStream(S& stream);

private:
    void saveTo(const std::function<int64_t(const void*, int64_t)>& write) const;
    void loadFrom(const std::function<int64_t(void*, int64_t)>& read);
    // Drops the buffer (freeing an owned one); the type and null flag stay.
    void releaseBuffer() { m_buffer = MemoryBlock(); }
    // Owns `buffer` from now on; no bytes make the Variant NULL.
    void takeBuffer(MemoryBlock buffer);
    // The owned buffer, made from a copy of a borrowed one first.
    MemoryBlock& ownedBuffer();
    void getTypedValue(void* destination, StorageType type) const;
    template <typename T>
    T getFixed(StorageType type) const;
    // Reuses an owned buffer of the right size for a fixed-size value of the Variant's own type.
    bool overwriteInPlace(const void* value, StorageType type, int32_t size);

    std::variant<MemoryBlock, std::span<const uint8_t>> m_buffer;
    StorageType m_type = StorageType::None;
    bool m_null = true;
};

template <ValueStream S>
void Variant::saveToStream(S& stream) const {
    saveTo([&stream](const void* data, int64_t count) { return static_cast<int64_t>(stream.write(data, count)); });
}

template <ValueStream S>
void Variant::loadFromStream(S& stream) {
    loadFrom([&stream](void* data, int64_t count) { return static_cast<int64_t>(stream.read(data, count)); });
}

}  // namespace rk
