// The dataset base's field data and edits: dates, times and narrow integers in the framework's
// native forms, calculated and lookup fields per record, BLOB streams, the checks of a read-only
// dataset, the engine's refusals as EngineError and the operations of the SQL layer.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "components/engine_error.h"
#include "dataset_fixture.h"
#include "engine/base/exception.h"
#include "engine/expr/expression.h"
#include "engine/expr/lexer.h"
#include "support/child_process.h"
#include "support/thrown.h"

namespace rk::test {
namespace {

using data::DataSetState;
using data::Value;

// The buffer is sized to the stream, the stream is rewound because the position may be at the end,
// and the string is then cut to the bytes actually read.
std::string readAll(data::BlobStream& stream) {
    std::string content(static_cast<size_t>(stream.size()), '\0');
    stream.seek(0, data::SeekOrigin::Begin);
    content.resize(stream.read(content.data(), content.size()));
    return content;
}

// The check that every byte was accepted catches short writes.
void writeText(data::BlobStream& stream, const std::string& text) {
    EXPECT_EQ(stream.write(text.data(), text.size()), text.size());
}

TEST_F(DataSetTest, DatesTimesAndNarrowIntegersRoundTripInTheFrameworksForms) {
    const Value added(data::makeDate(2004, 2, 29));
    // 23:59:58.123 is 86,398,123 milliseconds.
    const Value shown(data::makeDateTime(data::makeDate(1999, 12, 31), data::Time{23 * 3600000 + 59 * 60000 + 58123}));
    const Value length(data::Time{2 * 3600000 + 17 * 60000});
    {
        TableDataSet movies("Movies");
        movies.open();
        movies.append();
        movies.fieldByName("Title").setAsString("Alien");
        movies.fieldByName("Added").setValue(added);
        movies.fieldByName("Shown").setValue(shown);
        movies.fieldByName("Length").setValue(length);
        // The value 255 fits the narrow field, but 256 is refused with DataError when set and
        // never reaches the record.
        movies.fieldByName("Rating").setAsInteger(255);
        EXPECT_THROW(movies.fieldByName("Rating").setAsInteger(256), data::DataError);
        movies.post();
    }
    TableDataSet movies("Movies");
    movies.open();
    EXPECT_EQ(movies.fieldByName("Added").value(), added);
    EXPECT_EQ(movies.fieldByName("Shown").value(), shown);
    EXPECT_EQ(movies.fieldByName("Length").value(), length);
    EXPECT_EQ(movies.fieldByName("Rating").asInteger(), 255);

    // The engine keeps the same calendar: day numbers from 0001-01-01 and milliseconds.
    Variant engineDate;
    // The SQL layer reads fields by index into a Variant in the engine's own form.
    movies.getFieldValue(5, engineDate);
    EXPECT_EQ(engineDate.asDateNumber(), added.toDate().dayNumber);
    Variant engineStamp;
    movies.getFieldValue(6, engineStamp);
    // The expected value traces as 86,399,000 − 2,000 + 1,123 = 86,398,123 ms, which is the same
    // time of day as set above.
    EXPECT_EQ(engineStamp.asTimeStamp(), (TimeStamp{shown.toDateTime().date().dayNumber, 86399000 - 2000 + 1123}));
}

TEST_F(DataSetTest, CalculatedAndLookupFieldsPerRecord) {
    TableDataSet categories("Categories");
    categories.open();
    for (const auto& [code, name] : {std::pair{"SciFi", "Science fiction"}, std::pair{"Crime", "Crime story"}}) {
        categories.append();
        categories.fieldByName("Code").setAsString(code);
        categories.fieldByName("Name").setAsString(name);
        categories.post();
    }

    TableDataSet movies("Movies");
    movies.createField(data::FieldType::String, "Title", 30);
    movies.createField(data::FieldType::String, "Category", 10);
    movies.createField(data::FieldType::Integer, "Released");
    // The calculated fields live only in the dataset and get their values from onCalcFields.
    movies.createField(data::FieldType::Integer, "Decade", 0, data::FieldKind::Calculated);
    movies.createField(data::FieldType::WideString, "Label", 40, data::FieldKind::Calculated);
    data::Field& kind = movies.createField(data::FieldType::String, "Kind", 30, data::FieldKind::Lookup);
    // The lookup matches this record's Category against Code in categories and shows that row's
    // Name.
    kind.setLookupDataSet(&categories);
    kind.setKeyFields("Category");
    kind.setLookupKeyFields("Code");
    kind.setLookupResultField("Name");
    // This runs for every record fetched and after each field change in an edit. For example, 1979
    // / 10 * 10 = 1970.
    movies.onCalcFields = [](data::DataSet& dataSet) {
        const int year = dataSet.fieldByName("Released").asInteger();
        dataSet.fieldByName("Decade").setAsInteger(year / 10 * 10);
        dataSet.fieldByName("Label").setAsString(dataSet.fieldByName("Title").asString() + " (" + std::to_string(year) +
                                                 ")");
    };
    movies.open();
    // "Drama" has no row in Categories, so its lookup finds nothing.
    addMovies(movies, {{"Alien", "SciFi", 1979}, {"Heat", "Crime", 1995}, {"Nowhere", "Drama", 2001}});

    const struct {
        const char* decade;
        const char* label;
        const char* kind;
    } expected[] = {
        {"1970", "Alien (1979)", "Science fiction"},
        {"1990", "Heat (1995)", "Crime story"},
        {"2000", "Nowhere (2001)", ""},
    };
    int i = 0;
    for (movies.first(); !movies.eof(); movies.next(), ++i) {
        ASSERT_LT(i, 3);
        EXPECT_EQ(movies.fieldByName("Decade").asString(), expected[i].decade);
        EXPECT_EQ(movies.fieldByName("Label").asString(), expected[i].label);
        EXPECT_EQ(movies.fieldByName("Kind").asString(), expected[i].kind);
    }
    EXPECT_EQ(i, 3);
    // After the loop the dataset rests on the last record, whose failed lookup leaves Kind null
    // and not just empty.
    EXPECT_TRUE(movies.fieldByName("Kind").isNull());

    // A change of a field recalculates the record being edited.
    movies.first();
    movies.edit();
    // With 1986 the decade becomes 1980 at once, before any post.
    movies.fieldByName("Released").setAsInteger(1986);
    EXPECT_EQ(movies.fieldByName("Decade").asInteger(), 1980);
    movies.fieldByName("Category").setAsString("Crime");
    EXPECT_EQ(movies.fieldByName("Kind").asString(), "Crime story");
    // Cancel restores the stored 1979, and recalculation gives 1970 again.
    movies.cancel();
    EXPECT_EQ(movies.fieldByName("Decade").asInteger(), 1970);
}

TEST_F(DataSetTest, AMemoWrittenThroughTheDatasetsStreamReadsBack) {
    TableDataSet movies("Movies");
    movies.open();
    data::Field& summary = movies.fieldByName("Summary");
    // Without a record there is nothing to read.
    EXPECT_EQ(movies.createBlobStream(summary, data::BlobStreamMode::Read)->size(), 0);
    addMovies(movies, {{"Alien", "SciFi", 1979}});
    EXPECT_TRUE(summary.isNull());

    movies.edit();
    // The temporary stream is destroyed at the end of this statement, which stores its content in
    // the edited record.
    writeText(*movies.createBlobStream(summary, data::BlobStreamMode::Write), "In space no one can hear you scream.");
    EXPECT_TRUE(movies.modified());
    movies.post();
    EXPECT_FALSE(summary.isNull());
    EXPECT_EQ(readAll(*movies.createBlobStream(summary, data::BlobStreamMode::Read)),
              "In space no one can hear you scream.");

    // A write stream empties the field at once; a read-write one keeps and extends it.
    movies.edit();
    {
        // A Write stream empties the field as soon as it is created, even though nothing is
        // written.
        auto stream = movies.createBlobStream(summary, data::BlobStreamMode::Write);
        EXPECT_EQ(stream->size(), 0);
    }
    {
        auto stream = movies.createBlobStream(summary, data::BlobStreamMode::ReadWrite);
        EXPECT_EQ(stream->size(), 0);
        writeText(*stream, "Space.");
    }
    {
        auto stream = movies.createBlobStream(summary, data::BlobStreamMode::ReadWrite);
        // Seeking to the end of a ReadWrite stream appends to the content that is kept.
        stream->seek(0, data::SeekOrigin::End);
        writeText(*stream, " Again.");
    }
    movies.post();
    TableDataSet again("Movies");
    again.open();
    EXPECT_EQ(readAll(*again.createBlobStream(again.fieldByName("Summary"), data::BlobStreamMode::Read)),
              "Space. Again.");

    // The SQL layer reads and writes the whole content.
    Variant content;
    // Index 8 gives the whole memo content as one string value.
    again.getFieldValue(8, content);
    EXPECT_EQ(content.asString(), "Space. Again.");
    again.edit();
    Variant replaced;
    replaced.setAsString("Replaced.");
    again.setFieldValue(8, replaced);
    again.post();
    again.getFieldValue(8, content);
    EXPECT_EQ(content.asString(), "Replaced.");
}

TEST_F(DataSetTest, AReadOnlyDatasetRefusesEveryChange) {
    TableDataSet movies("Movies");
    movies.open();
    addMovies(movies, {{"Alien", "SciFi", 1979}});
    data::Field& summary = movies.fieldByName("Summary");

    movies.setReadOnly(true);
    EXPECT_FALSE(movies.canModify());
    EXPECT_THROW(movies.edit(), data::DataError);
    // Write and ReadWrite streams are refused with 10107, while reading stays allowed.
    EXPECT_EQ(errorCodeOf([&] { movies.createBlobStream(summary, data::BlobStreamMode::Write); }), 10107);
    EXPECT_EQ(errorCodeOf([&] { movies.createBlobStream(summary, data::BlobStreamMode::ReadWrite); }), 10107);
    EXPECT_NO_THROW(movies.createBlobStream(summary, data::BlobStreamMode::Read));
    EXPECT_EQ(errorCodeOf([&] { movies.deleteDirectly(); }), 10069);

    // Made read-only while editing: the post is refused and the edit stays.
    movies.setReadOnly(false);
    movies.edit();
    movies.fieldByName("Category").setAsString("Horror");
    // The dataset is switched to read-only while in Edit. Post is then refused with 10032, the
    // state stays Edit and the change is kept, so posting succeeds once read-only is cleared.
    movies.setReadOnly(true);
    const Exception refused = thrown([&] { movies.post(); });
    EXPECT_EQ(refused.code(), 10032);
    EXPECT_EQ(refused.text(), "Dataset is in read only mode");
    EXPECT_EQ(movies.state(), DataSetState::Edit);
    movies.setReadOnly(false);
    movies.post();
    EXPECT_EQ(movies.fieldByName("Category").asString(), "Horror");
    EXPECT_EQ(movies.recordCount(), 1);
}

TEST_F(DataSetTest, PostAndDeleteCheckTheDatasetFirst) {
    TableDataSet movies("Movies");
    const struct {
        const char* what;
        std::function<void()> operation;
        int code;
    } closed[] = {
        {"post", [&] { movies.postDirectly(); }, 10029},
        {"delete", [&] { movies.deleteDirectly(); }, 10068},
        {"add", [&] { movies.addActiveRecord(); }, 10075},
    };
    // Each direct operation on the closed dataset fails with its own code.
    for (const auto& c : closed)
        EXPECT_EQ(errorCodeOf(c.operation), c.code) << c.what;
    movies.open();
    // An open dataset in Browse state refuses a direct post with 10030.
    const Exception browsing = thrown([&] { movies.postDirectly(); });
    EXPECT_EQ(browsing.code(), 10030);
    EXPECT_EQ(browsing.text(), "Dataset is not in insert or edit mode");
}

TEST_F(DataSetTest, EveryRefusalOfAnAddedRecordRaisesEngineError) {
    TableDataSet movies("Movies");
    movies.open();
    // addActiveRecord in Browse state is refused with 10076.
    EXPECT_EQ(errorCodeOf([&] { movies.addActiveRecord(); }), 10076);
    movies.insert();
    movies.fieldByName("Title").setAsString("Metropolis");
    movies.fieldByName("Released").setAsInteger(1800);
    // The engine refuses the year 1800 with code −8, and this reaches the caller as EngineError.
    try {
        movies.addActiveRecord();
        ADD_FAILURE() << "an out-of-range year was added";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.errorCode(), -8);
        EXPECT_NE(e.description(), "");
    }
    movies.fieldByName("Released").setAsInteger(1927);
    movies.addActiveRecord();
    movies.cancel();
    // The accepted addActiveRecord wrote the row, so cancelling the insert afterwards leaves one
    // record.
    EXPECT_EQ(movies.recordCount(), 1);
    movies.close();
    EXPECT_EQ(errorCodeOf([&] { movies.addActiveRecord(); }), 10075);
}

TEST_F(DataSetTest, ARefusedPostKeepsTheEditAndRaisesTheCursorsError) {
    TableDataSet movies("Movies");
    movies.open();
    addMovies(movies, {{"Alien", "SciFi", 1979}});
    movies.edit();
    movies.fieldByName("Released").setAsInteger(2200);
    // The immediately invoked lambda returns the caught EngineError. If nothing is thrown, it
    // returns EngineError(0) so that refused is always initialised.
    const EngineError refused = [&] {
        try {
            movies.post();
        } catch (const EngineError& e) {
            return e;
        }
        ADD_FAILURE() << "the post was accepted";
        return EngineError(0);
    }();
    EXPECT_EQ(refused.errorCode(), -8);
    // rfind with position 0 tests that what() begins with the engine's prefix and code.
    EXPECT_EQ(std::string(refused.what()).rfind("Reelkeep Engine Error # -8 ", 0), 0u);
    EXPECT_EQ(movies.state(), DataSetState::Edit);
    EXPECT_EQ(movies.fieldByName("Released").asInteger(), 2200);
    movies.fieldByName("Released").setAsInteger(1980);
    movies.post();
    EXPECT_EQ(movies.fieldByName("Released").asInteger(), 1980);
}

TEST_F(DataSetTest, ARecordHeldByAnotherProgramIsLocked) {
    {
        TableDataSet movies("Movies");
        movies.open();
        addMovies(movies, {{"Alien", "SciFi", 1979}});
    }
    // Nothing of this process may be open while the other program forks.
    database.close();
    const std::string path = file;
    // The worker runs in another process. The statics keep its session, cursor and buffer alive
    // after the lambda returns, so its edit lock on the record stays held. It returns 100 if there
    // is no record, or else the negated result code of beginEdit, so 0 means the edit started.
    ChildWorker other([path](const std::string&) {
        static std::unique_ptr<LocalSession> session;
        static std::unique_ptr<LocalCursor> cursor;
        static MemoryBlock buffer;
        session = std::make_unique<LocalSession>();
        session->setDatabaseName("videos");
        session->setDatabaseFileName(path);
        session->setSessionName("other");
        session->setMultiUser(true);
        session->setConnected(true);
        cursor = std::make_unique<LocalCursor>(*session, "Movies");
        cursor->open();
        cursor->loadFieldDefs();
        buffer = cursor->allocRecordBuffer();
        cursor->setRecordBuffer(buffer.bytes());
        cursor->first();
        if (cursor->getRecord(NavigationDirection::Next) != NavigationResult::Found)
            return 100;
        cursor->beginEdit();
        return -static_cast<int>(cursor->resultCode());
    });
    ASSERT_EQ(other.call("edit"), 0);

    // Multi-user mode is needed for this process to see the other program's lock.
    database.setMultiUser(true);
    database.open();
    TableDataSet movies("Movies");
    // Short lock budgets make the wait on the held lock end quickly.
    movies.budgets = shortLockBudgets();
    movies.open();
    try {
        movies.edit();
        ADD_FAILURE() << "the locked record was edited";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.errorCode(), -12);
        EXPECT_EQ(std::string(e.what()), "Reelkeep Engine Error # -12 Record is locked");
    }
    // The refused edit leaves the dataset browsing the unchanged record.
    EXPECT_EQ(movies.state(), DataSetState::Browse);
    EXPECT_EQ(movies.fieldByName("Title").asString(), "Alien");
}

TEST_F(DataSetTest, TheSqlLayersOperations) {
    TableDataSet movies("Movies");
    movies.open();
    addMovies(movies, {{"Alien", "SciFi", 1979}, {"Heat", "Crime", 1995}});
    movies.first();
    Variant year;
    movies.getFieldValue(3, year);
    EXPECT_EQ(year.asInteger(), 1979);

    // A copy of a record into another dataset's new record.
    TableDataSet copy("Movies");
    copy.open();
    // copyRecordFrom copies the current record of movies, which is Alien, into the appended
    // record.
    copy.last();
    copy.append();
    copy.copyRecordFrom(movies);
    EXPECT_EQ(copy.fieldByName("Title").asString(), "Alien");
    EXPECT_EQ(copy.fieldByName("Released").asInteger(), 1979);
    Variant title;
    title.setAsString("Alien 2");
    // Index 1 is Title, and setting it overwrites the copied value.
    copy.setFieldValue(1, title);
    copy.post();
    // The two added rows plus the posted copy give 3.
    EXPECT_EQ(copy.recordCount(), 3);
    EXPECT_EQ(copy.fieldByName("Title").asString(), "Alien 2");

    // The SQL layer's condition restricts the records.
    Expression condition;
    // nextCommand must succeed before parseCondition can read the condition's tokens.
    Lexer lexer{"Released > 1990", nullptr};
    ASSERT_TRUE(lexer.nextCommand());
    condition.parseCondition(lexer);
    // The filter applies from the next navigation, and recordCount counts only matching records.
    movies.setExpressionFilter(&condition);
    movies.first();
    EXPECT_EQ(movies.fieldByName("Title").asString(), "Heat");
    EXPECT_EQ(movies.recordCount(), 1);
    // Passing nullptr removes the filter.
    movies.setExpressionFilter(nullptr);
    movies.first();
    EXPECT_EQ(movies.fieldByName("Title").asString(), "Alien");

    // A projection keeps the fields named, under their output names.
    movies.setProjection({"Title", "Released"}, {"Name", "Year"});
    ASSERT_TRUE(movies.active());
    EXPECT_EQ(movies.fieldCount(), 2);
    EXPECT_EQ(movies.fieldByName("Name").asString(), "Alien");
    EXPECT_EQ(movies.fieldByName("Year").asInteger(), 1979);
    // Two output names for one field are refused with 10321, and the earlier projection stays in
    // place.
    EXPECT_EQ(errorCodeOf([&] { movies.setProjection({"Title"}, {"A", "B"}); }), 10321);
    EXPECT_TRUE(movies.active());
    EXPECT_EQ(movies.fieldCount(), 2);
}

}  // namespace
}  // namespace rk::test
