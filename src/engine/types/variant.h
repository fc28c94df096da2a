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
#include <string>
#include <string_view>

#include "engine/types/data_types.h"
#include "engine/types/date_time.h"

namespace rk {

// Outcome of the engine's comparison routine.
enum class CompareResult : uint8_t {
    Equal = 0,
    Less = 1,
    Greater = 2,
    FirstNull = 3,   // only the first operand is NULL
    SecondNull = 4,  // only the second operand is NULL
    BothNull = 5,
};

// A stream the stored form of a Variant can be written to or read from: read() and write()
// return the number of bytes moved.
template <typename S>
concept ValueStream = requires(S& stream, void* out, const void* in, int64_t count) {
    { stream.read(out, count) } -> std::convertible_to<int64_t>;
    { stream.write(in, count) } -> std::convertible_to<int64_t>;
};

// Ownership: an owned buffer is allocated and freed through the engine's MemoryManager; a
// borrowed one belongs to someone else and must outlive the Variant (or the next set/clear).
// Copying a Variant copies the value into an owned buffer; moving takes the buffer over.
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
    // Size of the value buffer in bytes (0 without one).
    int32_t dataSize() const { return m_size; }
    const uint8_t* data() const { return m_data; }
    bool isBorrowed() const { return m_borrowed; }

    bool isNull() const { return m_null || m_data == nullptr; }
    // Frees an owned buffer and leaves a NULL of `type`.
    void clear(StorageType type = StorageType::None);
    // Sets the null flag only: type and buffer stay.
    void setNull() { m_null = true; }
    // Throws 30016 "Value is Null".
    void checkNotNull() const;

    // Copies type, size and null flag of `source`; the value is copied into an owned buffer, or
    // with copyData false borrowed from the source.
    void assign(const Variant& source, bool copyData = true);
    // Takes a ready value buffer of `type`: copied, or borrowed when copyData is false.
    void setData(const void* buffer, int32_t size, bool copyData, StorageType type);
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

    // The engine's comparison with this Variant as the first operand. With partial, a value
    // whose first stringLength(other) characters equal `other` is equal. Without nullCodes,
    // FirstNull folds to Less, SecondNull to Greater and BothNull to Equal.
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
    void releaseBuffer();
    void takeBuffer(uint8_t* buffer, int32_t size);
    void getTypedValue(void* destination, StorageType type) const;
    template <typename T>
    T getFixed(StorageType type) const;
    // Reuses an owned buffer of the right size for a fixed-size value of the Variant's own type.
    bool overwriteInPlace(const void* value, StorageType type, int32_t size);

    uint8_t* m_data = nullptr;
    int32_t m_size = 0;
    StorageType m_type = StorageType::None;
    bool m_borrowed = false;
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
