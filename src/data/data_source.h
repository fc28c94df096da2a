// DataSource: the connection between one dataset and the data links of the controls that show
// it. The dataset sends its notifications to each of its sources, and a source passes them to
// its links (while Enabled) and raises its own events: OnStateChange when the dataset's state
// changed, OnDataChange when the records or a field (the Field*, or nullptr for the whole
// record) changed, OnUpdateData before the record is posted.
//
// AutoEdit: a control's link that wants to change a field of a browsing dataset calls edit(),
// which puts the dataset into edit state when AutoEdit is on (the default).
// Ownership: a source does not own its dataset or its links; each of them detaches itself when
// destroyed. Not thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "data/dataset.h"

namespace rk::data {

class DataLink;

class DataSource {
public:
    DataSource() = default;
    explicit DataSource(DataSet* dataSet) { setDataSet(dataSet); }
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    DataSet* dataSet() const { return m_dataSet; }
    // Throws DataError "Circular datalinks are not allowed" when `dataSet` follows this source
    // through its master chain.
    void setDataSet(DataSet* dataSet);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool autoEdit) { m_autoEdit = autoEdit; }
    // The dataset's state, Inactive without a dataset or while disabled.
    DataSetState state() const { return m_state; }
    // Puts a browsing dataset into edit state when AutoEdit is on.
    void edit();
    bool isLinkedTo(const DataSet* dataSet) const;

    const std::vector<DataLink*>& dataLinks() const { return m_links; }

    std::function<void(DataSource&)> onStateChange;
    std::function<void(DataSource&, Field*)> onDataChange;
    std::function<void(DataSource&)> onUpdateData;

private:
    friend class DataSet;
    friend class DataLink;

    void dataEvent(DataEvent event, std::intptr_t info);
    void notifyDataLinks(DataEvent event, std::intptr_t info);
    void updateState();
    void addDataLink(DataLink* link);
    void removeDataLink(DataLink* link);

    DataSet* m_dataSet = nullptr;
    bool m_enabled = true;
    bool m_autoEdit = true;
    DataSetState m_state = DataSetState::Inactive;
    std::vector<DataLink*> m_links;
};

}  // namespace rk::data
