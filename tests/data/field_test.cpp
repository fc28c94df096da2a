// Fields of every type written and read through the dataset's field data and BLOB streams;
// default and persistent fields; the errors of fields.
#include "data/field.h"

#include <gtest/gtest.h>

#include "data/field_kinds.h"
#include "data/memory_dataset.h"

namespace rk::data {
namespace {

using test::Column;
using test::MemoryDataSet;

// Builds a dataset with one column per field type under test; the sizes limit String and FixedChar
// to bytes, WideString to characters, and Bytes and VarBytes to bytes. The component name "Movies"
// is the prefix that the dataset-level error messages in the tests below carry.
std::unique_ptr<MemoryDataSet> everyType() {
    auto dataSet = std::make_unique<MemoryDataSet>(std::vector<Column>{{"S", FieldType::String, 10},
                                                                       {"W", FieldType::WideString, 5},
                                                                       {"SI", FieldType::SmallInt},
                                                                       {"I", FieldType::Integer},
                                                                       {"WD", FieldType::Word},
                                                                       {"L", FieldType::LargeInt},
                                                                       {"B", FieldType::Boolean},
                                                                       {"F", FieldType::Float},
                                                                       {"C", FieldType::Currency},
                                                                       {"D", FieldType::Date},
                                                                       {"T", FieldType::Time},
                                                                       {"DT", FieldType::DateTime},
                                                                       {"BY", FieldType::Bytes, 3},
                                                                       {"VB", FieldType::VarBytes, 4},
                                                                       {"M", FieldType::Memo},
                                                                       {"G", FieldType::Graphic},
                                                                       {"AI", FieldType::AutoInc},
                                                                       {"FC", FieldType::FixedChar, 4}});
    dataSet->setComponentName("Movies");
    return dataSet;
}

// Writes one record of every type, posts it, then closes and reopens the dataset so each value is
// read back from the stored row rather than from the edit buffer.
TEST(FieldTest, EachTypeKeepsItsValueThroughThePost) {
    struct Case {
        const char* field;
        Value input;
        Value stored;  // what value() gives back after the post
        const char* text;
        const char* display;
    };
    // The inputs exercise conversion and truncation. " 42 " is trimmed and "yes" becomes True.
    // "aéééééé" is 13 bytes (1 + 6×2), and the cut at 10 keeps 9 bytes, because a fifth é would
    // take bytes 10 and 11. The Time value is (7·60+5)·60000 = 25,500,000 ms. The LargeInt value
    // is 2^53+1, which a double cannot hold, so it must travel as a 64-bit integer. Bytes{1,2} is
    // padded to the fixed size 3, and VarBytes drops its fifth byte.
    const Case cases[] = {
        {"S", Value("aéééééé"), Value("aéééé"), "aéééé", "aéééé"},  // cut at 10 bytes, not inside a character
        {"FC", Value("ABCDE"), Value("ABCD"), "ABCD", "ABCD"},
        {"W", Value("Ωmega!"), Value("Ωmega"), "Ωmega", "Ωmega"},
        {"SI", Value("-123"), Value(std::int16_t{-123}), "-123", "-123"},
        {"I", Value(" 42 "), Value(42), "42", "42"},
        {"WD", Value("65535"), Value(65535), "65535", "65535"},
        {"AI", Value(7), Value(7), "7", "7"},
        {"L", Value("9007199254740993"), Value(std::int64_t{9007199254740993}), "9007199254740993", "9007199254740993"},
        {"B", Value("yes"), Value(true), "True", "True"},
        {"F", Value("0.1"), Value(0.1), "0.1", "0.1"},
        {"C", Value(12.5), Value(Currency{12.5}), "12.5", "12.50"},
        {"D", Value("2024-02-29"), Value(makeDate(2024, 2, 29)), "2024-02-29", "2024-02-29"},
        {"T", Value("07:05"), Value(Time{(7 * 60 + 5) * 60000}), "07:05:00", "07:05:00"},
        {"DT", Value("2024-02-29 07:05:03.250"), Value("2024-02-29 07:05:03.250").convertedTo(ValueType::DateTime),
         "2024-02-29 07:05:03.250", "2024-02-29 07:05:03.250"},
        {"BY", Value(Bytes{1, 2}), Value(Bytes{1, 2, 0}), std::string("\1\2\0", 3).c_str(), "(Bytes)"},
        {"VB", Value(Bytes{9, 8, 7, 6, 5}), Value(Bytes{9, 8, 7, 6}), "\t\b\a\6", "(Bytes)"},
        {"M", Value("A long summary"), Value("A long summary"), "A long summary", "A long summary"},
        {"G", Value(Bytes{0xFF, 0xD8}), Value(Bytes{0xFF, 0xD8}), "\xFF\xD8", "(GRAPHIC)"},
    };
    auto dataSet = everyType();
    dataSet->open();
    dataSet->append();
    // All values go into the one appended record before the single post; setting fields needs the
    // Insert state that append() entered.
    for (const Case& c : cases) {
        dataSet->fieldByName(c.field).setValue(c.input);
    }
    dataSet->post();
    dataSet->close();
    dataSet->open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const Field& field = dataSet->fieldByName(c.field);
        EXPECT_FALSE(field.isNull());
        EXPECT_EQ(field.value(), c.stored);
        // BY's text holds a zero byte, which a comparison against a const char* would stop at, so
        // it is checked on its own after the loop with an explicit length.
        if (std::string_view(c.field) != "BY") {
            EXPECT_EQ(field.asString(), c.text);
        }
        EXPECT_EQ(field.displayText(), c.display);
    }
    const Field& bytes = dataSet->fieldByName("BY");
    EXPECT_EQ(bytes.asString(), std::string("\1\2\0", 3));
    // Cross-type reads: integer 42 read as float, 0.1 read as integer, a nonzero integer read as
    // true, the date part of the DateTime, and the currency read as a plain number.
    EXPECT_EQ(dataSet->fieldByName("I").asFloat(), 42.0);
    EXPECT_EQ(dataSet->fieldByName("F").asInteger(), 0);
    EXPECT_TRUE(dataSet->fieldByName("I").asBoolean());
    EXPECT_EQ(dataSet->fieldByName("DT").asDateTime().date(), makeDate(2024, 2, 29));
    EXPECT_EQ(dataSet->fieldByName("C").asCurrency(), 12.5);
}

TEST(FieldTest, ValuesThatDoNotFitAreRefusedAndEmptyTextClears) {
    struct Case {
        const char* field;
        const char* text;
        const char* error;
        const char* valid;
    };
    // Each row pairs a text that the field must refuse, with the exact message expected, and a
    // text that it must accept afterwards.
    const Case cases[] = {
        {"SI", "70000", "70000 is not a valid value for field 'SI'", "-32768"},
        {"WD", "-1", "-1 is not a valid value for field 'WD'", "0"},
        {"I", "12abc", "'12abc' is not a valid integer value", "+12"},
        {"L", "1e3", "'1e3' is not a valid integer value", "1000"},
        {"F", "1,5", "'1,5' is not a valid floating point value", "1e3"},
        {"D", "2024-13-01", "'2024-13-01' is not a valid date", "2024-12-01"},
        {"T", "12:60", "'12:60' is not a valid time", "12:59"},
        {"B", "maybe", "'maybe' is not a valid boolean value", "N"},
    };
    auto dataSet = everyType();
    dataSet->open();
    dataSet->append();
    // For each field: a refused text leaves the field null, a valid one sets it, and blank text
    // clears it again.
    for (const Case& c : cases) {
        Field& field = dataSet->fieldByName(c.field);
        try {
            field.setAsString(c.text);
            ADD_FAILURE() << c.field << " took " << c.text;
        } catch (const DataError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        EXPECT_TRUE(field.isNull()) << c.field;
        field.setAsString(c.valid);
        EXPECT_FALSE(field.isNull()) << c.field;
        field.setAsString("  ");
        EXPECT_TRUE(field.isNull()) << c.field << ": blank text clears a field that is not text";
    }
    // A String field also treats empty text as null, not as a zero-length value.
    Field& title = dataSet->fieldByName("S");
    title.setAsString("");
    EXPECT_TRUE(title.isNull()) << "empty text is no value";
    dataSet->fieldByName("M").setAsString("memo");
    // clear() nulls a BLOB field just as blank text does for the scalar fields.
    dataSet->fieldByName("M").clear();
    EXPECT_TRUE(dataSet->fieldByName("M").isNull());
}

TEST(FieldTest, FieldsNeedAWritingStateAndTheirDefinitions) {
    auto dataSet = everyType();
    dataSet->open();
    // With no persistent fields, opening creates one default field per column, 18 here.
    EXPECT_EQ(dataSet->fieldCount(), 18) << "default fields, one per definition";
    // fieldNo() counts from 1 in column order, while fields().at() below is 0-based, so index 2 is
    // the third column.
    EXPECT_EQ(dataSet->fieldByName("W").fieldNo(), 2);
    EXPECT_EQ(dataSet->fields().at(2).fieldName(), "SI");
    // Lookup by name ignores case, and displayWidth follows the column size.
    EXPECT_EQ(dataSet->fieldByName("s").displayWidth(), 10);
    // Runs an action and returns the DataError message it threw, or "no error", so each
    // expectation compares the text.
    auto errorOf = [](const std::function<void()>& action) -> std::string {
        try {
            action();
        } catch (const DataError& e) {
            return e.what();
        }
        return "no error";
    };
    // The dataset is open but browsing, since nothing has called append or edit, so writing a
    // field is refused.
    EXPECT_EQ(errorOf([&] { dataSet->fieldByName("S").setAsString("x"); }),
              "Movies: Dataset not in edit or insert mode");
    EXPECT_EQ(errorOf([&] { dataSet->fieldByName("Nonesuch"); }), "Movies: Field 'Nonesuch' not found");
    EXPECT_EQ(errorOf([&] { dataSet->fields().at(18); }), "Field index out of range");
    EXPECT_EQ(errorOf([&] { dataSet->createField(FieldType::String, "X", 5); }),
              "Movies: Cannot perform this operation on an open dataset");
    dataSet->append();
    // A read-only field refuses writes even in Insert state.
    dataSet->fieldByName("I").setReadOnly(true);
    EXPECT_EQ(errorOf([&] { dataSet->fieldByName("I").setAsInteger(1); }), "Movies: Field 'I' cannot be modified");
    dataSet->cancel();
    dataSet->close();
    // Closing destroys default fields, which leaves the field list empty and lets persistent
    // fields be created next.
    EXPECT_EQ(dataSet->fieldCount(), 0) << "default fields go when the dataset closes";

    // Persistent fields stay; one without a definition keeps the dataset from opening.
    Field& title = dataSet->createField(FieldType::String, "S", 10);
    title.setRequired(true);
    title.setDisplayLabel("Movie title");
    dataSet->createField(FieldType::String, "Director", 20);
    // "Director" has no matching column, so open fails. The dataset stays inactive and every
    // record buffer it allocated has been freed.
    EXPECT_EQ(errorOf([&] { dataSet->open(); }), "Movies: Field 'Director' not found");
    EXPECT_FALSE(dataSet->active());
    EXPECT_EQ(dataSet->bufferCount(), 0);
    EXPECT_EQ(errorOf([&] { dataSet->createField(FieldType::Unknown, "U"); }), "Field type Unknown is not supported");

    // Starts again with only a persistent "S", so open makes no default fields and the field count
    // stays 1.
    dataSet->fields().clear();
    dataSet->createField(FieldType::String, "S", 10).setDisplayLabel("Movie title");
    dataSet->fieldByName("S").setRequired(true);
    dataSet->open();
    EXPECT_EQ(dataSet->fieldCount(), 1);
    dataSet->append();
    // The required-field message names the field by its display label, not by its field name.
    EXPECT_EQ(errorOf([&] { dataSet->post(); }), "Movies: Field 'Movie title' must have a value");
    dataSet->cancel();
    dataSet->close();
    // Persistent fields survive close, unlike the default fields above.
    EXPECT_EQ(dataSet->fieldCount(), 1);
}

TEST(FieldTest, BlobFieldsReadAndWriteThroughTheDatasetsStreams) {
    auto dataSet = everyType();
    dataSet->open();
    dataSet->append();
    auto& memo = dynamic_cast<BlobField&>(dataSet->fieldByName("M"));
    EXPECT_TRUE(memo.isMemo());
    EXPECT_TRUE(memo.isNull());
    {
        // A Write stream starts with empty content. After "Summary" is written, seeking to 0 and
        // writing "s" overwrites the first byte, which gives "summary".
        std::unique_ptr<BlobStream> stream = dataSet->createBlobStream(memo, BlobStreamMode::Write);
        stream->write("Summary", 7);
        stream->seek(0, SeekOrigin::Begin);
        stream->write("s", 1);
        EXPECT_FALSE(dataSet->modified()) << "the change is told when the stream closes";
    }
    // Destroying the stream at the end of the block is what reports the change and sets the
    // not-null flag.
    EXPECT_TRUE(dataSet->modified());
    EXPECT_EQ(memo.asString(), "summary");
    dataSet->post();
    // Column 14 (0-based) is M, and row 0 is the only row, so this reads the posted BLOB text.
    EXPECT_EQ(dataSet->storedText(0, 14), "summary");

    dataSet->edit();
    {
        // ReadWrite keeps the existing 7 bytes. Seeking to the end and writing 12 more gives 19
        // characters.
        std::unique_ptr<BlobStream> stream = dataSet->createBlobStream(memo, BlobStreamMode::ReadWrite);
        EXPECT_EQ(stream->size(), 7);
        stream->seek(0, SeekOrigin::End);
        stream->write(" of the plot", 12);
    }
    dataSet->post();
    EXPECT_EQ(memo.asString(), "summary of the plot");
    auto& graphic = dynamic_cast<BlobField&>(dataSet->fieldByName("G"));
    // An empty Graphic shows "" rather than the "(GRAPHIC)" shown when it has content.
    EXPECT_TRUE(graphic.isNull());
    EXPECT_EQ(graphic.displayText(), "");
    // After post() the dataset is browsing, so writing BLOB content is refused.
    EXPECT_THROW(graphic.setContent(Bytes{1}), DataError) << "browsing: no write";
}

}  // namespace
}  // namespace rk::data
