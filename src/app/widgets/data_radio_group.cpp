/*
 * Binds a group of radio buttons to a text field. The load hook checks the button whose caption
 * equals the field's string. The store hook writes the checked caption, or clears the field when
 * none is checked. A click reaches itemClicked(), which starts the edit with m_choosing set, so
 * the reload during beginChange() does not undo the click; it then marks the binder modified,
 * commits and emits changed(). m_shownIndex records the item last shown, so a click on that item
 * does nothing more.
 */
#include "app/widgets/data_radio_group.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

namespace rk::app {

DataRadioGroup::DataRadioGroup(QWidget* parent)
    : QGroupBox(parent), m_group(new QButtonGroup(this)), m_layout(new QVBoxLayout(this)) {
    FieldBinder::Hooks hooks;
    hooks.load = [this](data::Field* field) {
        if (m_choosing) {
            return;  // the edit starting for the user's choice: the choice stays shown
        }
        // indexOf() gives -1 for a caption that matches nothing; -1 checks no button, the same as
        // a null field.
        select(field != nullptr ? static_cast<int>(m_items.indexOf(QString::fromStdString(field->asString()))) : -1);
    };
    hooks.store = [this](data::Field& field) {
        const QString chosen = value();
        if (chosen.isEmpty()) {
            field.clear();
        } else {
            field.setAsString(chosen.toStdString());
        }
    };
    hooks.setReadOnly = [this](bool readOnly) {
        m_readOnly = readOnly;
        for (QAbstractButton* button : m_group->buttons()) {
            // Read-only buttons leave the tab order, but clicks still arrive; itemClicked()
            // refuses them through m_readOnly.
            button->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
        }
    };
    m_binder = new FieldBinder(this, std::move(hooks));
    connect(m_group, &QButtonGroup::idClicked, this, &DataRadioGroup::itemClicked);
    m_binder->refresh();
}

void DataRadioGroup::setItems(const QStringList& items) {
    // The old buttons are removed from the group and deleted before the new ones are made. A
    // button's id in the group is its position in m_items.
    for (QAbstractButton* button : m_group->buttons()) {
        m_group->removeButton(button);
        delete button;
    }
    m_items = items;
    for (int i = 0; i < m_items.size(); ++i) {
        auto* button = new QRadioButton(m_items[i], this);
        m_binder->watch(button);
        m_group->addButton(button, i);
        m_layout->addWidget(button);
    }
    m_binder->refresh();
}

int DataRadioGroup::itemIndex() const {
    return m_group->checkedId();
}

QString DataRadioGroup::value() const {
    const int index = itemIndex();
    return index >= 0 ? m_items[index] : QString();
}

void DataRadioGroup::select(int index) {
    // When the item is already checked, only the record of what is shown is updated, and changed()
    // is not emitted.
    if (index == itemIndex()) {
        m_shownIndex = index;
        return;
    }
    if (index < 0) {
        // An exclusive group keeps its checked button from being unchecked, so exclusivity is
        // switched off while every button is cleared.
        m_group->setExclusive(false);
        for (QAbstractButton* button : m_group->buttons()) {
            button->setChecked(false);
        }
        m_group->setExclusive(true);
    } else {
        m_group->button(index)->setChecked(true);
    }
    m_shownIndex = index;
    emit changed();
}

void DataRadioGroup::itemClicked(int index) {
    // Ignores clicks during loading, and clicks on the item already shown, so choosing the current
    // item starts no edit.
    if (m_binder->loading() || index == m_shownIndex) {
        return;
    }
    m_choosing = true;
    // A read-only control never calls beginChange(), because && stops at the read-only test.
    const bool editing = !m_readOnly && m_binder->beginChange();
    m_choosing = false;
    if (!editing) {
        // On refusal the binder is reset, and nothing is stored for the click.
        m_binder->reset();
        return;
    }
    m_shownIndex = index;
    m_binder->markModified();
    // The caption is written at once rather than waiting for a later post.
    m_binder->commit();
    emit changed();
}

DataRadioGroup::~DataRadioGroup() {
    m_binder->detach();
}

}  // namespace rk::app
