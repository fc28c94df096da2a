/*
 * Exercises Variant, the typed value holder, and the compareValues kernel beneath it. The tests
 * cover conversions between storage types and to and from text, the error codes and messages of
 * failed casts, and three-way comparison with optional NULL codes, case folding and partial key
 * lengths. They also cover in-place arithmetic. Small helpers build a Variant of one storage type
 * or copy and convert one. Text rendering and text order depend on process-wide format settings
 * and the collation locale, so the fixture resets both before each test.
 */
#include "engine/types/value_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/exception.h"
#include "engine/types/collation.h"
#include "engine/types/value_text.h"
#include "engine/types/variant.h"
#include "support/thrown.h"

namespace rk {
namespace {

using S = StorageType;

class ValueBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ConversionsRenderAsText installs a comma decimal separator and leaves it in place, so
        // each test must start from the defaults.
        setFormatSettings(FormatSettings{});
        setCollationLocale("en_US");
    }
};

Variant text(std::string_view value) {
    Variant v;
    v.setAsString(value);
    return v;
}

Variant wide(std::u16string_view value) {
    Variant v;
    v.setAsWideString(value);
    return v;
}

Variant integer(int32_t value) {
    Variant v;
    v.setAsInteger(value);
    return v;
}

// Converts a copy, so the source holder keeps its type and can be reused across cases.
Variant ofType(S type, const Variant& source) {
    Variant v(source);
    v.convertTo(type);
    return v;
}

TEST_F(ValueBufferTest, ConversionsRenderAsText) {
    struct Case {
        Variant value;
        S to;
        std::string expected;
    };
    Variant date;
    date.setAsDateNumber(encodeDayNumber(2024, 3, 7));
    Variant noDate;
    noDate.setAsDateNumber(kNoDate);
    Variant midnight;
    midnight.setAsTimeNumber(0);
    Variant stamp;
    stamp.setAsTimeStamp({encodeDayNumber(2024, 3, 7), encodeTimeNumber(13, 5, 9)});
    Variant cardinal;
    cardinal.setAsCardinal(4000000000u);
    Variant byteWrap;
    byteWrap.setAsByte(255);
    Variant real;
    real.setAsDouble(1.5e20);
    Variant small;
    small.setAsDouble(0.000015);
    Variant money;
    money.setAsCurrency(12.34567);
    Variant flag;
    flag.setAsBoolean(true);
    // Empty dates and times render as empty text: kNoDate and a midnight time both give "", while
    // a timestamp writes both date and time. Currency shows four decimals, so 12.34567 becomes
    // 12.3457. The doubles 1.5e20 and 0.000015 take an exponent form, while a double 3 prints as
    // plain 3.
    const Case cases[] = {
        {integer(-42), S::String, "-42"}, {cardinal, S::String, "4000000000"},
        {byteWrap, S::WideString, "255"}, {real, S::String, "1.5E20"},
        {small, S::String, "1.5E-5"},     {ofType(S::Double, integer(3)), S::String, "3"},
        {money, S::String, "12.3457"},    {flag, S::String, "True"},
        {date, S::String, "2024-03-07"},  {noDate, S::String, ""},
        {midnight, S::String, ""},        {stamp, S::String, "2024-03-07 13:05:09"},
        {wide(u"Zoë"), S::String, "Zoë"},
    };
    for (const Case& c : cases) {
        Variant v(c.value);
        v.convertTo(c.to);
        // The streamed message names the source storage type of a failing case.
        EXPECT_EQ(v.asString(), c.expected) << storageTypeName(c.value.dataType());
    }
    // The float separator follows the settings when writing, but never when reading.
    FormatSettings comma;
    comma.decimalSeparator = ",";
    setFormatSettings(comma);
    Variant half;
    half.setAsDouble(2.5);
    EXPECT_EQ(half.asString(), "2,5");
    EXPECT_DOUBLE_EQ(text("2.5").asDouble(), 2.5);
    EXPECT_EQ(test::errorCodeOf([] { text("2,5").asDouble(); }), 30051);
    // The currency reader differs from the double reader here: it accepts the comma form and gives
    // 2.5.
    EXPECT_DOUBLE_EQ(text("2,5").asCurrency(), 2.5);
}

TEST_F(ValueBufferTest, ConversionsFromText) {
    // Surrounding spaces are ignored when reading a number from text.
    EXPECT_EQ(text(" 42 ").asInteger(), 42);
    // 70000 does not fit 16 bits, and keeping the low bits gives 70000 - 65536 = 4464.
    EXPECT_EQ(text("70000").asSmallInt(), static_cast<int16_t>(70000));  // narrowed to the low bits
    EXPECT_EQ(text("9000000000").asLargeInt(), 9000000000);
    EXPECT_DOUBLE_EQ(text("-1.25e2").asDouble(), -125.0);
    // Currency keeps four decimal places, so 1.23456 rounds to 1.2346.
    EXPECT_DOUBLE_EQ(text("1.23456").asCurrency(), 1.2346);
    EXPECT_EQ(text("2024-01-15").asDateNumber(), encodeDayNumber(2024, 1, 15));
    EXPECT_EQ(text("2024/01/15").asDateNumber(), encodeDayNumber(2024, 1, 15));
    EXPECT_EQ(text("2024 01 15 13:45:00").asTimeStamp(),
              (TimeStamp{encodeDayNumber(2024, 1, 15), encodeTimeNumber(13, 45, 0)}));
    EXPECT_EQ(text("13:45:30").asTimeNumber(), encodeTimeNumber(13, 45, 30));
    EXPECT_EQ(text("1:05 PM").asTimeNumber(), encodeTimeNumber(13, 5, 0));
    // Not the digit-group form, so the locale's short date reads it (and fails).
    EXPECT_EQ(test::errorCodeOf([] { text("20240115").asDateNumber(); }), 30051);
    // A date in the digit-group shape whose day does not exist fails with the same code as an
    // unreadable date.
    EXPECT_EQ(test::errorCodeOf([] { text("2024-02-30").asDateNumber(); }), 30051);

    // Only these spellings read as true; other text, including yes, T and 0, reads as false
    // without an error.
    for (const char* yes : {"TRUE", "true", "1"}) {
        EXPECT_TRUE(text(yes).asBoolean()) << yes;
    }
    for (const char* no : {"yes", "0", "T"}) {
        EXPECT_FALSE(text(no).asBoolean()) << no;
    }
    Variant clob;
    // The length argument bounds the data, so reads stop after two bytes even though no terminator
    // follows.
    clob.setData("12", 2, true, S::Clob);  // no terminator
    EXPECT_EQ(clob.asInteger(), 12);
    EXPECT_EQ(clob.asString(), "12");
}

TEST_F(ValueBufferTest, ConversionFailuresNameBothTypes) {
    struct Case {
        Variant value;
        S to;
        int code;
        std::string message;
    };
    Variant flag;
    flag.setAsBoolean(true);
    Variant money;
    money.setAsCurrency(1);
    Variant huge;
    huge.setAsDouble(1e300);
    Variant blob;
    blob.setData("xy", 2, true, S::Blob);
    // In these cases, 30051 comes from a source value that cannot be read or does not fit the
    // target, and 30052 from a pair of types with no conversion at all. The messages use display
    // names such as FLOAT for Double, LOGICAL for Boolean, MEMO for Clob and Unknown for None.
    const Case cases[] = {
        {text("abc"), S::Integer, 30051, "Cannot cast from 'STRING' to 'INTEGER'"},
        {text("1x"), S::Double, 30051, "Cannot cast from 'STRING' to 'FLOAT'"},
        {text("99999999999"), S::Integer, 30051, "Cannot cast from 'STRING' to 'INTEGER'"},
        {huge, S::Integer, 30051, "Cannot cast from 'FLOAT' to 'INTEGER'"},
        {huge, S::Single, 30051, "Cannot cast from 'FLOAT' to 'SINGLE'"},
        {flag, S::Date, 30052, "Cannot cast from 'LOGICAL' to 'DATE'"},
        {flag, S::Currency, 30052, "Cannot cast from 'LOGICAL' to 'CURRENCY'"},
        {money, S::Time, 30052, "Cannot cast from 'CURRENCY' to 'TIME'"},
        {blob, S::String, 30052, "Cannot cast from 'BLOB' to 'STRING'"},
        {text("a"), S::Clob, 30052, "Cannot cast from 'STRING' to 'MEMO'"},
        {text("a"), S::Bytes, 30052, "Cannot cast from 'STRING' to 'BYTES'"},
        {integer(1), S::None, 30052, "Cannot cast from 'INTEGER' to 'Unknown'"},
    };
    for (const Case& c : cases) {
        Variant v(c.value);
        try {
            // A conversion that returns instead of throwing counts as a failure of the case.
            v.convertTo(c.to);
            ADD_FAILURE() << c.message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.code(), c.code) << c.message;
            EXPECT_EQ(e.text(), c.message);
        }
    }
}

TEST_F(ValueBufferTest, NumericAndDateConversions) {
    Variant real;
    real.setAsDouble(-2.75);
    // A double is truncated toward zero, so -2.75 gives -2, and that whole part also serves
    // directly as a day number.
    EXPECT_EQ(real.asInteger(), -2);
    EXPECT_EQ(real.asDateNumber(), -2);
    Variant big;
    big.setAsLargeInt(0x100000005LL);
    // 0x100000005 keeps only its low 32 bits, 5, when read as an integer or as a day number.
    EXPECT_EQ(big.asInteger(), 5);
    EXPECT_EQ(big.asDateNumber(), 5);
    Variant stamp;
    stamp.setAsTimeStamp({740000, 43200000});
    EXPECT_DOUBLE_EQ(stamp.asDouble(), 740000.5);  // the day number, not a DateTime
    EXPECT_EQ(stamp.asInteger(), 740000);
    Variant timeOnly;
    timeOnly.setAsTimeStamp({kNoDate, 21600000});
    // With no date, the double is just the time fraction: 21600000 ms is a quarter of 86400000. A
    // nonzero time alone reads as true.
    EXPECT_DOUBLE_EQ(timeOnly.asDouble(), 0.25);
    EXPECT_TRUE(timeOnly.asBoolean());
    Variant fromFloat;
    fromFloat.setAsDouble(5.5);
    // 5.5 splits into day 5 and half a day, 43200000 ms.
    EXPECT_EQ(fromFloat.asTimeStamp(), (TimeStamp{5, 43200000}));
    Variant time;
    time.setAsTimeNumber(1000);
    EXPECT_EQ(time.asTimeStamp(), (TimeStamp{kNoDate, 1000}));
    // A time alone has no date part, so its date is kNoDate, and a kNoDate date reads as false.
    EXPECT_EQ(time.asDateNumber(), kNoDate);
    Variant date;
    date.setAsDateNumber(kNoDate);
    EXPECT_FALSE(date.asBoolean());
    Variant extended;
    extended.setAsExtended(1.0L / 3);
    EXPECT_EQ(extended.asExtended(), 1.0L / 3);  // all 64 bits of the x87 mantissa survive
}

TEST_F(ValueBufferTest, CardinalTextReadsBackTheWholeUnsignedRange) {
    // These values straddle INT32_MAX, so the upper half of the unsigned range is read back
    // through both narrow and wide text.
    for (const uint32_t value : {0u, 2147483647u, 2147483648u, 4000000000u, 4294967295u}) {
        Variant cardinal;
        cardinal.setAsCardinal(value);
        Variant back(S::Cardinal);
        back.setAsString(cardinal.asString());
        EXPECT_EQ(back.asCardinal(), value) << cardinal.asString();
        EXPECT_EQ(ofType(S::Cardinal, wide(utf8ToUtf16(cardinal.asString()))).asCardinal(), value);
    }
    EXPECT_EQ(text("-1").asCardinal(), 4294967295u);  // a negative number keeps its low bits
    // The text 4294967296, one past the unsigned maximum, fails, and so does -2147483649, one
    // below INT32_MIN.
    EXPECT_EQ(test::errorCodeOf([] { text("4294967296").asCardinal(); }), 30051);
    EXPECT_EQ(test::errorCodeOf([] { text("-2147483649").asCardinal(); }), 30051);
    // The integer reader keeps to the signed range, so the same text fails there.
    EXPECT_EQ(test::errorCodeOf([] { text("4000000000").asInteger(); }), 30051);
}

TEST_F(ValueBufferTest, DatesAndTimesConvertIntoEachOther) {
    Variant date;
    date.setAsDateNumber(encodeDayNumber(2024, 1, 15));
    // A date converted to a time becomes midnight, time number 0.
    Variant asTime = ofType(S::Time, date);
    EXPECT_EQ(asTime.asTimeNumber(), 0);  // midnight
    EXPECT_EQ(ofType(S::Time, ofType(S::Date, text("2024-01-15"))).asTimeNumber(), 0);

    Variant time;
    time.setAsTimeNumber(encodeTimeNumber(13, 5, 9));
    // A time has no date, so converting it to a date gives kNoDate, which renders as empty text.
    EXPECT_EQ(ofType(S::Date, time).asDateNumber(), kNoDate);
    EXPECT_EQ(ofType(S::Date, time).asString(), "");
    // A time becomes a date-time on no date, which reads as its time of day.
    const Variant stamp = ofType(S::DateTime, time);
    EXPECT_EQ(stamp.asTimeStamp(), (TimeStamp{kNoDate, encodeTimeNumber(13, 5, 9)}));
    EXPECT_EQ(stamp.asString(), "13:05:09");
    EXPECT_EQ(ofType(S::WideString, stamp).asWideString(), u"13:05:09");
    // On a time-only stamp, asDateTime gives the same fraction of a day as asTime gives for the
    // time.
    EXPECT_DOUBLE_EQ(stamp.asDateTime(), time.asTime());
    EXPECT_EQ(ofType(S::Time, stamp).asTimeNumber(), encodeTimeNumber(13, 5, 9));
}

// Comparison of two holders through the kernel, with NULL codes.
CompareResult cmp(const Variant& a, const Variant& b, bool caseInsensitive = false, bool partial = false) {
    // The second argument asks for NULL codes, so a NULL operand yields FirstNull, SecondNull or
    // BothNull instead of being ordered.
    return a.compare(b, true, caseInsensitive, partial);
}

TEST_F(ValueBufferTest, ComparisonAcrossStorageTypes) {
    using R = CompareResult;
    Variant date;
    date.setAsDateNumber(encodeDayNumber(2024, 1, 15));
    Variant dateTime;
    dateTime.setAsTimeStamp({encodeDayNumber(2024, 1, 15), 1});
    Variant nine;
    nine.setAsByte(9);
    Variant trueFlag;
    trueFlag.setAsBoolean(true);
    Variant one;
    one.setData("\x01\x00", 2, true, S::Logical);
    Variant falseFlag;
    falseFlag.setAsBoolean(false);
    Variant money;
    money.setAsCurrency(2.5);
    Variant nan;
    nan.setAsDouble(std::nan(""));
    Variant minusOne;
    minusOne.setAsLargeInt(-1);
    Variant maxCardinal;
    maxCardinal.setAsCardinal(0xFFFFFFFFu);
    Variant clobA;
    clobA.setData("apple", 5, true, S::Clob);
    Variant clobB;
    clobB.setData("Banana", 6, true, S::Clob);
    const Variant null(S::Integer);

    struct Case {
        const Variant& a;
        const Variant& b;
        R expected;
        const char* what;
    };
    const Variant ten = text("10");
    const Variant isoDate = text("2024-01-15");
    const Variant later = text("2024-01-16");
    // The byte 9 meets the text as "9", and "10" sorts before it. The date-time is one millisecond
    // past midnight, so the bare date is Less. A Logical holding byte 1 equals true, NaN against 1
    // is Equal, and -1 against 0xFFFFFFFF is Less, so signed and unsigned values compare by value,
    // not by bit pattern.
    const Case cases[] = {
        {null, integer(1), R::FirstNull, "null first"},
        {integer(1), null, R::SecondNull, "null second"},
        {null, null, R::BothNull, "both null"},
        {ten, nine, R::Less, "a number meets a text as text"},
        {isoDate, date, R::Equal, "text read as a date"},
        {date, later, R::Less, "date against later text"},
        {date, dateTime, R::Less, "date meets date-time at midnight"},
        {one, trueFlag, R::Equal, "any two true values"},
        {falseFlag, trueFlag, R::Less, "false before true"},
        {money, integer(2), R::Greater, "currency against integer"},
        {nan, integer(1), R::Equal, "unordered is equal"},
        {minusOne, maxCardinal, R::Less, "signed against unsigned"},
        {clobA, clobB, R::Less, "CLOBs as text"},
        {wide(u"abc"), text("abd"), R::Less, "wide against ANSI"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cmp(c.a, c.b), c.expected) << c.what;
    }

    // Without NULL codes NULL sorts below every value and two NULLs are equal.
    EXPECT_EQ(null.compare(integer(1)), R::Less);
    EXPECT_EQ(integer(1).compare(null), R::Greater);
    EXPECT_EQ(null.compare(null), R::Equal);
    // compareValuesSigned returns an int; with the third field set only on the first reference, it
    // gives -1.
    EXPECT_EQ(compareValuesSigned({S::Integer, {}, true}, {S::Integer, {}, false}), -1);
}

TEST_F(ValueBufferTest, BytesCompareByteForByte) {
    using R = CompareResult;
    // Builds a Bytes holder with an explicit length, so embedded zero bytes are kept.
    auto bytes = [](std::string_view value) {
        Variant v;
        v.setData(value.data(), static_cast<int32_t>(value.size()), true, S::Bytes);
        return v;
    };
    using namespace std::string_view_literals;
    struct Case {
        std::string_view a;
        std::string_view b;
        R expected;
    };
    for (const Case& c : {
             Case{"a\0b"sv, "a\0c"sv, R::Less}, Case{"a\0c"sv, "a\0b"sv, R::Greater},
             Case{"a\0b"sv, "a\0b"sv, R::Equal},
             Case{"ab"sv, "ab\0"sv, R::Less},  // a shorter value that is a prefix comes first
             Case{"B"sv, "a"sv, R::Less},      // bytes, not the text collation
             Case{"a"sv, "A"sv, R::Greater}, Case{"\x7f"sv, "\x80"sv, R::Less},  // unsigned
         }) {
        // Bytes compare as unsigned bytes, with a shorter prefix first. So 'B' (0x42) is below 'a'
        // (0x61), and 0x7f is below 0x80.
        EXPECT_EQ(cmp(bytes(c.a), bytes(c.b)), c.expected);
        EXPECT_EQ(cmp(bytes(c.a), bytes(c.b), true), c.expected) << "case never matters for bytes";
    }
}

TEST_F(ValueBufferTest, ComparisonFailures) {
    Variant blob;
    blob.setData("xy", 2, true, S::Blob);
    Variant bytes;
    bytes.setData("xy", 2, true, S::VarBytes);
    try {
        // Two Blobs, like two VarBytes below, have no order and throw 30047, while a Blob against
        // another type throws 30044 naming both types.
        cmp(blob, blob);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), 30047);
        EXPECT_EQ(e.text(), "Unknown DataType: 'BLOB'");
    }
    try {
        cmp(blob, integer(1));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), 30044);
        EXPECT_EQ(e.text(), "Cannot compare Incompatible DataTypes: 'BLOB' and 'INTEGER'");
    }
    EXPECT_EQ(test::errorCodeOf([&] { cmp(bytes, bytes); }), 30047);
    EXPECT_EQ(test::errorCodeOf([&] { cmp(text("x"), text("2024-99-99")); }), 0);  // text against text never converts
    Variant date;
    date.setAsDateNumber(1);
    // Against a date, the text is read as a date, so unreadable text fails with the conversion
    // code 30051.
    EXPECT_EQ(test::errorCodeOf([&] { cmp(text("no date"), date); }), 30051);
    const int32_t value = 1;
    // A ValueRef is built by hand over a local int32_t: the type, a span over its bytes, and a
    // false third field.
    const ValueRef one{S::Integer, {reinterpret_cast<const uint8_t*>(&value), sizeof value}, false};
    // A reference with empty data and a false third field fails with 30140, whether it claims
    // Integer or String.
    EXPECT_EQ(test::errorCodeOf([&] { compareValues({S::Integer, {}, false}, one); }), 30140);
    EXPECT_EQ(test::errorCodeOf([&] { compareValues({S::String, {}, false}, one); }), 30140);
}

TEST_F(ValueBufferTest, TextOrderFollowsTheCollation) {
    using R = CompareResult;
    EXPECT_EQ(cmp(text("abc"), text("ABC")), R::Less);  // lower case first at equal letters
    EXPECT_EQ(cmp(text("abc"), text("ABC"), true), R::Equal);
    EXPECT_EQ(cmp(text("apple"), text("Banana")), R::Less);  // not byte order
    // Ignoring case still keeps accents: É sorts like E, so Émile comes before Eric, and émile
    // matches ÉMILE yet stays above emile.
    EXPECT_EQ(cmp(text("Émile"), text("Eric"), true), R::Less);
    EXPECT_EQ(cmp(text("émile"), text("ÉMILE"), true), R::Equal);
    EXPECT_EQ(cmp(text("emile"), text("émile"), true), R::Less);  // accents still count
    EXPECT_EQ(cmp(wide(u"ÉCOLE"), wide(u"école"), true), R::Equal);
    EXPECT_EQ(cmp(text("a-b"), text("ab")), R::Less);  // punctuation is not ignored

    // A partial comparison compares only as many characters as the key has.
    EXPECT_EQ(cmp(text("Smithson"), text("Smith"), false, true), R::Equal);
    EXPECT_EQ(cmp(text("Smithson"), text("Smith")), R::Greater);
    // A value shorter than the key stays Less; it is not padded to the key's five characters.
    EXPECT_EQ(cmp(text("Smi"), text("Smith"), false, true), R::Less);
    // A key length that ends inside a character of the value never splits it: "Zoë" is cut
    // to "Zo", not to "Zo" and half an "ë".
    EXPECT_EQ(cmp(text("Zoëlla"), text("Zoë"), false, true), R::Equal);
    // The key ab has two characters, so the value is cut to a and the emoji, a whole character
    // though it is two UTF-16 units, and that sorts below ab.
    EXPECT_EQ(cmp(wide(u"a\U0001F600b"), wide(u"ab"), false, true), R::Less);
}

// A partial match of one key is one run of the full order, whatever the accents and case.
TEST_F(ValueBufferTest, PartialMatchesOfAKeyAreOneRunOfTheFullOrder) {
    using R = CompareResult;
    const std::vector<std::string> words = {
        "Zod",    "Zoe",    "ZOE",     "zoe",      "Zoé",     "Zoë", "zoë",   "Zoeb",  "zoeb",  "Zoëlla",
        "Zof",    "Zo",     "Z",       "Zoe-",     "Zoe b",   "Zœ",  "Smith", "SMITH", "smíth", "Smithson",
        "Smi",    "Straße", "Strasse", "Strassen", "STRASSE", "ae",  "æon",   "Aeon",  "Ærø",   "ZOË",
        "Élodie", "elodie", "Eloïse",  "Emile",    "Étienne", "a😀b", "ab",    "Zoeé",  "Zoê"};
    const std::vector<std::string> keys = {"Zoe", "zoë", "Zo", "Z",  "Smith", "smi", "Stras", "Straß",
                                           "ae",  "Æ",   "é",  "El", "Élo",   "a😀",  "Zoeb"};
    for (const bool caseInsensitive : {false, true}) {
        for (const bool wideText : {false, true}) {
            auto value = [&](const std::string& t) { return wideText ? wide(utf8ToUtf16(t)) : text(t); };
            std::vector<std::string> sorted = words;
            // Words are sorted by full comparison, without NULL codes, and the stable sort keeps
            // input order among equal words.
            std::stable_sort(sorted.begin(), sorted.end(), [&](const std::string& a, const std::string& b) {
                return value(a).compare(value(b), false, caseInsensitive) == R::Less;
            });
            for (const std::string& key : keys) {
                const Variant k = value(key);
                // The trace collects every word and its rank so far, so a failure shows the whole
                // sequence.
                std::string trace;
                int previous = 0;
                for (const std::string& word : sorted) {
                    // Each word is compared partially against the key. Ranks 0, 1 and 2 stand for
                    // Less, Equal and Greater and must never fall along the sorted list, so the
                    // Equal words form one unbroken run.
                    const R result = value(word).compare(k, false, caseInsensitive, true);
                    const int rank = result == R::Less ? 0 : (result == R::Equal ? 1 : 2);
                    trace += word + "=" + std::to_string(rank) + " ";
                    EXPECT_GE(rank, previous) << "key '" << key << "': " << trace;
                    previous = rank;
                    // rfind at position 0 tests for a byte prefix; any word that literally starts
                    // with the key must fall in the Equal run.
                    if (word.rfind(key, 0) == 0) {
                        EXPECT_EQ(result, R::Equal) << word << " starts with " << key;
                    }
                }
            }
        }
    }
    // The run of "Zoe" takes in its accented and case variants, which sort among its extensions.
    struct Case {
        const char* word;
        R expected;
    };
    for (const Case& c : {Case{"Zod", R::Less}, Case{"Zoe", R::Equal}, Case{"Zoë", R::Equal}, Case{"Zoeb", R::Equal},
                          Case{"ZOËLLA", R::Equal}, Case{"Zof", R::Greater}, Case{"Zo", R::Less}}) {
        // Case sensitivity is on here, yet ZOËLLA and Zoë still fall in the Equal run, while Zo,
        // shorter than the key, is Less.
        EXPECT_EQ(cmp(text(c.word), text("Zoe"), false, true), c.expected) << c.word;
    }
}

// The partial length counts characters of the key, never bytes or UTF-16 units.
TEST_F(ValueBufferTest, PartialLengthCountsCharacters) {
    using R = CompareResult;
    const std::string value = "Zoëx";
    const std::string key = "Zoëy";
    // Both sizes include the terminator, and the third argument carries the partial length in
    // characters.
    auto partial = [&](int32_t length) {
        return compareValues({S::String, {reinterpret_cast<const uint8_t*>(value.c_str()), value.size() + 1}, false},
                             {S::String, {reinterpret_cast<const uint8_t*>(key.c_str()), key.size() + 1}, false},
                             {length, false});
    };
    // Three characters cover Zoë in both strings, though ë takes two UTF-8 bytes, so the result is
    // Equal.
    EXPECT_EQ(partial(3), R::Equal);
    EXPECT_EQ(partial(4), R::Less);  // four characters take in the differing "x" and "y"
    // Three characters take in the emoji as one, and then c against b decides.
    EXPECT_EQ(cmp(wide(u"a\U0001F600c"), wide(u"a\U0001F600b"), false, true), R::Greater);
}

TEST_F(ValueBufferTest, ArithmeticInTheCommonType) {
    Variant sum = integer(2147483647);
    sum.add(integer(1));
    EXPECT_EQ(sum.asInteger(), INT32_MIN);  // wraps in the type's width

    Variant date;
    date.setAsDateNumber(100);
    date.add(integer(3));
    EXPECT_EQ(date.dataType(), S::Date);
    // A date plus an integer stays a Date, moved by that many days: 100 + 3 = 103.
    EXPECT_EQ(date.asDateNumber(), 103);

    Variant late;
    late.setAsTimeStamp({10, 23 * 3600000});
    // Adding a timestamp to itself adds days and milliseconds with a carry: 10 + 10 days and 23 +
    // 23 hours give 20 days and 46 hours, that is {21, 22 hours}.
    late.add(late);
    EXPECT_EQ(late.asTimeStamp(), (TimeStamp{21, 22 * 3600000}));

    Variant day;
    day.setAsDateNumber(500);
    Variant noon;
    noon.setAsTimeNumber(43200000);
    day.add(noon);  // a date plus a time of day is that date at that time
    EXPECT_EQ(day.asTimeStamp(), (TimeStamp{500, 43200000}));

    Variant words = text("Star");
    words.add(integer(1));
    // With text on the left, addition appends the right operand's text form.
    EXPECT_EQ(words.asString(), "Star1");
    Variant wideWords = wide(u"Zoë ");
    wideWords.add(text("Ünal"));
    EXPECT_EQ(wideWords.asWideString(), u"Zoë Ünal");

    Variant flag;
    flag.setAsBoolean(false);
    Variant yes;
    yes.setAsBoolean(true);
    flag.add(yes);
    // Adding true to false gives true.
    EXPECT_TRUE(flag.asBoolean());

    Variant product;
    product.setAsByte(200);
    Variant two;
    two.setAsByte(2);
    product.multiply(two);
    // Byte arithmetic wraps at 256: 200 * 2 = 400, less 256, gives 144.
    EXPECT_EQ(product.asByte(), 144);

    Variant quotient = integer(-7);
    quotient.divide(integer(2));
    // Integer division truncates toward zero, so -7 / 2 gives -3.
    EXPECT_EQ(quotient.asInteger(), -3);
    Variant real;
    real.setAsDouble(1);
    real.divide(integer(4));
    EXPECT_DOUBLE_EQ(real.asDouble(), 0.25);

    Variant negated;
    negated.setAsWord(1);
    negated.negate();
    // Negating the Word 1 wraps in 16 bits to 65535, and negating a Boolean flips it.
    EXPECT_EQ(negated.asWord(), 65535);
    Variant notFlag;
    notFlag.setAsBoolean(true);
    notFlag.negate();
    EXPECT_FALSE(notFlag.asBoolean());
}

TEST_F(ValueBufferTest, ArithmeticWithNullsAndFailures) {
    const Variant null(S::Integer);
    Variant number = integer(1);
    number.add(null);
    // A NULL operand makes a numeric sum NULL, but text plus NULL keeps the text.
    EXPECT_TRUE(number.isNull());
    Variant words = text("keep");
    words.add(null);
    EXPECT_EQ(words.asString(), "keep");
    Variant emptyText(S::String);
    emptyText.add(integer(5));
    // A NULL String takes the type and value of what is added to it.
    EXPECT_EQ(emptyText.dataType(), S::Integer);
    EXPECT_EQ(emptyText.asInteger(), 5);
    Variant nullNumber(S::Integer);
    nullNumber.multiply(integer(2));
    // Multiplying a NULL leaves it NULL.
    EXPECT_TRUE(nullNumber.isNull());

    struct Case {
        int expectedCode;
        std::string message;
        std::function<void()> action;
    };
    Variant stamp;
    stamp.setAsTimeStamp({1, 2});
    Variant flag;
    flag.setAsBoolean(true);
    // Integer and floating division by zero share 30128 with different messages. Non-numeric
    // operands give 30126 for * and 30127 for /, and negating a String or a DateTime gives 30123.
    const Case cases[] = {
        {30128, "Division error: Division by zero", [] { integer(1).divide(integer(0)); }},
        {30128, "Division error: Floating point division by zero",
         [] {
             Variant v;
             v.setAsDouble(1);
             v.divide(integer(0));
         }},
        {30126, "Not numeric argument in numeric operator '*'", [] { text("a").multiply(text("b")); }},
        {30127, "Not numeric argument in numeric operator '/'", [] { text("a").divide(integer(2)); }},
        {30123, "Cannot invert value with not numeric type 'STRING'", [] { text("a").negate(); }},
        {30123, "Cannot invert value with not numeric type 'DATETIME'", [&] { Variant(stamp).negate(); }},
        {30052, "Cannot cast from 'LOGICAL' to 'Unknown'",
         [&] {
             Variant v(flag);
             Variant date;
             date.setAsDateNumber(1);
             // Adding a Date to a Boolean fails with 30052, a cast whose target is named Unknown.
             v.add(date);
         }},
    };
    for (const Case& c : cases) {
        // Any case whose action returns without throwing is reported as a failure with its
        // expected message.
        try {
            c.action();
            ADD_FAILURE() << c.message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.code(), c.expectedCode);
            EXPECT_EQ(e.text(), c.message);
        }
    }
}

}  // namespace
}  // namespace rk
