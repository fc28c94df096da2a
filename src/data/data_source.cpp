/*
 * Sits between one DataSet and any number of DataLinks. The dataset calls dataEvent on each of its
 * sources; a source keeps its own state (Inactive unless enabled and given a dataset), forwards
 * events to its links, then runs its own callbacks. Links register through addDataLink and
 * removeDataLink, which make the dataset recompute its ring size. setDataSet refuses a dataset
 * whose master chain leads back to this source.
 */
#include "data/data_source.h"

#include <algorithm>

#include "data/data_errors.h"
#include "data/data_link.h"

namespace rk::data {

DataSource::~DataSource() {
    // A copy is iterated because setDataSource(nullptr) calls removeDataLink, which erases from
    // m_links.
    const std::vector<DataLink*> links = m_links;
    for (DataLink* link : links) {
        link->setDataSource(nullptr);
    }
    if (m_dataSet != nullptr) {
        m_dataSet->removeDataSource(this);
    }
}

bool DataSource::isLinkedTo(const DataSet* dataSet) const {
    // Walks dataset → its master source → that source's dataset. Example: this source shows A and
    // dataset B's master source is this one; then setting B here returns true.
    while (dataSet != nullptr) {
        const DataSource* source = dataSet->getDataSource();
        if (source == nullptr) {
            return false;
        }
        if (source == this) {
            return true;
        }
        dataSet = source->dataSet();
    }
    return false;
}

void DataSource::setDataSet(DataSet* dataSet) {
    if (dataSet == m_dataSet) {
        return;
    }
    // The check comes before detaching, so a refused call leaves the source unchanged.
    if (dataSet != nullptr && isLinkedTo(dataSet)) {
        throw DataError(std::string(message::kCircularDataLink));
    }
    if (m_dataSet != nullptr) {
        DataSet* previous = m_dataSet;
        // Clearing the pointer before updateState makes the state Inactive, which deactivates
        // every link before the new dataset is attached.
        m_dataSet = nullptr;
        previous->removeDataSource(this);
        updateState();
    }
    m_dataSet = dataSet;
    if (m_dataSet != nullptr) {
        m_dataSet->addDataSource(this);
        updateState();
    }
}

void DataSource::setEnabled(bool enabled) {
    m_enabled = enabled;
    updateState();
}

void DataSource::edit() {
    // Only a browsing dataset is switched; with AutoEdit off or in any other state nothing
    // happens, and the caller reads the link's editing flag to learn the outcome.
    if (m_autoEdit && m_dataSet != nullptr && m_state == DataSetState::Browse) {
        m_dataSet->edit();
    }
}

void DataSource::updateState() {
    // A disabled source reports Inactive whatever its dataset's state; links and onStateChange
    // hear only real changes.
    const DataSetState state = m_enabled && m_dataSet != nullptr ? m_dataSet->state() : DataSetState::Inactive;
    if (state == m_state) {
        return;
    }
    m_state = state;
    notifyDataLinks(DataEvent::UpdateState, 0);
    if (onStateChange) {
        onStateChange(*this);
    }
}

void DataSource::dataEvent(DataEvent event, std::intptr_t info) {
    if (event == DataEvent::UpdateState) {
        // UpdateState is handled even while Inactive because it is how the source becomes active
        // again.
        updateState();
        return;
    }
    if (m_state == DataSetState::Inactive) {
        return;
    }
    // Links are notified before the source's own callbacks, so handlers see links already updated.
    notifyDataLinks(event, info);
    switch (event) {
        case DataEvent::FieldChange:
            if (onDataChange) {
                onDataChange(*this, reinterpret_cast<Field*>(info));
            }
            break;
        case DataEvent::RecordChange:
        case DataEvent::DataSetChange:
        case DataEvent::DataSetScroll:
        case DataEvent::LayoutChange:
            if (onDataChange) {
                onDataChange(*this, nullptr);
            }
            break;
        case DataEvent::UpdateRecord:
            if (onUpdateData) {
                onUpdateData(*this);
            }
            break;
        default:
            break;
    }
}

void DataSource::notifyDataLinks(DataEvent event, std::intptr_t info) {
    // Handlers may remove links during delivery; the snapshot plus the membership check skips
    // removed links, and links added meanwhile miss this event.
    const std::vector<DataLink*> links = m_links;
    for (DataLink* link : links) {
        if (std::find(m_links.begin(), m_links.end(), link) != m_links.end()) {
            link->dataEvent(event, info);
        }
    }
}

void DataSource::addDataLink(DataLink* link) {
    m_links.push_back(link);
    if (m_dataSet != nullptr) {
        // Adding always asks the dataset, which resizes only when it is open.
        m_dataSet->updateBufferCount();
    }
}

void DataSource::removeDataLink(DataLink* link) {
    std::erase(m_links, link);
    if (m_dataSet != nullptr && m_dataSet->active()) {
        m_dataSet->updateBufferCount();
    }
}

}  // namespace rk::data
