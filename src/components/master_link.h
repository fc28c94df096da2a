// MasterLink: how a detail table follows its master dataset. It owns the framework's master data
// link (its field list is the list of master fields) and turns the master's current values into
// a range over the detail's current index: the master values go, in order, into the first index
// fields of the range-start key, which is copied to the range end; the four range keys are
// normalised so that equal keys are equal byte for byte, and the cursor gets a new range only
// when the keys differ from the range it has.
//
// Protocol: the table makes one MasterLink for its life and calls apply() after opening and after
// an index change; the link calls the table back (Table::masterChanged / masterDisabled) when the
// master's record changes or the master goes away. Key buffers are the table's (dataset.h).
// Not thread-safe: it belongs to its table's thread.
#pragma once

#include <string>

#include "data/data_link.h"

namespace rk {

class Table;

class MasterLink {
public:
    explicit MasterLink(Table& detail);
    MasterLink(const MasterLink&) = delete;
    MasterLink& operator=(const MasterLink&) = delete;

    data::DataSource* source() const { return m_link.dataSource(); }
    // Throws "Circular datalinks are not allowed" when `source` shows the detail or a dataset
    // that follows it.
    void setSource(data::DataSource* source);
    const std::string& fieldNames() const { return m_link.fieldNames(); }
    void setFieldNames(std::string names) { m_link.setFieldNames(std::move(names)); }
    // Linked: the link is active and names master fields.
    bool linked() const { return m_link.active() && !m_link.fields().empty(); }

    // When linked, fills the range keys from the master and hands the range to the cursor
    // unless it equals the current one; true when the cursor's range changed.
    bool apply();
    // Drops the cursor's range as opening does; true when one had been set.
    bool dropRange();
    // The master values into the detail's index fields of the record being inserted.
    void copyMasterValues();

private:
    void fillRangeKeys();

    Table& m_detail;
    data::MasterDataLink m_link;
};

}  // namespace rk
