// FieldBinder: the one piece every data-aware control uses to follow a field of a dataset through
// a data link (rk::data::FieldDataLink). The control supplies three hooks: show a field's value
// (nullptr: show nothing), write its own value into the field, and switch itself read-only. The
// binder decides when each runs:
//
// - the dataset opens, closes, moves to another record, or the field changes: load (an inactive
//   dataset or an unknown field shows empty and read-only);
// - a read-only dataset, field, or binder: the control is read-only, and nothing raises;
// - before the user's first change (a key that edits, paste, cut, a click, an item chosen) the
//   control calls beginChange(): AutoEdit puts the dataset into edit state through the data
//   source; a refusal shows the error and shows the field's value again;
// - the control reports the user's changes with markModified(); leaving the control (the focus
//   going to another control of the window, not to a menu, a popup or another window), or any post of the dataset (its
//   update-data notification), writes the pending value. A value the field rejects on focus out shows the error and
//   keeps the text and the focus; on a post the error goes to whoever posted;
// - Esc shows the field's value again, dropping the pending value.
//
// Errors are shown through message_sink.h. The binder watches key and focus events of the control
// (and of any further widget given to watch()). Owned by its control (a QObject child).
#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "data/data_link.h"
#include "data/data_source.h"

class QWidget;

namespace rk::app {

class FieldBinder : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(data::Field* field)> load;   // show the value; nullptr: show nothing
        std::function<void(data::Field& field)> store;  // write the control's value (may throw)
        std::function<void(bool readOnly)> setReadOnly;
    };

    FieldBinder(QWidget* control, Hooks hooks);
    ~FieldBinder() override;

    data::DataSource* dataSource() const { return m_link.dataSource(); }
    void setDataSource(data::DataSource* source);
    QString fieldName() const { return QString::fromStdString(m_link.fieldName()); }
    void setFieldName(const QString& name);
    data::Field* field() const { return m_link.field(); }
    // The control's own read-only switch (the link does not edit while it is set).
    bool readOnly() const { return m_link.readOnly(); }
    void setReadOnly(bool readOnly);
    // Return and Enter edit the value (multi-line controls).
    void setMultiLine(bool multiLine) { m_multiLine = multiLine; }
    // Watches key and focus events of another widget of the control too.
    void watch(QWidget* widget);
    // Lets go of the control and the field for good, dropping a pending value: the control's
    // destructor calls it, so that nothing (a last focus-out) reaches a control being destroyed.
    void detach();

    // Whether the user may change the value: active, a modifiable field, not read-only.
    bool canChange() const;
    // AutoEdit before a change; true when the dataset is editing afterwards.
    bool beginChange();
    // The user changed the control's value.
    void markModified();
    bool isModified() const { return m_link.isModified(); }
    // Writes the pending value; false when the field refused it (the error shown, the focus kept).
    bool commit();
    // Shows the field's value again, dropping the pending value.
    void reset();
    // True while the hooks show a value (changes the control sees then are not the user's).
    bool loading() const { return m_loading; }

    // Shows the field's value (or nothing) and updates the read-only state; the control calls it
    // once when it is set up, the binder whenever the link tells of a change.
    void refresh();

    // The byte limit of text for the field (its size for string fields), 0 for none.
    int maxTextBytes() const;
    // The field's display label ("" without a field).
    QString fieldLabel() const;

signals:
    // A value was shown: `recordMoved` when it belongs to another record than the last one
    // shown (or the dataset opened or closed), false for a new value of the same record.
    void valueShown(bool recordMoved);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateReadOnly();
    bool isEditingKey(QEvent* event) const;

    QWidget* m_control;
    std::vector<QPointer<QWidget>> m_watched;  // widgets of the control may go before it
    Hooks m_hooks;
    data::FieldDataLink m_link;
    data::Bookmark m_shownBookmark;
    bool m_shownActive = false;
    bool m_shownInserting = false;
    bool m_loading = false;
    bool m_committing = false;
    bool m_multiLine = false;
    bool m_detached = false;
};

}  // namespace rk::app
