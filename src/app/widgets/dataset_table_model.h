// DataSetTableModel: a table model over the dataset of a data source, for grids that show many
// records while the dataset stays on one (the title grids, the Find dialog's grid, the Master
// View). Row r is record r + 1. Columns are fields chosen by name, or every visible field; the
// headers are the fields' display labels; cells show the fields' display texts (a memo its first
// line). Read-only: the grid never edits in place.
//
// Reading: the row count is cached and taken again when the dataset tells that its records
// changed. Rows come from a cache of at most kCacheLimit records; a row missing from it is read
// with its neighbours, a window of kWindow records around it, through DataSet::readRecords(),
// which leaves the dataset on its record (an edit in progress included), fires no scroll event
// and notifies no link. The current row is not read at all: it shows the dataset's record, and while that is
// being edited or inserted, the edit buffer (an inserted record is an extra row where it goes).
// The cache is dropped when the record count changes, when an edit or insert ends, and when the
// current record no longer shows what the cache holds for it (a refresh).
//
// Row and record follow each other: moveToRow() moves the dataset (posting a pending edit first),
// and currentRowChanged() tells the view where the dataset's record is after any move. Each
// notification of the dataset repaints at most once (one dataChanged() over what changed).
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <QAbstractTableModel>
#include <QStringList>

#include "data/data_source.h"

namespace rk::app {

class DataSetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kWindow = 64;       // records read around a missing row
    static constexpr int kCacheLimit = 320;  // records kept in the cache

    explicit DataSetTableModel(QObject* parent = nullptr);
    ~DataSetTableModel() override;

    data::DataSource* dataSource() const;
    void setDataSource(data::DataSource* source);
    // The fields shown, by name, in order; an empty list shows every visible field.
    void setColumns(const QStringList& fieldNames);
    // The field of a column (nullptr out of range or while the dataset is closed).
    data::Field* columnField(int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The row of the dataset's current record, -1 for none.
    int currentRow() const { return m_currentRow; }
    // Makes the record of `row` current, posting (or cancelling an unchanged) edit first; false
    // when the dataset refused (the error is shown and currentRowChanged() repeats the row).
    bool moveToRow(int row);

    // Records read into the cache so far, and records held now.
    std::int64_t recordsRead() const { return m_recordsRead; }
    int cachedRecords() const { return static_cast<int>(m_cache.size()); }

signals:
    void currentRowChanged(int row);

private:
    class Link;
    friend class Link;

    void rebuild();
    void sync();
    void scrolled();
    void recordChanged();
    void updateCurrentRow();
    // The record number of a row; 0 for the record being inserted.
    std::int64_t recordOfRow(int row) const;
    QString cellText(const data::Field& field) const;
    void fetch(std::int64_t record) const;
    void trimCache(std::int64_t around) const;
    void repaintRows(int first, int last);

    std::unique_ptr<Link> m_link;
    QStringList m_columnNames;
    std::vector<data::Field*> m_fields;
    int m_rowCount = 0;  // rows shown: the records and a record being inserted
    std::int64_t m_recordCount = 0;
    int m_currentRow = -1;
    int m_insertRow = -1;  // row of the record being inserted, -1 when not inserting
    bool m_wasEditing = false;
    mutable std::unordered_map<std::int64_t, std::vector<QString>> m_cache;
    mutable std::int64_t m_recordsRead = 0;
};

}  // namespace rk::app
