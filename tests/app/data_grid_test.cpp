// The grids over a catalogue in memory: a grid of 100 000 entries reads only the records around
// what it shows, the grid's row and the dataset's record follow each other, the edited row shows
// the edit buffer, and columns, headers, row height and cells follow the fields.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "app/app_fixture.h"
#include "app/widgets/data_edit.h"
#include "app/widgets/data_grid.h"
#include "app/widgets/dataset_table_model.h"

namespace rk::app {
namespace {

using test::CountingDataSet;
using test::MessageCapture;

class DataGridTest : public ::testing::Test {
protected:
    void open(int rows, const QStringList& columns) {
        m_dataSet = test::makeCatalogue(rows);
        m_source.setDataSet(m_dataSet.get());
        m_grid.resize(500, 300);
        m_grid.setColumns(columns);
        m_grid.setDataSource(&m_source);
        m_dataSet->open();
        m_grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_grid));
        QApplication::processEvents();
    }
    void TearDown() override {
        m_grid.setDataSource(nullptr);
        m_source.setDataSet(nullptr);
    }
    DataSetTableModel& model() { return m_grid.tableModel(); }
    QString cell(int row, int column) { return model().data(model().index(row, column)).toString(); }
    void click(int row, int column) {
        const QRect cellRect = m_grid.visualRect(model().index(row, column));
        QTest::mouseClick(m_grid.viewport(), Qt::LeftButton, {}, cellRect.center());
    }

    MessageCapture m_messages;
    std::unique_ptr<CountingDataSet> m_dataSet;
    data::DataSource m_source;
    DataGrid m_grid;
};

// Opens 100 000 entries and checks that jumping to both ends and scrolling the whole range back
// and forth stays within the model's window and cache limits. It also checks that the dataset's
// cursor ends where first() left it.
TEST_F(DataGridTest, AGridOverAHundredThousandEntriesReadsOnlyTheRecordsAroundWhatItShows) {
    open(100000, {});
    EXPECT_EQ(model().rowCount(), 100000);
    // With an empty column list every visible field becomes a column. The same catalogue gives 31
    // columns once Marked is hidden in ColumnsFollowTheFieldsAndTheFont.
    EXPECT_EQ(model().columnCount(), 32);
    m_dataSet->last();
    QApplication::processEvents();
    EXPECT_EQ(m_grid.currentIndex().row(), 99999);
    // Rows count from 0 and titles from 1, so row 99998 holds record 99999, "Title 99999".
    EXPECT_EQ(cell(99998, 0), "Title 99999");
    m_dataSet->first();
    QApplication::processEvents();
    EXPECT_EQ(m_grid.currentIndex().row(), 0);
    // Dragging to the bottom and back to the top makes the model read around both ends without
    // visiting the rows in between.
    m_grid.verticalScrollBar()->setValue(m_grid.verticalScrollBar()->maximum());
    QApplication::processEvents();
    m_grid.verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    EXPECT_EQ(cell(5, 0), "Title 6");
    // These bounds hold only if the scrolling read windows around the shown rows rather than every
    // row it passed.
    EXPECT_LE(model().recordsRead(), 4 * DataSetTableModel::kWindow);
    EXPECT_LE(m_dataSet->reads(), 400);
    EXPECT_LE(model().cachedRecords(), DataSetTableModel::kCacheLimit);
    // Scrolling read records without moving the cursor: it is still on record 1 at the start,
    // where first() put it.
    EXPECT_EQ(m_dataSet->recNo(), 1);
    EXPECT_TRUE(m_dataSet->bof());
}

// The grid's current row and the dataset's record number follow each other in both directions.
// Rows count from 0 and record numbers from 1.
TEST_F(DataGridTest, RowAndRecordFollowEachOther) {
    open(50, {"Title"});
    QSignalSpy clicks(&m_grid, &DataGrid::cellClicked);
    // A click on row 3 makes record 4 current and emits cellClicked once, with the row as its
    // first argument.
    click(3, 0);
    EXPECT_EQ(m_dataSet->recNo(), 4);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks[0][0].toInt(), 3);
    QTest::keyClick(&m_grid, Qt::Key_Down);
    EXPECT_EQ(m_dataSet->recNo(), 5);
    // From record 5, moveBy(10) reaches record 15, which is row 14.
    m_dataSet->moveBy(10);
    EXPECT_EQ(m_grid.currentIndex().row(), 14);
    m_dataSet->last();
    EXPECT_EQ(m_grid.currentIndex().row(), 49);
    // last() also scrolls the grid so the final row lies inside the viewport.
    EXPECT_TRUE(m_grid.viewport()->rect().intersects(m_grid.visualRect(model().index(49, 0))));
    EXPECT_TRUE(m_messages.messages().isEmpty());
}

// A second grid and a DataEdit on the same source see neither paint nor change signals while the
// first grid reads rows for scrolling. All three still follow a real cursor move.
TEST_F(DataGridTest, ReadingRowsDisturbsNoOtherViewOfTheDataset) {
    open(5000, {"Title"});
    DataGrid other;
    other.setColumns({"Title"});
    other.setDataSource(&m_source);
    DataEdit title;
    title.setDataSource(&m_source);
    title.setFieldName("Title");
    QSignalSpy otherRepaints(&other.tableModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy titleChanges(&title, &DataEdit::changed);
    const std::int64_t before = model().recordsRead();
    m_grid.verticalScrollBar()->setValue(m_grid.verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_GT(model().recordsRead(), before);
    EXPECT_EQ(otherRepaints.count(), 0);
    EXPECT_EQ(titleChanges.count(), 0);
    // The edit still shows the current record, even though the scroll read records near the end.
    EXPECT_EQ(title.text(), "Title 1");
    m_dataSet->next();
    EXPECT_EQ(other.currentIndex().row(), 1);
    EXPECT_EQ(titleChanges.count(), 1);
    // The local views are detached before they go out of scope, ahead of the fixture's TearDown.
    other.setDataSource(nullptr);
    title.setDataSource(nullptr);
}

// setRecNo(2) is row 1. Starting the edit and changing the field each emit one dataChanged, so the
// count is 2. Posting makes it 3, and a plain move adds nothing.
TEST_F(DataGridTest, TheEditedRowShowsTheEditBufferAndMovingAwayPostsIt) {
    open(20, {"Title", "Category"});
    m_dataSet->setRecNo(2);
    QSignalSpy repaints(&model(), &QAbstractItemModel::dataChanged);
    m_dataSet->edit();
    m_dataSet->fieldByName("Title").setAsString("Changed");
    EXPECT_EQ(cell(1, 0), "Changed");
    EXPECT_EQ(repaints.count(), 2);  // the edit began, the field changed: once each
    // The stored record keeps its old text until post(), while the cell already shows the edit
    // buffer.
    EXPECT_EQ(m_dataSet->storedText(1, 0), "Title 2");
    m_dataSet->post();
    EXPECT_EQ(repaints.count(), 3);
    m_dataSet->next();  // a move repaints nothing: only the current row moves
    EXPECT_EQ(repaints.count(), 3);
    m_dataSet->prior();
    m_dataSet->edit();
    m_dataSet->fieldByName("Title").setAsString("Changed");
    // Clicking another row while editing posts the buffer first, then moves to record 6, which is
    // row 5.
    click(5, 1);
    EXPECT_EQ(m_dataSet->state(), data::DataSetState::Browse);
    EXPECT_EQ(m_dataSet->storedText(1, 0), "Changed");
    EXPECT_EQ(m_dataSet->recNo(), 6);
    EXPECT_EQ(cell(1, 0), "Changed");
}

// Scrolling to the last row during an edit reads the records there but leaves the edit state, the
// buffer and the cursor (record 2) untouched until post().
TEST_F(DataGridTest, RowsScrolledIntoViewDuringAnEditAreReadAndTheEditIsKept) {
    open(5000, {"Title"});
    m_dataSet->setRecNo(2);
    m_dataSet->edit();
    m_dataSet->fieldByName("Title").setAsString("Changed");
    m_grid.verticalScrollBar()->setValue(m_grid.verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_EQ(cell(4999, 0), "Title 5000");
    EXPECT_EQ(m_dataSet->state(), data::DataSetState::Edit);
    EXPECT_EQ(m_dataSet->fieldByName("Title").asString(), "Changed");
    EXPECT_EQ(m_dataSet->storedText(1, 0), "Title 2");
    m_dataSet->post();
    EXPECT_EQ(m_dataSet->storedText(1, 0), "Changed");
    EXPECT_EQ(m_dataSet->recNo(), 2);
    EXPECT_TRUE(m_messages.messages().isEmpty());
}

// Clearing the required Title field makes the post refused when the click tries to leave the row.
// The one captured message reports it, the dataset stays in Edit, and the grid stays on row 0.
TEST_F(DataGridTest, ARefusedPostKeepsTheRowOnTheEditedRecord) {
    open(20, {"Title"});
    m_dataSet->edit();
    m_dataSet->fieldByName("Title").clear();
    click(4, 0);
    EXPECT_EQ(m_messages.messages(), QStringList("Query1: Field 'Title' must have a value"));
    EXPECT_EQ(m_dataSet->state(), data::DataSetState::Edit);
    EXPECT_EQ(m_grid.currentIndex().row(), 0);
}

// insert() at record 3 adds a row at index 2 and pushes the old record 3 down to row 3, giving 11
// rows. posting keeps that layout. append() adds row 11, and cancel() removes it again.
TEST_F(DataGridTest, AnInsertedRecordIsARowOfItsOwnUntilPosted) {
    open(10, {"Title"});
    m_dataSet->setRecNo(3);
    m_dataSet->insert();
    EXPECT_EQ(model().rowCount(), 11);
    EXPECT_EQ(m_grid.currentIndex().row(), 2);
    m_dataSet->fieldByName("Title").setAsString("New entry");
    EXPECT_EQ(cell(2, 0), "New entry");
    EXPECT_EQ(cell(3, 0), "Title 3");
    m_dataSet->post();
    EXPECT_EQ(model().rowCount(), 11);
    EXPECT_EQ(cell(2, 0), "New entry");
    EXPECT_EQ(cell(3, 0), "Title 3");
    m_dataSet->append();
    EXPECT_EQ(model().rowCount(), 12);
    EXPECT_EQ(m_grid.currentIndex().row(), 11);
    m_dataSet->cancel();
    EXPECT_EQ(model().rowCount(), 11);
}

// The title header, column width, memo and boolean cells all follow the field settings. The grid
// is read-only and has no row header. Column set, header style and row height follow later changes
// to the fields and font.
TEST_F(DataGridTest, ColumnsFollowTheFieldsAndTheFont) {
    open(5, {"Title", "Summary", "Marked"});
    data::Field& title = m_dataSet->fieldByName("Title");
    title.setDisplayLabel("Movie title");
    title.setDisplayWidth(40);
    EXPECT_EQ(model().headerData(0, Qt::Horizontal).toString(), "Movie title");
    // A display width of 40 characters gives 40 times the average character width, plus a margin
    // on each side, plus 1.
    EXPECT_EQ(m_grid.columnWidth(0), 40 * m_grid.fontMetrics().averageCharWidth() + 2 * DataGrid::kCellMargin + 1);
    EXPECT_EQ(cell(0, 1), "Summary of 1");  // first line of the memo
    EXPECT_EQ(cell(1, 1), "Summary of 2");
    EXPECT_EQ(cell(1, 2), "True");
    EXPECT_FALSE(model().flags(model().index(1, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(m_grid.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(m_grid.verticalHeader()->isVisible());

    m_dataSet->fieldByName("Marked").setVisible(false);
    m_grid.setColumns({});  // every visible field
    EXPECT_EQ(model().columnCount(), 31);
    m_grid.setBoldTitles(true);
    m_grid.setColumnsResizable(true);
    EXPECT_TRUE(m_grid.horizontalHeader()->font().bold());
    EXPECT_EQ(m_grid.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);

    QFont larger = m_grid.font();
    larger.setPointSize(larger.pointSize() * 2);
    m_grid.setFont(larger);
    // Doubling the font size recomputes the row height. Both the header's default section size and
    // the real row pitch follow it.
    EXPECT_EQ(m_grid.verticalHeader()->defaultSectionSize(), m_grid.rowHeight());
    EXPECT_EQ(m_grid.rowViewportPosition(1) - m_grid.rowViewportPosition(0), m_grid.rowHeight());
    // The width for display width 40 is recomputed with the larger font.
    EXPECT_EQ(m_grid.columnWidth(0), m_grid.columnWidthFor(40));
}

}  // namespace
}  // namespace rk::app
