/*
 * Turns the data link's activation, change and scroll notices into one callback, dropped without a
 * source or during key entry.
 */
#include "query/query_master_link.h"

#include "data/data_source.h"

namespace rk {

void QueryMasterLink::activeChanged() {
    // Closing also arrives here but tells nothing.
    if (active()) {
        notify();
    }
}

void QueryMasterLink::dataSetChanged() {
    notify();
}

void QueryMasterLink::dataSetScrolled(int /*distance*/) {
    notify();
}

void QueryMasterLink::notify() {
    if (dataSource() == nullptr || dataSource()->state() == data::DataSetState::SetKey) {
        return;
    }
    if (m_masterMoved) {
        m_masterMoved();
    }
}

}  // namespace rk
