/*
 * Adapts a dataset, reached through a DataLink, to Qt's table model. Link forwards the dataset's
 * notifications to rebuild() for opening, closing and layout, sync() for data changes, scrolled()
 * and recordChanged(). rebuild() resets the whole model. sync() grows or shrinks the rows and
 * decides whether the cache is still valid. Both recompute m_currentRow and report it through
 * currentRowChanged(). data() reads the current row live from the fields and every other row from
 * m_cache, which fetch() fills and trimCache() bounds.
 */
#include "app/widgets/dataset_table_model.h"

#include <algorithm>
#include <climits>

#include <QRegularExpression>

#include "app/widgets/message_sink.h"
#include "data/data_link.h"

namespace rk::app {
namespace {

// SetKey counts as editing along with Edit and Insert, so the current row shows the buffer in that
// state too.
bool isEditState(data::DataSetState state) {
    return state == data::DataSetState::Edit || state == data::DataSetState::Insert ||
           state == data::DataSetState::SetKey;
}

}  // namespace

// Passes the dataset's notifications to the model.
class DataSetTableModel::Link : public data::DataLink {
public:
    explicit Link(DataSetTableModel& model) : m_model(model) {}

protected:
    void activeChanged() override { m_model.rebuild(); }
    void layoutChanged() override { m_model.rebuild(); }
    void dataSetChanged() override { m_model.sync(); }
    void dataSetScrolled(int /*distance*/) override { m_model.scrolled(); }
    void recordChanged(data::Field* /*field*/) override { m_model.recordChanged(); }

private:
    DataSetTableModel& m_model;
};

DataSetTableModel::DataSetTableModel(QObject* parent)
    : QAbstractTableModel(parent), m_link(std::make_unique<Link>(*this)) {}

DataSetTableModel::~DataSetTableModel() {
    m_link.reset();  // detached without notifications: nothing is rebuilt while the model goes
}

data::DataSource* DataSetTableModel::dataSource() const {
    return m_link->dataSource();
}

void DataSetTableModel::setDataSource(data::DataSource* source) {
    m_link->setDataSource(source);
    rebuild();
}

void DataSetTableModel::setColumns(const QStringList& fieldNames) {
    m_columnNames = fieldNames;
    rebuild();
}

data::Field* DataSetTableModel::columnField(int column) const {
    // An out-of-range column, or any column while no fields are held, gives nullptr.
    return column >= 0 && column < static_cast<int>(m_fields.size()) ? m_fields[static_cast<std::size_t>(column)]
                                                                     : nullptr;
}

void DataSetTableModel::rebuild() {
    // All state is cleared between beginResetModel() and endResetModel(), so views re-read
    // everything after the reset.
    beginResetModel();
    m_fields.clear();
    m_cache.clear();
    m_rowCount = 0;
    m_recordCount = 0;
    m_insertRow = -1;
    m_currentRow = -1;
    data::DataSet* dataSet = m_link->dataSet();
    if (m_link->active() && dataSet != nullptr) {
        // Names that the dataset does not have are skipped, so there can be fewer columns than
        // names.
        if (m_columnNames.isEmpty()) {
            for (const auto& field : dataSet->fields()) {
                if (field->visible()) {
                    m_fields.push_back(field.get());
                }
            }
        } else {
            for (const QString& name : m_columnNames) {
                if (data::Field* field = dataSet->findField(name.toStdString())) {
                    m_fields.push_back(field);
                }
            }
        }
        m_recordCount = dataSet->recordCount();
        m_wasEditing = isEditState(dataSet->state());
        if (dataSet->state() == data::DataSetState::Insert) {
            // An insert at the end gets a row after the last record, otherwise row 0. For example,
            // with 10 records at Eof the insert row is 10 and there are 11 rows. The clamp to
            // INT_MAX - 1 keeps the extra row from overflowing int.
            m_insertRow = dataSet->eof() ? static_cast<int>(std::min<std::int64_t>(m_recordCount, INT_MAX - 1)) : 0;
        }
        m_rowCount = static_cast<int>(std::min<std::int64_t>(m_recordCount, INT_MAX - 1)) + (m_insertRow >= 0 ? 1 : 0);
    }
    endResetModel();
    // The current row is computed after the reset and always emitted, so the grid reselects it
    // even when the number is unchanged.
    updateCurrentRow();
    emit currentRowChanged(m_currentRow);
}

void DataSetTableModel::sync() {
    data::DataSet* dataSet = m_link->dataSet();
    if (dataSet == nullptr || !m_link->active()) {
        return;
    }
    const bool editing = isEditState(dataSet->state());
    const std::int64_t count = dataSet->recordCount();
    if (dataSet->state() == data::DataSetState::Insert) {
        // The insert row is fixed once per insert: the end when at Eof or with no current row,
        // otherwise the current row. For example, an insert at row 3 moves records 4 onward down
        // one row.
        if (m_insertRow < 0) {
            m_insertRow = dataSet->eof() || m_currentRow < 0
                              ? static_cast<int>(std::min<std::int64_t>(count, INT_MAX - 1))
                              : m_currentRow;
        }
    } else {
        m_insertRow = -1;
    }
    // The cache is dropped when the record count changes or when an edit or insert has just ended,
    // because the rows may then hold other records.
    const bool dropCache = count != m_recordCount || (m_wasEditing && !editing);
    m_recordCount = count;
    m_wasEditing = editing;
    const int rows = static_cast<int>(std::min<std::int64_t>(count, INT_MAX - 1)) + (m_insertRow >= 0 ? 1 : 0);
    // Rows are added or removed at the end only, so the view keeps its state without a full reset.
    if (rows > m_rowCount) {
        beginInsertRows(QModelIndex(), m_rowCount, rows - 1);
        m_rowCount = rows;
        endInsertRows();
    } else if (rows < m_rowCount) {
        beginRemoveRows(QModelIndex(), rows, m_rowCount - 1);
        m_rowCount = rows;
        endRemoveRows();
    }
    const int previous = m_currentRow;
    updateCurrentRow();
    if (dropCache) {
        m_cache.clear();
    } else if (!editing && m_currentRow >= 0) {
        // A refresh shows itself in the current record: drop the cache when it differs.
        const auto cached = m_cache.find(recordOfRow(m_currentRow));
        if (cached != m_cache.end()) {
            for (std::size_t column = 0; column < m_fields.size(); ++column) {
                // Compares column by column with the fields' live text; the first mismatch clears
                // the whole cache.
                if (cached->second[column] != cellText(*m_fields[column])) {
                    m_cache.clear();
                    break;
                }
            }
        }
    }
    // One dataChanged() covers all rows; repaintRows() does nothing for an empty model.
    repaintRows(0, m_rowCount - 1);
    if (m_currentRow != previous) {
        emit currentRowChanged(m_currentRow);
    }
}

void DataSetTableModel::scrolled() {
    const int previous = m_currentRow;
    updateCurrentRow();
    if (m_currentRow != previous) {
        emit currentRowChanged(m_currentRow);
    }
}

void DataSetTableModel::recordChanged() {
    data::DataSet* dataSet = m_link->dataSet();
    // Only an edit in progress changes what the current row shows, so only then is that row
    // repainted.
    if (dataSet != nullptr && isEditState(dataSet->state()) && m_currentRow >= 0) {
        repaintRows(m_currentRow, m_currentRow);
    }
}

void DataSetTableModel::updateCurrentRow() {
    data::DataSet* dataSet = m_link->dataSet();
    if (dataSet == nullptr || !m_link->active()) {
        m_currentRow = -1;
    } else if (m_insertRow >= 0) {
        m_currentRow = m_insertRow;
    } else {
        const std::int64_t recNo = dataSet->recNo();
        // recNo() counts from 1: record 5 is row 4. A number of 0, or one beyond the rows, gives
        // no current row.
        m_currentRow = recNo >= 1 && recNo <= m_rowCount ? static_cast<int>(recNo - 1) : -1;
    }
}

void DataSetTableModel::repaintRows(int first, int last) {
    if (first <= last && !m_fields.empty()) {
        emit dataChanged(index(first, 0), index(last, static_cast<int>(m_fields.size()) - 1), {Qt::DisplayRole});
    }
}

// For example, with the insert row at 3, rows 0 to 2 are records 1 to 3, row 3 is 0, and row 4 is
// record 4.
std::int64_t DataSetTableModel::recordOfRow(int row) const {
    if (m_insertRow < 0 || row < m_insertRow) {
        return row + 1;
    }
    return row == m_insertRow ? 0 : row;
}

int DataSetTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rowCount;
}

int DataSetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_fields.size());
}

QString DataSetTableModel::cellText(const data::Field& field) const {
    const QString text = QString::fromStdString(field.displayText());
    if (!field.isBlob()) {
        return text;
    }
    // A memo shows only the text before its first CR or LF.
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    return end < 0 ? text : text.left(end);
}

QVariant DataSetTableModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rowCount ||
        index.column() >= static_cast<int>(m_fields.size())) {
        return {};
    }
    const data::Field& field = *m_fields[static_cast<std::size_t>(index.column())];
    // The current row always shows the fields as they are now, which includes an edit buffer.
    if (index.row() == m_currentRow) {
        return cellText(field);
    }
    const std::int64_t record = recordOfRow(index.row());
    auto cached = m_cache.find(record);
    if (cached == m_cache.end()) {
        fetch(record);
        cached = m_cache.find(record);
        // A record that fetch() could not read shows as empty cells.
        if (cached == m_cache.end()) {
            return {};
        }
    }
    return cached->second[static_cast<std::size_t>(index.column())];
}

void DataSetTableModel::fetch(std::int64_t record) const {
    data::DataSet* dataSet = m_link->dataSet();
    if (dataSet == nullptr || !m_link->active() || record < 1 || record > m_recordCount) {
        return;
    }
    // A window around the record, narrowed to the records not cached yet.
    std::int64_t first = std::max<std::int64_t>(1, record - kWindow / 4);
    // For example, with record 100 and 120 records: first = 84, last = min(120, 147) = 120. The
    // window is then widened back, giving first = max(1, 120 - 63) = 57.
    std::int64_t last = std::min<std::int64_t>(m_recordCount, first + kWindow - 1);
    first = std::max<std::int64_t>(1, last - kWindow + 1);
    // Already-cached records are trimmed off both ends of the window, but never past the requested
    // record itself.
    while (first < record && m_cache.contains(first)) {
        ++first;
    }
    while (last > record && m_cache.contains(last)) {
        --last;
    }
    try {
        // The callback runs once for each record read and reads the fields' display texts for it.
        // Each record read adds one row of cells to the cache and one to m_recordsRead.
        dataSet->readRecords(first, static_cast<int>(last - first + 1), [this](std::int64_t recNo) {
            std::vector<QString> cells;
            cells.reserve(m_fields.size());
            for (const data::Field* field : m_fields) {
                cells.push_back(cellText(*field));
            }
            m_cache[recNo] = std::move(cells);
            ++m_recordsRead;
        });
    } catch (...) {
        showError(std::current_exception());
    }
    // The cache is trimmed even after a failed read, keeping the records nearest the one asked
    // for.
    trimCache(record);
}

void DataSetTableModel::trimCache(std::int64_t around) const {
    // For example, with 330 entries the 10 farthest from `around` are erased, leaving 320.
    if (static_cast<int>(m_cache.size()) <= kCacheLimit) {
        return;
    }
    std::vector<std::int64_t> records;
    records.reserve(m_cache.size());
    for (const auto& entry : m_cache) {
        records.push_back(entry.first);
    }
    const auto distance = [around](std::int64_t record) { return record > around ? record - around : around - record; };
    // nth_element() puts the kCacheLimit records nearest `around` first, in no particular order;
    // everything after them is erased. Among records at the same distance, which one survives is
    // unspecified.
    std::nth_element(records.begin(), records.begin() + kCacheLimit, records.end(),
                     [&](std::int64_t a, std::int64_t b) { return distance(a) < distance(b); });
    for (auto it = records.begin() + kCacheLimit; it != records.end(); ++it) {
        m_cache.erase(*it);
    }
}

QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    const data::Field* field = columnField(section);
    // Titles are the fields' display labels; sections beyond the columns get no title.
    return field != nullptr ? QVariant(QString::fromStdString(field->displayLabel())) : QVariant();
}

Qt::ItemFlags DataSetTableModel::flags(const QModelIndex& index) const {
    // Valid cells can be selected but never edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool DataSetTableModel::moveToRow(int row) {
    data::DataSet* dataSet = m_link->dataSet();
    // An invalid request returns true only when the row is already current.
    if (dataSet == nullptr || !m_link->active() || row < 0 || row >= m_rowCount || row == m_currentRow) {
        return row == m_currentRow;
    }
    try {
        std::int64_t target = row + 1;
        if (isEditState(dataSet->state())) {
            const int insertRow = m_insertRow;
            const std::int64_t countBefore = m_recordCount;
            // Posts a pending edit, or cancels an unchanged one, before the move; this may throw,
            // and may change the row count through sync().
            dataSet->checkBrowseMode();
            // A cancelled insert takes its row away: the rows after it move up by one.
            if (insertRow >= 0 && row > insertRow && m_recordCount == countBefore) {
                target = row;
            }
        }
        dataSet->setRecNo(target);
    } catch (...) {
        showError(std::current_exception());
        // Repeating the old row makes the grid move its selection back to where the dataset
        // stayed.
        emit currentRowChanged(m_currentRow);
        return false;
    }
    return true;
}

}  // namespace rk::app
