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

}  // namespace
}  // namespace rk
