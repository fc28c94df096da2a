// The in-memory or temporary database with one session attached, and BLOB values written and
// read through a table's streams, for tests of their tables.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/memory/memory_database_data.h"
#include "engine/memory/memory_table_data.h"
#include "engine/memory/temporary_table_data.h"
#include "table/test_cursor.h"

namespace rk::test {

template <typename Database, typename Table>
class ProcessTableTest : public ::testing::Test {
protected:
    ProcessTableTest() { database.addSession(session); }
    ~ProcessTableTest() override { database.removeSession(session); }

    // Creates a table through a cursor that is left closed.
    Table& create(const std::string& name, const FieldDefs& fields, const IndexDefs& indexes = {},
                  const ConstraintDefs& constraints = {}) {
        TestCursor creator(session);
        auto& table = static_cast<Table&>(database.getTableData(name));
        table.createTable(creator, fields, indexes, constraints);
        return table;
    }

    Database database;
    TestSession session;
};

// `length` bytes of text that compress well, numbered so that every piece differs.
inline std::string sampleText(size_t length) {
    std::string text;
    for (int i = 0; text.size() < length; ++i)
        text += "A stranger rides into the valley, scene " + std::to_string(i) + ". ";
    text.resize(length);
    return text;
}

inline void addIndex(IndexDefs& indexes, const std::string& name, const std::vector<std::string>& columns,
                     bool unique = false) {
    IndexDef& index = indexes.createAndAdd();
    index.setName(name);
    index.setColumns(columns, std::vector<std::string>(columns.size(), "ASC"),
                     std::vector<std::string>(columns.size(), "CASE"));
    index.setUnique(unique);
}

// Writes `value` through a new stream of the table into field `field` of `record`.
template <typename Table>
void writeBlob(Table& table, TestCursor& cursor, std::vector<uint8_t>& record, int32_t field,
               const std::string& value) {
    OpenedBlobStream writer = table.openBlobStream(cursor, BlobStreamMode::Write, field);
    ASSERT_EQ(writer.stream->write(value.data(), static_cast<int64_t>(value.size())),
              static_cast<int64_t>(value.size()));
    table.readBlob(record, field, *writer.stream);
}

// The value of field `field` of the cursor's record, read through a stream of the table.
template <typename Table>
std::string readBlob(Table& table, TestCursor& cursor, int32_t field) {
    OpenedBlobStream reader = table.openBlobStream(cursor, BlobStreamMode::Read, field);
    std::string value(static_cast<size_t>(reader.stream->size()), '\0');
    EXPECT_EQ(reader.stream->read(value.data(), static_cast<int64_t>(value.size())),
              static_cast<int64_t>(value.size()));
    return value;
}

}  // namespace rk::test
