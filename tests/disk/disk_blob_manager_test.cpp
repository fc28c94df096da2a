#include "engine/disk/disk_blob_manager.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/base/byte_order.h"
#include "engine/disk/disk_record_manager.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/file_checker.h"
#include "support/temp_dir.h"
#include "support/thrown.h"
#include "table/table_fixture.h"

namespace rk {
namespace {

struct Compression {
    const char* name;
    CompressionAlgorithm algorithm;
    uint8_t mode;
};

// Field 0 is an integer; fields 1 to 4 are BLOB fields, one per compression.
constexpr Compression kCompressions[] = {
    {"Plain", CompressionAlgorithm::None, 0},
    {"Zlib", CompressionAlgorithm::Zlib, 6},
    {"Bzip", CompressionAlgorithm::Bzip, 1},
    {"Ppm", CompressionAlgorithm::Ppm, 2},
};
constexpr int32_t kPlainField = 1;
constexpr int32_t kZlibField = 2;
constexpr int32_t kFirstBlobField = 1;
constexpr int32_t kBlobFieldCount = 4;

// What a reference names, for comparing.
std::pair<PageNo, uint16_t> named(const BlobReference& reference) {
    return {reference.pageNo, reference.blobId};
}

// Text-like bytes: words of a small vocabulary in random order, so that every algorithm has
// something to compress but no two blocks are alike.
std::vector<uint8_t> valueOf(size_t size, unsigned seed) {
    static const char* const kWords[] = {"reel ", "keep ", "video ", "title ", "year ", "genre ", "actor ", "\n"};
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes;
    bytes.reserve(size + 8);
    while (bytes.size() < size) {
        const std::string word = kWords[random() % 8];
        bytes.insert(bytes.end(), word.begin(), word.end());
        bytes.push_back(static_cast<uint8_t>(random()));
    }
    bytes.resize(size);
    return bytes;
}

// A table of the fields above with its record and BLOB managers, in a database of 4096-byte pages.
class DiskBlobManagerTest : public ::testing::Test {
protected:
    static bool build(FieldDefs& fields) {
        test::addField(fields, "Id", ColumnType::Integer);
        for (const Compression& compression : kCompressions) {
            FieldDef& field = test::addField(fields, compression.name, ColumnType::Blob);
            field.setBlobCompressionAlgorithm(static_cast<uint8_t>(compression.algorithm));
            field.setBlobCompressionMode(compression.mode);
        }
        fields.calculateOffsets();
        return true;
    }

    DiskBlobManagerTest() {
        pages.createDatabaseFile(path, {}, 8, 4096);
        recordRoot = records->createPageIndex(0);
        header.blobIndexRoot = blobs->createPageIndex(0);
        pages.applyChanges(0);
        baseline = checkDatabaseFile(pages).usedPages;
    }

    void reopen() {
        std::vector<uint8_t> counters(DiskRecordManager::kCountersSize);
        records->saveCounters(counters.data());
        blobs->saveIndexRoot(header);
        blobs->checkReleased();
        blobs.reset();
        records.reset();
        pages.closeDatabaseFile();
        Password password;
        OpenOptions options;
        bool needsRepair = false;
        pages.openDatabaseFile(path, password, options, needsRepair);
        records = std::make_unique<DiskRecordManager>(pages, format, RecordOwnership{7}, recordRoot);
        records->loadCounters(counters.data());
        blobs = std::make_unique<DiskBlobManager>(pages, format, *records);
        blobs->loadIndexRoot(header);
    }

    std::vector<uint8_t> newRecord(int32_t id) const {
        std::vector<uint8_t> record = test::nullRecord(fields);
        format.setNull(record, 0, false);
        storeLE<int32_t>(record.data() + fields[0].memoryOffset(), id);
        return record;
    }

    std::vector<uint8_t> fetch(const RecordId& id) {
        std::vector<uint8_t> record(static_cast<size_t>(format.memoryRecordSize()));
        NavigationRequest request{NavigationDirection::Current, id, record};
        records->getRecord(0, request);
        EXPECT_EQ(request.result, NavigationResult::Found);
        return record;
    }

    // Writes `bytes` through a BLOB stream and attaches the result to the field, as a cursor does.
    void writeThroughStream(std::vector<uint8_t>& record, int32_t field, const std::vector<uint8_t>& bytes) {
        OpenedBlobStream opened = blobs->openStream(0, record, field, BlobStreamMode::Write, false);
        if (!bytes.empty()) {
            ASSERT_EQ(opened.stream->write(bytes.data(), static_cast<int64_t>(bytes.size())),
                      static_cast<int64_t>(bytes.size()));
        }
        blobs->setFromStream(record, field, *opened.stream);
    }

    std::vector<uint8_t> readThroughStream(std::vector<uint8_t>& record, int32_t field) {
        OpenedBlobStream opened = blobs->openStream(0, record, field, BlobStreamMode::Read, false);
        std::vector<uint8_t> bytes(static_cast<size_t>(opened.stream->size()));
        if (!bytes.empty()) {
            EXPECT_EQ(opened.stream->read(bytes.data(), static_cast<int64_t>(bytes.size())),
                      static_cast<int64_t>(bytes.size()));
        }
        return bytes;
    }

    // Stores the record's BLOB values and inserts it; the record keeps no value object.
    RecordId insert(std::vector<uint8_t>& record) {
        blobs->flushFields(0, record);
        RecordId id;
        EXPECT_TRUE(records->insertRecord(0, record, id));
        return id;
    }

    uint8_t* slotOf(std::vector<uint8_t>& record, int32_t field) const {
        return format.slot(std::span<uint8_t>(record), field).data();
    }
    // The value handle in a BLOB field's slot, after its reference.
    uint32_t handleOf(std::vector<uint8_t>& record, int32_t field) const {
        return loadLE<uint32_t>(slotOf(record, field) + BlobReference::kStoredSize);
    }
    void setHandle(std::vector<uint8_t>& record, int32_t field, uint32_t handle) const {
        storeLE<uint32_t>(slotOf(record, field) + BlobReference::kStoredSize, handle);
    }

    BlobReference referenceOf(std::span<const uint8_t> record, int32_t field) const {
        return BlobReference::load(format.slot(record, field).data());
    }

    int blobPages() { return checkDatabaseFile(pages).pagesByType[static_cast<int>(PageType::TableBlob)]; }

    test::TempDir dir;
    std::string path = dir.file("videos.rkdb");
    FieldDefs fields;
    bool built = build(fields);
    RecordFormat format{fields};
    DiskPageManager pages;
    std::unique_ptr<DiskRecordManager> records = std::make_unique<DiskRecordManager>(pages, format, RecordOwnership{7});
    std::unique_ptr<DiskBlobManager> blobs = std::make_unique<DiskBlobManager>(pages, format, *records);
    PageNo recordRoot = kNoPage;
    TableHeader header;
    int32_t baseline = 0;
};

TEST_F(DiskBlobManagerTest, ValuesOfEverySizeAndCompressionSurviveAReopen) {
    const size_t sizes[] = {0, 1, 3 * 1024 * 1024 + 17};
    std::vector<RecordId> ids;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        std::vector<uint8_t> record = newRecord(static_cast<int32_t>(i));
        for (int32_t field = kFirstBlobField; field < kFirstBlobField + kBlobFieldCount; ++field)
            writeThroughStream(record, field, valueOf(sizes[i], static_cast<unsigned>(field)));
        EXPECT_EQ(blobs->liveValueCount(), static_cast<size_t>(kBlobFieldCount));
        ids.push_back(insert(record));
        EXPECT_EQ(blobs->liveValueCount(), 0u);
    }
    pages.applyChanges(0);
    reopen();
    EXPECT_TRUE(checkDatabaseFile(pages).ok());

    for (size_t i = 0; i < std::size(sizes); ++i) {
        for (int32_t field = kFirstBlobField; field < kFirstBlobField + kBlobFieldCount; ++field) {
            SCOPED_TRACE(std::string(kCompressions[field - kFirstBlobField].name) + " " + std::to_string(sizes[i]));
            std::vector<uint8_t> record = fetch(ids[i]);
            // An empty value is a NULL field without a stored value.
            EXPECT_EQ(format.isNull(record, field), sizes[i] == 0);
            EXPECT_EQ(referenceOf(record, field).isSet(), sizes[i] != 0);
            EXPECT_EQ(readThroughStream(record, field), valueOf(sizes[i], static_cast<unsigned>(field)));

            const BlobFieldData data = blobs->getData(0, record, field);
            EXPECT_EQ(data.uncompressedSize, static_cast<int64_t>(sizes[i]));
            if (field == kPlainField || sizes[i] == 0) {
                EXPECT_EQ(data.blockCount, 0);
                EXPECT_EQ(data.storedSize(), static_cast<int64_t>(sizes[i]));
            } else {
                // 102400-byte blocks, each compressed on its own.
                EXPECT_EQ(data.blockCount, static_cast<int32_t>((sizes[i] + 102399) / 102400));
                if (sizes[i] > 1) {
                    EXPECT_LT(data.storedSize(), static_cast<int64_t>(sizes[i]) / 2);
                }
            }
            blobs->freeValues(record, false);
            EXPECT_EQ(blobs->liveValueCount(), 0u);
        }
    }
}

TEST_F(DiskBlobManagerTest, ReplacingAndDeletingGiveTheirPagesBack) {
    // A large value in one field (5 pages: 4024 + 3 * 4056 + 3808 bytes, then its page list in the
    // last one) and a small one in another.
    std::vector<uint8_t> record = newRecord(1);
    blobs->setData(record, kPlainField, valueOf(20000, 1), 0, 20000);
    writeThroughStream(record, kZlibField, valueOf(300, 2));
    RecordId id = insert(record);
    pages.applyChanges(0);
    EXPECT_EQ(blobPages(), 6);

    // Replaced by a small value: one page for both small values.
    record = fetch(id);
    blobs->setData(record, kPlainField, valueOf(100, 3), 0, 100);
    blobs->flushFields(0, record);
    ASSERT_TRUE(records->updateRecord(0, record, id));
    pages.applyChanges(0);
    EXPECT_EQ(blobPages(), 1);
    EXPECT_EQ(blobs->getData(0, record, kPlainField).data.size(), 100u);
    blobs->freeValues(record, true);

    // Replaced by nothing: NULL, and its entry gone from the page.
    record = fetch(id);
    blobs->setData(record, kPlainField, {}, 0, 0);
    EXPECT_TRUE(format.isNull(record, kPlainField));
    blobs->flushFields(0, record);
    EXPECT_FALSE(referenceOf(record, kPlainField).isSet());
    ASSERT_TRUE(records->updateRecord(0, record, id));
    pages.applyChanges(0);
    const int64_t zlibStored = blobs->getData(0, record, kZlibField).storedSize();
    EXPECT_EQ(blobs->store().pageIndex().counterSum(0), BlobHeader::kSize + zlibStored);
    blobs->freeValues(record, false);

    // Deleting the record frees the rest.
    record = fetch(id);
    blobs->freeValues(record, true);
    blobs->freeStoredFields(0, record);
    ASSERT_TRUE(records->deleteRecord(0, id));
    pages.applyChanges(0);
    EXPECT_EQ(blobPages(), 0);
    const FileCheckResult check = checkDatabaseFile(pages);
    EXPECT_TRUE(check.ok());
    EXPECT_EQ(check.usedPages, baseline);
}

TEST_F(DiskBlobManagerTest, NullFieldsHaveNoValue) {
    std::vector<uint8_t> record = newRecord(1);
    // A new record's BLOB fields are NULL: empty results, nothing loaded, nothing to store.
    EXPECT_TRUE(blobs->getData(0, record, kPlainField).data.empty());
    TemporaryStream target;
    EXPECT_EQ(blobs->getStream(0, record, kZlibField, target).uncompressedSize, 0);
    EXPECT_EQ(target.size(), 0);
    EXPECT_TRUE(readThroughStream(record, kZlibField).empty());
    EXPECT_EQ(blobs->liveValueCount(), 0u);

    // A size of 0 makes the field NULL, any other size clears the flag.
    blobs->setData(record, kPlainField, valueOf(10, 1), 0, 10);
    EXPECT_FALSE(format.isNull(record, kPlainField));
    blobs->setData(record, kPlainField, {}, 0, 0);
    EXPECT_TRUE(format.isNull(record, kPlainField));
    EXPECT_EQ(blobs->liveValueCount(), 1u);
    const RecordId id = insert(record);
    EXPECT_FALSE(referenceOf(record, kPlainField).isSet());

    // A field whose flag says it has a value but that has neither a reference nor a value object.
    record = fetch(id);
    format.setNull(record, kPlainField, false);
    EXPECT_EQ(test::errorCodeOf([&] { blobs->getData(0, record, kPlainField); }), 20291);
    EXPECT_EQ(test::errorCodeOf([&] { blobs->getStream(0, record, kPlainField, target); }), 20162);
    EXPECT_EQ(test::errorCodeOf([&] { readThroughStream(record, kPlainField); }), 20162);
    EXPECT_EQ(blobs->liveValueCount(), 0u);
}

TEST_F(DiskBlobManagerTest, HandlesTheManagerDoesNotKnowNameNoValue) {
    std::vector<uint8_t> record = newRecord(1);
    writeThroughStream(record, kPlainField, valueOf(50, 1));
    const RecordId id = insert(record);
    record = fetch(id);
    blobs->loadField(0, record, kPlainField);
    ASSERT_EQ(blobs->liveValueCount(), 1u);
    const uint32_t handle = handleOf(record, kPlainField);
    EXPECT_NE(handle, 0u);

    // Without force a loaded value goes, a changed one stays until it is stored or discarded.
    blobs->freeValue(record, kPlainField, false);
    EXPECT_EQ(blobs->liveValueCount(), 0u);
    blobs->setData(record, kPlainField, valueOf(60, 2), 0, 60);
    blobs->freeValue(record, kPlainField, false);
    EXPECT_EQ(blobs->liveValueCount(), 1u);
    blobs->freeValue(record, kPlainField, true);
    EXPECT_EQ(blobs->liveValueCount(), 0u);

    // A stale handle (of the value just freed), garbage, another field's handle and another
    // manager's handle all read as none: the stored value is loaded, nothing else is touched.
    std::vector<uint8_t> other = newRecord(2);
    DiskBlobManager otherManager(pages, format, *records, header.blobIndexRoot);
    otherManager.setData(other, kZlibField, valueOf(5, 3), 1, 5);
    std::vector<uint8_t> zlibValue = newRecord(3);
    blobs->setData(zlibValue, kZlibField, valueOf(5, 4), 1, 5);
    const uint32_t foreign[] = {
        handle,
        0xDEADBEEF,
        handleOf(zlibValue, kZlibField),
        handleOf(other, kZlibField),
    };
    for (const uint32_t value : foreign) {
        SCOPED_TRACE(value);
        record = fetch(id);
        setHandle(record, kPlainField, value);
        blobs->flushFields(0, record);
        EXPECT_EQ(named(referenceOf(record, kPlainField)), named(referenceOf(fetch(id), kPlainField)));
        blobs->freeValue(record, kPlainField, true);
        EXPECT_EQ(blobs->liveValueCount(), 1u);
        EXPECT_EQ(otherManager.liveValueCount(), 1u);
        setHandle(record, kPlainField, value);
        const BlobFieldData data = blobs->getData(0, record, kPlainField);
        EXPECT_EQ(std::vector<uint8_t>(data.data.begin(), data.data.end()), valueOf(50, 1));
        EXPECT_EQ(blobs->liveValueCount(), 2u);
        blobs->freeValues(record, false);
    }

    // A manager still holding values says so; destroying it frees them all the same.
    EXPECT_EQ(test::errorCodeOf([&] { otherManager.checkReleased(); }), 20150);
    blobs->freeValues(zlibValue, true);
    blobs->checkReleased();
}

TEST_F(DiskBlobManagerTest, OpeningAStreamChecksTheField) {
    std::vector<uint8_t> record = newRecord(1);
    EXPECT_EQ(test::errorCodeOf([&] { blobs->openStream(0, record, 9, BlobStreamMode::Read, false); }), 10000);
    EXPECT_EQ(test::errorCodeOf([&] { blobs->getData(0, record, 0); }), 30625);

    // A negative size in memory: the value is freed and the field keeps its stored value.
    writeThroughStream(record, kZlibField, valueOf(70, 1));
    const RecordId id = insert(record);
    record = fetch(id);
    blobs->setData(record, kZlibField, valueOf(10, 2), 1, -1);
    EXPECT_EQ(test::errorCodeOf([&] { readThroughStream(record, kZlibField); }), 20248);
    EXPECT_EQ(blobs->liveValueCount(), 0u);
    EXPECT_EQ(readThroughStream(record, kZlibField), valueOf(70, 1));
    blobs->freeValues(record, true);

    // A block size of 0 is refused before anything is made.
    fields[kZlibField].setBlobBlockSize(0);
    EXPECT_EQ(test::errorCodeOf([&] { blobs->openStream(0, record, kZlibField, BlobStreamMode::Write, false); }),
              20149);
    EXPECT_EQ(blobs->liveValueCount(), 0u);
}

// Corruptions of the header of a stored value, one after the other in the same table.
TEST_F(DiskBlobManagerTest, DamagedStoredValuesGiveTheError) {
    struct Damage {
        const char* what;
        int32_t field;
        int offset;  // in the entry's header
        int64_t value;
        int size;
        bool entryWhole;  // the page's entries still hold together, so the value can be replaced
    };
    // The header of the first entry of a small-BLOB page starts at data offset 2: BlockCount at
    // 2, StoredSize at 6, UncompressedSize at 14.
    const Damage damages[] = {
        {"negative block count", kPlainField, 2, -1, 4, true},
        {"negative size", kPlainField, 14, -5, 8, true},
        {"size beyond the stored bytes", kPlainField, 14, 41, 8, true},
        {"blocks in a plain field", kPlainField, 2, 1, 4, true},
        {"size beyond its blocks", kZlibField, 14, 102401, 8, true},
        {"more blocks than the bytes hold", kZlibField, 2, 100, 4, true},
        {"no blocks for a compressed value", kZlibField, 2, 0, 4, true},
        {"stored size beyond the page", kPlainField, 6, int64_t{1} << 40, 8, false},
        {"negative stored size", kZlibField, 6, -1, 8, false},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        std::vector<uint8_t> record = newRecord(1);
        writeThroughStream(record, damage.field, valueOf(40, 1));
        const RecordId id = insert(record);
        const BlobReference reference = referenceOf(record, damage.field);
        {
            PageGuard page = pages.getPage(0, reference.pageNo, false, kAnyPageType);
            uint8_t* at = page->data() + 2 + damage.offset;
            if (damage.size == 4)
                storeLE<int32_t>(at, static_cast<int32_t>(damage.value));
            else
                storeLE<int64_t>(at, damage.value);
            page->setDirty(true);
        }
        pages.applyChanges(0);

        record = fetch(id);
        EXPECT_EQ(test::errorCodeOf([&] { blobs->getData(0, record, damage.field); }), 30616);
        EXPECT_EQ(test::errorCodeOf([&] { readThroughStream(record, damage.field); }), 30616);
        EXPECT_EQ(blobs->liveValueCount(), 0u);

        // A new value replaces one whose entry can still be removed; otherwise the replacement
        // fails and leaves the record and the stored values as they were.
        const int64_t indexed = blobs->store().pageIndex().counterSum(0);
        // (30 plain bytes, or an empty value for the compressed field.)
        const size_t size = damage.field == kPlainField ? 30 : 0;
        blobs->setData(record, damage.field, valueOf(size, 2), 0, static_cast<int64_t>(size));
        if (damage.entryWhole) {
            blobs->flushFields(0, record);
            EXPECT_EQ(blobs->getData(0, record, damage.field).storedSize(), static_cast<int64_t>(size));
        } else {
            EXPECT_EQ(test::errorCodeOf([&] { blobs->flushFields(0, record); }), 30616);
            EXPECT_EQ(named(referenceOf(record, damage.field)), named(reference));
            EXPECT_EQ(blobs->store().pageIndex().counterSum(0), indexed);
            EXPECT_EQ(blobs->liveValueCount(), 1u);
        }
        blobs->freeValues(record, true);
        pages.cancelChanges(0);
        records->emptyTable(0);
        blobs->store().emptyIndex(0);
        pages.applyChanges(0);
    }
}

TEST_F(DiskBlobManagerTest, EmptyingAndDroppingLeaveNoBlobPage) {
    auto fill = [&] {
        for (int32_t i = 0; i < 30; ++i) {
            std::vector<uint8_t> record = newRecord(i);
            blobs->setData(record, kPlainField, valueOf(static_cast<size_t>(i) * 500, 1), 0, i * 500);
            if (i % 3 == 0)
                writeThroughStream(record, kZlibField, valueOf(static_cast<size_t>(i) * 1000, 2));
            insert(record);
        }
        // A large value named with the id older files used for both kinds.
        std::vector<uint8_t> record = newRecord(99);
        BlobValue value;
        value.uncompressedSize = 9000;
        value.data = MemoryBlock::copyOf(valueOf(9000, 3));
        const BlobReference large = blobs->writeValue(0, value);
        BlobReference{large.pageNo, BlobReference::kAmbiguousBlobId}.store(slotOf(record, kPlainField));
        format.setNull(record, kPlainField, false);
        insert(record);
        pages.applyChanges(0);
        EXPECT_GT(blobPages(), 30);
    };
    fill();
    blobs->emptyBlobs(0);
    records->emptyTable(0);
    pages.applyChanges(0);
    EXPECT_EQ(blobPages(), 0);
    EXPECT_TRUE(checkDatabaseFile(pages).ok());

    // The index is still there to be used, and dropping takes its pages too.
    fill();
    blobs->dropBlobs(0);
    records->dropTable(0);
    pages.applyChanges(0);
    const FileCheckResult check = checkDatabaseFile(pages);
    EXPECT_TRUE(check.ok());
    EXPECT_EQ(check.pagesByType[static_cast<int>(PageType::TableBlob)], 0);
    EXPECT_EQ(check.usedPages, baseline - 2);
}

TEST_F(DiskBlobManagerTest, ATableWithoutBlobFieldsKeepsNoIndex) {
    FieldDefs plain;
    test::addField(plain, "Id", ColumnType::Integer);
    plain.calculateOffsets();
    const RecordFormat plainFormat(plain);
    DiskBlobManager manager(pages, plainFormat, *records);
    EXPECT_FALSE(manager.hasBlobFields());
    EXPECT_EQ(manager.createPageIndex(0), kNoPage);
    manager.emptyBlobs(0);
    manager.dropBlobs(0);
    TableHeader saved;
    saved.blobIndexRoot = 5;
    manager.saveIndexRoot(saved);
    EXPECT_EQ(saved.blobIndexRoot, kNoPage);
}

}  // namespace
}  // namespace rk
