/*
 * Keeps a control's or a detail dataset's view of a dataset in step with it. A DataLink registers
 * with a DataSource and receives every event through dataEvent. From that it keeps its active and
 * editing flags in step with the source's state, and keeps a window of m_bufferCount ring
 * positions starting at m_firstRecord. It slides that window so the dataset's active record stays
 * inside it. FieldDataLink turns the virtual notifications into callbacks for one named field.
 * MasterDataLink re-resolves its master fields and calls onMasterChange or onMasterDisable for its
 * detail dataset. Buffer-count changes go back to the dataset through updateBufferCount, which
 * sizes the ring to the largest window.
 */
#include "data/data_link.h"

#include <algorithm>

#include "data/data_errors.h"
#include "data/data_source.h"

namespace rk::data {
namespace {

// Edit, Insert and SetKey all count as editing for a link, while the dataset's own isEditState
// leaves SetKey out.
bool isEditingState(DataSetState state) {
    return state == DataSetState::Edit || state == DataSetState::Insert || state == DataSetState::SetKey;
}

}  // namespace

// Detaching here stops the source from calling dataEvent on a destroyed link; the removal can also
// shrink the dataset's ring.
DataLink::~DataLink() {
    if (m_dataSource != nullptr) {
        m_dataSource->removeDataLink(this);
        m_dataSource = nullptr;
    }
}

DataSet* DataLink::dataSet() const {
    return m_dataSource != nullptr ? m_dataSource->dataSet() : nullptr;
}

// Setting the same source again is a no-op, so it does not re-register the link or send activation
// changes twice.
void DataLink::setDataSource(DataSource* source) {
    if (source == m_dataSource) {
        return;
    }
    if (m_dataSource != nullptr) {
        // m_dataSource is cleared before removeDataLink, so that while the removal resizes the
        // ring and sends DataSetChange, dataSet() of this link already returns nullptr.
        DataSource* previous = m_dataSource;
        m_dataSource = nullptr;
        previous->removeDataLink(this);
    }
    m_dataSource = source;
    if (m_dataSource != nullptr) {
        m_dataSource->addDataLink(this);
    }
    // setActive runs before updateEditing because editing requires m_active; a source without a
    // dataset or that is disabled reports Inactive, so the link stays inactive.
    setActive(m_dataSource != nullptr && m_dataSource->state() != DataSetState::Inactive);
    updateEditing();
}

void DataLink::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    updateEditing();
}

void DataLink::setBufferCount(int count) {
    // Zero or negative counts become 1. Only an open dataset resizes now; a closed one asks
    // wantedBufferCount() when it opens.
    count = std::max(count, 1);
    if (count == m_bufferCount) {
        return;
    }
    m_bufferCount = count;
    if (DataSet* owner = dataSet(); owner != nullptr && owner->active()) {
        owner->updateBufferCount();
    }
}

int DataLink::activeRecord() const {
    DataSet* owner = dataSet();
    // In SetKey the dataset shows its key buffer instead of ring records, so the window has just
    // one row, at position 0.
    if (!m_active || owner == nullptr || m_dataSource->state() == DataSetState::SetKey) {
        return 0;
    }
    // Ring position minus window start: with m_firstRecord 3 and the ring's active record at 5
    // this returns 2.
    return owner->m_ring.activeRecord() - m_firstRecord;
}

void DataLink::setActiveRecord(int position) {
    DataSet* owner = dataSet();
    if (!m_active || owner == nullptr || m_dataSource->state() == DataSetState::SetKey) {
        return;
    }
    // Turns the window position back into a ring position by adding the window start.
    owner->m_ring.setActiveRecord(position + m_firstRecord);
}

int DataLink::recordCount() const {
    DataSet* owner = dataSet();
    if (!m_active || owner == nullptr) {
        return 0;
    }
    if (m_dataSource->state() == DataSetState::SetKey) {
        return 1;
    }
    // Records from the window start on, capped by the window size: 10 ring records, start 8,
    // buffer 5 gives 2; a start past the last record gives 0.
    return std::clamp(owner->m_ring.recordCount() - m_firstRecord, 0, m_bufferCount);
}

// m_editing changes only when the UpdateState event from the dataset reaches updateEditing, so
// true means the dataset really entered an editing state and the link is not read-only.
bool DataLink::edit() {
    if (!m_readOnly && m_dataSource != nullptr) {
        m_dataSource->edit();
    }
    return m_editing;
}

void DataLink::updateRecord() {
    // While m_updating is set, dataEvent skips recordChanged, so field changes caused by writing
    // the control's own value do not reload that control; the flag is reset on exceptions too.
    m_updating = true;
    try {
        updateData();
    } catch (...) {
        m_updating = false;
        throw;
    }
    m_updating = false;
}

void DataLink::setActive(bool active) {
    if (active == m_active) {
        return;
    }
    m_active = active;
    if (active) {
        // The window ends at the current record: ring active record 7 with 5 buffers gives a start
        // of 3, and 2 gives 0. Callers pass true only when the source has a dataset, so dataSet()
        // is not null here.
        const int current = dataSet()->m_ring.activeRecord();
        m_firstRecord = std::max(0, current - m_bufferCount + 1);
    } else {
        m_firstRecord = 0;
    }
    activeChanged();
}

void DataLink::updateEditing() {
    // All four conditions must hold; any change is reported once through editingChanged.
    const bool editing = m_active && m_dataSource != nullptr && isEditingState(m_dataSource->state()) && !m_readOnly;
    if (editing != m_editing) {
        m_editing = editing;
        editingChanged();
    }
}

void DataLink::dataEvent(DataEvent event, std::intptr_t info) {
    // UpdateState is handled even while inactive because it is the event that makes the link
    // active or inactive.
    if (event == DataEvent::UpdateState) {
        setActive(m_dataSource->state() != DataSetState::Inactive);
        updateEditing();
        return;
    }
    if (!m_active) {
        return;
    }
    switch (event) {
        case DataEvent::FieldChange:
        case DataEvent::RecordChange:
            if (!m_updating) {
                // Only FieldChange carries a Field pointer in info; RecordChange is passed as
                // nullptr, meaning the whole record.
                recordChanged(event == DataEvent::FieldChange ? reinterpret_cast<Field*>(info) : nullptr);
            }
            break;
        case DataEvent::DataSetChange:
        case DataEvent::DataSetScroll:
        case DataEvent::LayoutChange: {
            int distance = 0;
            // In SetKey the window is left as it is and the scroll distance stays 0.
            if (m_dataSource->state() != DataSetState::SetKey) {
                const int current = dataSet()->m_ring.activeRecord();
                // For DataSetScroll, info is the ring shift counted by DataSet::moveBy, negative
                // when records were dropped from the front. The window start follows the records
                // it showed.
                const int first = m_firstRecord + (event == DataEvent::DataSetScroll ? static_cast<int>(info) : 0);
                const int last = first + m_bufferCount - 1;
                // The window is then pulled just far enough to contain the current record: start
                // 1, 3 buffers, current 4 gives last 3, distance 1, new start 2.
                if (current > last) {
                    distance = current - last;
                } else if (current < first) {
                    distance = current - first;
                }
                // The start never goes below ring position 0; distance is what dataSetScrolled
                // receives.
                m_firstRecord = std::max(0, first + distance);
            }
            if (event == DataEvent::DataSetChange) {
                dataSetChanged();
            } else if (event == DataEvent::DataSetScroll) {
                dataSetScrolled(distance);
            } else {
                layoutChanged();
            }
            break;
        }
        case DataEvent::UpdateRecord:
            updateRecord();
            break;
        case DataEvent::CheckBrowseMode:
            checkBrowseMode();
            break;
        default:
            break;
    }
}

// ---- FieldDataLink ----

void FieldDataLink::setFieldName(std::string name) {
    m_fieldName = std::move(name);
    // The field is looked up again at once, so a renamed link refreshes its control right away.
    updateField();
}

void FieldDataLink::updateField() {
    DataSet* owner = dataSet();
    // A field is bound only while active, with a dataset and a non-empty name; in every other case
    // m_field becomes nullptr.
    Field* field = active() && owner != nullptr && !m_fieldName.empty() ? owner->findField(m_fieldName) : nullptr;
    if (field != m_field) {
        m_field = field;
        // Both notifications run only when the bound Field object changes, so the control updates
        // its read-only look and reloads its value.
        editingChanged();
        recordChanged(nullptr);
    }
}

bool FieldDataLink::canModify() const {
    // All three must hold: the link is writable, a field is bound, and the field itself allows
    // changes.
    return !readOnly() && m_field != nullptr && m_field->canModify();
}

bool FieldDataLink::editField() {
    // canModify is tested first, so an unmodifiable field never puts the dataset into edit state.
    return canModify() && edit();
}

void FieldDataLink::reset() {
    recordChanged(nullptr);
}

void FieldDataLink::activeChanged() {
    // The field is resolved before onActiveChange runs, so the handler already sees the new
    // field() value.
    updateField();
    if (onActiveChange) {
        onActiveChange();
    }
}

void FieldDataLink::recordChanged(Field* field) {
    // Changes of other fields are ignored. Any reload drops the control's pending change by
    // clearing m_modified.
    if (field == nullptr || field == m_field) {
        m_modified = false;
        if (onDataChange) {
            onDataChange();
        }
    }
}

void FieldDataLink::editingChanged() {
    if (onEditingChange) {
        onEditingChange();
    }
}

void FieldDataLink::updateData() {
    // Only a value the control marked with modified() is written; the flag is cleared even without
    // a field or handler, so a stale edit is never written later.
    if (m_modified) {
        if (m_field != nullptr && onUpdateData) {
            onUpdateData();
        }
        m_modified = false;
    }
}

void FieldDataLink::layoutChanged() {
    // The layout change may replace or remove the named field, so it is found again before the
    // base notification reloads the record.
    updateField();
    DataLink::layoutChanged();
}

// ---- MasterDataLink ----

void MasterDataLink::setFieldNames(std::string names) {
    m_fieldNames = std::move(names);
    // Re-resolving the fields and notifying the detail happen together through activeChanged.
    activeChanged();
}

void MasterDataLink::updateFields() {
    // The list is emptied first, so an inactive link, or a failed lookup part-way, leaves no stale
    // pointers from the previous layout.
    m_fields.clear();
    if (!active()) {
        return;
    }
    for (const std::string& name : splitFieldNames(m_fieldNames)) {
        // fieldByName throws DataError when a name is missing, leaving the fields found so far in
        // m_fields.
        m_fields.push_back(&dataSet()->fieldByName(name));
    }
}

void MasterDataLink::activeChanged() {
    updateFields();
    // Nothing is reported while the detail dataset is missing or closed.
    if (m_detail == nullptr || !m_detail->active()) {
        return;
    }
    // The detail follows the master only when the link is active and names at least one field;
    // otherwise it is told the master is disabled.
    if (active() && !m_fields.empty()) {
        if (onMasterChange) {
            onMasterChange();
        }
    } else if (onMasterDisable) {
        onMasterDisable();
    }
}

void MasterDataLink::recordChanged(Field* field) {
    // In SetKey the master's fields hold key values, not a record, so they are not passed on.
    if (dataSource()->state() == DataSetState::SetKey || m_detail == nullptr || !m_detail->active() ||
        m_fields.empty()) {
        return;
    }
    // A whole-record change (nullptr) or a change to one of the master fields triggers
    // onMasterChange; other fields do not.
    if (field == nullptr || std::find(m_fields.begin(), m_fields.end(), field) != m_fields.end()) {
        if (onMasterChange) {
            onMasterChange();
        }
    }
}

void MasterDataLink::dataSetChanged() {
    // Any change of the shown records means the master values may differ.
    recordChanged(nullptr);
}

void MasterDataLink::dataSetScrolled(int /*distance*/) {
    recordChanged(nullptr);
}

void MasterDataLink::layoutChanged() {
    // New layout may mean new Field objects, so the master fields are resolved again.
    activeChanged();
}

void MasterDataLink::checkBrowseMode() {
    if (m_detail != nullptr && m_detail->active()) {
        // Forwarding lets an open detail post or cancel its pending edit before the master leaves
        // its record.
        m_detail->checkBrowseMode();
    }
}

}  // namespace rk::data
