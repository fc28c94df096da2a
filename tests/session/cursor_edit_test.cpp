// The local cursor's edit protocol in one process: result codes, what a refused edit leaves,
// constraint failures, BLOB streams and batches.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/disk/disk_table_data.h"
#include "engine/memory/memory_database_data.h"
#include "session/cursor_fixture.h"

namespace rk {
namespace {

using test::errorCodeOf;
using test::intValue;
using test::TestTable;
using test::textValue;

// The buffer is sized from the stream, and the position is reset to 0 because the stream may stand
// at its end after a write. An empty stream skips the read.
std::string readAll(Stream& stream) {
    std::string bytes(static_cast<size_t>(stream.size()), '\0');
    stream.setPosition(0);
    if (!bytes.empty())
        stream.read(bytes.data(), static_cast<int64_t>(bytes.size()));
    return bytes;
}

// The text is written at the current position, so the caller controls whether it overwrites or
// appends.
void writeText(Stream& stream, const std::string& text) {
    stream.write(text.data(), static_cast<int64_t>(text.size()));
}

class StorageEditTest : public test::CursorTest, public ::testing::WithParamInterface<bool> {
protected:
    // GetParam selects the storage (false for file tables, true for in-process memory tables), and
    // every test starts with the Movies table created.
    StorageEditTest() : CursorTest(GetParam()) { createMovies(); }

    // The summary of the record `table` stands on, read through a stream.
    std::string summary(TestTable& table) {
        // The stream reads the Summary of the current record and is closed by field number once
        // read. A null stream fails the test and yields empty text.
        LocalBlobStream* stream =
            table.cursor.openBlob(false, false, table.field("Summary"), BlobStreamMode::Read, true);
        EXPECT_NE(stream, nullptr);
        if (stream == nullptr)
            return {};
        const std::string text = readAll(*stream);
        table.cursor.closeBlob(table.field("Summary"));
        return text;
    }
};

// The storage names become the test name suffixes.
INSTANTIATE_TEST_SUITE_P(Storages, StorageEditTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Memory" : "File"; });

TEST_P(StorageEditTest, AFailedCheckWritesNothingAndKeepsTheStreamsOpen) {
    TestTable movies(*session, "Movies");
    LocalCursor& cursor = movies.cursor;
    cursor.initRecord(movies.buffer.bytes(), true);
    movies.set("Title", textValue("Metropolis"));
    // 1827 is below YearRange's floor of 1900, so the post fails the check. No record is stored,
    // the buffer bytes are unchanged, and the Summary stream stays open for another try.
    movies.set("Released", intValue(1827));
    LocalBlobStream* stream = cursor.openBlob(true, false, movies.field("Summary"), BlobStreamMode::Write, false);
    writeText(*stream, "A city of the future.");
    const std::vector<uint8_t> before(movies.buffer.bytes().begin(), movies.buffer.bytes().end());
    cursor.post(true);
    EXPECT_EQ(cursor.resultCode(), EditResult::CheckFailed);
    EXPECT_EQ(cursor.resultMessage(),
              "Constraint 'YearRange' violated. Value in field 'Released' cannot be lower than '1900' - Native error: "
              "30029");
    EXPECT_EQ(std::vector<uint8_t>(movies.buffer.bytes().begin(), movies.buffer.bytes().end()), before);
    EXPECT_EQ(cursor.openBlobs().size(), 1u);
    EXPECT_EQ(cursor.getRecordCount(), 0);

    movies.set("Released", intValue(1927));
    // With 1927 the post succeeds and closes the open stream. The new Id equals the cursor's last
    // auto-increment value, and the Summary written before the failed post is kept.
    cursor.post(true);
    ASSERT_EQ(cursor.resultCode(), EditResult::Ok);
    EXPECT_TRUE(cursor.openBlobs().empty());
    EXPECT_EQ(cursor.getRecordCount(), 1);
    ASSERT_TRUE(movies.go("Title", "Metropolis"));
    EXPECT_EQ(movies.number("Released"), 1927);
    EXPECT_EQ(movies.number("Id"), cursor.getLastAutoincValue(0));
    EXPECT_EQ(summary(movies), "A city of the future.");
    // checkConstraints() answers instead of raising.
    movies.setNull("Title");
    // A null Title fails the check, so Movies has a constraint on Title as well.
    EXPECT_FALSE(cursor.checkConstraints(false));
    movies.set("Title", textValue("Metropolis"));
    EXPECT_TRUE(cursor.checkConstraints(false));
}

TEST_P(StorageEditTest, AStaleEditIsRefusedAndLeavesBothRecordsAlone) {
    TestTable reader(*session, "Movies");
    fill(reader, {{"Alien", "SciFi", 1979}, {"Heat", "Crime", 1995}});
    TestTable writer(*session, "Movies");
    ASSERT_TRUE(reader.go("Title", "Alien"));
    ASSERT_TRUE(writer.go("Title", "Alien"));
    // The reader keeps the bytes as it read them, so later it can present them as the old record.
    const std::vector<uint8_t> read(reader.buffer.bytes().begin(), reader.buffer.bytes().end());

    writer.cursor.beginEdit();
    ASSERT_EQ(writer.cursor.resultCode(), EditResult::Ok);
    writer.set("Category", textValue("Horror"));
    // The writer's post changes only Category, yet that is enough to make the reader's copy stale.
    writer.cursor.post(false);
    ASSERT_EQ(writer.cursor.resultCode(), EditResult::Ok);

    // The reader's post compares with what it read: refused, its buffer as it had it.
    reader.cursor.setOldRecord(read);
    reader.set("Released", intValue(1980));
    const std::vector<uint8_t> edited(reader.buffer.bytes().begin(), reader.buffer.bytes().end());
    reader.cursor.post(false);
    EXPECT_EQ(reader.cursor.resultCode(), EditResult::RecordChanged);
    EXPECT_EQ(std::vector<uint8_t>(reader.buffer.bytes().begin(), reader.buffer.bytes().end()), edited);
    // The buffer is put back to the image read before the delete, which is refused as
    // DeleteRecordChanged because Category no longer matches. Clearing the old record afterwards
    // stops it affecting later posts.
    std::copy(read.begin(), read.end(), reader.buffer.bytes().begin());
    reader.cursor.deleteRecord();
    EXPECT_EQ(reader.cursor.resultCode(), EditResult::DeleteRecordChanged);
    reader.cursor.setOldRecord({});

    // Neither the reader's year change nor its delete took effect: the row has the writer's Horror
    // and the old 1979.
    ASSERT_TRUE(writer.go("Title", "Alien"));
    EXPECT_EQ(writer.text("Category"), "Horror");
    EXPECT_EQ(writer.number("Released"), 1979);

    // A record another cursor deleted can be neither updated nor deleted.
    writer.cursor.deleteRecord();
    ASSERT_EQ(writer.cursor.resultCode(), EditResult::Ok);
    reader.cursor.post(false);
    EXPECT_EQ(reader.cursor.resultCode(), EditResult::UpdateRecordGone);
    reader.cursor.deleteRecord();
    EXPECT_EQ(reader.cursor.resultCode(), EditResult::DeleteRecordGone);
    // Only Heat remains once Alien is deleted by the writer.
    EXPECT_EQ(writer.cursor.getRecordCount(), 1);
}

TEST_P(StorageEditTest, DeleteComparesTheStoredFormOfTheRecord) {
    TestTable movies(*session, "Movies");
    // Just inserted (flag byte set, memo written): deleted at once.
    movies.cursor.initRecord(movies.buffer.bytes(), true);
    movies.set("Title", textValue("Alien"));
    LocalBlobStream* stream =
        movies.cursor.openBlob(true, false, movies.field("Summary"), BlobStreamMode::Write, false);
    writeText(*stream, "Nostromo.");
    // The record is deleted straight after its insert, while the cursor still holds it.
    movies.cursor.post(true);
    ASSERT_EQ(movies.cursor.resultCode(), EditResult::Ok);
    movies.cursor.deleteRecord();
    EXPECT_EQ(movies.cursor.resultCode(), EditResult::Ok);

    // With its memo read: the value loaded into the buffer is no part of the record.
    fill(movies, {{"Heat", "Crime", 1995}});
    ASSERT_TRUE(movies.go("Title", "Heat"));
    // The memo is written through a stream on the current record and closed before the post, which
    // stores it.
    LocalBlobStream* memo = movies.cursor.openBlob(false, true, movies.field("Summary"), BlobStreamMode::Write, false);
    writeText(*memo, "Los Angeles.");
    movies.cursor.closeBlob(movies.field("Summary"));
    movies.cursor.post(false);
    ASSERT_EQ(movies.cursor.resultCode(), EditResult::Ok);
    ASSERT_TRUE(movies.go("Title", "Heat"));
    EXPECT_EQ(summary(movies), "Los Angeles.");

    // A byte after the title's end differs from the stored one: an update compares up to the
    // end of the text and goes ahead, a delete compares every stored byte and is refused.
    const FieldDef& title = movies.cursor.tableFields()[1];
    // Offset 10 lies past the four letters of "Heat", so only bytes beyond the text end differ
    // from the stored record.
    movies.buffer.data()[title.memoryOffset() + 10] = 'x';
    movies.cursor.deleteRecord();
    EXPECT_EQ(movies.cursor.resultCode(), EditResult::DeleteRecordChanged);
    const std::vector<uint8_t> old(movies.buffer.bytes().begin(), movies.buffer.bytes().end());
    // The old image now includes the 'x'. The update compares only up to the text end, so it goes
    // ahead.
    movies.cursor.setOldRecord(old);
    movies.set("Released", intValue(1996));
    movies.cursor.post(false);
    EXPECT_EQ(movies.cursor.resultCode(), EditResult::Ok);
    movies.cursor.setOldRecord({});
    ASSERT_TRUE(movies.go("Title", "Heat"));
    // Once the record is reread, the buffer matches the stored bytes and the delete succeeds,
    // leaving no records.
    movies.cursor.deleteRecord();
    EXPECT_EQ(movies.cursor.resultCode(), EditResult::Ok);
    EXPECT_EQ(movies.cursor.getRecordCount(), 0);
}

TEST_P(StorageEditTest, BlobStreamsOfARecord) {
    TestTable movies(*session, "Movies");
    LocalCursor& cursor = movies.cursor;
    cursor.initRecord(movies.buffer.bytes(), true);
    movies.set("Title", textValue("Alien"));
    const int32_t field = movies.field("Summary");
    writeText(*cursor.openBlob(true, false, field, BlobStreamMode::Write, false), "Nostromo.");
    cursor.post(true);
    ASSERT_EQ(cursor.resultCode(), EditResult::Ok);
    ASSERT_TRUE(movies.go("Title", "Alien"));

    // Two readers at once; a reader refuses writes.
    LocalBlobStream* first = cursor.openBlob(false, false, field, BlobStreamMode::Read, true);
    LocalBlobStream* second = cursor.openBlob(false, false, field, BlobStreamMode::Read, true);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(readAll(*first), "Nostromo.");
    EXPECT_EQ(readAll(*second), "Nostromo.");
    // A read stream refuses a write with 10115 and a resize with 10116.
    EXPECT_EQ(errorCodeOf([&] { first->write("x", 1); }), 10115);
    EXPECT_EQ(errorCodeOf([&] { first->setSize(0); }), 10116);
    // A second writer on one field is refused.
    cursor.beginEdit();
    // A ReadWrite stream starts with the stored text, unlike a Write stream.
    LocalBlobStream* writer = cursor.openBlob(false, true, field, BlobStreamMode::ReadWrite, false);
    EXPECT_EQ(readAll(*writer), "Nostromo.");
    const Exception twice = test::thrown([&] { cursor.openBlob(false, true, field, BlobStreamMode::Write, false); });
    EXPECT_EQ(twice.code(), 10115);
    EXPECT_EQ(twice.message(), "BLOB field already opened. FieldNo = 4, FieldName = Summary - Native error: 10115");
    // Field number 9 is refused when opened (10110) and when closed (10118).
    EXPECT_EQ(errorCodeOf([&] { cursor.openBlob(false, true, 9, BlobStreamMode::Read, false); }), 10110);
    EXPECT_EQ(errorCodeOf([&] { cursor.closeBlob(9); }), 10118);

    // A cancelled write keeps the stored value.
    writer->setSize(0);
    writeText(*writer, "Something else.");
    cursor.cancel(false);
    EXPECT_EQ(cursor.openBlobs().size(), 2u);  // the readers stay
    cursor.closeBlobs(false);
    ASSERT_TRUE(movies.go("Title", "Alien"));
    EXPECT_EQ(summary(movies), "Nostromo.");

    // A posted one replaces it; a write-mode stream starts empty.
    cursor.beginEdit();
    LocalBlobStream* replacing = cursor.openBlob(false, true, field, BlobStreamMode::Write, false);
    // The Write stream starts at size 0 even though the field holds text, and the post stores only
    // the new text.
    EXPECT_EQ(replacing->size(), 0);
    writeText(*replacing, "In space no one can hear you scream.");
    cursor.post(false);
    ASSERT_EQ(cursor.resultCode(), EditResult::Ok);
    ASSERT_TRUE(movies.go("Title", "Alien"));
    EXPECT_EQ(summary(movies), "In space no one can hear you scream.");
}

TEST_P(StorageEditTest, ClosingTheStreamsTellsTheirOwners) {
    struct Owner final : BlobStreamOwner {
        // Each stream notifies its owner on close, and the field number is recorded.
        void blobStreamClosed(LocalBlobStream& stream) override { closed.push_back(stream.fieldNo()); }
        std::vector<int32_t> closed;
    } owner;
    TestTable movies(*session, "Movies");
    fill(movies, {{"Alien", "SciFi", 1979}});
    ASSERT_TRUE(movies.go("Title", "Alien"));
    const int32_t field = movies.field("Summary");
    movies.cursor.openBlob(false, false, field, BlobStreamMode::Read, true)->setOwner(&owner);
    movies.cursor.openBlob(false, true, field, BlobStreamMode::Write, false)->setOwner(&owner);
    // closeBlobs(true) closes one of the two streams and notifies its owner once, with field 4.
    // closeBlobs(false) then closes the remaining one.
    movies.cursor.closeBlobs(true);
    EXPECT_EQ(owner.closed, std::vector<int32_t>{4});
    EXPECT_EQ(movies.cursor.openBlobs().size(), 1u);
    movies.cursor.closeBlobs(false);
    EXPECT_EQ(owner.closed, (std::vector<int32_t>{4, 4}));
    EXPECT_TRUE(movies.cursor.openBlobs().empty());
    // cancel(false) ends the edit on the record.
    movies.cursor.cancel(false);
}

TEST_P(StorageEditTest, ARolledBackBatchLeavesNothing) {
    TestTable movies(*session, "Movies");
    fill(movies, {{"Alien", "SciFi", 1979}});
    // On file tables the two rows written in the batch disappear on rollback, leaving only Alien.
    // A committed batch keeps its row, giving 2.
    movies.cursor.beginBatch();
    EXPECT_TRUE(movies.cursor.batchMode());
    fill(movies, {{"Brazil", "SciFi", 1985}, {"Heat", "Crime", 1995}});
    if (memory()) {
        // The process's tables apply every write at once: a batch changes nothing there.
        movies.cursor.rollbackBatch();
        EXPECT_EQ(movies.cursor.getRecordCount(), 3);
        return;
    }
    movies.cursor.rollbackBatch();
    EXPECT_FALSE(movies.cursor.batchMode());
    EXPECT_EQ(movies.cursor.getRecordCount(), 1);
    EXPECT_EQ(movies.walk("Title"), std::vector<std::string>{"Alien"});

    movies.cursor.beginBatch();
    fill(movies, {{"Casablanca", "Drama", 1942}});
    movies.cursor.commitBatch();
    EXPECT_EQ(movies.cursor.getRecordCount(), 2);

    // Inside a transaction the transaction decides.
    session->startTransaction();
    movies.cursor.beginBatch();
    EXPECT_FALSE(movies.cursor.batchMode());
    session->rollback();
}

using TemporaryTableTest = test::CursorTest;

TEST_F(TemporaryTableTest, TemporaryTablesRefuseEditsAndDeletes) {
    LocalSession temp;
    temp.setDatabaseName("TEMP");
    temp.setConnected(true);
    FieldDefs fields;
    test::addField(fields, "Name", ColumnType::String, 20);
    fields.calculateOffsets();
    LocalCursor creator(temp, "Scratch");
    // The creator marks the table temporary before creating it with the single 20-character Name
    // field.
    creator.setTemporaryTable(true);
    creator.createTable(fields, IndexDefs(), ConstraintDefs());
    {
        TestTable scratch(temp, "Scratch");
        scratch.cursor.setTemporaryTable(true);
        // Inserting into a temporary table succeeds, but editing and deleting are refused with
        // their own codes, and the row stays.
        ASSERT_EQ(scratch.insert({{"Name", textValue("row")}}), EditResult::Ok);
        ASSERT_TRUE(scratch.go("Name", "row"));
        scratch.cursor.beginEdit();
        EXPECT_EQ(scratch.cursor.resultCode(), EditResult::TemporaryEdit);
        scratch.cursor.deleteRecord();
        EXPECT_EQ(scratch.cursor.resultCode(), EditResult::TemporaryDelete);
        EXPECT_EQ(scratch.cursor.getRecordCount(), 1);
    }
    // The inner block has ended scratch's cursor before the creator deletes the table.
    creator.deleteTable();
}

}  // namespace
}  // namespace rk
