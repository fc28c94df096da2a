/*
 * Exercises Variant, a typed value holder, covering holding, copying and moving values, null rules
 * for empty text, conversion on setters and on changeType or convertTo, borrowed versus owned
 * buffers, and a stored form written to and read back from a stream. Before each test, the fixture
 * installs default format settings and the en_US collation locale, so text conversions do not
 * depend on the host. The stream tests use TestStream. Its write limit simulates a short write,
 * and truncating its byte vector simulates a short read. Error codes are compared through
 * test::errorCodeOf.
 */
#include "engine/types/variant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/exception.h"
#include "engine/types/collation.h"
#include "engine/types/value_text.h"
#include "support/thrown.h"

namespace rk {
namespace {

// Fixed, locale-independent settings for every test of this file.
class VariantTest : public ::testing::Test {
protected:
    // Runs before every test and resets global settings that an earlier test may have changed.
    void SetUp() override {
        setFormatSettings(FormatSettings{});
        setCollationLocale("en_US");
    }
};

TEST_F(VariantTest, BasicHoldingCopyAndMove) {
    Variant v;
    EXPECT_TRUE(v.isNull());
    // A default Variant is null with no type, unlike the case further down where setNull keeps
    // Double as the type.
    EXPECT_EQ(v.dataType(), StorageType::None);
    v.setAsInteger(42);
    EXPECT_EQ(v.dataType(), StorageType::Integer);
    EXPECT_EQ(v.asInteger(), 42);
    v.setAsInteger(7);  // overwritten in place
    EXPECT_EQ(v.asInteger(), 7);

    // The copy is independent: setting v to 8 afterwards leaves the copy at 7, and the copy owns
    // its own bytes.
    Variant copy(v);
    v.setAsInteger(8);
    EXPECT_EQ(copy.asInteger(), 7);
    EXPECT_FALSE(copy.isBorrowed());

    Variant moved(std::move(copy));
    EXPECT_EQ(moved.asInteger(), 7);
    Variant text;
    text.setAsString("Brazil");
    moved = text;
    EXPECT_EQ(moved.dataType(), StorageType::String);
    EXPECT_EQ(moved.asString(), "Brazil");
    EXPECT_EQ(moved.stringLength(), 6);
    // "Brazil" has 6 characters, and dataSize also counts the terminator, giving 7.
    EXPECT_EQ(moved.dataSize(), 7);

    Variant flag;
    flag.setAsBoolean(true);
    EXPECT_TRUE(flag.asBoolean());
    Variant real;
    real.setAsDouble(2.5);
    EXPECT_DOUBLE_EQ(real.asDouble(), 2.5);
    real.setNull();
    EXPECT_TRUE(real.isNull());
    EXPECT_EQ(real.dataType(), StorageType::Double);
}

TEST_F(VariantTest, EmptyTextIsNullAndNullReadsAsEmptyText) {
    Variant ansi;
    ansi.setAsString("");
    EXPECT_TRUE(ansi.isNull());
    Variant wide;
    wide.setAsWideString(u"");
    EXPECT_TRUE(wide.isNull());
    // Constructing with a type gives a null of that type, and setting "" keeps it null instead of
    // attempting a conversion.
    Variant number(StorageType::Integer);
    number.setAsString("");
    EXPECT_TRUE(number.isNull());
    EXPECT_EQ(number.asString(), "");
    EXPECT_EQ(number.asWideString(), u"");
    // Reading this null as a number throws, while reading it as text above yields an empty string.
    EXPECT_EQ(test::errorCodeOf([&] { number.asInteger(); }), 30016);
    EXPECT_EQ(test::errorCodeOf([&] { number.checkNotNull(); }), 30016);
}

TEST_F(VariantTest, SettersConvertIntoAnExistingType) {
    Variant v(StorageType::Integer);
    v.setAsString("42");
    EXPECT_EQ(v.dataType(), StorageType::Integer);
    EXPECT_EQ(v.asInteger(), 42);
    try {
        v.setAsString("abc");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), 30051);
        EXPECT_EQ(e.text(), "Cannot cast from 'STRING' to 'INTEGER'");
    }
    // After the failed cast the value is null but still typed Integer, so the earlier 42 is lost.
    EXPECT_TRUE(v.isNull());  // the old buffer went first
    EXPECT_EQ(v.dataType(), StorageType::Integer);
}

TEST_F(VariantTest, BorrowedBufferIsNotOwned) {
    int32_t slot = 5;
    Variant v;
    // With false, setData points at slot without copying it, so the variant sees the later change
    // to 6.
    v.setData(&slot, 4, false, StorageType::Integer);
    EXPECT_TRUE(v.isBorrowed());
    slot = 6;
    EXPECT_EQ(v.asInteger(), 6);
    v.setAsInteger(9);  // drops the borrowed pointer, never writes through it
    EXPECT_FALSE(v.isBorrowed());
    EXPECT_EQ(slot, 6);

    Variant source;
    source.setAsString("shared");
    Variant view;
    // With false, assign shares the source buffer (same data pointer), while the default assign
    // below copies it.
    view.assign(source, false);
    EXPECT_TRUE(view.isBorrowed());
    EXPECT_EQ(view.data(), source.data());
    Variant deep;
    deep.assign(source);
    EXPECT_NE(deep.data(), source.data());
    EXPECT_EQ(deep.asString(), "shared");

    // Moving hands the borrowed bytes on; changing the value copies them first.
    Variant moved(std::move(view));
    EXPECT_TRUE(moved.isBorrowed());
    // The moved-from variant is left null.
    EXPECT_TRUE(view.isNull());
    int32_t counter = 41;
    Variant borrowedNumber;
    borrowedNumber.setData(&counter, 4, false, StorageType::Integer);
    // Changing a borrowed value first makes a private copy, so the result is -41 while counter
    // stays 41.
    borrowedNumber.negate();
    EXPECT_FALSE(borrowedNumber.isBorrowed());
    EXPECT_EQ(borrowedNumber.asInteger(), -41);
    EXPECT_EQ(counter, 41);
}

TEST_F(VariantTest, GetDataChecksTheBufferSize) {
    Variant v;
    v.setAsLargeInt(1);
    char small[4];
    // A 4-byte buffer cannot hold the large int, so getData throws rather than truncating.
    EXPECT_EQ(test::errorCodeOf([&] { v.getData(small, 4); }), 20056);
    int64_t out = 0;
    EXPECT_TRUE(v.getData(&out, 8));
    EXPECT_EQ(out, 1);
    // A null variant makes getData return false.
    EXPECT_FALSE(Variant(StorageType::Integer).getData(&out, 8));
}

TEST_F(VariantTest, ChangeTypeTurnsAFailedConversionIntoNull) {
    Variant v;
    v.setAsString("12.5");
    v.changeType(StorageType::Double);
    EXPECT_DOUBLE_EQ(v.asDouble(), 12.5);
    Variant bad;
    bad.setAsString("twelve");
    bad.changeType(StorageType::Double);
    EXPECT_TRUE(bad.isNull());
    EXPECT_EQ(bad.dataType(), StorageType::Double);
    Variant strict;
    strict.setAsString("twelve");
    // convertTo throws on the same text that changeType turned into a null, and a different code
    // is used for Bytes.
    EXPECT_EQ(test::errorCodeOf([&] { strict.convertTo(StorageType::Double); }), 30051);
    EXPECT_EQ(test::errorCodeOf([&] { strict.convertTo(StorageType::Bytes); }), 30052);
}

TEST_F(VariantTest, ClobBecomesStringByGainingItsTerminator) {
    Variant v;
    // The nine bytes are passed without a terminator. Converting to String adds one, so dataSize
    // becomes 10.
    v.setData("memo text", 9, true, StorageType::Clob);
    v.convertTo(StorageType::String);
    EXPECT_EQ(v.dataSize(), 10);
    EXPECT_EQ(v.asString(), "memo text");
}

// A memory stream that can be cut short after `limit` bytes.
struct TestStream {
    std::vector<uint8_t> bytes;
    size_t position = 0;
    size_t limit = SIZE_MAX;
    int64_t write(const void* data, int64_t count) {
        // room is what the limit leaves after the bytes already stored. For example, with limit 2,
        // an empty vector and count 6, only 2 bytes are kept and 2 is returned.
        const size_t room = limit - std::min(limit, bytes.size());
        const int64_t n = static_cast<int64_t>(std::min(static_cast<size_t>(count), room));
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
        return n;
    }
    int64_t read(void* data, int64_t count) {
        // Returns fewer than count near the end and 0 at the end, which lets callers detect a
        // short read.
        const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(bytes.size() - position));
        if (n > 0) {
            std::memcpy(data, bytes.data() + position, static_cast<size_t>(n));
        }
        position += static_cast<size_t>(n);
        return n;
    }
};

TEST_F(VariantTest, StoredFormRoundTripsAndReportsShortStreams) {
    Variant value;
    value.setAsString("abc");
    TestStream stream;
    value.saveToStream(stream);
    EXPECT_EQ(stream.bytes, (std::vector<uint8_t>{3, 0, 4, 0, 0, 0, 'a', 'b', 'c', 0}));
    Variant loaded(StorageType::Integer);
    // Loading replaces the Integer type with the type stored in the stream.
    loaded.loadFromStream(stream);
    EXPECT_EQ(loaded.dataType(), StorageType::String);
    EXPECT_EQ(loaded.asString(), "abc");

    TestStream nullStream;
    // Even a null Date writes a record, and it loads back as a null that keeps the Date type.
    Variant(StorageType::Date).saveToStream(nullStream);
    EXPECT_EQ(nullStream.bytes, (std::vector<uint8_t>{15, 255}));
    loaded.loadFromStream(nullStream);
    EXPECT_TRUE(loaded.isNull());
    EXPECT_EQ(loaded.dataType(), StorageType::Date);

    for (size_t cut = 0; cut < 4; ++cut) {
        TestStream shortWrite;
        // Each cut stops the stream at a later point, and saving reports a distinct code of 10179
        // plus cut. Reading the same prefix back reports 10183 plus cut.
        shortWrite.limit = std::vector<size_t>{0, 1, 2, 6}[cut];
        EXPECT_EQ(test::errorCodeOf([&] { value.saveToStream(shortWrite); }), 10179 + static_cast<int>(cut));
        TestStream shortRead;
        shortRead.bytes.assign(stream.bytes.begin(), stream.bytes.begin() + static_cast<long>(shortWrite.limit));
        EXPECT_EQ(test::errorCodeOf([&] { loaded.loadFromStream(shortRead); }), 10183 + static_cast<int>(cut));
    }
    // A damaged size larger than the data does not allocate it up front.
    TestStream damaged;
    damaged.bytes = {3, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'x'};
    EXPECT_EQ(test::errorCodeOf([&] { loaded.loadFromStream(damaged); }), 10186);
}

}  // namespace
}  // namespace rk
