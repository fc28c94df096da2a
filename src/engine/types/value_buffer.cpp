#include "engine/types/value_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/base/memory_manager.h"
#include "engine/types/collation.h"
#include "engine/types/conversion_error.h"
#include "engine/types/value_text.h"

namespace rk {
namespace {

template <typename T>
T load(const void* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Bytes a fixed-size type occupies; 0 for the others.
int32_t fixedSize(StorageType type) {
    if (isStringType(type) || isBlobStorageType(type) || type == StorageType::Bytes || type == StorageType::VarBytes ||
        type == StorageType::None) {
        return 0;
    }
    return valueSize(type, 0);
}

void checkFixedSize(StorageType type, int32_t size) {
    if (size >= 0 && size < fixedSize(type)) {
        throw ConversionError("Value buffer too short");
    }
}

ValueBuffer copyBytes(const void* data, size_t size) {
    ValueBuffer buffer(static_cast<int32_t>(size));
    std::memcpy(buffer.data(), data, size);
    return buffer;
}

template <typename T>
ValueBuffer fixedBuffer(T value) {
    return copyBytes(&value, sizeof value);
}

ValueBuffer extendedBuffer(long double value) {
    return copyBytes(&value, 10);
}

bool isAnsi(StorageType type) {
    return type == StorageType::Char || type == StorageType::String;
}

bool isInteger(StorageType type) {
    return static_cast<int>(type) >= 5 && static_cast<int>(type) <= 11;
}

bool isFloat(StorageType type) {
    return type == StorageType::Single || type == StorageType::Double || type == StorageType::Extended;
}

std::string_view ansiText(const void* data, int32_t size) {
    const char* text = static_cast<const char*>(data);
    return size < 0 ? std::string_view(text) : std::string_view(text, strnlen(text, static_cast<size_t>(size)));
}

// Values may sit at any offset (record images pack their fields), so UTF-16 text is copied out
// unit by unit rather than read in place.
char16_t unitAt(const void* data, size_t index) {
    char16_t unit;
    std::memcpy(&unit, static_cast<const uint8_t*>(data) + 2 * index, sizeof unit);
    return unit;
}

std::u16string wideText(const void* data, int32_t size) {
    const size_t limit = size < 0 ? SIZE_MAX : static_cast<size_t>(size) / 2;
    std::u16string text;
    for (size_t i = 0; i < limit; ++i) {
        const char16_t unit = unitAt(data, i);
        if (unit == u'\0') {
            break;
        }
        text += unit;
    }
    return text;
}

std::string_view clobText(const void* data, int32_t size) {
    return size < 0 ? std::string_view(static_cast<const char*>(data))
                    : std::string_view(static_cast<const char*>(data), static_cast<size_t>(size));
}

std::u16string wideClobText(const void* data, int32_t size) {
    if (size < 0) {
        return wideText(data, -1);
    }
    std::u16string text(static_cast<size_t>(size) / 2, u'\0');
    std::memcpy(text.data(), data, 2 * text.size());
    return text;
}

ValueBuffer ansiBuffer(std::string_view text) {
    ValueBuffer buffer(static_cast<int32_t>(text.size() + 1));
    std::memcpy(buffer.data(), text.data(), text.size());
    buffer.data()[text.size()] = 0;
    return buffer;
}

ValueBuffer wideBuffer(std::u16string_view text) {
    ValueBuffer buffer(static_cast<int32_t>(2 * (text.size() + 1)));
    std::memcpy(buffer.data(), text.data(), 2 * text.size());
    buffer.data()[2 * text.size()] = 0;
    buffer.data()[2 * text.size() + 1] = 0;
    return buffer;
}

// A text value of an ANSI or wide type.
ValueBuffer textBuffer(StorageType to, std::string_view text) {
    return isWideStorageType(to) ? wideBuffer(utf8ToUtf16(text)) : ansiBuffer(text);
}

// An integer type keeps the low bits of `value`.
ValueBuffer integerBuffer(StorageType type, int64_t value) {
    switch (type) {
        case StorageType::ShortInt:
            return fixedBuffer(static_cast<int8_t>(value));
        case StorageType::SmallInt:
            return fixedBuffer(static_cast<int16_t>(value));
        case StorageType::Integer:
            return fixedBuffer(static_cast<int32_t>(value));
        case StorageType::Byte:
            return fixedBuffer(static_cast<uint8_t>(value));
        case StorageType::Word:
            return fixedBuffer(static_cast<uint16_t>(value));
        case StorageType::Cardinal:
            return fixedBuffer(static_cast<uint32_t>(value));
        default:
            return fixedBuffer(value);
    }
}

ValueBuffer floatBuffer(StorageType type, long double value) {
    switch (type) {
        case StorageType::Single:
            if (std::isfinite(value) && std::fabs(value) > 3.4028234663852886e38L) {
                throw ConversionError("Floating point overflow");
            }
            return fixedBuffer(static_cast<float>(value));
        case StorageType::Extended:
            return extendedBuffer(value);
        default:
            if (std::isfinite(value) && std::fabs(value) > 1.7976931348623157e308L) {
                throw ConversionError("Floating point overflow");
            }
            return fixedBuffer(static_cast<double>(value));
    }
}

int64_t truncToInt64(long double value) {
    const long double whole = std::trunc(value);
    if (!(whole >= -9223372036854775808.0L && whole < 9223372036854775808.0L)) {
        throw ConversionError("Invalid floating point operation");
    }
    return static_cast<int64_t>(whole);
}

int32_t truncToInt32(long double value) {
    const int64_t whole = truncToInt64(value);
    if (whole < INT32_MIN || whole > INT32_MAX) {
        throw ConversionError("Integer overflow");
    }
    return static_cast<int32_t>(whole);
}

ValueBuffer logicalBuffer(bool value) {
    return fixedBuffer<uint16_t>(value ? 0xFFFF : 0);
}

ValueBuffer timeStampBuffer(int32_t date, int32_t time) {
    return fixedBuffer(TimeStamp{date, time});
}

// A number (integer, float or currency value) into a numeric target.
ValueBuffer numberBuffer(StorageType to, long double value, int64_t integer, bool isWhole) {
    if (isInteger(to)) {
        return integerBuffer(to, isWhole ? integer : truncToInt64(value));
    }
    if (to == StorageType::Currency) {
        return fixedBuffer(static_cast<double>(isWhole ? static_cast<long double>(integer) : value));
    }
    return floatBuffer(to, isWhole ? static_cast<long double>(integer) : value);
}

[[noreturn]] void noRule(StorageType from, StorageType to) {
    throw Exception(error::kNoCastRule, storageTypeName(from), storageTypeName(to));
}

ValueBuffer fromText(const void* data, int32_t size, StorageType from, StorageType to) {
    const bool wideSource = isWideStorageType(from) || from == StorageType::WideClob;
    std::string text;
    std::u16string wide;
    if (wideSource) {
        wide = from == StorageType::WideClob ? wideClobText(data, size) : wideText(data, size);
        text = utf16ToUtf8(wide);
    } else {
        text = from == StorageType::Clob ? std::string(clobText(data, size)) : std::string(ansiText(data, size));
    }
    const bool ansi = isAnsi(from);
    switch (to) {
        case StorageType::Char:
        case StorageType::String:
            return ansiBuffer(text);
        case StorageType::WideChar:
        case StorageType::WideString:
            return wideSource ? wideBuffer(wide) : wideBuffer(utf8ToUtf16(text));
        case StorageType::ShortInt:
        case StorageType::SmallInt:
        case StorageType::Integer:
        case StorageType::Byte:
        case StorageType::Word:
            return integerBuffer(to, textToInt32(text));
        case StorageType::Cardinal:
            return fixedBuffer(textToCardinal(text));
        case StorageType::LargeInt:
            return fixedBuffer<int64_t>(isStringType(from) ? textToInt64(text) : textToInt32(text));
        case StorageType::Single:
        case StorageType::Double:
        case StorageType::Extended:
            return floatBuffer(to, textToFloat(text));
        case StorageType::Currency:
            return fixedBuffer(textToCurrency(text));
        case StorageType::Date: {
            std::optional<DateTime> value;
            if (ansi && !(value = parseYMDHMS(text))) {
                value = parseYMD(text);
            }
            return fixedBuffer(dateTimeToDateNumber(value ? *value : textToDate(text)));
        }
        case StorageType::Time: {
            std::optional<DateTime> value;
            if (ansi) {
                value = parseHMS(text);
            }
            return fixedBuffer(dateTimeToTimeNumber(value ? *value : textToTime(text)));
        }
        case StorageType::DateTime: {
            std::optional<DateTime> value;
            if (ansi && !(value = parseYMDHMS(text))) {
                value = parseYMD(text);
            }
            return fixedBuffer(dateTimeToTimeStamp(value ? *value : textToDateTime(text)));
        }
        case StorageType::Logical: {
            for (char& c : text) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            return logicalBuffer(text == "1" || text == "TRUE");
        }
        case StorageType::Blob:
            if (ansi) {
                return ansiBuffer(text);
            }
            if (isWideStorageType(from)) {
                return wideBuffer(wide);
            }
            break;
        default:
            break;
    }
    noRule(from, to);
}

ValueBuffer convertRaw(const void* data, int32_t size, StorageType from, StorageType to) {
    if (to == StorageType::Bytes || to == StorageType::VarBytes) {
        noRule(from, to);
    }
    if (isStringType(from) || from == StorageType::Clob || from == StorageType::WideClob) {
        return fromText(data, size, from, to);
    }
    checkFixedSize(from, size);
    if (isInteger(from)) {
        const int64_t value = loadInteger(from, data);
        if (isStringType(to)) {
            return textBuffer(to, std::to_string(value));
        }
        if (isNumericType(to)) {
            return numberBuffer(to, 0, value, true);
        }
        switch (to) {
            case StorageType::Date:
            case StorageType::Time:
                return fixedBuffer(static_cast<int32_t>(value));
            case StorageType::DateTime:
                return timeStampBuffer(static_cast<int32_t>(value), 0);
            case StorageType::Logical:
                return logicalBuffer(value != 0);
            default:
                noRule(from, to);
        }
    }
    if (isFloat(from)) {
        const long double value = loadFloat(from, data);
        if (isStringType(to)) {
            return textBuffer(to, floatToText(value));
        }
        if (isNumericType(to)) {
            return numberBuffer(to, value, 0, false);
        }
        switch (to) {
            case StorageType::Date:
                return fixedBuffer(truncToInt32(value));
            case StorageType::Time:
                return fixedBuffer(static_cast<int32_t>(truncToInt64(value) % kMillisecondsPerDay));
            case StorageType::DateTime: {
                long double whole = 0;
                const long double fraction = std::modf(value, &whole);
                return timeStampBuffer(truncToInt32(whole), static_cast<int32_t>(fraction * kMillisecondsPerDay));
            }
            case StorageType::Logical:
                return logicalBuffer(value != 0);
            default:
                noRule(from, to);
        }
    }
    switch (from) {
        case StorageType::Date: {
            const int32_t day = load<int32_t>(data);
            if (isStringType(to)) {
                return textBuffer(to, day == kNoDate ? std::string() : dateToText(dateNumberToDateTime(day)));
            }
            if (isNumericType(to)) {
                return numberBuffer(to, 0, day, true);
            }
            switch (to) {
                case StorageType::Date:
                    return fixedBuffer(day);
                case StorageType::Time:
                    return fixedBuffer<int32_t>(0);  // a date is at midnight
                case StorageType::DateTime:
                    return timeStampBuffer(day, 0);
                case StorageType::Logical:
                    return logicalBuffer(day != kNoDate);
                default:
                    noRule(from, to);
            }
        }
        case StorageType::Time: {
            const int32_t time = load<int32_t>(data);
            if (isStringType(to)) {
                return textBuffer(to, time == 0 ? std::string() : timeToText(timeNumberToDateTime(time)));
            }
            if (isNumericType(to)) {
                return numberBuffer(to, 0, time, true);
            }
            switch (to) {
                case StorageType::Date:
                    return fixedBuffer(kNoDate);  // a time of day is on no date
                case StorageType::Time:
                    return fixedBuffer(time);
                case StorageType::DateTime:
                    return timeStampBuffer(kNoDate, time);
                case StorageType::Logical:
                    return logicalBuffer(time != 0);
                default:
                    noRule(from, to);
            }
        }
        case StorageType::DateTime: {
            const TimeStamp stamp = load<TimeStamp>(data);
            if (isStringType(to)) {
                if (stamp.date == kNoDate) {
                    // A time on no date reads as its time of day.
                    return textBuffer(to,
                                      stamp.time == 0 ? std::string() : timeToText(timeNumberToDateTime(stamp.time)));
                }
                return textBuffer(to, dateTimeToText(timeStampToDateTime(stamp)));
            }
            const long double days = (stamp.date == kNoDate ? 0.0L : static_cast<long double>(stamp.date)) +
                                     static_cast<long double>(stamp.time) / kMillisecondsPerDay;
            if (isInteger(to)) {
                return integerBuffer(to, stamp.date);
            }
            switch (to) {
                case StorageType::Single:
                case StorageType::Double:
                case StorageType::Extended:
                    return floatBuffer(to, days);
                case StorageType::Currency:
                    return fixedBuffer(static_cast<double>(std::nearbyint(days * 10000) / 10000));
                case StorageType::Date:
                    return fixedBuffer(stamp.date);
                case StorageType::Time:
                    return fixedBuffer(stamp.time);
                case StorageType::DateTime:
                    return fixedBuffer(stamp);
                case StorageType::Logical:
                    return logicalBuffer(!(stamp.date == kNoDate && stamp.time == 0));
                default:
                    noRule(from, to);
            }
        }
        case StorageType::Logical: {
            const bool value = load<uint16_t>(data) != 0;
            if (isStringType(to)) {
                return textBuffer(to, value ? "True" : "False");
            }
            if (to == StorageType::Logical) {
                return copyBytes(data, 2);
            }
            if (isNumericType(to) && to != StorageType::Currency) {
                return numberBuffer(to, 0, value ? 1 : 0, true);
            }
            noRule(from, to);
        }
        case StorageType::Currency: {
            const double value = load<double>(data);
            if (isStringType(to)) {
                return textBuffer(to, currencyToText(value));
            }
            if (isNumericType(to)) {
                return numberBuffer(to, value, 0, false);
            }
            if (to == StorageType::Logical) {
                return logicalBuffer(value != 0);
            }
            noRule(from, to);
        }
        default:
            noRule(from, to);
    }
}

CompareResult fromSign(int sign) {
    return sign < 0 ? CompareResult::Less : (sign > 0 ? CompareResult::Greater : CompareResult::Equal);
}

template <typename T>
CompareResult order(T a, T b) {
    return a < b ? CompareResult::Less : (b < a ? CompareResult::Greater : CompareResult::Equal);
}

CompareResult compareSameType(const void* a, int32_t sizeA, const void* b, int32_t sizeB, StorageType type,
                              int32_t partialLength, bool caseInsensitive) {
    switch (type) {
        case StorageType::Bytes: {
            // Raw bytes in unsigned byte order; a value that is a prefix of the other comes first.
            if (sizeA < 0 || sizeB < 0) {
                throw Exception(30047, "Unknown DataType: '%s'", storageTypeName(type));
            }
            const int common = std::memcmp(a, b, static_cast<size_t>(std::min(sizeA, sizeB)));
            return common != 0 ? fromSign(common) : order(sizeA, sizeB);
        }
        case StorageType::Char:
        case StorageType::String: {
            const std::string_view left = ansiText(a, sizeA);
            const std::string_view right = ansiText(b, sizeB);
            if (partialLength >= 0) {
                const std::string_view key =
                    right.substr(0, utf8CharactersLength(right, static_cast<size_t>(partialLength)));
                return fromSign(collateTextPrefix(left, key, caseInsensitive));
            }
            return fromSign(collateText(left, right, caseInsensitive));
        }
        case StorageType::WideChar:
        case StorageType::WideString: {
            const std::u16string leftText = wideText(a, sizeA);
            const std::u16string rightText = wideText(b, sizeB);
            const std::u16string_view left = leftText;
            const std::u16string_view right = rightText;
            if (partialLength >= 0) {
                const std::u16string_view key =
                    right.substr(0, utf16CharactersLength(right, static_cast<size_t>(partialLength)));
                return fromSign(collateWideTextPrefix(left, key, caseInsensitive));
            }
            return fromSign(collateWideText(left, right, caseInsensitive));
        }
        default:
            break;
    }
    if (fixedSize(type) == 0) {
        throw Exception(error::kUnorderedType, storageTypeName(type));
    }
    if ((sizeA >= 0 && sizeA < fixedSize(type)) || (sizeB >= 0 && sizeB < fixedSize(type))) {
        throw Exception(error::kUnorderedType, storageTypeName(type));
    }
    if (isInteger(type)) {
        return order(loadInteger(type, a), loadInteger(type, b));
    }
    switch (type) {
        case StorageType::Single:
        case StorageType::Double:
        case StorageType::Extended:
        case StorageType::Currency:
            return order(loadFloat(type, a), loadFloat(type, b));
        case StorageType::Date:
        case StorageType::Time:
            return order(load<int32_t>(a), load<int32_t>(b));
        case StorageType::DateTime: {
            const TimeStamp left = load<TimeStamp>(a);
            const TimeStamp right = load<TimeStamp>(b);
            const CompareResult byDate = order(left.date, right.date);
            return byDate != CompareResult::Equal ? byDate : order(left.time, right.time);
        }
        case StorageType::Logical:
            return order(load<uint16_t>(a) != 0, load<uint16_t>(b) != 0);
        default:
            throw Exception(error::kUnorderedType, storageTypeName(type));
    }
}

}  // namespace

ValueBuffer::ValueBuffer(int32_t size)
    : m_data(static_cast<uint8_t*>(MemoryManager::instance().allocate(size))), m_size(size) {}

ValueBuffer& ValueBuffer::operator=(ValueBuffer&& other) noexcept {
    if (this != &other) {
        this->~ValueBuffer();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

ValueBuffer::~ValueBuffer() {
    if (m_data) {
        try {
            MemoryManager::instance().release(m_data);
        } catch (...) {
        }
        m_data = nullptr;
    }
}

ValueBuffer makeValueBuffer(StorageType type, const void* value) {
    switch (type) {
        case StorageType::Char:
        case StorageType::String:
            return ansiBuffer(static_cast<const char*>(value));
        case StorageType::WideChar:
        case StorageType::WideString:
            return wideBuffer(static_cast<const char16_t*>(value));
        case StorageType::Clob: {
            const std::string_view text(static_cast<const char*>(value));
            return text.empty() ? ValueBuffer() : copyBytes(text.data(), text.size());
        }
        case StorageType::WideClob: {
            const std::u16string_view text(static_cast<const char16_t*>(value));
            return text.empty() ? ValueBuffer() : copyBytes(text.data(), 2 * text.size());
        }
        case StorageType::Blob:
        case StorageType::Bytes:
        case StorageType::VarBytes:
        case StorageType::None:
            throw Exception(error::kCopyIntoNewMemory);
        default:
            return copyBytes(value, static_cast<size_t>(valueSize(type, 0)));
    }
}

ValueBuffer convertValue(const void* buffer, int32_t size, StorageType from, StorageType to) {
    try {
        return convertRaw(buffer, size, from, to);
    } catch (const ConversionError&) {
        throw Exception(error::kCastFailed, storageTypeName(from), storageTypeName(to));
    }
}

CompareResult compareValues(const void* a, int32_t sizeA, const void* b, int32_t sizeB, StorageType typeA,
                            StorageType typeB, bool nullA, bool nullB, int32_t partialLength, bool caseInsensitive) {
    if (nullA || nullB) {
        return nullA && nullB ? CompareResult::BothNull
                              : (nullA ? CompareResult::FirstNull : CompareResult::SecondNull);
    }
    if (typeA == typeB && typeA != StorageType::Clob && typeA != StorageType::WideClob) {
        if (!a || !b) {
            throw Exception(error::kCompareNullBuffer);
        }
        return compareSameType(a, sizeA, b, sizeB, typeA, partialLength, caseInsensitive);
    }
    const StorageType common = commonType(typeA, typeB, true);
    if (common == StorageType::None) {
        throw Exception(error::kIncompatibleCompare, storageTypeName(typeA), storageTypeName(typeB));
    }
    if (!a || !b) {
        throw Exception(error::kCompareNullBuffer);
    }
    ValueBuffer convertedA;
    ValueBuffer convertedB;
    if (typeA != common) {
        convertedA = convertValue(a, sizeA, typeA, common);
        a = convertedA.data();
        sizeA = convertedA.size();
    }
    if (typeB != common) {
        convertedB = convertValue(b, sizeB, typeB, common);
        b = convertedB.data();
        sizeB = convertedB.size();
    }
    return compareSameType(a, sizeA, b, sizeB, common, partialLength, caseInsensitive);
}

int compareValuesSigned(const void* a, int32_t sizeA, const void* b, int32_t sizeB, StorageType typeA,
                        StorageType typeB, bool nullA, bool nullB, int32_t partialLength, bool caseInsensitive) {
    switch (compareValues(a, sizeA, b, sizeB, typeA, typeB, nullA, nullB, partialLength, caseInsensitive)) {
        case CompareResult::Less:
        case CompareResult::FirstNull:
            return -1;
        case CompareResult::Greater:
        case CompareResult::SecondNull:
            return 1;
        default:
            return 0;
    }
}

}  // namespace rk
