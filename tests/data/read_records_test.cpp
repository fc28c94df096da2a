// Reading records by number for a view: the dataset stays on its record with its Bof/Eof and its
// state, an edit in progress keeps its values and is posted afterwards as usual, no scroll event
// fires and no link hears of the read.
#include <gtest/gtest.h>

#include "data/data_link.h"
#include "data/data_source.h"
#include "data/memory_dataset.h"

namespace rk::data {
namespace {

using test::Column;
using test::MemoryDataSet;

// Counts every kind of link notification (a dataset change, a scroll or a record change) in one
// field, so an expectation of 0 catches any notice at all that a read might send.
class CountingLink : public DataLink {
public:
    int notifications = 0;

protected:
    void dataSetChanged() override { ++notifications; }
    void dataSetScrolled(int /*distance*/) override { ++notifications; }
    void recordChanged(Field* /*field*/) override { ++notifications; }
};

class ReadRecordsTest : public ::testing::Test {
protected:
    // Record n holds "Title n" for n from 1 to 20, and the tests use this to check which record a
    // callback saw.
    void SetUp() override {
        for (int i = 1; i <= 20; ++i) {
            m_dataSet.addRow({Value("Title " + std::to_string(i))});
        }
        // Both handlers add to the same counter, so one expectation of 0 covers the scroll before
        // a move and the scroll after it.
        m_dataSet.beforeScroll = [this](DataSet&) { ++m_scrollEvents; };
        m_dataSet.afterScroll = [this](DataSet&) { ++m_scrollEvents; };
        m_link.setBufferCount(4);
        m_link.setDataSource(&m_source);
        m_dataSet.open();
        // Opening the dataset and attaching the link can notify or scroll, so both counters are
        // zeroed here and each test counts only what it does itself.
        m_scrollEvents = 0;
        m_link.notifications = 0;
    }

    // Checks that the callback gets consecutive record numbers starting at first, and that the
    // count returned equals the number of callbacks. For example, (19, 5) calls back for 19 and 20
    // and returns 2.
    std::vector<std::string> readTitles(std::int64_t first, int count) {
        std::vector<std::string> titles;
        std::int64_t expected = first;
        // The title is read through the dataset's own field, so during the callback the field
        // shows the record being read; the tests then check that it shows the current record again
        // afterwards.
        const int read = m_dataSet.readRecords(first, count, [&](std::int64_t recNo) {
            EXPECT_EQ(recNo, expected++);
            titles.push_back(m_dataSet.fieldByName("Title").asString());
        });
        EXPECT_EQ(read, static_cast<int>(titles.size()));
        return titles;
    }

    MemoryDataSet m_dataSet{std::vector<Column>{{"Title", FieldType::String, 20, true}}};
    DataSource m_source{&m_dataSet};
    CountingLink m_link;
    int m_scrollEvents = 0;
};

// Tries three starting positions: first() sets Bof, record 7 sets neither flag, and last() sets
// Eof. A read of records 11 to 13 must leave the record number, the title, both flags and the
// Browse state unchanged, with no events.
TEST_F(ReadRecordsTest, ReadsRecordsByNumberAndLeavesTheDatasetWhereItWas) {
    struct Case {
        int startAt;  // 0: first(), -1: last(), else setRecNo()
        bool bof;
        bool eof;
    };
    const Case cases[] = {{0, true, false}, {7, false, false}, {-1, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startAt);
        if (c.startAt == 0) {
            m_dataSet.first();
        } else if (c.startAt < 0) {
            m_dataSet.last();
        } else {
            m_dataSet.setRecNo(c.startAt);
        }
        const std::int64_t recNo = m_dataSet.recNo();
        const std::string title = m_dataSet.fieldByName("Title").asString();
        // first(), last() and setRecNo() fire scroll events of their own, so the counters are
        // zeroed only after the dataset has moved.
        m_scrollEvents = 0;
        m_link.notifications = 0;
        EXPECT_EQ(readTitles(11, 3), (std::vector<std::string>{"Title 11", "Title 12", "Title 13"}));
        EXPECT_EQ(m_dataSet.state(), DataSetState::Browse);
        EXPECT_EQ(m_dataSet.recNo(), recNo);
        EXPECT_EQ(m_dataSet.fieldByName("Title").asString(), title);
        EXPECT_EQ(m_dataSet.bof(), c.bof);
        EXPECT_EQ(m_dataSet.eof(), c.eof);
        EXPECT_EQ(m_scrollEvents, 0);
        EXPECT_EQ(m_link.notifications, 0);
        // The cursor goes back to the current record before the next move.
        m_dataSet.next();
        // In the last() case recNo is 20, and next() on the last record stays there, so the
        // expected position is capped at 20.
        EXPECT_EQ(m_dataSet.recNo(), std::min<std::int64_t>(recNo + 1, 20));
    }
}

// A read stops at record 20, so asking for five records from 19 gives two. A start past the end, a
// start of 0, a count of 0 and a closed dataset all read nothing.
TEST_F(ReadRecordsTest, StopsAtTheEndAndRefusesRecordsThatDoNotExist) {
    EXPECT_EQ(readTitles(19, 5), (std::vector<std::string>{"Title 19", "Title 20"}));
    EXPECT_TRUE(readTitles(21, 2).empty());
    EXPECT_TRUE(readTitles(0, 2).empty());
    EXPECT_TRUE(readTitles(3, 0).empty());
    // The fixture never moved the cursor, and none of the reads above did either, so it is still
    // on the record where open() left it.
    EXPECT_EQ(m_dataSet.recNo(), 1);
    m_dataSet.close();
    EXPECT_TRUE(readTitles(1, 2).empty());
}

// Record 4 is in Edit state with an unposted value while other records are read.
TEST_F(ReadRecordsTest, AnEditInProgressKeepsItsValuesAndPostsToItsOwnRecord) {
    m_dataSet.setRecNo(4);
    m_dataSet.edit();
    m_dataSet.fieldByName("Title").setAsString("Changed");
    m_link.notifications = 0;
    // The records read show their stored titles, and the pending "Changed" value in the edit
    // buffer is neither shown here nor overwritten.
    EXPECT_EQ(readTitles(5, 2), (std::vector<std::string>{"Title 5", "Title 6"}));
    EXPECT_EQ(m_dataSet.state(), DataSetState::Edit);
    EXPECT_EQ(m_dataSet.fieldByName("Title").asString(), "Changed");
    EXPECT_EQ(m_link.notifications, 0);
    m_dataSet.post();
    // post() writes to record 4, the record whose edit was begun, so the read of records 3 to 5
    // shows "Changed" in the middle.
    EXPECT_EQ(m_dataSet.recNo(), 4);
    EXPECT_EQ(readTitles(3, 3), (std::vector<std::string>{"Title 3", "Changed", "Title 5"}));

    // An insert likewise goes where it was begun.
    m_dataSet.insert();
    m_dataSet.fieldByName("Title").setAsString("New");
    EXPECT_EQ(readTitles(1, 1), (std::vector<std::string>{"Title 1"}));
    m_dataSet.post();
    EXPECT_EQ(m_dataSet.recordCount(), 21);
    // Even after record 1 was read between insert() and post(), the new row is counted and the
    // current field shows "New".
    EXPECT_EQ(m_dataSet.fieldByName("Title").asString(), "New");
}

}  // namespace
}  // namespace rk::data
