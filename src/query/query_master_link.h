// QueryMasterLink: how a query follows the master dataset its DataSource shows. The master's
// fields fill the query's parameters of the same names (query.h); this link tells the query when
// those values may have changed, so that an open query runs its statements again: when the master
// becomes active and whenever its records change or it moves to another record. Nothing is told
// while the master edits a search key (its fields then hold the key, not a record), nor when the
// master closes.
//
// Ownership: the query owns its link for its life; the link borrows the data source, which must
// outlive it or be unset first. Not thread-safe: it belongs to its query's thread.
#pragma once

#include <functional>

#include "data/data_link.h"

namespace rk {

class QueryMasterLink final : public data::DataLink {
public:
    // `masterMoved` is called each time the master's record may have changed while the master is
    // open and not editing a key.
    explicit QueryMasterLink(std::function<void()> masterMoved) : m_masterMoved(std::move(masterMoved)) {}

protected:
    void activeChanged() override;
    void dataSetChanged() override;
    void dataSetScrolled(int distance) override;

private:
    void notify();

    std::function<void()> m_masterMoved;
};

}  // namespace rk
