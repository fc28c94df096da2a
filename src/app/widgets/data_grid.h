// DataGrid: a read-only grid over a dataset (DataSetTableModel): the title grids of the main
// window, the Find dialog's grid and the Master View's grid. One row per record, rows of one
// fixed height from the font, no row header, nothing sized from the contents; a column is its
// field's display width in average characters of the font plus the cell margins. The grid's
// current row and the dataset's current record follow each other: a click or a key moves the
// record (posting a pending edit), and any move of the dataset moves the current row and scrolls
// it into view. cellClicked() fires after a click has moved the record. Changing the font
// (setFont()) recomputes the row height and the column widths.
#pragma once

#include <QStringList>
#include <QTableView>

#include "data/data_source.h"

namespace rk::app {

class DataSetTableModel;

class DataGrid : public QTableView {
    Q_OBJECT
public:
    static constexpr int kCellMargin = 4;  // pixels left and right of a cell's text

    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    DataSetTableModel& tableModel() const { return *m_model; }
    void setDataSource(data::DataSource* source);
    // The fields shown, by name; empty: every visible field.
    void setColumns(const QStringList& fieldNames);
    // Column titles in bold.
    void setBoldTitles(bool bold);
    // Whether the user may resize the columns (fixed widths otherwise).
    void setColumnsResizable(bool resizable);
    // Pixels of a column `characters` wide in the grid's font.
    int columnWidthFor(int characters) const;
    int rowHeight() const;

signals:
    void cellClicked(int row, int column);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyMetrics();
    void followModel(int row);
    void followView(const QModelIndex& current);

    DataSetTableModel* m_model;
    bool m_following = false;
};

}  // namespace rk::app
