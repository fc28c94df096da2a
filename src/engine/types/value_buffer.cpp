/*
 * Converts typed values held as raw bytes into new buffers of another storage type, and orders two
 * such values. convertValue hands off to convertRaw, which picks a from* routine by the source's
 * family. Each routine decodes the source once, reading text through the UTF-8/UTF-16 helpers and
 * fixed types with memcpy loads. It then builds the target with the *Buffer helpers, or throws
 * through noRule when no rule pairs the two types. compareValues settles nulls first and compares
 * operands of one non-CLOB type directly; otherwise it converts both into the type commonType
 * picks, then lets compareSameType order them. A ConversionError raised during conversion reaches
 * callers of convertValue as a cast-failed Exception that names both types.
 */
#include "engine/types/value_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/types/collation.h"
#include "engine/types/conversion_error.h"
#include "engine/types/value_text.h"

namespace rk {
namespace {

using Bytes = std::span<const uint8_t>;

// Reads a T from the span's first sizeof(T) bytes with memcpy, so the bytes need no alignment.
// Callers must make sure the span holds enough bytes; convertRaw and compareSameType check this
// against fixedSize first.
template <typename T>
T load(Bytes bytes) {
    T value;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

// Bytes a fixed-size type occupies; 0 for the others.
size_t fixedSize(StorageType type) {
    // Text, CLOB, BLOB and byte types have no fixed width; for every other type the width comes
    // from valueSize with a length of 0.
    if (isStringType(type) || isBlobStorageType(type) || type == StorageType::Bytes || type == StorageType::VarBytes ||
        type == StorageType::None) {
        return 0;
    }
    return static_cast<size_t>(valueSize(type, 0));
}

MemoryBlock copyBytes(const void* data, size_t size) {
    return MemoryBlock::copyOf({static_cast<const uint8_t*>(data), size});
}

template <typename T>
MemoryBlock fixedBuffer(T value) {
    return copyBytes(&value, sizeof value);
}

// Keeps only the first 10 bytes of the long double's in-memory representation as the Extended
// value.
MemoryBlock extendedBuffer(long double value) {
    return copyBytes(&value, 10);
}

bool isAnsi(StorageType type) {
    return type == StorageType::Char || type == StorageType::String;
}

bool isFloat(StorageType type) {
    return type == StorageType::Single || type == StorageType::Double || type == StorageType::Extended;
}

bool isTextSource(StorageType type) {
    return isStringType(type) || type == StorageType::Clob || type == StorageType::WideClob;
}

// ANSI text up to its terminator or the end of its buffer.
std::string_view ansiText(Bytes bytes) {
    const char* text = reinterpret_cast<const char*>(bytes.data());
    return {text, strnlen(text, bytes.size())};
}

// Values may sit at any offset (record images pack their fields), so UTF-16 text is copied out
// unit by unit rather than read in place.
std::u16string wideText(Bytes bytes) {
    std::u16string text;
    // The i + 1 < size bound drops a trailing odd byte, and the first zero unit ends the text.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char16_t unit;
        std::memcpy(&unit, bytes.data() + i, sizeof unit);
        if (unit == u'\0') {
            break;
        }
        text += unit;
    }
    return text;
}

// CLOB content has no terminator: all of it is text.
std::string_view clobText(Bytes bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::u16string wideClobText(Bytes bytes) {
    // Halving the size drops a trailing odd byte; zero units are kept, because a wide CLOB has no
    // terminator.
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), 2 * text.size());
    return text;
}

MemoryBlock ansiBuffer(std::string_view text) {
    // Allocates one extra byte for the terminating zero, so the result reads back through
    // ansiText.
    MemoryBlock buffer(static_cast<int64_t>(text.size() + 1), false);
    std::memcpy(buffer.data(), text.data(), text.size());
    buffer.data()[text.size()] = 0;
    return buffer;
}

MemoryBlock wideBuffer(std::u16string_view text) {
    // Allocates two extra bytes, one zero UTF-16 unit, which is where wideText stops reading.
    MemoryBlock buffer(static_cast<int64_t>(2 * (text.size() + 1)), false);
    std::memcpy(buffer.data(), text.data(), 2 * text.size());
    buffer.data()[2 * text.size()] = 0;
    buffer.data()[2 * text.size() + 1] = 0;
    return buffer;
}

// A text value of an ANSI or wide type.
MemoryBlock textBuffer(StorageType to, std::string_view text) {
    return isWideStorageType(to) ? wideBuffer(utf8ToUtf16(text)) : ansiBuffer(text);
}

// An integer type keeps the low bits of `value`.
MemoryBlock integerBuffer(StorageType type, int64_t value) {
    // Narrowing casts wrap: 300 becomes 44 as ShortInt or Byte. The default branch writes all 8
    // bytes, which serves LargeInt.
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

MemoryBlock floatBuffer(StorageType type, long double value) {
    switch (type) {
        case StorageType::Single:
            // Only finite values beyond the largest finite float throw; infinities and NaN are
            // narrowed as they are.
            if (std::isfinite(value) && std::fabs(value) > 3.4028234663852886e38L) {
                throw ConversionError("Floating point overflow");
            }
            return fixedBuffer(static_cast<float>(value));
        case StorageType::Extended:
            return extendedBuffer(value);
        default:
            // Applies the same check against the largest finite double, for Double and any other
            // non-Single, non-Extended target.
            if (std::isfinite(value) && std::fabs(value) > 1.7976931348623157e308L) {
                throw ConversionError("Floating point overflow");
            }
            return fixedBuffer(static_cast<double>(value));
    }
}

int64_t truncToInt64(long double value) {
    const long double whole = std::trunc(value);
    // The negated test also throws for NaN, since NaN fails both comparisons. The upper bound is
    // exclusive: 2^63 itself is out of range.
    if (!(whole >= -9223372036854775808.0L && whole < 9223372036854775808.0L)) {
        throw ConversionError("Invalid floating point operation");
    }
    return static_cast<int64_t>(whole);
}

int32_t truncToInt32(long double value) {
    // Range-checks against 64 bits first, so out-of-range input raises the floating point error
    // before the 32-bit check can raise Integer overflow.
    const int64_t whole = truncToInt64(value);
    if (whole < INT32_MIN || whole > INT32_MAX) {
        throw ConversionError("Integer overflow");
    }
    return static_cast<int32_t>(whole);
}

MemoryBlock logicalBuffer(bool value) {
    // Writes true as all bits set in 16 bits. Readers treat any nonzero value as true.
    return fixedBuffer<uint16_t>(value ? 0xFFFF : 0);
}

MemoryBlock timeStampBuffer(int32_t date, int32_t time) {
    return fixedBuffer(TimeStamp{date, time});
}

// A whole number into a numeric target.
MemoryBlock wholeNumberBuffer(StorageType to, int64_t value) {
    if (isIntegerStorageType(to)) {
        return integerBuffer(to, value);
    }
    if (to == StorageType::Currency) {
        // Currency is stored as a double holding the amount itself.
        return fixedBuffer(static_cast<double>(value));
    }
    return floatBuffer(to, static_cast<long double>(value));
}

// A number with a fraction into a numeric target; integers take its whole part.
MemoryBlock realNumberBuffer(StorageType to, long double value) {
    if (isIntegerStorageType(to)) {
        return integerBuffer(to, truncToInt64(value));
    }
    if (to == StorageType::Currency) {
        return fixedBuffer(static_cast<double>(value));
    }
    return floatBuffer(to, value);
}

[[noreturn]] void noRule(StorageType from, StorageType to) {
    throw Exception(error::kNoCastRule, storageTypeName(from), storageTypeName(to));
}

// Text (ANSI, wide, CLOB or wide CLOB) into any type.
MemoryBlock fromText(Bytes value, StorageType from, StorageType to) {
    // A wide source is also kept as UTF-16 so that wide targets avoid a round trip through UTF-8.
    const bool wideSource = isWideStorageType(from) || from == StorageType::WideClob;
    std::string text;
    std::u16string wide;
    if (wideSource) {
        wide = from == StorageType::WideClob ? wideClobText(value) : wideText(value);
        text = utf16ToUtf8(wide);
    } else {
        // CLOB content takes every byte; ANSI text stops at its first zero byte.
        text = from == StorageType::Clob ? std::string(clobText(value)) : std::string(ansiText(value));
    }
    // Only ANSI text tries the digit-group forms before the locale's own.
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
            // The value is parsed as a 32-bit integer, then narrowed by integerBuffer's
            // wrap-around, so "300" into ShortInt gives 44.
            return integerBuffer(to, textToInt32(text));
        case StorageType::Cardinal:
            return fixedBuffer(textToCardinal(text));
        case StorageType::LargeInt:
            // Only string types parse the full 64-bit range; CLOB sources go through the 32-bit
            // parser.
            return fixedBuffer<int64_t>(isStringType(from) ? textToInt64(text) : textToInt32(text));
        case StorageType::Single:
        case StorageType::Double:
        case StorageType::Extended:
            return floatBuffer(to, textToFloat(text));
        case StorageType::Currency:
            return fixedBuffer(textToCurrency(text));
        case StorageType::Date: {
            std::optional<DateTime> parsed;
            // The assignment inside the test stores the YMDHMS result; parseYMD runs only when
            // that result is empty. If both are empty, or the source is not ANSI, textToDate
            // parses the text instead.
            if (ansi && !(parsed = parseYMDHMS(text))) {
                parsed = parseYMD(text);
            }
            return fixedBuffer(dateTimeToDateNumber(parsed ? *parsed : textToDate(text)));
        }
        case StorageType::Time: {
            std::optional<DateTime> parsed;
            if (ansi) {
                // ANSI text tries parseHMS first; textToTime parses when that is empty or the
                // source is not ANSI.
                parsed = parseHMS(text);
            }
            return fixedBuffer(dateTimeToTimeNumber(parsed ? *parsed : textToTime(text)));
        }
        case StorageType::DateTime: {
            std::optional<DateTime> parsed;
            if (ansi && !(parsed = parseYMDHMS(text))) {
                parsed = parseYMD(text);
            }
            return fixedBuffer(dateTimeToTimeStamp(parsed ? *parsed : textToDateTime(text)));
        }
        case StorageType::Logical: {
            // Upper-casing makes the test ignore case: "true" and "True" give true. Any other
            // text, such as "yes" or "0", gives false and never throws.
            for (char& c : text) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            return logicalBuffer(text == "1" || text == "TRUE");
        }
        case StorageType::Blob:
            // ANSI text keeps its terminator in the BLOB, and wide text keeps UTF-16 units. CLOB
            // sources break out of the switch to noRule.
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

// ShortInt .. Cardinal into any type.
MemoryBlock fromInteger(Bytes value, StorageType from, StorageType to) {
    // loadInteger widens any integer type to int64, so all later arithmetic happens in 64 bits.
    const int64_t number = loadInteger(from, value.data());
    if (isStringType(to)) {
        return textBuffer(to, std::to_string(number));
    }
    if (isNumericType(to)) {
        return wholeNumberBuffer(to, number);
    }
    switch (to) {
        case StorageType::Date:
        case StorageType::Time:
            // The number becomes the day or time value directly, cut to its low 32 bits.
            return fixedBuffer(static_cast<int32_t>(number));
        case StorageType::DateTime:
            return timeStampBuffer(static_cast<int32_t>(number), 0);
        case StorageType::Logical:
            return logicalBuffer(number != 0);
        default:
            noRule(from, to);
    }
}

// Single, Double or Extended into any type.
MemoryBlock fromFloat(Bytes value, StorageType from, StorageType to) {
    const long double number = loadFloat(from, value.data());
    if (isStringType(to)) {
        // Single, Double and Extended are all widened to long double before formatting, so the
        // text does not depend on the source width.
        return textBuffer(to, floatToText(number));
    }
    if (isNumericType(to)) {
        return realNumberBuffer(to, number);
    }
    switch (to) {
        case StorageType::Date:
            return fixedBuffer(truncToInt32(number));
        case StorageType::Time:
            // Truncates first, then keeps the remainder modulo kMillisecondsPerDay.
            return fixedBuffer(static_cast<int32_t>(truncToInt64(number) % kMillisecondsPerDay));
        case StorageType::DateTime: {
            long double whole = 0;
            // Splits the day number: 3.25 gives day 3 and a time of a quarter of
            // kMillisecondsPerDay.
            const long double fraction = std::modf(number, &whole);
            return timeStampBuffer(truncToInt32(whole), static_cast<int32_t>(fraction * kMillisecondsPerDay));
        }
        case StorageType::Logical:
            return logicalBuffer(number != 0);
        default:
            noRule(from, to);
    }
}

MemoryBlock fromDate(Bytes value, StorageType to) {
    const int32_t day = load<int32_t>(value);
    if (isStringType(to)) {
        // The kNoDate sentinel reads as empty text rather than being formatted.
        return textBuffer(to, day == kNoDate ? std::string() : dateToText(dateNumberToDateTime(day)));
    }
    if (isNumericType(to)) {
        return wholeNumberBuffer(to, day);
    }
    switch (to) {
        case StorageType::Date:
            return fixedBuffer(day);
        case StorageType::Time:
            return fixedBuffer<int32_t>(0);  // a date is at midnight
        case StorageType::DateTime:
            return timeStampBuffer(day, 0);
        case StorageType::Logical:
            // Every day other than kNoDate is true.
            return logicalBuffer(day != kNoDate);
        default:
            noRule(StorageType::Date, to);
    }
}

MemoryBlock fromTime(Bytes value, StorageType to) {
    const int32_t time = load<int32_t>(value);
    if (isStringType(to)) {
        // Midnight (0) reads as empty text, and is also the only time that gives false as Logical.
        return textBuffer(to, time == 0 ? std::string() : timeToText(timeNumberToDateTime(time)));
    }
    if (isNumericType(to)) {
        return wholeNumberBuffer(to, time);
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
            noRule(StorageType::Time, to);
    }
}

MemoryBlock fromDateTime(Bytes value, StorageType to) {
    const TimeStamp stamp = load<TimeStamp>(value);
    if (isStringType(to)) {
        // A stamp on kNoDate formats as a bare time, or as empty text when the time is also 0.
        if (stamp.date == kNoDate) {
            // A time on no date reads as its time of day.
            return textBuffer(to, stamp.time == 0 ? std::string() : timeToText(timeNumberToDateTime(stamp.time)));
        }
        return textBuffer(to, dateTimeToText(timeStampToDateTime(stamp)));
    }
    if (isIntegerStorageType(to)) {
        // Integer targets take only the date field, dropping the time; kNoDate goes in unchanged,
        // unlike the day-0 mapping below.
        return integerBuffer(to, stamp.date);
    }
    // Day number and fraction of the day; no date counts as day 0.
    const long double days = (stamp.date == kNoDate ? 0.0L : static_cast<long double>(stamp.date)) +
                             static_cast<long double>(stamp.time) / kMillisecondsPerDay;
    switch (to) {
        case StorageType::Single:
        case StorageType::Double:
        case StorageType::Extended:
            return floatBuffer(to, days);
        case StorageType::Currency:
            // Rounds to four decimals under the current rounding mode, which defaults to nearest:
            // 2.123456 days becomes 21234.56, then 21235, then 2.1235.
            return fixedBuffer(static_cast<double>(std::nearbyint(days * 10000) / 10000));
        case StorageType::Date:
            return fixedBuffer(stamp.date);
        case StorageType::Time:
            return fixedBuffer(stamp.time);
        case StorageType::DateTime:
            return fixedBuffer(stamp);
        case StorageType::Logical:
            // False only when both fields are empty.
            return logicalBuffer(!(stamp.date == kNoDate && stamp.time == 0));
        default:
            noRule(StorageType::DateTime, to);
    }
}

MemoryBlock fromLogical(Bytes value, StorageType to) {
    const bool flag = load<uint16_t>(value) != 0;
    if (isStringType(to)) {
        return textBuffer(to, flag ? "True" : "False");
    }
    if (to == StorageType::Logical) {
        // Copies the stored 2 bytes unchanged rather than rebuilding them from the flag.
        return MemoryBlock::copyOf(value.first(2));
    }
    // Currency is excluded, so Logical into Currency goes to noRule, even though fromCurrency
    // converts the other way.
    if (isNumericType(to) && to != StorageType::Currency) {
        return wholeNumberBuffer(to, flag ? 1 : 0);
    }
    noRule(StorageType::Logical, to);
}

MemoryBlock fromCurrency(Bytes value, StorageType to) {
    const double amount = load<double>(value);
    if (isStringType(to)) {
        return textBuffer(to, currencyToText(amount));
    }
    if (isNumericType(to)) {
        // realNumberBuffer truncates for integer targets: 12.75 becomes 12.
        return realNumberBuffer(to, amount);
    }
    if (to == StorageType::Logical) {
        return logicalBuffer(amount != 0);
    }
    noRule(StorageType::Currency, to);
}

MemoryBlock convertRaw(Bytes value, StorageType from, StorageType to) {
    // Byte targets are rejected before anything else, whatever the source type.
    if (to == StorageType::Bytes || to == StorageType::VarBytes) {
        noRule(from, to);
    }
    // Text sources have no fixed width, so they skip the length check below.
    if (isTextSource(from)) {
        return fromText(value, from, to);
    }
    // Guarantees that every fixed-size load below stays inside the span.
    if (value.size() < fixedSize(from)) {
        throw ConversionError("Value buffer too short");
    }
    if (isIntegerStorageType(from)) {
        return fromInteger(value, from, to);
    }
    if (isFloat(from)) {
        return fromFloat(value, from, to);
    }
    switch (from) {
        case StorageType::Date:
            return fromDate(value, to);
        case StorageType::Time:
            return fromTime(value, to);
        case StorageType::DateTime:
            return fromDateTime(value, to);
        case StorageType::Logical:
            return fromLogical(value, to);
        case StorageType::Currency:
            return fromCurrency(value, to);
        default:
            noRule(from, to);  // BLOB and byte types convert to nothing
    }
}

CompareResult fromSign(int sign) {
    return sign < 0 ? CompareResult::Less : (sign > 0 ? CompareResult::Greater : CompareResult::Equal);
}

template <typename T>
CompareResult order(T a, T b) {
    return a < b ? CompareResult::Less : (b < a ? CompareResult::Greater : CompareResult::Equal);
}

[[noreturn]] void noOrder(StorageType type) {
    throw Exception(error::kUnorderedType, storageTypeName(type));
}

// With partialLength >= 0, the right operand is cut to that many characters (their byte or unit
// count comes from the *CharactersLength helper), and the left is collated against that cut as a
// prefix. Otherwise both texts are collated whole.
CompareResult compareText(Bytes a, Bytes b, StorageType type, const CompareOptions& options) {
    if (isWideStorageType(type)) {
        const std::u16string left = wideText(a);
        const std::u16string right = wideText(b);
        if (options.partialLength >= 0) {
            const std::u16string_view key(right.data(),
                                          utf16CharactersLength(right, static_cast<size_t>(options.partialLength)));
            return fromSign(collateWideTextPrefix(left, key, options.caseInsensitive));
        }
        return fromSign(collateWideText(left, right, options.caseInsensitive));
    }
    const std::string_view left = ansiText(a);
    const std::string_view right = ansiText(b);
    if (options.partialLength >= 0) {
        const std::string_view key =
            right.substr(0, utf8CharactersLength(right, static_cast<size_t>(options.partialLength)));
        return fromSign(collateTextPrefix(left, key, options.caseInsensitive));
    }
    return fromSign(collateText(left, right, options.caseInsensitive));
}

CompareResult compareSameType(Bytes a, Bytes b, StorageType type, const CompareOptions& options) {
    if (isStringType(type)) {
        return compareText(a, b, type, options);
    }
    if (type == StorageType::Bytes) {
        // Raw bytes in unsigned byte order; a value that is a prefix of the other comes first.
        const int common = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
        // For example, "ab" against "abc" ties over 2 bytes, so the lengths decide and the result
        // is Less.
        return common != 0 ? fromSign(common) : order(a.size(), b.size());
    }
    // Only fixed-size types reach the typed loads, and only with full-width buffers; anything else
    // cannot be ordered.
    if (fixedSize(type) == 0 || a.size() < fixedSize(type) || b.size() < fixedSize(type)) {
        noOrder(type);
    }
    if (isIntegerStorageType(type)) {
        return order(loadInteger(type, a.data()), loadInteger(type, b.data()));
    }
    switch (type) {
        case StorageType::Single:
        case StorageType::Double:
        case StorageType::Extended:
        case StorageType::Currency:
            // Currency is read through loadFloat alongside the float types, so all four compare as
            // long double.
            return order(loadFloat(type, a.data()), loadFloat(type, b.data()));
        case StorageType::Date:
        case StorageType::Time:
            return order(load<int32_t>(a), load<int32_t>(b));
        case StorageType::DateTime: {
            const TimeStamp left = load<TimeStamp>(a);
            const TimeStamp right = load<TimeStamp>(b);
            const CompareResult byDate = order(left.date, right.date);
            // The date decides first, and the time only breaks a tie.
            return byDate != CompareResult::Equal ? byDate : order(left.time, right.time);
        }
        case StorageType::Logical:
            // Compares truth values, so false sorts before true and any two nonzero encodings are
            // equal.
            return order(load<uint16_t>(a) != 0, load<uint16_t>(b) != 0);
        default:
            noOrder(type);
    }
}

}  // namespace

MemoryBlock makeValueBuffer(StorageType type, const void* value) {
    switch (type) {
        case StorageType::Char:
        case StorageType::String:
            // The value must point to zero-terminated text; the length is found by scanning for
            // the terminator.
            return ansiBuffer(static_cast<const char*>(value));
        case StorageType::WideChar:
        case StorageType::WideString:
            return wideBuffer(static_cast<const char16_t*>(value));
        case StorageType::Clob: {
            const std::string_view text(static_cast<const char*>(value));
            // The CLOB copy leaves out the terminator, since clobText treats every byte as
            // content.
            return copyBytes(text.data(), text.size());
        }
        case StorageType::WideClob: {
            const std::u16string_view text(static_cast<const char16_t*>(value));
            return copyBytes(text.data(), 2 * text.size());
        }
        case StorageType::Blob:
        case StorageType::Bytes:
        case StorageType::VarBytes:
        case StorageType::None:
            throw Exception(error::kCopyIntoNewMemory);
        default:
            // Copies exactly fixedSize(type) bytes from value, which must hold at least that many.
            return copyBytes(value, fixedSize(type));
    }
}

MemoryBlock convertValue(std::span<const uint8_t> value, StorageType from, StorageType to) {
    try {
        // Only ConversionError is rewrapped here; a missing rule's Exception from noRule passes
        // through unchanged.
        return convertRaw(value, from, to);
    } catch (const ConversionError&) {
        throw Exception(error::kCastFailed, storageTypeName(from), storageTypeName(to));
    }
}

CompareResult compareValues(const ValueRef& a, const ValueRef& b, const CompareOptions& options) {
    // Nulls are settled before the types are looked at, so a null of any type can be compared.
    if (a.isNull || b.isNull) {
        return a.isNull && b.isNull ? CompareResult::BothNull
                                    : (a.isNull ? CompareResult::FirstNull : CompareResult::SecondNull);
    }
    // CLOBs always take the conversion path below, since compareSameType cannot read them
    // directly.
    if (a.type == b.type && a.type != StorageType::Clob && a.type != StorageType::WideClob) {
        if (a.bytes.empty() || b.bytes.empty()) {
            throw Exception(error::kCompareNullBuffer);
        }
        return compareSameType(a.bytes, b.bytes, a.type, options);
    }
    const StorageType common = commonType(a.type, b.type, true);
    if (common == StorageType::None) {
        throw Exception(error::kIncompatibleCompare, storageTypeName(a.type), storageTypeName(b.type));
    }
    if (a.bytes.empty() || b.bytes.empty()) {
        throw Exception(error::kCompareNullBuffer);
    }
    // Operands of another type meet in the common type; the converted copies live for the call.
    const MemoryBlock convertedA = a.type != common ? convertValue(a.bytes, a.type, common) : MemoryBlock();
    const MemoryBlock convertedB = b.type != common ? convertValue(b.bytes, b.type, common) : MemoryBlock();
    return compareSameType(a.type != common ? convertedA.bytes() : a.bytes,
                           b.type != common ? convertedB.bytes() : b.bytes, common, options);
}

int compareValuesSigned(const ValueRef& a, const ValueRef& b, const CompareOptions& options) {
    // Nulls sort first: FirstNull counts as less and SecondNull as greater. BothNull and Equal
    // both fall to the default and give 0.
    switch (compareValues(a, b, options)) {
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
