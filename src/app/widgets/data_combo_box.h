// DataComboBox: an editable combo box bound to a text field (the category, rating and rated
// choices of an entry). Its text is the field's; an item chosen from the list (popup, arrow keys,
// wheel) is a change like typing and is written at once. The items can be replaced at any time,
// and aboutToDropDown() fires before the list opens so the program can replace them then. The text
// follows the string field's size limit (text_limit.h); an empty text writes NULL.
#pragma once

#include <QComboBox>

#include "app/widgets/field_binder.h"

namespace rk::app {

class LineEditLimit;

class DataComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DataComboBox(QWidget* parent = nullptr);
    ~DataComboBox() override;

    FieldBinder& binder() { return *m_binder; }
    void setDataSource(data::DataSource* source) { m_binder->setDataSource(source); }
    void setFieldName(const QString& name) { m_binder->setFieldName(name); }

    // Replaces the list; the text shown stays.
    void setItems(const QStringList& items);
    QStringList items() const;
    // Sets the text as the program's change of the value, cut to the field's size between
    // characters (hides QComboBox::setEditText).
    void setEditText(const QString& text);
    // Pastes the clipboard when the result fits the field.
    bool pasteText();

    void showPopup() override;

signals:
    // The list is about to open.
    void aboutToDropDown();
    void changed();

private:
    void showText(const QString& text);
    void itemChosen(int index);

    FieldBinder* m_binder = nullptr;
    LineEditLimit* m_limit = nullptr;
    bool m_replacing = false;
};

}  // namespace rk::app
