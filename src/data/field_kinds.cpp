/*
 * Implements the concrete field classes, each turning the raw bytes its Field base passes through
 * getData/setData into a Value and back. Most reads fill a local buffer of dataSize() bytes and
 * return a null Value when getData reports no data. Writes build a zero-filled buffer of the same
 * size for setData, or call setData(nullptr) to store null. Values carry text as UTF-8, so wide
 * strings pass through the local UTF-16 helpers, and truncation never splits a character.
 * BLOB-kind fields move their content through the owning dataset's BLOB stream instead, and
 * makeField picks the class for each FieldType.
 */
#include "data/field_kinds.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "data/data_errors.h"
#include "data/dataset.h"

namespace rk::data {
namespace {

// What grids show for BLOB fields that hold something.
constexpr std::string_view kBlobDisplay = "(BLOB)";
constexpr std::string_view kGraphicDisplay = "(GRAPHIC)";
constexpr std::string_view kBytesDisplay = "(Bytes)";

// memcpy instead of a pointer cast avoids alignment and aliasing trouble with the byte buffer; the
// caller must supply at least sizeof(T) bytes.
template <typename T>
T readNative(const std::vector<std::uint8_t>& data) {
    T value;
    std::memcpy(&value, data.data(), sizeof value);
    return value;
}

// The longest prefix of `text` of at most `limit` bytes that does not end inside a UTF-8
// character.
std::string_view cutUtf8(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    // text[limit] exists because text is longer than limit. Stepping back while that byte is a
    // continuation byte (10xxxxxx) lands the cut just before a lead byte. Example: "aé" is 61 C3
    // A9 with limit 2; text[2] = A9 is a continuation, so end becomes 1, text[1] = C3 is not, and
    // "a" is kept.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

// Decodes UTF-8 by hand, replacing each undecodable byte with U+FFFD and moving on by one byte, so
// bad input never stops the conversion.
std::u16string toUtf16(std::string_view text) {
    std::u16string result;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::uint32_t code = 0xFFFD;
        std::size_t length = 1;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
        }
        // A sequence cut off by the end of the text, or one broken by a non-continuation byte,
        // yields U+FFFD for its lead byte only; decoding restarts at the next byte.
        if (i + length > text.size()) {
            length = 1;
            code = 0xFFFD;
        } else {
            for (std::size_t k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                if ((next & 0xC0) != 0x80) {
                    length = 1;
                    code = 0xFFFD;
                    break;
                }
                code = (code << 6) | (next & 0x3F);
            }
        }
        // Code points above U+FFFF become a surrogate pair. Example: U+1F600 minus 0x10000 is
        // 0xF600; 0xF600 >> 10 = 0x3D gives 0xD83D, and 0xF600 & 0x3FF = 0x200 gives 0xDE00.
        // Values past U+10FFFF, possible with leads F5 to F7, become U+FFFD.
        if (code >= 0x10000 && code <= 0x10FFFF) {
            code -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            result.push_back(static_cast<char16_t>(code > 0x10FFFF ? 0xFFFD : code));
        }
        i += length;
    }
    return result;
}

std::string toUtf8(std::u16string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t code = text[i];
        // A high surrogate followed by a low one is joined into one code point and both units are
        // consumed. Any other surrogate unit is unpaired and becomes U+FFFD (EF BF BD).
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            result.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            result.push_back(static_cast<char>(0xC0 | (code >> 6)));
            result.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            result.push_back(static_cast<char>(0xE0 | (code >> 12)));
            result.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            result.push_back(static_cast<char>(0xF0 | (code >> 18)));
            result.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return result;
}

}  // namespace

// ---- StringField ----

StringField::StringField(int size, FieldType type) : Field(type, size) {}

Value StringField::readValue() const {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(dataSize()));
    // Reading stops at the first zero byte, and strnlen never looks past size() bytes, so a buffer
    // with no terminator still yields at most size() characters.
    if (!getData(data.data())) {
        return Value();
    }
    const auto* text = reinterpret_cast<const char*>(data.data());
    return Value(std::string(text, strnlen(text, static_cast<std::size_t>(size()))));
}

void StringField::writeValue(const Value& value) {
    const std::string text = value.toString();
    // Empty text is stored as null, so an empty string reads back as a null Value.
    if (text.empty()) {
        setData(nullptr);
        return;
    }
    // Longer text is cut to size() bytes at a UTF-8 character boundary. The zero-filled buffer
    // leaves a zero byte after shorter text.
    const std::string_view kept = cutUtf8(text, static_cast<std::size_t>(size()));
    std::vector<std::uint8_t> data(static_cast<std::size_t>(dataSize()), 0);
    std::memcpy(data.data(), kept.data(), kept.size());
    setData(data.data());
}

// ---- WideStringField ----

WideStringField::WideStringField(int size) : Field(FieldType::WideString, size) {}

Value WideStringField::readValue() const {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(dataSize()));
    if (!getData(data.data())) {
        return Value();
    }
    // size() UTF-16 units are copied out of the record buffer and the string is cut at the first
    // zero unit.
    std::u16string text(static_cast<std::size_t>(size()), u'\0');
    std::memcpy(text.data(), data.data(), text.size() * 2);
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return Value(toUtf8(text));
}

void WideStringField::writeValue(const Value& value) {
    // The field's size counts UTF-16 units, not UTF-8 bytes. Empty text is again stored as null.
    std::u16string text = toUtf16(value.toString());
    if (text.empty()) {
        setData(nullptr);
        return;
    }
    auto limit = static_cast<std::size_t>(size());
    if (text.size() > limit) {
        // Never keep half of a surrogate pair.
        if (limit > 0 && text[limit - 1] >= 0xD800 && text[limit - 1] <= 0xDBFF) {
            --limit;
        }
        text.resize(limit);
    }
    std::vector<std::uint8_t> data(static_cast<std::size_t>(dataSize()), 0);
    std::memcpy(data.data(), text.data(), text.size() * 2);
    setData(data.data());
}

// ---- IntegerField ----

IntegerField::IntegerField(FieldType type) : Field(type, 0) {}

Value IntegerField::readValue() const {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(dataSize()));
    if (!getData(data.data())) {
        return Value();
    }
    // Word is unsigned 16-bit and widened to int32 so values 32768 to 65535 stay positive. Integer
    // and AutoInc read as int32.
    switch (dataType()) {
        case FieldType::SmallInt:
            return Value(readNative<std::int16_t>(data));
        case FieldType::Word:
            return Value(static_cast<std::int32_t>(readNative<std::uint16_t>(data)));
        default:
            return Value(readNative<std::int32_t>(data));
    }
}

void IntegerField::writeValue(const Value& value) {
    if (value.isNull()) {
        setData(nullptr);
        return;
    }
    // The range depends on the type: SmallInt -32768..32767, Word 0..65535, all others int32.
    // Example: 70000 for a SmallInt throws kFieldValueOutOfRange, with the number and the display
    // label.
    const std::int64_t number = value.toInt64();
    std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
    std::int64_t highest = std::numeric_limits<std::int32_t>::max();
    if (dataType() == FieldType::SmallInt) {
        lowest = std::numeric_limits<std::int16_t>::min();
        highest = std::numeric_limits<std::int16_t>::max();
    } else if (dataType() == FieldType::Word) {
        lowest = 0;
        highest = std::numeric_limits<std::uint16_t>::max();
    }
    if (number < lowest || number > highest) {
        throw DataError(formatMessage(message::kFieldValueOutOfRange, {std::to_string(number), displayLabel()}));
    }
    // Two-byte fields store the low 16 bits. SmallInt -1 is stored as 0xFFFF and read back through
    // int16 as -1 again.
    if (dataSize() == 2) {
        const auto native = static_cast<std::uint16_t>(number);
        setData(&native);
    } else {
        const auto native = static_cast<std::int32_t>(number);
        setData(&native);
    }
}

int IntegerField::defaultDisplayWidth() const {
    // 6 characters fit "-32768" and 11 fit "-2147483648".
    return dataSize() == 2 ? 6 : 11;
}

// ---- LargeIntField ----

LargeIntField::LargeIntField() : Field(FieldType::LargeInt, 0) {}

Value LargeIntField::readValue() const {
    std::int64_t number = 0;
    return getData(&number) ? Value(number) : Value();
}

void LargeIntField::writeValue(const Value& value) {
    if (value.isNull()) {
        setData(nullptr);
        return;
    }
    const std::int64_t number = value.toInt64();
    setData(&number);
}

int LargeIntField::defaultDisplayWidth() const {
    // 20 characters fit the int64 minimum, "-9223372036854775808".
    return 20;
}

// ---- BooleanField ----

BooleanField::BooleanField() : Field(FieldType::Boolean, 0) {}

Value BooleanField::readValue() const {
    std::uint16_t flag = 0;
    // Any nonzero stored flag reads as true. Writes store true as 0xFFFF.
    return getData(&flag) ? Value(flag != 0) : Value();
}

void BooleanField::writeValue(const Value& value) {
    if (value.isNull()) {
        setData(nullptr);
        return;
    }
    const std::uint16_t flag = value.toBoolean() ? 0xFFFF : 0;
    setData(&flag);
}

int BooleanField::defaultDisplayWidth() const {
    return 5;
}

// ---- FloatField ----

FloatField::FloatField(FieldType type) : Field(type, 0) {}

Value FloatField::readValue() const {
    double number = 0;
    if (!getData(&number)) {
        return Value();
    }
    // Currency and the other float types share a stored double. Only the type of the returned
    // Value differs.
    return dataType() == FieldType::Currency ? Value(Currency{number}) : Value(number);
}

void FloatField::writeValue(const Value& value) {
    if (value.isNull()) {
        setData(nullptr);
        return;
    }
    const double number = value.toDouble();
    // NaN and infinities are refused with kFieldValueOutOfRange rather than stored.
    if (!std::isfinite(number)) {
        throw DataError(formatMessage(message::kFieldValueOutOfRange, {value.toString(), displayLabel()}));
    }
    setData(&number);
}

std::string FloatField::formatDisplay(const Value& value) const {
    if (dataType() != FieldType::Currency) {
        return value.toString();
    }
    char text[64];
    // Currency is shown with exactly two decimals: 3.14159 becomes "3.14" and 2 becomes "2.00".
    std::snprintf(text, sizeof text, "%.2f", value.toDouble());
    return text;
}

int FloatField::defaultDisplayWidth() const {
    return 10;
}

// ---- DateTimeField ----

DateTimeField::DateTimeField(FieldType type) : Field(type, 0) {}

Value DateTimeField::readValue() const {
    switch (dataType()) {
        case FieldType::Date: {
            // Date is stored as an int32 day number and Time as int32 milliseconds. DateTime is
            // stored as a double count of milliseconds, rounded to the nearest integer on read.
            std::int32_t day = 0;
            return getData(&day) ? Value(Date{day}) : Value();
        }
        case FieldType::Time: {
            std::int32_t milliseconds = 0;
            return getData(&milliseconds) ? Value(Time{milliseconds}) : Value();
        }
        default: {
            double milliseconds = 0;
            if (!getData(&milliseconds)) {
                return Value();
            }
            return Value(DateTime{static_cast<std::int64_t>(std::llround(milliseconds))});
        }
    }
}

void DateTimeField::writeValue(const Value& value) {
    if (value.isNull()) {
        setData(nullptr);
        return;
    }
    switch (dataType()) {
        case FieldType::Date: {
            const std::int32_t day = value.toDate().dayNumber;
            setData(&day);
            break;
        }
        case FieldType::Time: {
            const std::int32_t milliseconds = value.toTime().milliseconds;
            setData(&milliseconds);
            break;
        }
        default: {
            const auto milliseconds = static_cast<double>(value.toDateTime().milliseconds);
            setData(&milliseconds);
            break;
        }
    }
}

int DateTimeField::defaultDisplayWidth() const {
    switch (dataType()) {
        case FieldType::Date:
            return 10;
        case FieldType::Time:
            return 8;
        default:
            // 19 is the date width 10 plus one separator plus the time width 8.
            return 19;
    }
}

// ---- BytesField ----

BytesField::BytesField(int size, FieldType type) : Field(type, size) {}

Value BytesField::readValue() const {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(dataSize()));
    if (!getData(data.data())) {
        return Value();
    }
    // Fixed Bytes returns the whole buffer, including any zero padding left by a shorter write.
    // VarBytes starts with a 16-bit length prefix followed by the data.
    if (dataType() == FieldType::Bytes) {
        return Value(Bytes(data.begin(), data.end()));
    }
    std::uint16_t length = 0;
    std::memcpy(&length, data.data(), sizeof length);
    // A stored length past the field's size is cut to the size.
    const std::size_t kept = std::min<std::size_t>(length, static_cast<std::size_t>(size()));
    return Value(Bytes(data.begin() + 2, data.begin() + 2 + static_cast<std::ptrdiff_t>(kept)));
}

void BytesField::writeValue(const Value& value) {
    if (value.isNull()) {
        setData(nullptr);
        return;
    }
    Bytes bytes = value.toBytes();
    // Input longer than size() is cut. Example: size 4 with six bytes keeps the first four, and
    // VarBytes records a length of 4.
    bytes.resize(std::min(bytes.size(), static_cast<std::size_t>(size())));
    std::vector<std::uint8_t> data(static_cast<std::size_t>(dataSize()), 0);
    if (dataType() == FieldType::Bytes) {
        std::copy(bytes.begin(), bytes.end(), data.begin());
    } else {
        const auto length = static_cast<std::uint16_t>(bytes.size());
        std::memcpy(data.data(), &length, sizeof length);
        std::copy(bytes.begin(), bytes.end(), data.begin() + 2);
    }
    setData(data.data());
}

// Every value, whatever its content, is shown as the same placeholder.
std::string BytesField::formatDisplay(const Value& /*value*/) const {
    return std::string(kBytesDisplay);
}

// ---- BlobField ----

BlobField::BlobField(FieldType type) : Field(type, 0) {}

Bytes BlobField::content() const {
    DataSet* owner = dataSet();
    // With no owning dataset, or one that is not active, the content is empty rather than an
    // error.
    if (owner == nullptr || !owner->active()) {
        return {};
    }
    std::unique_ptr<BlobStream> stream = owner->createBlobStream(const_cast<BlobField&>(*this), BlobStreamMode::Read);
    // The buffer is sized from the stream's reported size, with a negative size treated as 0.
    // Reading loops because one read may return fewer bytes. A read of 0 ends early, and the
    // buffer shrinks to what actually arrived.
    Bytes bytes(static_cast<std::size_t>(std::max<std::int64_t>(stream->size(), 0)));
    std::size_t read = 0;
    while (read < bytes.size()) {
        const std::size_t got = stream->read(bytes.data() + read, bytes.size() - read);
        if (got == 0) {
            break;
        }
        read += got;
    }
    bytes.resize(read);
    return bytes;
}

void BlobField::setContent(const Bytes& content) {
    // Routes through setValue rather than writing the stream here.
    setValue(Value(content));
}

Value BlobField::readValue() const {
    // getData(nullptr) serves only as the null test. The content itself comes from the BLOB
    // stream, not from the record buffer.
    if (!getData(nullptr)) {
        return Value();
    }
    Bytes bytes = content();
    if (isMemo()) {
        return Value(std::string(bytes.begin(), bytes.end()));
    }
    return Value(std::move(bytes));
}

void BlobField::writeValue(const Value& value) {
    const Bytes bytes = value.toBytes();
    // The Write stream is opened even when there is nothing to write. Only non-empty content is
    // written to it.
    std::unique_ptr<BlobStream> stream = dataSet()->createBlobStream(*this, BlobStreamMode::Write);
    if (!bytes.empty()) {
        stream->write(bytes.data(), bytes.size());
    }
}

std::string BlobField::formatDisplay(const Value& value) const {
    if (isMemo()) {
        return value.toString();
    }
    // Memo types show their text. Graphic and the other BLOB types show a fixed placeholder,
    // whatever the content.
    return std::string(dataType() == FieldType::Graphic ? kGraphicDisplay : kBlobDisplay);
}

std::unique_ptr<Field> makeField(FieldType type, int size) {
    // The size argument reaches only the String, FixedChar, WideString, Bytes and VarBytes
    // classes; every other class ignores it.
    switch (type) {
        case FieldType::String:
        case FieldType::FixedChar:
            return std::make_unique<StringField>(size, type);
        case FieldType::WideString:
            return std::make_unique<WideStringField>(size);
        case FieldType::SmallInt:
        case FieldType::Word:
        case FieldType::Integer:
        case FieldType::AutoInc:
            return std::make_unique<IntegerField>(type);
        case FieldType::LargeInt:
            return std::make_unique<LargeIntField>();
        case FieldType::Boolean:
            return std::make_unique<BooleanField>();
        case FieldType::Float:
        case FieldType::Currency:
        case FieldType::Bcd:
            return std::make_unique<FloatField>(type);
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime:
            return std::make_unique<DateTimeField>(type);
        case FieldType::Bytes:
        case FieldType::VarBytes:
            return std::make_unique<BytesField>(size, type);
        case FieldType::Blob:
        case FieldType::Memo:
        case FieldType::Graphic:
        case FieldType::FmtMemo:
        case FieldType::OleObject:
        case FieldType::OleContainer:
        case FieldType::TypedBinary:
            return std::make_unique<BlobField>(type);
        case FieldType::Unknown:
            break;
    }
    // Unknown, and any value outside the listed enumerators, ends here.
    throw DataError(formatMessage(message::kFieldTypeUnsupported, {fieldTypeName(type)}));
}

}  // namespace rk::data
