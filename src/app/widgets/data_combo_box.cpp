/*
 * Binds an editable combo box to a text field through a FieldBinder. Values from the field arrive
 * through showText(), which raises m_replacing so the textChanged handler does not mark them
 * modified. Typing marks the value modified, and itemChosen() writes a chosen item at once. A
 * LineEditLimit keeps the text within the field's byte size.
 */
#include "app/widgets/data_combo_box.h"

#include <QLineEdit>

#include "app/widgets/text_limit.h"

namespace rk::app {

DataComboBox::DataComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // NoInsert stops Enter from adding the typed text to the list.
    setInsertPolicy(QComboBox::NoInsert);
    FieldBinder::Hooks hooks;
    hooks.load = [this](data::Field* field) {
        m_limit->update();
        showText(field != nullptr ? QString::fromStdString(field->displayText()) : QString());
    };
    hooks.store = [this](data::Field& field) {
        const QString value = currentText();
        if (value.isEmpty()) {
            field.clear();
        } else {
            field.setAsString(value.toStdString());
        }
    };
    hooks.setReadOnly = [this](bool readOnly) { lineEdit()->setReadOnly(readOnly); };
    m_binder = new FieldBinder(this, std::move(hooks));
    m_binder->watch(lineEdit());
    lineEdit()->setAcceptDrops(false);  // text changes by typing, paste or an item only
    m_limit = new LineEditLimit(lineEdit(), this, m_binder);
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
        // Only the user's edits count as changes; text set while loading, or by showText() and
        // setItems(), does not.
        if (!m_binder->loading() && !m_replacing) {
            m_binder->markModified();
            emit changed();
        }
    });
    connect(this, &QComboBox::activated, this, &DataComboBox::itemChosen);
    connect(m_binder, &FieldBinder::valueShown, this, [this](bool recordMoved) {
        if (recordMoved) {
            emit changed();
        }
    });
    m_binder->refresh();
}

void DataComboBox::showText(const QString& text) {
    if (text == currentText()) {
        return;  // the same text keeps its cursor and selection (the edit starting for a key)
    }
    m_replacing = true;
    // A text that is not in the list gives index -1, and setEditText still shows it.
    setCurrentIndex(findText(text, Qt::MatchExactly));
    QComboBox::setEditText(text);
    m_replacing = false;
}

void DataComboBox::itemChosen(int index) {
    if (m_binder->loading()) {
        return;
    }
    const QString chosen = itemText(index);
    // The choice has already changed the text, so the binder's reset() is called before returning.
    if (!m_binder->beginChange()) {
        m_binder->reset();
        return;
    }
    // The item is cut to the field's byte limit before it is shown and written.
    showText(fitUtf8(chosen, m_limit->maxBytes()));
    m_binder->markModified();
    m_binder->commit();
    emit changed();
}

void DataComboBox::setItems(const QStringList& items) {
    const QString text = currentText();
    // clear() empties the edit text, so the text is saved first and put back after the new items
    // are added.
    m_replacing = true;
    clear();
    addItems(items);
    setCurrentIndex(findText(text, Qt::MatchExactly));
    QComboBox::setEditText(text);
    m_replacing = false;
}

QStringList DataComboBox::items() const {
    QStringList list;
    for (int i = 0; i < count(); ++i) {
        list << itemText(i);
    }
    return list;
}

void DataComboBox::setEditText(const QString& text) {
    QComboBox::setEditText(fitUtf8(text, m_limit->maxBytes()));
}

bool DataComboBox::pasteText() {
    return m_limit->paste();
}

void DataComboBox::showPopup() {
    // Emitted before the base call, so items that a receiver puts in are the ones the opened list
    // shows.
    emit aboutToDropDown();
    QComboBox::showPopup();
}

DataComboBox::~DataComboBox() {
    m_binder->detach();
}

}  // namespace rk::app
