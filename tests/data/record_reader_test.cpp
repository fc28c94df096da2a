// Reading records by number for a view: the dataset stays on its record with its Bof/Eof, no
// scroll handler runs, links see one change and no scroll, and nothing is read while a change is
// being edited.
#include "data/record_reader.h"

#include <gtest/gtest.h>

#include "data/data_link.h"
#include "data/data_source.h"
#include "data/memory_dataset.h"

namespace rk::data {
namespace {

using test::Column;
using test::MemoryDataSet;

// Keeps changes and scrolls apart and counts how many changes arrived while
// RecordReader::isReading was true for the link's dataset, which shows whether the change is sent
// before or after the reader clears its flag.
class CountingLink : public DataLink {
public:
    int changes = 0;
    int changesDuringReads = 0;
    int scrolls = 0;

protected:
    void dataSetChanged() override {
        ++changes;
        changesDuringReads += RecordReader::isReading(*dataSet()) ? 1 : 0;
    }
    void dataSetScrolled(int /*distance*/) override { ++scrolls; }
};

class RecordReaderTest : public ::testing::Test {
protected:
    // Unlike the fixture above, this one leaves the link's counters alone after open(); the test
    // that checks them zeroes them itself just before reading.
    void SetUp() override {
        for (int i = 1; i <= 20; ++i) {
            m_dataSet.addRow({Value("Title " + std::to_string(i))});
        }
        m_dataSet.beforeScroll = [this](DataSet&) { ++m_scrollEvents; };
        m_dataSet.afterScroll = [this](DataSet&) { ++m_scrollEvents; };
        m_link.setBufferCount(4);
        m_link.setDataSource(&m_source);
        m_dataSet.open();
        m_scrollEvents = 0;
    }

    // The callback checks that the dataset's own recNo equals the number it was passed, so the
    // reader must really move the dataset onto each record while the callback runs.
    std::vector<std::string> readTitles(std::int64_t first, int count) {
        std::vector<std::string> titles;
        const int read = m_reader.read(first, count, [&](std::int64_t recNo) {
            EXPECT_EQ(m_dataSet.recNo(), recNo);
            titles.push_back(m_dataSet.fieldByName("Title").asString());
        });
        EXPECT_EQ(read, static_cast<int>(titles.size()));
        return titles;
    }

    MemoryDataSet m_dataSet{std::vector<Column>{{"Title", FieldType::String, 20, true}}};
    DataSource m_source{&m_dataSet};
    CountingLink m_link;
    // Declared after m_dataSet, so the reader is built after the dataset it holds by reference.
    RecordReader m_reader{m_dataSet};
    int m_scrollEvents = 0;
};

TEST_F(RecordReaderTest, ReadsRecordsByNumberAndLeavesTheDatasetWhereItWas) {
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
        m_scrollEvents = 0;
        m_link.changes = 0;
        m_link.changesDuringReads = 0;
        m_link.scrolls = 0;
        EXPECT_EQ(readTitles(11, 3), (std::vector<std::string>{"Title 11", "Title 12", "Title 13"}));
        EXPECT_EQ(m_dataSet.recNo(), recNo);
        EXPECT_EQ(m_dataSet.bof(), c.bof);
        EXPECT_EQ(m_dataSet.eof(), c.eof);
        EXPECT_EQ(m_scrollEvents, 0);
        EXPECT_EQ(m_link.scrolls, 0);
        // Each read sends links exactly one change and no scroll, while the scroll handlers do not
        // run at all.
        EXPECT_EQ(m_link.changes, 1);
        EXPECT_EQ(m_link.changesDuringReads, 1) << "the one change comes while the read is still known";
        // Once read() returns, neither the reader's own flag nor the static query for the dataset
        // reports a read.
        EXPECT_FALSE(m_reader.reading());
        EXPECT_FALSE(RecordReader::isReading(m_dataSet));
    }
}

TEST_F(RecordReaderTest, StopsAtTheEndAndRefusesRecordsThatDoNotExist) {
    EXPECT_EQ(readTitles(19, 5), (std::vector<std::string>{"Title 19", "Title 20"}));
    EXPECT_TRUE(readTitles(21, 2).empty());
    EXPECT_TRUE(readTitles(0, 2).empty());
    // None of the three reads, including the ones that found nothing, moved the cursor off record
    // 1.
    EXPECT_EQ(m_dataSet.recNo(), 1);
}

// In Edit state the reader reads nothing at all, and the edit keeps both its state and its pending
// value. cancel() ends the edit before close().
TEST_F(RecordReaderTest, ReadsNothingWhileARecordIsEditedOrTheDatasetIsClosed) {
    m_dataSet.edit();
    m_dataSet.fieldByName("Title").setAsString("Changed");
    EXPECT_TRUE(readTitles(5, 2).empty());
    EXPECT_EQ(m_dataSet.state(), DataSetState::Edit);
    EXPECT_EQ(m_dataSet.fieldByName("Title").asString(), "Changed");
    m_dataSet.cancel();
    m_dataSet.close();
    EXPECT_TRUE(readTitles(1, 2).empty());
}

}  // namespace
}  // namespace rk::data
