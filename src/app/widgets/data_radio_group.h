// DataRadioGroup: a titled group of radio buttons bound to a text field; the field holds the
// caption of the chosen item (the content type, clip type and display format of an entry). A
// value that matches no caption (or null) selects no item. Choosing an item (click or arrow
// keys) is a change: AutoEdit first, then the caption is written at once; a refusal shows the
// error and the field's item again. changed() fires whenever the chosen item changes, by the
// user or because another record is shown.
#pragma once

#include <QGroupBox>
#include <QStringList>

#include "app/widgets/field_binder.h"

class QButtonGroup;
class QVBoxLayout;

namespace rk::app {

class DataRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit DataRadioGroup(QWidget* parent = nullptr);
    ~DataRadioGroup() override;

    FieldBinder& binder() { return *m_binder; }
    void setDataSource(data::DataSource* source) { m_binder->setDataSource(source); }
    void setFieldName(const QString& name) { m_binder->setFieldName(name); }

    // Replaces the items (one radio button each, in order).
    void setItems(const QStringList& items);
    QStringList items() const { return m_items; }
    // The chosen item's position, -1 for none.
    int itemIndex() const;
    // The chosen item's caption, "" for none.
    QString value() const;

signals:
    void changed();

private:
    void select(int index);
    void itemClicked(int index);

    FieldBinder* m_binder = nullptr;
    QButtonGroup* m_group = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QStringList m_items;
    int m_shownIndex = -1;  // the item shown last (the field's, or the user's choice)
    bool m_readOnly = true;
    bool m_choosing = false;  // an item was clicked and the edit for it is starting
};

}  // namespace rk::app
