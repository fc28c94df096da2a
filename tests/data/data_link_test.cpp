// Data sources and links: the buffer ring follows the links, links see scrolls with their
// distances, controls edit through AutoEdit and hand their pending values over before a post,
// master links follow their master, notifications wait while controls are disabled.
#include "data/data_link.h"

#include <gtest/gtest.h>

#include "data/data_source.h"
#include "data/memory_dataset.h"

namespace rk::data {
namespace {

using test::Column;
using test::MemoryDataSet;

// Builds Title (marked required, as the post test shows) and Year columns, where row i holds
// "Title i" and 1950+i. The component name Table1 prefixes error messages.
std::unique_ptr<MemoryDataSet> numbered(int rows) {
    auto dataSet = std::make_unique<MemoryDataSet>(
        std::vector<Column>{{"Title", FieldType::String, 20, true}, {"Year", FieldType::Integer}});
    dataSet->setComponentName("Table1");
    for (int i = 0; i < rows; ++i) {
        dataSet->addRow({Value("Title " + std::to_string(i)), Value(std::int32_t{1950 + i})});
    }
    return dataSet;
}

// A link that logs what it is told.
class LoggingLink : public DataLink {
public:
    std::vector<std::string> log;

protected:
    void activeChanged() override { log.push_back(active() ? "active" : "inactive"); }
    void dataSetChanged() override { log.push_back("changed"); }
    void dataSetScrolled(int distance) override { log.push_back("scrolled " + std::to_string(distance)); }
    // A null field means the whole record changed and is logged as "*".
    void recordChanged(Field* field) override { log.push_back("record " + (field ? field->fieldName() : "*")); }
    void editingChanged() override { log.push_back(editing() ? "editing" : "browsing"); }
    void updateData() override { log.push_back("update"); }
};

// A dataset that follows a master source (as a detail table or a query with a data source).
class DetailDataSet : public MemoryDataSet {
public:
    using MemoryDataSet::MemoryDataSet;
    DataSource* master = nullptr;
    // Returning the master lets the source's circular-link check walk from this dataset to the
    // source it follows.
    DataSource* getDataSource() const override { return master; }
};

TEST(DataLinkTest, TheBufferRingFollowsTheLargestLink) {
    auto dataSet = numbered(10);
    DataSource source(dataSet.get());
    dataSet->open();
    // With no links the ring has a single record.
    EXPECT_EQ(dataSet->bufferCount(), 3) << "one ring buffer, its spare and the scratch buffer";

    LoggingLink grid;
    grid.setBufferCount(5);
    grid.setDataSource(&source);
    // Five link buffers plus the spare and the scratch buffer make 7. The link with eight makes
    // 10, while the grid still sees only its own 5.
    EXPECT_EQ(dataSet->bufferCount(), 7);
    EXPECT_EQ(grid.recordCount(), 5);
    {
        LoggingLink bigger;
        bigger.setBufferCount(8);
        bigger.setDataSource(&source);
        EXPECT_EQ(dataSet->bufferCount(), 10);
        EXPECT_EQ(bigger.recordCount(), 8);
        EXPECT_EQ(grid.recordCount(), 5);
    }
    EXPECT_EQ(dataSet->bufferCount(), 7) << "the ring shrinks when the larger link leaves";
    EXPECT_EQ(grid.activeRecord(), 0);
    dataSet->close();
    EXPECT_EQ(dataSet->bufferCount(), 0);
}

// Trace from row 0: the first two moves stay inside the grid's three-row window, so only its
// active record moves (1, then 2). The third move pushes the window by 1, and the move of 2 pushes
// it by 2. Moving by 100 stops at row 9: the one-row edit window moves 7 rows, from 2 to 9, and
// the grid's window moves from rows 2..4 to 7..9, which is 5.
TEST(DataLinkTest, LinksSeeScrollsWithTheDistanceTheirWindowMoved) {
    auto dataSet = numbered(10);
    DataSource source(dataSet.get());
    LoggingLink grid;
    grid.setBufferCount(3);
    grid.setDataSource(&source);
    LoggingLink edit;  // one record: its window follows every move
    edit.setDataSource(&source);
    dataSet->open();
    EXPECT_EQ(grid.log, (std::vector<std::string>{"active", "changed"}));

    struct Step {
        int move;
        std::string gridSees;
        int gridActive;
        std::string editSees;
    };
    const Step steps[] = {
        {1, "scrolled 0", 1, "scrolled 1"},    {1, "scrolled 0", 2, "scrolled 1"},
        {1, "scrolled 1", 2, "scrolled 1"},    {2, "scrolled 2", 2, "scrolled 2"},
        {-1, "scrolled 0", 1, "scrolled -1"},  {-1, "scrolled 0", 0, "scrolled -1"},
        {-1, "scrolled -1", 0, "scrolled -1"}, {100, "scrolled 5", 2, "scrolled 7"},
    };
    for (const Step& step : steps) {
        grid.log.clear();
        edit.log.clear();
        dataSet->moveBy(step.move);
        EXPECT_EQ(grid.log, std::vector<std::string>{step.gridSees}) << step.move;
        EXPECT_EQ(grid.activeRecord(), step.gridActive) << step.move;
        EXPECT_EQ(edit.log, std::vector<std::string>{step.editSees}) << step.move;
        EXPECT_EQ(edit.activeRecord(), 0);
    }
    EXPECT_EQ(dataSet->fieldByName("Title").asString(), "Title 9");
    EXPECT_TRUE(dataSet->eof());

    // A grid reads each row of its window by making it active for a moment.
    std::vector<std::string> rows;
    // Switching the active record changes which buffer fieldByName reads. The current record is
    // restored afterwards, or the dataset would go on reading row 7.
    const int current = grid.activeRecord();
    for (int row = 0; row < grid.recordCount(); ++row) {
        grid.setActiveRecord(row);
        rows.push_back(dataSet->fieldByName("Title").asString());
    }
    grid.setActiveRecord(current);
    EXPECT_EQ(rows, (std::vector<std::string>{"Title 7", "Title 8", "Title 9"}));
}

TEST(DataLinkTest, ControlsEditThroughAutoEditAndHandOverTheirValuesBeforeThePost) {
    auto dataSet = numbered(3);
    DataSource source(dataSet.get());
    std::vector<std::string> states;
    // Expected sequence: "other" on open, then "edit" and "other" for the post, "edit" and "other"
    // for the move, and a final "edit" that the failed post keeps.
    source.onStateChange = [&](DataSource& s) { states.push_back(s.state() == DataSetState::Edit ? "edit" : "other"); };
    FieldDataLink titleEdit;
    titleEdit.setDataSource(&source);
    titleEdit.setFieldName("Title");
    std::string controlText;  // what the edit control shows
    // With the field not yet bound, the control shows an empty text.
    titleEdit.onDataChange = [&] { controlText = titleEdit.field() ? titleEdit.field()->asString() : ""; };
    titleEdit.onUpdateData = [&] { titleEdit.field()->setAsString(controlText); };
    dataSet->open();
    EXPECT_EQ(controlText, "Title 0");

    source.setAutoEdit(false);
    EXPECT_FALSE(titleEdit.editField()) << "without AutoEdit a browsing dataset stays browsing";
    EXPECT_EQ(dataSet->state(), DataSetState::Browse);

    source.setAutoEdit(true);
    EXPECT_TRUE(titleEdit.editField());
    EXPECT_EQ(dataSet->state(), DataSetState::Edit);
    EXPECT_TRUE(titleEdit.editing());
    controlText = "Typed";
    titleEdit.modified();
    // The post first asks modified links to update their data, so onUpdateData writes "Typed" into
    // the field before it is stored. The modified mark is then cleared.
    dataSet->post();
    EXPECT_EQ(dataSet->storedText(0, 0), "Typed") << "the control's value reached the field before the post";
    EXPECT_FALSE(titleEdit.isModified());

    // Moving away posts the pending value as well.
    ASSERT_TRUE(titleEdit.editField());
    controlText = "Moved away";
    titleEdit.modified();
    // Scrolling posts the pending value. The new record's data change then refreshes the control
    // to "Title 1".
    dataSet->next();
    EXPECT_EQ(dataSet->storedText(0, 0), "Moved away");
    EXPECT_EQ(controlText, "Title 1");

    // An empty required field is refused and the record stays in edit with its control.
    ASSERT_TRUE(titleEdit.editField());
    controlText = "";
    titleEdit.modified();
    try {
        dataSet->post();
        ADD_FAILURE() << "the post went through";
    } catch (const DataError& e) {
        EXPECT_STREQ(e.what(), "Table1: Field 'Title' must have a value");
    }
    EXPECT_EQ(dataSet->state(), DataSetState::Edit);
    EXPECT_TRUE(titleEdit.editing());
    // The refused post leaves row 1 as it was stored.
    EXPECT_EQ(dataSet->storedText(1, 0), "Title 1");
    EXPECT_EQ(states, (std::vector<std::string>{"other", "edit", "other", "edit", "other", "edit"}));

    // A read-only field cannot be edited through its link.
    dataSet->cancel();
    dataSet->fieldByName("Title").setReadOnly(true);
    // Once the field is read-only, editField refuses even with AutoEdit on and does not start an
    // edit.
    EXPECT_FALSE(titleEdit.editField());
    EXPECT_EQ(dataSet->state(), DataSetState::Browse);
}

TEST(DataLinkTest, SourcesReportFieldChangesAndRefuseCircularLinks) {
    auto dataSet = numbered(2);
    DataSource source(dataSet.get());
    std::vector<std::string> changes;
    source.onDataChange = [&](DataSource&, Field* field) { changes.push_back(field ? field->fieldName() : "*"); };
    LoggingLink link;
    link.setDataSource(&source);
    dataSet->open();
    dataSet->edit();
    link.log.clear();
    changes.clear();
    // A single field change is reported with that field to both the source's handler and each
    // link's recordChanged.
    dataSet->fieldByName("Year").setAsInteger(2001);
    EXPECT_EQ(changes, std::vector<std::string>{"Year"});
    EXPECT_EQ(link.log, std::vector<std::string>{"record Year"});
    EXPECT_TRUE(dataSet->modified());

    // A source may not show a dataset whose master chain leads back to the source.
    DetailDataSet detail({{"Title", FieldType::String, 20}});
    DataSource masterSource;
    detail.master = &masterSource;
    // The detail's chain leads to masterSource, so showing the detail there would form a loop.
    EXPECT_TRUE(masterSource.isLinkedTo(&detail));
    try {
        masterSource.setDataSet(&detail);
        ADD_FAILURE() << "a circular link was accepted";
    } catch (const DataError& e) {
        EXPECT_STREQ(e.what(), "Circular datalinks are not allowed");
    }
    // The refused dataset is not kept.
    EXPECT_EQ(masterSource.dataSet(), nullptr);
    masterSource.setDataSet(dataSet.get());
    EXPECT_TRUE(detail.isLinkedTo(&masterSource) == false) << "the detail follows the source, it is not shown by it";
    EXPECT_TRUE(dataSet->isLinkedTo(&masterSource));
}

TEST(DataLinkTest, MasterLinksFollowTheMastersRecordAndItsClosing) {
    auto master = numbered(3);
    DataSource masterSource(master.get());
    auto detail = numbered(1);
    MasterDataLink link(detail.get());
    std::vector<std::string> log;
    // Trace: opening the master gives "change 1950" twice, next gives 1951, and edit gives 1951
    // again. Setting Title adds nothing. Setting Year gives 2000, cancel restores 1951, and close
    // gives "disable".
    link.onMasterChange = [&] { log.push_back("change " + master->fieldByName("Year").asString()); };
    link.onMasterDisable = [&] { log.push_back("disable"); };
    link.setDataSource(&masterSource);
    link.setFieldNames("Year");
    detail->open();
    master->open();
    master->next();
    master->edit();
    master->fieldByName("Title").setAsString("not a master field");
    master->fieldByName("Year").setAsInteger(2000);
    master->cancel();
    master->close();
    // Opening tells of the link and of the records; starting an edit tells of the record again; a
    // change of a field outside the list is not the master's concern.
    EXPECT_EQ(log, (std::vector<std::string>{"change 1950", "change 1950", "change 1951", "change 1951", "change 2000",
                                             "change 1951", "disable"}));
    // The link holds no master fields while its master is closed.
    EXPECT_EQ(link.fields().size(), 0u);

    // The missing field is found only when the master opens, and the error carries the master's
    // component name.
    link.setFieldNames("Year;Nonesuch");
    try {
        master->open();
        ADD_FAILURE() << "a missing master field was accepted";
    } catch (const DataError& e) {
        EXPECT_STREQ(e.what(), "Table1: Field 'Nonesuch' not found");
    }
}

TEST(DataLinkTest, ADisabledSourceDeactivatesItsLinks) {
    auto dataSet = numbered(3);
    DataSource source(dataSet.get());
    LoggingLink link;
    link.setDataSource(&source);
    dataSet->open();
    // The link goes inactive and the source reports Inactive although the dataset is still open.
    source.setEnabled(false);
    EXPECT_FALSE(link.active());
    EXPECT_EQ(source.state(), DataSetState::Inactive);
    link.log.clear();
    dataSet->next();
    // Scrolls of a disabled source do not reach its links.
    EXPECT_TRUE(link.log.empty());
    source.setEnabled(true);
    // Enabling again reports only the activation, with the link's window back on its first record.
    EXPECT_EQ(link.log, std::vector<std::string>{"active"});
    EXPECT_EQ(link.activeRecord(), 0);
    dataSet->close();
    EXPECT_EQ(link.log.back(), "inactive");
}

TEST(DataLinkTest, DisabledControlsHearNothingUntilTheLastEnable) {
    auto dataSet = numbered(5);
    DataSource source(dataSet.get());
    LoggingLink link;
    link.setDataSource(&source);
    dataSet->open();
    link.log.clear();

    // Disables nest: two calls need two enables before links hear anything again.
    dataSet->disableControls();
    dataSet->disableControls();
    dataSet->next();
    dataSet->next();
    dataSet->edit();
    dataSet->fieldByName("Year").setAsInteger(1);
    dataSet->enableControls();
    EXPECT_TRUE(link.log.empty());
    EXPECT_TRUE(dataSet->controlsDisabled());
    dataSet->enableControls();
    EXPECT_FALSE(dataSet->controlsDisabled());
    // Only the last enable notifies, and then with a summary of editing and a full change. The
    // individual scrolls and the field change are not replayed.
    EXPECT_EQ(link.log, (std::vector<std::string>{"editing", "changed"}));
    EXPECT_EQ(link.activeRecord(), 0);
    EXPECT_EQ(dataSet->fieldByName("Title").asString(), "Title 2");

    link.log.clear();
    // An enable beyond the disables logs nothing.
    dataSet->enableControls();  // unbalanced: nothing happens
    EXPECT_TRUE(link.log.empty());
}

}  // namespace
}  // namespace rk::data
