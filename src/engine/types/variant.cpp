/*
 * Holds one value as a value buffer of its storage type plus a NULL flag. The buffer is either a
 * MemoryBlock the Variant owns or a span it borrows from memory kept alive elsewhere. A Variant
 * keeps its type once it has one: the typed setters go through setTypedValue(), which converts
 * into the current type unless that is None, and the fixed-size getters go through
 * getTypedValue(), which converts out of it. Arithmetic converts both operands to their common
 * type and works on the raw buffers, compare() defers to compareValues(), and saveTo()/loadFrom()
 * stream a type byte, a NULL flag, a size and the bytes.
 */
#include "engine/types/variant.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/base/exception.h"
#include "engine/base/memory_manager.h"
#include "engine/types/value_buffer.h"

namespace rk {
namespace {

// The bytes a native value (as setTypedValue() takes it) has as a value buffer of `type`: text
// with its terminator, CLOB text without one, fixed-size values whole. None for the types whose
// length a pointer cannot tell.
std::span<const uint8_t> nativeBytes(StorageType type, const void* value) {
    // Narrow text counts strlen + 1 bytes, UTF-16 text two bytes per unit plus its terminator, and
    // CLOB text no terminator: "ab" is 6 bytes as WideString and 4 as WideClob.
    const auto* bytes = static_cast<const uint8_t*>(value);
    switch (type) {
        case StorageType::Char:
        case StorageType::String:
            return {bytes, std::strlen(static_cast<const char*>(value)) + 1};
        case StorageType::WideChar:
        case StorageType::WideString:
            return {bytes, 2 * (std::u16string_view(static_cast<const char16_t*>(value)).size() + 1)};
        case StorageType::Clob:
            return {bytes, std::strlen(static_cast<const char*>(value))};
        case StorageType::WideClob:
            return {bytes, 2 * std::u16string_view(static_cast<const char16_t*>(value)).size()};
        case StorageType::Blob:
        case StorageType::Bytes:
        case StorageType::VarBytes:
        case StorageType::None:
            return {};
        default:
            return {bytes, static_cast<size_t>(valueSize(type, 0))};
    }
}

// memcpy reads a T from bytes that need not be aligned for it.
template <typename T>
T load(const uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Currency takes the default branch, as a double, which is how value_buffer.h stores it; Extended
// keeps only the first 10 bytes of the long double.
void storeFloat(StorageType type, uint8_t* p, long double value) {
    switch (type) {
        case StorageType::Single: {
            const float single = static_cast<float>(value);
            std::memcpy(p, &single, sizeof single);
            break;
        }
        case StorageType::Extended:
            std::memcpy(p, &value, 10);
            break;
        default: {
            const double number = static_cast<double>(value);
            std::memcpy(p, &number, sizeof number);
            break;
        }
    }
}

[[noreturn]] void divisionError(const char* what) {
    throw Exception(error::kDivisionError, what);
}

enum class Operation { Add, Multiply, Divide };

// Sums and products run on uint64_t so overflow wraps instead of being undefined. A zero divisor
// throws the division error, and unsigned types divide their unsigned bit patterns.
int64_t integerOp(Operation op, int64_t a, int64_t b, bool isUnsigned) {
    const uint64_t ua = static_cast<uint64_t>(a);
    const uint64_t ub = static_cast<uint64_t>(b);
    switch (op) {
        case Operation::Add:
            return static_cast<int64_t>(ua + ub);
        case Operation::Multiply:
            return static_cast<int64_t>(ua * ub);
        case Operation::Divide:
            if (b == 0) {
                divisionError("Division by zero");
            }
            if (isUnsigned) {
                return static_cast<int64_t>(ua / ub);
            }
            if (a == INT64_MIN && b == -1) {
                return INT64_MIN;  // wraps like every other integer result
            }
            return a / b;
    }
    return 0;
}

// Sums and products pass unchecked, infinities and NaN included. A zero divisor gives "Invalid
// floating point operation" for 0/0 or NaN/0 and a division-by-zero error otherwise. A quotient of
// finite operands that comes out infinite is an overflow.
long double floatOp(Operation op, long double a, long double b) {
    switch (op) {
        case Operation::Add:
            return a + b;
        case Operation::Multiply:
            return a * b;
        case Operation::Divide: {
            if (b == 0) {
                divisionError(a == 0 || std::isnan(a) ? "Invalid floating point operation"
                                                      : "Floating point division by zero");
            }
            const long double result = a / b;
            if (std::isinf(result) && std::isfinite(a) && std::isfinite(b)) {
                divisionError("Floating point overflow");
            }
            return result;
        }
    }
    return 0;
}

// Date-time parts combined separately; the millisecond result carries whole days.
TimeStamp timeStampOp(Operation op, TimeStamp a, TimeStamp b) {
    // Day and millisecond parts go through the wrapping integer arithmetic separately, so multiply
    // and divide act on each part alone. A time past one day carries whole days: 20 h plus 6 h is
    // 26 h, so one day is added and 2 h are left. Negative times are not carried.
    if (op == Operation::Add && (a.date == kNoDate || b.date == kNoDate)) {
        // A time of day without a date joins the other operand's date.
        const int32_t date = a.date == kNoDate ? b.date : a.date;
        // Giving b the only date and a a zero date makes the sum keep that date; when neither has
        // a date, b.date stays kNoDate and so does the sum.
        a.date = 0;
        b.date = date;
    }
    int64_t date = integerOp(op, a.date, b.date, false);
    int64_t time = integerOp(op, a.time, b.time, false);
    if (time > kMillisecondsPerDay - 1) {
        date += time / kMillisecondsPerDay;
        time %= kMillisecondsPerDay;
    }
    return {static_cast<int32_t>(date), static_cast<int32_t>(time)};
}

}  // namespace

// A copying assign() gives this Variant its own block, never a borrow from `other`; a NULL source
// leaves it NULL with the source's type.
Variant::Variant(const Variant& other) : m_type(other.m_type) {
    assign(other, true);
}

// The source is left NULL with an empty buffer but keeps its type; move assignment does the same.
Variant::Variant(Variant&& other) noexcept
    : m_buffer(std::exchange(other.m_buffer, MemoryBlock())),
      m_type(other.m_type),
      m_null(std::exchange(other.m_null, true)) {}

Variant& Variant::operator=(const Variant& other) {
    if (this != &other) {
        assign(other, true);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
    if (this != &other) {
        m_buffer = std::exchange(other.m_buffer, MemoryBlock());
        m_type = other.m_type;
        m_null = std::exchange(other.m_null, true);
    }
    return *this;
}

Variant::~Variant() = default;

// For a borrowed Variant these bytes belong to someone else and must outlive the view.
std::span<const uint8_t> Variant::bytes() const {
    if (const auto* owned = std::get_if<MemoryBlock>(&m_buffer)) {
        return owned->bytes();
    }
    return std::get<std::span<const uint8_t>>(m_buffer);
}

// An empty block marks the value NULL; the caller sets the type.
void Variant::takeBuffer(MemoryBlock buffer) {
    m_null = buffer.empty();
    m_buffer = std::move(buffer);
}

// Copy-on-write: a borrowed buffer is first copied into an owned block, so in-place changes never
// reach the memory it was borrowed from.
MemoryBlock& Variant::ownedBuffer() {
    if (isBorrowed()) {
        m_buffer = MemoryBlock::copyOf(bytes());
    }
    return std::get<MemoryBlock>(m_buffer);
}

void Variant::clear(StorageType type) {
    releaseBuffer();
    m_null = true;
    m_type = type;
}

void Variant::checkNotNull() const {
    if (isNull()) {
        throw Exception(error::kValueIsNull);
    }
}

// With copyData false this Variant borrows the source's bytes, so the source's buffer must stay
// alive and unchanged while this one reads it.
void Variant::assign(const Variant& source, bool copyData) {
    if (this == &source) {
        return;
    }
    if (source.isNull()) {
        clear(source.m_type);
        return;
    }
    if (copyData) {
        m_buffer = MemoryBlock::copyOf(source.bytes());
    } else {
        m_buffer = source.bytes();
    }
    m_type = source.m_type;
    m_null = false;
}

// An empty span makes the value NULL of `type`. Without copying, the span is borrowed; with
// copying, an owned block of the same size is reused, otherwise a fresh copy is made.
void Variant::setData(std::span<const uint8_t> buffer, bool copyData, StorageType type) {
    if (buffer.empty()) {
        clear(type);
        return;
    }
    auto* owned = std::get_if<MemoryBlock>(&m_buffer);
    if (!copyData) {
        m_buffer = buffer;
    } else if (owned && !owned->empty() && owned->bytes().size() == buffer.size()) {
        std::memmove(owned->data(), buffer.data(), buffer.size());  // the same buffer may come back
    } else {
        m_buffer = MemoryBlock::copyOf(buffer);
    }
    m_type = type;
    m_null = false;
}

// An empty string, holding only its terminator, reports no data just like NULL. A bufferSize of -1
// skips the size check; a smaller buffer throws before anything is written.
bool Variant::getData(void* buffer, int32_t bufferSize) const {
    if (isNull() || (isStringType(m_type) && dataSize() <= 1)) {
        return false;
    }
    if (bufferSize != -1 && bufferSize < dataSize()) {
        throw Exception(error::kBufferSizeExceeded);
    }
    std::memcpy(buffer, data(), bytes().size());
    return true;
}

// Only an owned, non-empty buffer of the same non-text type and exactly `size` bytes is
// overwritten, which also clears NULL. In every other case the caller builds a new buffer, so
// borrowed memory is never written.
bool Variant::overwriteInPlace(const void* value, StorageType type, int32_t size) {
    auto* owned = std::get_if<MemoryBlock>(&m_buffer);
    if (m_type != type || !owned || owned->empty() || isStringType(type) || owned->size() != size) {
        return false;
    }
    std::memcpy(owned->data(), value, static_cast<size_t>(size));
    m_null = false;
    return true;
}

// A fixed-size value of this Variant's own type overwrites the existing block. Otherwise the old
// buffer is released and the Variant starts NULL. A None Variant takes the value's type, while a
// typed one converts the value into its own type with convertValue(), so an Integer Variant given
// a String stays Integer. If that conversion throws, the Variant is left NULL with its type
// unchanged.
void Variant::setTypedValue(const void* value, StorageType type) {
    if (!isStringType(type) && !isBlobStorageType(type) && type != StorageType::None &&
        overwriteInPlace(value, type, valueSize(type, 0))) {
        return;
    }
    releaseBuffer();
    m_null = true;
    if (m_type == StorageType::None) {
        m_type = type;
    }
    if (isStringType(type)) {
        // A null pointer or empty text is stored as NULL, not as an empty string.
        const bool empty = !value || (isWideStorageType(type) ? *static_cast<const char16_t*>(value) == u'\0'
                                                              : *static_cast<const char*>(value) == '\0');
        if (empty) {
            return;
        }
    }
    takeBuffer(m_type == type ? makeValueBuffer(type, value) : convertValue(nativeBytes(type, value), type, m_type));
}

void Variant::setAsShortInt(int8_t value) {
    setTypedValue(&value, StorageType::ShortInt);
}
void Variant::setAsSmallInt(int16_t value) {
    setTypedValue(&value, StorageType::SmallInt);
}
void Variant::setAsInteger(int32_t value) {
    setTypedValue(&value, StorageType::Integer);
}
void Variant::setAsLargeInt(int64_t value) {
    setTypedValue(&value, StorageType::LargeInt);
}
void Variant::setAsByte(uint8_t value) {
    setTypedValue(&value, StorageType::Byte);
}
void Variant::setAsWord(uint16_t value) {
    setTypedValue(&value, StorageType::Word);
}
void Variant::setAsCardinal(uint32_t value) {
    setTypedValue(&value, StorageType::Cardinal);
}
void Variant::setAsSingle(float value) {
    setTypedValue(&value, StorageType::Single);
}
void Variant::setAsDouble(double value) {
    setTypedValue(&value, StorageType::Double);
}

// The 10 Extended bytes are padded with zeros to 16 so that reading a whole long double from them
// stays inside the array.
void Variant::setAsExtended(long double value) {
    uint8_t bytes[16] = {};
    std::memcpy(bytes, &value, 10);
    setTypedValue(bytes, StorageType::Extended);
}

void Variant::setAsCurrency(double value) {
    setTypedValue(&value, StorageType::Currency);
}

void Variant::setAsBoolean(bool value) {
    // True is all bits set; asBoolean() treats any non-zero value as true.
    const uint16_t logical = value ? 0xFFFF : 0;
    setTypedValue(&logical, StorageType::Logical);
}

void Variant::setAsString(std::string_view value) {
    // The copy adds the terminator a string_view may lack; text after an embedded zero is lost.
    const std::string text(value);
    setTypedValue(text.c_str(), StorageType::String);
}

void Variant::setAsWideString(std::u16string_view value) {
    const std::u16string text(value);
    setTypedValue(text.c_str(), StorageType::WideString);
}

void Variant::setAsDateNumber(int32_t dayNumber) {
    setTypedValue(&dayNumber, StorageType::Date);
}
void Variant::setAsDate(DateTime value) {
    setAsDateNumber(dateTimeToDateNumber(value));
}
void Variant::setAsTimeNumber(int32_t milliseconds) {
    setTypedValue(&milliseconds, StorageType::Time);
}
void Variant::setAsTime(DateTime value) {
    setAsTimeNumber(dateTimeToTimeNumber(value));
}
void Variant::setAsTimeStamp(TimeStamp value) {
    setTypedValue(&value, StorageType::DateTime);
}
void Variant::setAsDateTime(DateTime value) {
    setAsTimeStamp(dateTimeToTimeStamp(value));
}

// NULL throws kValueIsNull. With the same type the first valueSize() bytes are copied, and a
// shorter buffer throws; any other type goes through convertValue(), whose errors reach the
// caller.
void Variant::getTypedValue(void* destination, StorageType type) const {
    checkNotNull();
    const int32_t size = valueSize(type, 0);
    if (m_type == type) {
        if (dataSize() < size) {
            throw Exception(error::kBufferSizeExceeded);
        }
        std::memcpy(destination, data(), static_cast<size_t>(size));
        return;
    }
    const MemoryBlock buffer = convertValue(bytes(), m_type, type);
    std::memcpy(destination, buffer.data(), static_cast<size_t>(size));
}

template <typename T>
T Variant::getFixed(StorageType type) const {
    // The zeroed 16-byte scratch lets Extended's copied bytes be read as a whole long double, with
    // the rest zero.
    uint8_t bytes[16] = {};
    getTypedValue(bytes, type);
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

int8_t Variant::asShortInt() const {
    return getFixed<int8_t>(StorageType::ShortInt);
}
int16_t Variant::asSmallInt() const {
    return getFixed<int16_t>(StorageType::SmallInt);
}
int32_t Variant::asInteger() const {
    return getFixed<int32_t>(StorageType::Integer);
}
int64_t Variant::asLargeInt() const {
    return getFixed<int64_t>(StorageType::LargeInt);
}
uint8_t Variant::asByte() const {
    return getFixed<uint8_t>(StorageType::Byte);
}
uint16_t Variant::asWord() const {
    return getFixed<uint16_t>(StorageType::Word);
}
uint32_t Variant::asCardinal() const {
    return getFixed<uint32_t>(StorageType::Cardinal);
}
float Variant::asSingle() const {
    return getFixed<float>(StorageType::Single);
}
double Variant::asDouble() const {
    return getFixed<double>(StorageType::Double);
}
long double Variant::asExtended() const {
    return getFixed<long double>(StorageType::Extended);
}
double Variant::asCurrency() const {
    return getFixed<double>(StorageType::Currency);
}
bool Variant::asBoolean() const {
    return getFixed<uint16_t>(StorageType::Logical) != 0;
}
int32_t Variant::asDateNumber() const {
    return getFixed<int32_t>(StorageType::Date);
}
DateTime Variant::asDate() const {
    return dateNumberToDateTime(asDateNumber());
}
int32_t Variant::asTimeNumber() const {
    return getFixed<int32_t>(StorageType::Time);
}
DateTime Variant::asTime() const {
    return timeNumberToDateTime(asTimeNumber());
}
TimeStamp Variant::asTimeStamp() const {
    return getFixed<TimeStamp>(StorageType::DateTime);
}
DateTime Variant::asDateTime() const {
    return timeStampToDateTime(asTimeStamp());
}

// NULL reads as an empty string, the same as an empty value. Narrow text is cut at its terminator
// or at the end of its bytes; every other type is converted to String.
std::string Variant::asString() const {
    if (isNull()) {
        return {};
    }
    if (m_type == StorageType::Char || m_type == StorageType::String) {
        const char* text = reinterpret_cast<const char*>(data());
        return std::string(text, strnlen(text, bytes().size()));
    }
    const MemoryBlock buffer = convertValue(bytes(), m_type, StorageType::String);
    return std::string(reinterpret_cast<const char*>(buffer.data()));
}

// Non-wide types are converted first, with `converted` keeping that buffer alive while `wide`
// views it. Bytes are read as UTF-16 units, an odd last byte is dropped, and the text stops at the
// first zero unit.
std::u16string Variant::asWideString() const {
    if (isNull()) {
        return {};
    }
    std::span<const uint8_t> wide = bytes();
    MemoryBlock converted;
    if (!isWideStorageType(m_type)) {
        converted = convertValue(bytes(), m_type, StorageType::WideString);
        wide = converted.bytes();
    }
    std::u16string text(wide.size() / 2, u'\0');
    std::memcpy(text.data(), wide.data(), text.size() * 2);
    if (const size_t end = text.find(u'\0'); end != std::u16string::npos) {
        text.resize(end);
    }
    return text;
}

// A NULL value only changes type. CLOB to String just appends the terminator, so the 3 CLOB bytes
// "abc" become 4. The buffer is replaced only after convertValue() returns, so a failed conversion
// leaves value and type as they were.
void Variant::convertTo(StorageType type) {
    if (type == m_type) {
        return;
    }
    if (isNull()) {
        clear(type);
        return;
    }
    if (m_type == StorageType::Clob && type == StorageType::String) {
        // CLOB content only lacks the terminator.
        const std::span<const uint8_t> content = bytes();
        MemoryBlock text(static_cast<int64_t>(content.size() + 1), false);
        std::memcpy(text.data(), content.data(), content.size());
        text.data()[content.size()] = 0;
        takeBuffer(std::move(text));
        m_type = type;
        return;
    }
    takeBuffer(convertValue(bytes(), m_type, type));
    m_type = type;
}

// Like convertTo(), but a value whose conversion throws an Exception becomes NULL of the new type
// instead.
void Variant::changeType(StorageType type) {
    if (isNull()) {
        clear(type);
        return;
    }
    try {
        convertTo(type);
    } catch (const Exception&) {
        clear(type);
    }
}

// -1 marks NULL or a non-text type. The length counts bytes or UTF-16 units before the first zero,
// never past the end of the buffer.
int32_t Variant::stringLength() const {
    if (isNull() || !isStringType(m_type)) {
        return -1;
    }
    const std::span<const uint8_t> text = bytes();
    if (isWideStorageType(m_type)) {
        size_t length = 0;
        while (length < text.size() / 2 && (text[2 * length] != 0 || text[2 * length + 1] != 0)) {
            ++length;
        }
        return static_cast<int32_t>(length);
    }
    return static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(text.data()), text.size()));
}

// NULL stays NULL. Integers are negated through uint64_t, which wraps instead of overflowing; a
// Date negates its day number, a Logical flips between 0 and all bits set, and float types change
// sign. ownedBuffer() copies a borrowed value first, so its source is untouched.
void Variant::negate() {
    if (isNull()) {
        return;
    }
    if (!isNumericType(m_type) && m_type != StorageType::Date && m_type != StorageType::Logical) {
        throw Exception(error::kInvertNotNumeric, storageTypeName(m_type));
    }
    uint8_t* value = ownedBuffer().data();
    if (isIntegerStorageType(m_type)) {
        storeInteger(m_type, value, 0 - static_cast<uint64_t>(loadInteger(m_type, value)));
    } else if (m_type == StorageType::Date) {
        storeInteger(StorageType::Integer, value, 0 - static_cast<uint64_t>(load<int32_t>(value)));
    } else if (m_type == StorageType::Logical) {
        const uint16_t flag = load<uint16_t>(value) != 0 ? 0 : 0xFFFF;
        std::memcpy(value, &flag, sizeof flag);
    } else {
        storeFloat(m_type, value, -loadFloat(m_type, value));
    }
}

namespace {

// Arithmetic of two values that are not NULL, in their common type.
void combine(Variant& self, const Variant& other, const ErrorDef& notNumeric, const char* symbol, Operation operation) {
    // `self` is converted to the common type first and stays converted even if the operation then
    // throws. `right` borrows other's bytes and converts them only when its type differs. The
    // result is built in a zeroed 16-byte scratch and copied back with setData(). Date and Time
    // combine as 32-bit integers, DateTime through timeStampOp(), and Logical as the OR of both
    // flags for every operation; any other type throws `notNumeric` with the operator symbol.
    self.convertTo(commonType(self.dataType(), other.dataType(), false));
    const StorageType type = self.dataType();
    Variant right(type);
    right.assign(other, false);
    right.convertTo(type);
    uint8_t result[16] = {};
    const uint8_t* a = self.data();
    const uint8_t* b = right.data();
    if (isIntegerStorageType(type)) {
        storeInteger(type, result,
                     static_cast<uint64_t>(integerOp(operation, loadInteger(type, a), loadInteger(type, b),
                                                     isUnsignedStorageType(type))));
    } else if (type == StorageType::Single || type == StorageType::Double || type == StorageType::Extended ||
               type == StorageType::Currency) {
        storeFloat(type, result, floatOp(operation, loadFloat(type, a), loadFloat(type, b)));
    } else if (type == StorageType::Date || type == StorageType::Time) {
        storeInteger(StorageType::Integer, result,
                     static_cast<uint64_t>(integerOp(operation, load<int32_t>(a), load<int32_t>(b), false)));
    } else if (type == StorageType::DateTime) {
        const TimeStamp stamp = timeStampOp(operation, load<TimeStamp>(a), load<TimeStamp>(b));
        std::memcpy(result, &stamp, sizeof stamp);
    } else if (type == StorageType::Logical) {
        const uint16_t value = (load<uint16_t>(a) != 0 || load<uint16_t>(b) != 0) ? 0xFFFF : 0;
        std::memcpy(result, &value, sizeof value);
    } else {
        throw Exception(notNumeric, symbol);
    }
    self.setData(result, valueSize(type, 0), true, type);
}

}  // namespace

// NULL handling depends on the kind of value. For text a NULL operand is skipped, so text + NULL
// keeps the text and NULL + value copies the value, type included. For other types any NULL
// operand gives NULL. Text is joined after conversion to the common type, so "ab" + "cd" gives
// "abcd".
void Variant::add(const Variant& other) {
    if (other.isNull()) {
        if (!isStringType(m_type)) {
            clear(m_type);
        }
        return;
    }
    if (isNull()) {
        if (isStringType(m_type)) {
            assign(other, true);
        }
        return;
    }
    convertTo(commonType(m_type, other.m_type, false));
    if (isStringType(m_type)) {
        if (isWideStorageType(m_type)) {
            setAsWideString(asWideString() + other.asWideString());
        } else {
            setAsString(asString() + other.asString());
        }
        return;
    }
    combine(*this, other, error::kAddNotNumeric, "+", Operation::Add);
}

// Any NULL operand gives NULL of this Variant's type, for text too.
void Variant::multiply(const Variant& other) {
    if (other.isNull() || isNull()) {
        clear(m_type);
        return;
    }
    combine(*this, other, error::kMultiplyNotNumeric, "*", Operation::Multiply);
}

// A zero divisor throws from integerOp() or floatOp(); Logical operands never divide and give
// their OR instead.
void Variant::divide(const Variant& other) {
    if (other.isNull() || isNull()) {
        clear(m_type);
        return;
    }
    combine(*this, other, error::kDivideNotNumeric, "/", Operation::Divide);
}

// Partial comparison applies only when `other` is text, and then all of it is the key. Without
// nullCodes the NULL codes fold, so NULL sorts before every value and two NULLs are Equal.
CompareResult Variant::compare(const Variant& other, bool nullCodes, bool caseInsensitive, bool partial) const {
    const CompareOptions options{partial && other.stringLength() >= 0 ? kWholeKey : -1, caseInsensitive};
    const CompareResult result =
        compareValues({m_type, bytes(), isNull()}, {other.m_type, other.bytes(), other.isNull()}, options);
    if (nullCodes) {
        return result;
    }
    switch (result) {
        case CompareResult::FirstNull:
            return CompareResult::Less;
        case CompareResult::SecondNull:
            return CompareResult::Greater;
        case CompareResult::BothNull:
            return CompareResult::Equal;
        default:
            return result;
    }
}

// Record layout: one type byte, one NULL flag (255 for NULL, 0 for a value), then for a value a
// 4-byte little-endian size and that many bytes. A short write throws an error naming the part; a
// NULL still records its type.
void Variant::saveTo(const std::function<int64_t(const void*, int64_t)>& write) const {
    const uint8_t type = static_cast<uint8_t>(m_type);
    if (write(&type, 1) != 1) {
        throw Exception(error::kVariantWriteType);
    }
    const uint8_t nullFlag = isNull() ? 255 : 0;
    if (write(&nullFlag, 1) != 1) {
        throw Exception(error::kVariantWriteNullFlag);
    }
    if (nullFlag) {
        return;
    }
    const int32_t count = dataSize();
    const uint8_t size[4] = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                             static_cast<uint8_t>(count >> 16), static_cast<uint8_t>(count >> 24)};
    if (write(size, 4) != 4) {
        throw Exception(error::kVariantWriteSize);
    }
    if (write(data(), count) != count) {
        throw Exception(error::kVariantWriteData);
    }
}

// The type is applied before the NULL flag is read, so a NULL record restores its type. A negative
// size throws, and a zero size leaves the value NULL.
void Variant::loadFrom(const std::function<int64_t(void*, int64_t)>& read) {
    clear();
    uint8_t type = 0;
    if (read(&type, 1) != 1) {
        throw Exception(error::kVariantReadType);
    }
    m_type = static_cast<StorageType>(type);
    uint8_t nullFlag = 0;
    if (read(&nullFlag, 1) != 1) {
        throw Exception(error::kVariantReadNullFlag);
    }
    if (nullFlag != 0) {
        return;
    }
    uint8_t size[4];
    if (read(size, 4) != 4) {
        throw Exception(error::kVariantReadSize);
    }
    const int32_t count =
        static_cast<int32_t>(static_cast<uint32_t>(size[0]) | static_cast<uint32_t>(size[1]) << 8 |
                             static_cast<uint32_t>(size[2]) << 16 | static_cast<uint32_t>(size[3]) << 24);
    if (count < 0) {
        throw Exception(error::kVariantReadData);
    }
    if (count == 0) {
        return;
    }
    // Read in pieces so that a damaged size cannot ask for a huge block before the data is there.
    std::vector<uint8_t> bytes;
    constexpr int64_t kPiece = 65536;
    while (static_cast<int64_t>(bytes.size()) < count) {
        const int64_t piece = std::min<int64_t>(kPiece, count - static_cast<int64_t>(bytes.size()));
        const size_t at = bytes.size();
        bytes.resize(at + static_cast<size_t>(piece));
        if (read(bytes.data() + at, piece) != piece) {
            throw Exception(error::kVariantReadData);
        }
    }
    setData(bytes.data(), count, true, m_type);
}

}  // namespace rk
