// Shared pieces of the B-tree tests: a small database file with 512-byte pages (so that a few
// dozen keys already split pages), a table of films as field definitions, memory records built
// from values, and the records kept in a map that the indexes read through RecordKeySource.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/meta/field_def.h"
#include "engine/meta/index_def.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/table/key_ref.h"
#include "engine/storage/record_id.h"
#include "support/temp_dir.h"
#include "support/thrown.h"

namespace rk::test {

constexpr int32_t kSession = 0;
constexpr uint16_t kSmallPageSize = 512;

// Fields of the films table: 0 Id INTEGER, 1 Title VARCHAR(60), 2 Year SMALLINT, 3 Cover BLOB.
enum FilmField { kId = 0, kTitle = 1, kYear = 2, kCover = 3 };

inline void setUpFilmFields(FieldDefs& fields) {
    const struct {
        const char* name;
        ColumnType type;
        int32_t size;
    } columns[] = {{"Id", ColumnType::Integer, 0},
                   {"Title", ColumnType::String, 60},
                   {"Year", ColumnType::SmallInt, 0},
                   {"Cover", ColumnType::Blob, 0}};
    for (const auto& column : columns) {
        FieldDef& field = fields.createAndAdd();
        field.setName(column.name);
        field.setDataType(column.type, column.size);
    }
    fields.calculateOffsets();
}

// One film; an empty optional is NULL.
struct Film {
    Film() = default;
    explicit(false) Film(std::optional<int32_t> id_) : id(id_) {}
    Film(std::optional<int32_t> id_, const std::string& title_, std::optional<int16_t> year_ = {})
        : id(id_), title(title_), year(year_) {}

    std::optional<int32_t> id;
    std::optional<std::string> title;
    std::optional<int16_t> year;
};

inline std::vector<uint8_t> makeRecord(const FieldDefs& fields, const Film& film) {
    std::vector<uint8_t> record(static_cast<size_t>(fields.memoryRecordSize()), 0);
    auto setNull = [&](int fieldNo) { record[static_cast<size_t>(fieldNo / 8)] |= uint8_t(1u << (fieldNo % 8)); };
    uint8_t* id = record.data() + fields[kId].memoryOffset();
    uint8_t* title = record.data() + fields[kTitle].memoryOffset();
    uint8_t* year = record.data() + fields[kYear].memoryOffset();
    if (film.id)
        std::memcpy(id, &*film.id, sizeof(int32_t));
    else
        setNull(kId);
    if (film.title)
        std::memcpy(title, film.title->data(),
                    std::min(film.title->size(), static_cast<size_t>(fields[kTitle].memoryDataSize() - 1)));
    else
        setNull(kTitle);
    if (film.year)
        std::memcpy(year, &*film.year, sizeof(int16_t));
    else
        setNull(kYear);
    setNull(kCover);
    return record;
}

inline std::unique_ptr<IndexDef> makeIndex(const std::vector<std::string>& fields,
                                           const std::vector<std::string>& directions,
                                           const std::vector<std::string>& cases, int32_t maxIndexedSize = 20) {
    auto index = std::make_unique<IndexDef>();
    index->setName("ByKey");
    index->setObjectId(7);
    index->setColumns(fields, directions, cases);
    for (int i = 0; i < index->columnCount(); ++i)
        index->column(i).maxIndexedSize = maxIndexedSize;
    return index;
}

inline int64_t recordKey(const RecordId& id) {
    return (static_cast<int64_t>(id.pageNo) << 16) | id.itemNo;
}

// The table's records by ID, readable by the indexes.
class RecordMap : public RecordKeySource {
public:
    bool readRecord(int32_t, const RecordId& id, std::vector<uint8_t>& record) override {
        ++reads;
        const auto found = records.find(recordKey(id));
        if (found == records.end())
            return false;
        record = found->second;
        return true;
    }

    std::map<int64_t, std::vector<uint8_t>> records;
    int64_t reads = 0;
};

// A fresh database file of small pages in a temporary folder.
class TreeFileTest : public ::testing::Test {
public:
    TreeFileTest() {
        setUpFilmFields(fields);
        pages = std::make_unique<DiskPageManager>();
        pages->createDatabaseFile(path(), Password{}, 8, kSmallPageSize);
    }

    std::string path() const { return dir.file("films.rkdb"); }

    // Commits, closes and opens the file again.
    void reopen() {
        pages->applyChanges(kSession);
        pages->closeDatabaseFile();
        pages = std::make_unique<DiskPageManager>();
        Password password;
        OpenOptions options;
        bool needsRepair = false;
        pages->openDatabaseFile(path(), password, options, needsRepair);
        ASSERT_FALSE(needsRepair);
    }

    TempDir dir;
    FieldDefs fields;
    RecordMap records;
    std::unique_ptr<DiskPageManager> pages;
};

}  // namespace rk::test
