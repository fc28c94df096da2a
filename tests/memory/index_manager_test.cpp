/*
 * Tests the index manager over a small table of records held in memory. MemoryTable feeds the
 * indexes through TableRecords: it scans records in slot order or reads one by id, both through
 * MemoryRecordManager::getRecord. The fixture inserts records either alone or with their keys, so
 * a test can add an index over existing records and see it built. The tests cover building,
 * uniqueness checks, the order of update calls, dropping, per-session temporary sort indexes that
 * must be refreshed, and unique constraints that ask the indexes for duplicates.
 */
#include "engine/table/index_manager.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/byte_order.h"
#include "engine/memory/memory_record_manager.h"
#include "engine/table/record_format.h"
#include "support/thrown.h"
#include "table/table_fixture.h"

namespace rk {
namespace {

// A table of records in memory, read by the indexes through TableRecords.
class MemoryTable : public TableRecords {
public:
    // The record store is sized from the fields, so the fields must already have their offsets
    // when this runs.
    explicit MemoryTable(const FieldDefs& fields) : format(fields), records(fields.memoryRecordSize()) {}

    std::unique_ptr<RecordScanner> scan(int32_t session) override {
        struct Scanner : RecordScanner {
            MemoryTable& table;
            int32_t session;
            RecordId at{};
            bool first = true;
            Scanner(MemoryTable& t, int32_t s) : table(t), session(s) {}
            // The first call asks for the first record; each later call steps Next from the id
            // last returned, which the scanner keeps in at.
            bool nextRecord(std::vector<uint8_t>& record, RecordId& id) override {
                record.resize(static_cast<size_t>(table.format.memoryRecordSize()));
                NavigationRequest request{NavigationDirection::Next, at, record, first};
                table.records.getRecord(session, request);
                first = false;
                // Any result other than Found ends the scan, including an empty table.
                if (request.result != NavigationResult::Found)
                    return false;
                at = id = request.recordId;
                return true;
            }
        };
        return std::make_unique<Scanner>(*this, session);
    }
    // Reads by Current at the given id; answers false when no record is in use there.
    bool readRecord(int32_t session, const RecordId& id, std::vector<uint8_t>& record) override {
        record.resize(static_cast<size_t>(format.memoryRecordSize()));
        NavigationRequest request{NavigationDirection::Current, id, record};
        records.getRecord(session, request);
        return request.result == NavigationResult::Found;
    }
    int64_t recordCount(int32_t) override { return records.recordCount(); }
    int32_t changeCount() const override { return records.changeCount(); }

    RecordFormat format;
    MemoryRecordManager records;
};

class IndexManagerTest : public ::testing::Test {
protected:
    // Runs as a member initializer between fields and table, so the fields are complete before
    // MemoryTable sizes its records from them.
    static bool build(FieldDefs& fields) {
        test::addField(fields, "Id", ColumnType::Integer);
        test::addField(fields, "Title", ColumnType::String, 30);
        fields.calculateOffsets();
        return true;
    }

    std::vector<uint8_t> recordOf(int32_t id, const std::string& title) const {
        std::vector<uint8_t> record = test::nullRecord(fields);
        table.format.setFieldData(0, &id, record);
        table.format.setFieldData(1, title.c_str(), record);
        return record;
    }
    // With maintain false the record goes into the table only, with no index keys, so a later
    // addIndex has existing records to build from.
    RecordId insert(int32_t session, int32_t id, const std::string& title, bool maintain = true) {
        RecordId rid;
        const std::vector<uint8_t> record = recordOf(id, title);
        EXPECT_TRUE(table.records.insertRecord(session, record, rid));
        if (maintain)
            indexes.insertKeys(session, record, rid);
        return rid;
    }
    static std::unique_ptr<IndexDef> definitionOn(const std::string& name, const std::string& field, bool unique) {
        auto definition = std::make_unique<IndexDef>();
        definition->setName(name);
        definition->setUnique(unique);
        definition->setColumns({field}, {"ASC"}, {"NO_CASE"});
        return definition;
    }

    FieldDefs fields;
    bool built = build(fields);
    MemoryTable table{fields};
    MemoryPageManager pages;
    IndexDefs definitions;
    // Declared after definitions, fields, pages and table, which it takes by reference, so those
    // are constructed first.
    IndexManager indexes{definitions, fields, pages, table};
    int32_t nextId = 500;
    // Hands out ids 500, 501, ... to the temporary indexes created by findOrCreateSortIndex.
    std::function<int32_t()> newId = [this] { return nextId++; };
};

TEST_F(IndexManagerTest, IndexesAreBuiltOverTheRecordsAndKeptInStep) {
    for (int32_t i = 0; i < 200; ++i)
        insert(0, i, "Title " + std::to_string(i), false);
    // The 200 records were inserted without keys, so the 200 entries can only come from building
    // the index over the table.
    IndexDef& byTitle = indexes.addIndex(0, *definitionOn("ByTitle", "Title", true), 7);
    EXPECT_EQ(indexes.indexById(7).entryCount(0), 200);
    EXPECT_NE(byTitle.rootPageNo(), kNoPage);

    // Taken keys, ignoring case; a non-unique index never refuses.
    EXPECT_FALSE(indexes.isKeyUnique(0, 7, recordOf(0, "TITLE 5")));
    EXPECT_TRUE(indexes.isKeyUnique(0, 7, recordOf(0, "Title 500")));
    indexes.addIndex(0, *definitionOn("ById", "Id", false), 8);
    EXPECT_TRUE(indexes.isKeyUnique(0, 8, recordOf(5, "x")));

    const RecordId added = insert(0, 300, "Zebra");
    EXPECT_EQ(indexes.indexById(7).entryCount(0), 201);
    const std::vector<uint8_t> before = recordOf(300, "Zebra");
    const std::vector<uint8_t> after = recordOf(300, "Aardvark");
    // Changing Zebra to "Title 1" would collide with an existing key, while keeping the record's
    // own key is allowed.
    EXPECT_FALSE(indexes.isKeyUniqueForUpdate(0, 7, before, recordOf(300, "Title 1")));
    EXPECT_TRUE(indexes.isKeyUniqueForUpdate(0, 7, before, before));
    // The keys are updated with the last argument 1 before the record is rewritten and with 0
    // after it, and the test keeps that order.
    indexes.updateKeys(0, before, after, added, 1);
    ASSERT_TRUE(table.records.updateRecord(0, after, added));
    indexes.updateKeys(0, before, after, added, 0);
    // Aardvark sorts before every "Title n", so the updated record is number 1 in the index.
    EXPECT_EQ(indexes.indexById(7).getRecNo(0, added, after.data()), 1);  // first by title now
    indexes.deleteKeys(0, after, added);
    // Back to 200 after adding Zebra and then deleting its keys.
    EXPECT_EQ(indexes.indexById(7).entryCount(0), 200);
    EXPECT_GT(byTitle.version(), 0);
    indexes.indexById(7).checkIntegrity(0);

    // Dropped: gone with its definition.
    indexes.dropIndex(0, 8);
    EXPECT_EQ(test::errorCodeOf([&] { indexes.indexById(8); }), 20018);
    EXPECT_EQ(definitions.count(), 1);
}

TEST_F(IndexManagerTest, AnIndexThatCannotBeBuiltLeavesNoDefinition) {
    insert(0, 1, "One", false);
    // The field does not exist, so the build fails with 20043 and the definition added for it is
    // removed again.
    EXPECT_EQ(test::errorCodeOf([&] { indexes.addIndex(0, *definitionOn("Broken", "NoSuchField", false), 9); }), 20043);
    EXPECT_EQ(definitions.count(), 0);
}

TEST_F(IndexManagerTest, TemporarySortIndexesBelongToTheirSession) {
    for (int32_t i = 0; i < 50; ++i)
        insert(0, i, "T" + std::to_string(i), false);
    const auto [id, created] = indexes.findOrCreateSortIndex(1, {"Id"}, {"DESC"}, {"CASE"}, newId);
    EXPECT_TRUE(created);
    EXPECT_TRUE(definitions.findById(id)->temporary());
    EXPECT_EQ(definitions.findById(id)->name().rfind("TEMPORARY_INDEX_", 0), 0u);
    // The same session asking for the same sort again gets the same index, with created false.
    EXPECT_EQ(indexes.findOrCreateSortIndex(1, {"Id"}, {"DESC"}, {"CASE"}, newId), std::make_pair(id, false));
    // A different session gets its own index even for the same columns, orders and cases.
    const auto other = indexes.findOrCreateSortIndex(2, {"Id"}, {"DESC"}, {"CASE"}, newId);
    EXPECT_TRUE(other.second);
    EXPECT_NE(other.first, id);
    // The table's own pages got nothing of them.
    EXPECT_EQ(pages.pages().allocatedPages(), 0);

    // Another session's insert does not maintain it; a refresh rebuilds it.
    insert(2, 99, "T99");
    // Session 2's insert did not reach session 1's index, which still holds the 50 records it was
    // built from.
    EXPECT_EQ(indexes.indexById(id).entryCount(1), 50);
    EXPECT_TRUE(indexes.refreshTemporaryIndexes(1));
    EXPECT_EQ(indexes.indexById(id).entryCount(1), 51);
    // The 51st record sits in slot 50; with Id descending, Id 99 is the largest and comes first.
    EXPECT_EQ(indexes.indexById(id).setRecNo(1, 1), (RecordId{50, 0}));  // Id 99 sorts first, descending
    // Nothing has changed since the last refresh, so no rebuild happens and the call answers
    // false.
    EXPECT_FALSE(indexes.refreshTemporaryIndexes(1));
}

TEST_F(IndexManagerTest, ConstraintsAskTheIndexesForDuplicates) {
    auto primary = definitionOn("ByKey", "Id", true);
    primary->setPrimary(true);
    indexes.addIndex(0, *primary, 11);
    ConstraintDefs constraints;
    ConstraintManager checks(constraints, fields, definitions);
    // Adds a constraint, id 12, that checks duplicates through the unique primary index 11.
    checks.addConstraintForIndex(*definitions.findById(11), 12, "Videos");
    insert(0, 1, "One");
    // Id 1 is already in the index, so the record is refused with 30319 even though its title
    // differs.
    EXPECT_EQ(test::thrown([&] { checks.checkRecord(indexes, 0, recordOf(1, "Uno"), true, true); }).code(), 30319);
    EXPECT_TRUE(checks.checkRecord(indexes, 0, recordOf(2, "Two"), true, true));
}

}  // namespace
}  // namespace rk
