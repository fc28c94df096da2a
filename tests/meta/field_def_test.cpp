/*
 * Checks field definitions and their list. It covers how a column type and size map to a storage
 * type and to memory and disk sizes, where fields land in a record behind the null-flag bytes, and
 * that every member survives a save and load. Stored forms are built with StoredBytes and read
 * back from every truncation, and damaged bytes and counts are refused with member-specific codes.
 * A global default-expression parser is swapped in to check when defaults get parsed; because it
 * is process-wide state, the last test clears it before its local parser is destroyed.
 */
#include "engine/meta/field_def.h"

#include <gtest/gtest.h>

#include <optional>

#include "engine/base/exception.h"
#include "meta/stored_bytes.h"
#include "support/thrown.h"

namespace rk {
namespace {

using test::errorCodeOf;
using test::savedBytes;
using test::StoredBytes;
using test::streamOf;

// Compares every stored member, including the default value's raw bytes, so a load that changes
// any of them fails.
void expectSameField(const FieldDef& a, const FieldDef& b) {
    SCOPED_TRACE(a.name());
    EXPECT_EQ(a.name(), b.name());
    EXPECT_EQ(a.objectId(), b.objectId());
    EXPECT_EQ(a.dataType(), b.dataType());
    EXPECT_EQ(a.columnType(), b.columnType());
    EXPECT_EQ(a.size(), b.size());
    EXPECT_EQ(a.memoryDataSize(), b.memoryDataSize());
    EXPECT_EQ(a.diskDataSize(), b.diskDataSize());
    EXPECT_EQ(a.blobCompressionAlgorithm(), b.blobCompressionAlgorithm());
    EXPECT_EQ(a.blobCompressionMode(), b.blobCompressionMode());
    EXPECT_EQ(a.blobBlockSize(), b.blobBlockSize());
    EXPECT_EQ(a.autoincIncrement(), b.autoincIncrement());
    EXPECT_EQ(a.autoincInitialValue(), b.autoincInitialValue());
    EXPECT_EQ(a.autoincMinValue(), b.autoincMinValue());
    EXPECT_EQ(a.autoincMaxValue(), b.autoincMaxValue());
    EXPECT_EQ(a.autoincCycled(), b.autoincCycled());
    EXPECT_EQ(a.defaultValue().dataType(), b.defaultValue().dataType());
    EXPECT_EQ(a.defaultValue().isNull(), b.defaultValue().isNull());
    EXPECT_TRUE(std::ranges::equal(a.defaultValue().bytes(), b.defaultValue().bytes()));
}

// Creates the field inside the list and sets its name, then its type; the returned reference is
// used to set the remaining members.
FieldDef& addField(FieldDefs& fields, std::string_view name, ColumnType type, int32_t size) {
    FieldDef& field = fields.createAndAdd();
    field.setName(name);
    field.setDataType(type, size);
    return field;
}

TEST(FieldDefTest, DataSizesFollowTheTypeAndSize) {
    struct Case {
        ColumnType type;
        int32_t size;
        StorageType storage;
        int32_t memorySize;
        int32_t diskSize;
    };
    // As the cases show, a String of 20 takes 21 bytes and a WideString of 20 takes (20 + 1) × 2 =
    // 42. A Guid of 38 becomes a Char of 39, and the BLOB-like types take 10 bytes in memory but 6
    // on disk.
    const Case cases[] = {
        {ColumnType::String, 20, StorageType::String, 21, 21},
        {ColumnType::WideString, 20, StorageType::WideString, 42, 42},
        {ColumnType::Blob, 0, StorageType::Blob, 10, 6},
        {ColumnType::WideMemo, 0, StorageType::WideClob, 10, 6},
        {ColumnType::AutoIncLargeInt, 0, StorageType::LargeInt, 8, 8},
        {ColumnType::Extended, 0, StorageType::Extended, 10, 10},
        {ColumnType::Guid, 38, StorageType::Char, 39, 39},
        {ColumnType::VarBytes, 16, StorageType::VarBytes, 17, 17},
    };
    for (const auto& c : cases) {
        FieldDef field;
        field.setDataType(c.type, c.size);
        EXPECT_EQ(field.dataType(), c.storage) << columnTypeName(c.type);
        EXPECT_EQ(field.memoryDataSize(), c.memorySize) << columnTypeName(c.type);
        EXPECT_EQ(field.diskDataSize(), c.diskSize) << columnTypeName(c.type);
    }

    FieldDef field;
    // Type None is refused and reported by the name 'Unknown'.
    const Exception unsupported = test::thrown([&] { field.setDataType(ColumnType::None, 0); });
    EXPECT_EQ(unsupported.code(), 30007);
    EXPECT_EQ(unsupported.text(), "Unsupported data type 'Unknown'");
    // Sizes below 0 or above kMaxSize are refused with 30613.
    EXPECT_EQ(errorCodeOf([&] { field.setDataType(ColumnType::String, -1); }), 30613);
    EXPECT_EQ(errorCodeOf([&] { field.setDataType(ColumnType::String, FieldDef::kMaxSize + 1); }), 30613);
    EXPECT_EQ(field.columnType(), ColumnType::None) << "a refused type leaves the field as it was";
}

TEST(FieldDefsTest, OffsetsFollowTheNullFlagsAndTheSlotsBefore) {
    struct Case {
        std::vector<std::pair<ColumnType, int32_t>> types;
        std::vector<int32_t> memoryOffsets;
        std::vector<int32_t> diskOffsets;
        int32_t memoryRecordSize;
        int32_t diskRecordSize;
    };
    // Builds n SmallInt fields of 2 bytes each: nine of them need a second flag byte, so the first
    // offset moves from 1 to 2 and the record grows from 17 to 2 + 9 × 2 = 20.
    const auto smallInts = [](int n) {
        return std::vector<std::pair<ColumnType, int32_t>>(n, {ColumnType::SmallInt, 0});
    };
    // One null-flag byte per eight fields comes first. Integer lands at 1, Memo at 1 + 4 = 5, and
    // the String at 5 + 10 = 15 in memory and 5 + 6 = 11 on disk. The WideChar of 3 takes 8 bytes
    // at 36 and 32, giving record sizes of 44 and 40; no fields means no flag byte.
    const Case cases[] = {
        // One flag byte; a BLOB takes 10 bytes in memory and 6 on disk.
        {{{ColumnType::Integer, 0}, {ColumnType::Memo, 0}, {ColumnType::String, 20}, {ColumnType::WideChar, 3}},
         {1, 5, 15, 36},
         {1, 5, 11, 32},
         44,
         40},
        {smallInts(3), {1, 3, 5}, {1, 3, 5}, 7, 7},
        {smallInts(8), {1, 3, 5, 7, 9, 11, 13, 15}, {1, 3, 5, 7, 9, 11, 13, 15}, 17, 17},
        {smallInts(9), {2, 4, 6, 8, 10, 12, 14, 16, 18}, {2, 4, 6, 8, 10, 12, 14, 16, 18}, 20, 20},
        {{}, {}, {}, 0, 0},
    };
    for (const auto& c : cases) {
        FieldDefs fields;
        for (const auto& [type, size] : c.types)
            addField(fields, "F" + std::to_string(fields.count()), type, size);
        // calculateOffsets fills in the offsets and record sizes read below.
        fields.calculateOffsets();
        std::vector<int32_t> memory, disk;
        for (int i = 0; i < fields.count(); ++i) {
            memory.push_back(fields[i].memoryOffset());
            disk.push_back(fields[i].diskOffset());
        }
        EXPECT_EQ(memory, c.memoryOffsets);
        EXPECT_EQ(disk, c.diskOffsets);
        EXPECT_EQ(fields.memoryRecordSize(), c.memoryRecordSize);
        EXPECT_EQ(fields.diskRecordSize(), c.diskRecordSize);
    }

    // Two WideStrings of the largest size make a record that calculateOffsets refuses with 30614.
    FieldDefs huge;
    for (int i = 0; i < 2; ++i)
        addField(huge, "W" + std::to_string(i), ColumnType::WideString, FieldDef::kMaxSize);
    EXPECT_EQ(errorCodeOf([&] { huge.calculateOffsets(); }), 30614);
}

// Every column type with members away from their defaults, through a list written and read back.
TEST(FieldDefsTest, EveryColumnTypeReadsBackAsWritten) {
    FieldDefs fields;
    // Walks the ColumnType values from 1 to Guid, so every type in that range gets a field named
    // after its columnTypeName.
    for (int t = 1; t <= static_cast<int>(ColumnType::Guid); ++t) {
        const auto type = static_cast<ColumnType>(t);
        FieldDef& field = addField(fields, std::string("Field_") + std::string(columnTypeName(type)), type,
                                   isSizedColumnType(type) || type == ColumnType::Guid ? 10 + t : 0);
        field.setObjectId(100 + t);
        // The autoincrement members get values away from their defaults of 1, 0, 0 and INT64_MAX,
        // including a negative increment and INT64_MIN.
        field.setAutoincIncrement(-t);
        field.setAutoincInitialValue(int64_t{1} << 40);
        field.setAutoincMinValue(INT64_MIN);
        field.setAutoincMaxValue(t);
        field.setAutoincCycled(t % 2 == 0);
        // BLOB settings are set only on BLOB types, since other types do not store them; the type
        // numbered 31 gets block size 0, so zero must read back as well.
        if (isBlobColumnType(type)) {
            field.setBlobCompressionAlgorithm(static_cast<uint8_t>(t % 4));
            field.setBlobCompressionMode(9);
            field.setBlobBlockSize(t == 31 ? 0 : 524288);
        }
    }
    // Defaults are given as text and converted by a Variant of the field's own storage type, so
    // each one reads back in that type.
    const std::pair<std::string_view, std::string_view> defaults[] = {
        {"Field_STRING", "Untitled"}, {"Field_INTEGER", "42"},
        {"Field_FLOAT", "2.5"},       {"Field_DATE", "2024-01-15"},
        {"Field_LOGICAL", "TRUE"},    {"Field_WIDESTRING", "wide"},
        {"Field_CURRENCY", "9.99"},   {"Field_LARGEINT", "-70000000000"},
        {"Field_TIME", "13:45:00"},
    };
    for (const auto& [name, text] : defaults) {
        FieldDef* field = fields.fieldByName(name);
        ASSERT_NE(field, nullptr) << name;
        Variant value(field->dataType());
        value.setAsString(text);
        field->setDefaultValue(value);
    }
    // A NULL default that still carries the Integer storage type, which must survive the load.
    Variant typedNull(StorageType::Integer);
    fields.fieldByName("Field_SMALLINT")->setDefaultValue(typedNull);
    fields.calculateOffsets();

    MemoryStream stream;
    fields.saveToStream(stream);
    stream.setPosition(0);
    FieldDefs loaded;
    // The placeholder is dropped by loadFromStream, which replaces the list's contents.
    addField(loaded, "Replaced", ColumnType::Integer, 0);
    loaded.loadFromStream(stream);
    // The whole stream is consumed, so no stored member is left unread.
    EXPECT_EQ(stream.position(), stream.size());
    ASSERT_EQ(loaded.count(), fields.count());
    for (int i = 0; i < fields.count(); ++i) {
        expectSameField(loaded[i], fields[i]);
        EXPECT_EQ(loaded[i].memoryOffset(), fields[i].memoryOffset()) << "reading calculates the offsets";
        EXPECT_EQ(loaded[i].diskOffset(), fields[i].diskOffset());
    }
}

TEST(FieldDefTest, AFieldOfNoBlobTypeReadsBackTheDefaultBlobSettings) {
    FieldDef field;
    // The BLOB settings are kept in memory but not written for an Integer field, so the loaded
    // field holds the defaults 102400, 0 and 0.
    field.setDataType(ColumnType::Integer, 0);
    field.setBlobCompressionAlgorithm(2);
    field.setBlobCompressionMode(5);
    field.setBlobBlockSize(4096);
    MemoryStream stream;
    field.saveToStream(stream);
    stream.setPosition(0);
    FieldDef loaded;
    loaded.loadFromStream(stream);
    EXPECT_EQ(loaded.blobBlockSize(), 102400);
    EXPECT_EQ(loaded.blobCompressionAlgorithm(), 0);
    EXPECT_EQ(loaded.blobCompressionMode(), 0);

    // Valid ranges end at algorithm 3 and mode 9, and block sizes start at 0; one step past each
    // is refused with 30613.
    EXPECT_EQ(errorCodeOf([&] { field.setBlobCompressionAlgorithm(4); }), 30613);
    EXPECT_EQ(errorCodeOf([&] { field.setBlobCompressionMode(10); }), 30613);
    EXPECT_EQ(errorCodeOf([&] { field.setBlobBlockSize(-1); }), 30613);
}

// The stored form written out from the layout, member by member: the name, the object id, the two
// types, the size, the BLOB settings for BLOB types only, the four autoincrement numbers, the cycle
// flag and the default value as a stored value. Each field is written to exactly these bytes, read
// back from them, and a read cut inside any member fails with that member's number.
TEST(FieldDefTest, StoredFormMatchesTheLayoutByteForByte) {
    FieldDef title;
    title.setName("Title");
    title.setObjectId(7);
    title.setDataType(ColumnType::String, 50);
    Variant abc(StorageType::String);
    abc.setAsString("abc");
    title.setDefaultValue(abc);
    StoredBytes titleBytes;
    // The String field stores no BLOB settings, and its autoincrement members hold their defaults.
    // The default value is its type byte, then 0 for not NULL, then a four-byte size and "abc"
    // with its zero.
    titleBytes.name("Title", 10160, 10161)
        .i32(7, 10162)
        .u8(3, 10174)
        .u8(2, 10175)
        .i32(50, 10176)
        .i64(1, 10188)
        .i64(0, 10189)
        .i64(0, 10190)
        .i64(INT64_MAX, 10191)
        .u8(0, 10192)
        .u8(3, 10183)
        .u8(0, 10184)
        .i32(4, 10185)
        .raw({'a', 'b', 'c', 0}, 10186);

    FieldDef summary;
    summary.setName("Summary");
    summary.setObjectId(9);
    summary.setDataType(ColumnType::Memo, 0);
    summary.setBlobCompressionAlgorithm(1);
    summary.setBlobCompressionMode(6);
    summary.setBlobBlockSize(524288);
    summary.setAutoincIncrement(2);
    summary.setAutoincInitialValue(5);
    summary.setAutoincMinValue(-3);
    summary.setAutoincMaxValue(1000);
    summary.setAutoincCycled(true);
    StoredBytes summaryBytes;
    // The Memo field stores its algorithm, mode and block size between the size and the
    // autoincrement numbers; its NULL default is type byte 0 followed by 255, with nothing after.
    summaryBytes.name("Summary", 10160, 10161)
        .i32(9, 10162)
        .u8(19, 10174)
        .u8(33, 10175)
        .i32(0, 10176)
        .u8(1, 10177)
        .u8(6, 10178)
        .i32(524288, 10187)
        .i64(2, 10188)
        .i64(5, 10189)
        .i64(-3, 10190)
        .i64(1000, 10191)
        .u8(1, 10192)
        .u8(0, 10183)
        .u8(255, 10184);

    // Each field is saved and compared, read back in full, then read from each prefix of its
    // bytes.
    for (const auto& [field, expected] : {std::pair(&title, &titleBytes), std::pair(&summary, &summaryBytes)}) {
        SCOPED_TRACE(field->name());
        EXPECT_EQ(savedBytes(*field), expected->bytes());
        auto stream = streamOf(expected->bytes());
        FieldDef loaded;
        loaded.loadFromStream(stream);
        expectSameField(loaded, *field);
        // A cut at any byte must fail with the code errorAt gives for the member that byte belongs
        // to.
        for (size_t cut = 0; cut < expected->bytes().size(); ++cut) {
            auto shortStream = streamOf(expected->bytes(), cut);
            FieldDef partial;
            const Exception e = test::thrown([&] { partial.loadFromStream(shortStream); });
            EXPECT_EQ(e.code(), expected->errorAt(cut)) << "cut at " << cut;
        }
    }
    // "Title" takes one size byte and five letters, so the object id starts at 6; a stream of 8
    // leaves only 2 of its 4 bytes, as the message reports.
    const Exception e = test::thrown([&] {
        auto stream = streamOf(titleBytes.bytes(), 8);
        FieldDef().loadFromStream(stream);
    });
    EXPECT_EQ(e.text(), "Cannot read from stream. Position = 6, Stream size = 8, Block size = 4, Bytes Read = 2");
}

// Values no field holds, patched into the stored bytes of a VARCHAR(50) field with the default
// 'abc' (offsets: id 6, data type 10, column type 11, size 12, default value 49) and a MEMO field
// (BLOB settings at 18, 19, 20).
TEST(FieldDefTest, DamagedStoredValuesAreRefused) {
    FieldDef text;
    text.setName("Title");
    text.setDataType(ColumnType::String, 50);
    Variant abc(StorageType::String);
    abc.setAsString("abc");
    text.setDefaultValue(abc);
    FieldDef memo;
    memo.setName("Summary");
    memo.setDataType(ColumnType::Memo, 0);

    struct Case {
        const char* what;
        const FieldDef* field;
        size_t offset;
        std::vector<uint8_t> patch;
        int code;
    };
    // For Title, the id is at 6 to 9, the types at 10 and 11, the size at 12 to 15, and four
    // eight-byte autoincrement numbers end at 47. The cycle flag is at 48, the default type at 49,
    // the NULL byte at 50, the size at 51 to 54, and "abc" with its zero at 55 to 58. The patch 0,
    // 0, 0, 0x80 reads as 0x80000000, a negative int32.
    const Case cases[] = {
        {"object id -2", &text, 6, {0xFE, 0xFF, 0xFF, 0xFF}, 10162},
        {"column type 0", &text, 11, {0}, 10175},
        {"column type 37", &text, 11, {37}, 10175},
        {"data type of another column type", &text, 10, {7}, 10174},
        {"negative size", &text, 12, {0xFF, 0xFF, 0xFF, 0xFF}, 10176},
        {"default of storage type 25", &text, 49, {25}, 10186},
        {"default of no type with a value", &text, 49, {0}, 10186},
        {"default integer of four bytes read as a small integer", &text, 49, {6}, 10186},
        {"default text without its zero", &text, 58, {'d'}, 10186},
        {"compression algorithm 4", &memo, 18, {4}, 10177},
        {"compression mode 10", &memo, 19, {10}, 10178},
        {"negative BLOB block size", &memo, 20, {0, 0, 0, 0x80}, 10187},
    };
    for (const auto& c : cases) {
        auto bytes = savedBytes(*c.field);
        std::copy(c.patch.begin(), c.patch.end(), bytes.begin() + static_cast<ptrdiff_t>(c.offset));
        auto stream = streamOf(bytes);
        FieldDef loaded;
        const Exception e = test::thrown([&] { loaded.loadFromStream(stream); });
        EXPECT_EQ(e.code(), c.code) << c.what;
        // Each of these messages contains "Invalid".
        EXPECT_NE(e.text().find("Invalid"), std::string::npos) << c.what << ": " << e.text();
    }
    const Exception e = test::thrown([&] {
        auto bytes = savedBytes(text);
        // Column type 99 is outside the known types, and the message gives both the value and the
        // offset it was read at.
        bytes[11] = 99;
        auto stream = streamOf(bytes);
        FieldDef().loadFromStream(stream);
    });
    EXPECT_EQ(e.text(), "Invalid column type read from stream: 99. Position = 11");
}

TEST(FieldDefsTest, DamagedCountsAreRefusedBeforeAnyFieldIsMade) {
    FieldDefs fields;
    addField(fields, "A", ColumnType::Integer, 0);
    addField(fields, "B", ColumnType::String, 10);
    addField(fields, "C", ColumnType::Integer, 0);
    const auto bytes = savedBytes(fields);
    // -1 is negative, 4 claims one more field than is stored, and INT32_MAX far exceeds the bytes;
    // all three are refused with 10194 before any field is added.
    for (const int32_t count : {-1, 4, INT32_MAX}) {
        auto patched = bytes;
        for (int i = 0; i < 4; ++i)
            patched[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(count) >> (8 * i));
        auto stream = streamOf(patched);
        FieldDefs loaded;
        EXPECT_EQ(errorCodeOf([&] { loaded.loadFromStream(stream); }), 10194) << count;
        EXPECT_EQ(loaded.count(), 0);
    }

    // A list cut inside its last field keeps the fields before it.
    auto stream = streamOf(bytes, bytes.size() - 1);
    // The last byte belongs to C's default value and fails with 10184, while A and B have already
    // been added.
    FieldDefs partial;
    EXPECT_EQ(errorCodeOf([&] { partial.loadFromStream(stream); }), 10184);
    ASSERT_EQ(partial.count(), 2);
    EXPECT_EQ(partial[1].name(), "B");
}

// A parser that takes any text ending in "()" for an expression.
class CallParser : public DefaultExpressionParser {
public:
    // Keeps the parsed text so a test can tell which default produced the expression; evaluate
    // returns an empty Variant.
    struct Call : DefaultExpression {
        Variant evaluate() const override { return Variant(); }
        std::string text;
    };
    std::unique_ptr<DefaultExpression> parse(std::string_view text) const override {
        ++calls;
        if (!text.ends_with("()"))
            return nullptr;
        auto call = std::make_unique<Call>();
        call->text = text;
        return call;
    }
    mutable int calls = 0;
};

TEST(FieldDefTest, DefaultExpressionsAreAskedForWheneverTheDefaultChanges) {
    CallParser parser;
    // The parser pointer is global, so it has to be cleared at the end of this test, before parser
    // goes out of scope.
    setDefaultExpressionParser(&parser);
    const auto text = [](std::string_view value) {
        Variant v(StorageType::String);
        v.setAsString(value);
        return v;
    };
    // Returns the parsed text, or "literal" when the field holds no expression made by CallParser.
    const auto expressionOf = [](const FieldDef& field) {
        const auto* call = dynamic_cast<const CallParser::Call*>(field.defaultExpression());
        return call ? call->text : std::string("literal");
    };

    FieldDef field;
    field.setDataType(ColumnType::DateTime, 0);
    field.setDefaultValue(text("NOW()"));
    EXPECT_EQ(expressionOf(field), "NOW()");
    EXPECT_EQ(field.defaultValue().asString(), "NOW()") << "the text itself is kept";

    FieldDef copy;
    // assign parses the text again, giving the copy an expression object of its own.
    copy.assign(field);
    EXPECT_EQ(expressionOf(copy), "NOW()") << "a copy parses its own";
    EXPECT_NE(copy.defaultExpression(), field.defaultExpression());

    // A loaded field parses its default again from the stored text.
    auto stream = streamOf(savedBytes(field));
    FieldDef loaded;
    loaded.loadFromStream(stream);
    EXPECT_EQ(expressionOf(loaded), "NOW()");

    field.setDefaultValue(text("abc"));
    EXPECT_EQ(expressionOf(field), "literal");
    // Recorded so the next two settings can be shown not to reach the parser at all.
    const int calls = parser.calls;
    Variant number(StorageType::Integer);
    number.setAsInteger(5);
    field.setDefaultValue(number);
    field.setDefaultValue(Variant(StorageType::String));
    EXPECT_EQ(parser.calls, calls) << "numbers and NULL are never parsed";
    EXPECT_EQ(field.defaultExpression(), nullptr);

    // Clearing the global parser also makes every later default a literal.
    setDefaultExpressionParser(nullptr);
    field.setDefaultValue(text("NOW()"));
    EXPECT_EQ(field.defaultExpression(), nullptr) << "without a parser every default is a literal";
}

}  // namespace
}  // namespace rk
