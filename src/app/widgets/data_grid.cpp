/*
 * Keeps the table view and its DataSetTableModel in step in both directions. The model's
 * currentRowChanged() drives followModel(), which moves the selection and scrolls to it. The
 * selection model's currentChanged() drives followView(), which asks the model to move the
 * dataset. m_following is set while followModel() runs, so the selection change it makes is not
 * sent back as a move. applyMetrics() derives the fixed row height and each column's width from
 * the font, and runs again on every model reset and font change.
 */
#include "app/widgets/data_grid.h"

#include <QEvent>
#include <QHeaderView>

#include "app/widgets/dataset_table_model.h"

namespace rk::app {

DataGrid::DataGrid(QWidget* parent) : QTableView(parent), m_model(new DataSetTableModel(this)) {
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    connect(m_model, &DataSetTableModel::currentRowChanged, this, &DataGrid::followModel);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DataGrid::applyMetrics);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { followView(current); });
    // A click first changes the current index, and followView() moves the record. cellClicked is
    // emitted only when the model's current row now equals the clicked row, so a move the dataset
    // refused emits nothing.
    connect(this, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.row() == m_model->currentRow()) {
            emit cellClicked(index.row(), index.column());
        }
    });
    applyMetrics();
}

DataGrid::~DataGrid() {
    // The model is a child object and is destroyed after this body runs; cutting its connections
    // here keeps any signal it emits during teardown from reaching this grid's slots.
    disconnect(m_model, nullptr, this, nullptr);
}

void DataGrid::setDataSource(data::DataSource* source) {
    m_model->setDataSource(source);
}

void DataGrid::setColumns(const QStringList& fieldNames) {
    m_model->setColumns(fieldNames);
}

void DataGrid::setBoldTitles(bool bold) {
    QFont titles = horizontalHeader()->font();
    titles.setBold(bold);
    horizontalHeader()->setFont(titles);
}

void DataGrid::setColumnsResizable(bool resizable) {
    horizontalHeader()->setSectionResizeMode(resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
}

int DataGrid::columnWidthFor(int characters) const {
    // For example, 10 characters at an average width of 7 pixels, with the grid shown: 70 + 2 * 4
    // + 1 = 79 pixels. The extra pixel leaves room for the grid line.
    return characters * fontMetrics().averageCharWidth() + 2 * kCellMargin + (showGrid() ? 1 : 0);
}

int DataGrid::rowHeight() const {
    // A font 16 pixels high gives rows of 20 pixels.
    return fontMetrics().height() + 4;
}

void DataGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        applyMetrics();
    }
}

void DataGrid::applyMetrics() {
    // Lowering the minimum first lets a small font's row height take effect instead of being held
    // at the header's minimum.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(rowHeight());
    for (int column = 0; column < m_model->columnCount(); ++column) {
        if (const data::Field* field = m_model->columnField(column)) {
            setColumnWidth(column, columnWidthFor(field->displayWidth()));
        }
    }
    // A reset clears the selection, so the current record's row is selected again and scrolled
    // into view.
    followModel(m_model->currentRow());
}

void DataGrid::followModel(int row) {
    m_following = true;
    if (row < 0) {
        selectionModel()->clearCurrentIndex();
        selectionModel()->clearSelection();
    } else {
        // Keeps the column the user was on; with no current index the column is -1, so column 0 is
        // used.
        const int column = std::max(currentIndex().column(), 0);
        const QModelIndex target = m_model->index(row, column);
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(target);
    }
    m_following = false;
}

void DataGrid::followView(const QModelIndex& current) {
    // Ignores changes made by followModel() itself, invalid indexes, and moves onto the row that
    // is already current, so the dataset is only moved by the user's own moves.
    if (m_following || !current.isValid() || current.row() == m_model->currentRow()) {
        return;
    }
    m_model->moveToRow(current.row());
}

}  // namespace rk::app
