// DataLink: what a control (or a detail dataset) attaches to a DataSource to follow its
// dataset. A link is active while its source is enabled and its dataset open. It asks for
// bufferCount() records (a grid asks for as many as it shows rows); the dataset keeps the
// largest count any link asks for in its ring and each link sees a window of them:
// activeRecord() is the current record's position in the link's window, recordCount() how many
// records the window holds.
//
// Notifications (virtual, empty by default) arrive in the dataset's order: activeChanged() when
// the link becomes active or inactive, dataSetChanged() when the records shown changed,
// dataSetScrolled(distance) when the window moved by `distance` records, recordChanged(field)
// when a field (nullptr: the whole record) changed, editingChanged() when the dataset entered or
// left edit/insert, updateData() when pending control values must be written into fields,
// checkBrowseMode() before the dataset leaves the record, layoutChanged() when fields changed.
//
// FieldDataLink binds one field by name (for edits, check boxes, memos); MasterDataLink keeps a
// list of master fields and calls onMasterChange when their values may have changed and
// onMasterDisable when the master closes. Ownership: a link does not own its source and detaches
// itself when destroyed. Not thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/dataset.h"

namespace rk::data {

class DataSource;

class DataLink {
public:
    DataLink() = default;
    virtual ~DataLink();
    DataLink(const DataLink&) = delete;
    DataLink& operator=(const DataLink&) = delete;

    DataSource* dataSource() const { return m_dataSource; }
    void setDataSource(DataSource* source);
    DataSet* dataSet() const;
    bool active() const { return m_active; }
    bool editing() const { return m_editing; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);

    int bufferCount() const { return m_bufferCount; }
    // At least 1; the dataset's ring follows.
    void setBufferCount(int count);
    // Position of the current record in the link's window (0 when inactive).
    int activeRecord() const;
    // Makes the record at `position` of the window the dataset's active record without moving
    // its cursor or notifying anyone, so that a grid can read the fields of each row it shows;
    // the caller puts the previous position back before anything else happens.
    void setActiveRecord(int position);
    // Records in the link's window.
    int recordCount() const;

    // Puts the dataset into edit state through the source (AutoEdit) unless the link is
    // read-only; true when the dataset is editing afterwards.
    bool edit();
    // Asks the link to write its pending value (updateData()) when it is editing.
    void updateRecord();

protected:
    virtual void activeChanged() {}
    virtual void dataSetChanged() { recordChanged(nullptr); }
    virtual void dataSetScrolled(int /*distance*/) { dataSetChanged(); }
    virtual void recordChanged(Field* /*field*/) {}
    virtual void editingChanged() {}
    virtual void updateData() {}
    virtual void checkBrowseMode() {}
    virtual void layoutChanged() { dataSetChanged(); }

private:
    friend class DataSource;
    void dataEvent(DataEvent event, std::intptr_t info);
    void setActive(bool active);
    void updateEditing();

    DataSource* m_dataSource = nullptr;
    bool m_active = false;
    bool m_editing = false;
    bool m_readOnly = false;
    bool m_updating = false;
    int m_bufferCount = 1;
    int m_firstRecord = 0;  // the window's first record as a ring position
};

// A link to one field of the source's dataset, found by name when the link becomes active or
// the layout changes. edit() also refuses a field that cannot be modified.
class FieldDataLink : public DataLink {
public:
    const std::string& fieldName() const { return m_fieldName; }
    void setFieldName(std::string name);
    Field* field() const { return m_field; }
    bool canModify() const;
    // Whether the control changed the value since the record was shown (set by modified()).
    bool isModified() const { return m_modified; }
    void modified() { m_modified = true; }
    // Starts editing for the control: edit() of the link and the field must be modifiable.
    bool editField();
    // Resets the control from the field (after cancel).
    void reset();

    std::function<void()> onDataChange;  // the field's value changed (or another record)
    std::function<void()> onEditingChange;
    std::function<void()> onUpdateData;  // write the control's value into the field
    std::function<void()> onActiveChange;

protected:
    void activeChanged() override;
    void recordChanged(Field* field) override;
    void editingChanged() override;
    void updateData() override;
    void layoutChanged() override;

private:
    void updateField();

    std::string m_fieldName;
    Field* m_field = nullptr;
    bool m_modified = false;
};

// A link used by a detail dataset to follow its master: fieldNames() lists the master fields
// (";"-separated) matched against the detail's keys. onMasterChange runs when the master opens,
// scrolls, changes records or posts a change of one of those fields; onMasterDisable when the
// master closes or the link loses its source.
class MasterDataLink : public DataLink {
public:
    explicit MasterDataLink(DataSet* detail) : m_detail(detail) {}

    DataSet* detail() const { return m_detail; }
    const std::string& fieldNames() const { return m_fieldNames; }
    void setFieldNames(std::string names);
    // The master's fields named by fieldNames(), in order (filled while active; throws
    // "Field '%s' not found" from the master when one is missing).
    const std::vector<Field*>& fields() const { return m_fields; }

    std::function<void()> onMasterChange;
    std::function<void()> onMasterDisable;

protected:
    void activeChanged() override;
    void recordChanged(Field* field) override;
    void dataSetChanged() override;
    void dataSetScrolled(int distance) override;
    void layoutChanged() override;
    void checkBrowseMode() override;

private:
    void updateFields();

    DataSet* m_detail;
    std::string m_fieldNames;
    std::vector<Field*> m_fields;
};

}  // namespace rk::data
