/*
 * Binds a check box to a field through a FieldBinder whose hooks show the field's value, write the
 * box's state back and switch read-only mode. A user click goes through nextCheckState(), which
 * asks the binder to allow the change and then commits it at once.
 */
#include "app/widgets/data_check_box.h"

namespace rk::app {

DataCheckBox::DataCheckBox(QWidget* parent) : QCheckBox(parent) {
    FieldBinder::Hooks hooks;
    hooks.load = [this](data::Field* field) { showField(field); };
    hooks.store = [this](data::Field& field) {
        if (field.dataType() == data::FieldType::Boolean) {
            field.setAsBoolean(isChecked());
        } else {
            field.setAsString((isChecked() ? m_valueChecked : m_valueUnchecked).toStdString());
        }
    };
    hooks.setReadOnly = [this](bool readOnly) {
        setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
        // Starts true, so clicks are ignored until the binder reports the box editable.
        m_readOnly = readOnly;
    };
    m_binder = new FieldBinder(this, std::move(hooks));
    m_binder->refresh();
}

void DataCheckBox::setValueChecked(const QString& value) {
    m_valueChecked = value;
    // Refreshing re-reads the field, so a text that now matches the new value shows as checked.
    m_binder->refresh();
}

void DataCheckBox::setValueUnchecked(const QString& value) {
    m_valueUnchecked = value;
    m_binder->refresh();
}

void DataCheckBox::showField(data::Field* field) {
    bool checked = false;
    if (field != nullptr && !field->isNull()) {
        if (field->dataType() == data::FieldType::Boolean) {
            checked = field->asBoolean();
        } else {
            // With the default "True", the field text "true" shows checked, while "False", "yes"
            // or any other text shows unchecked.
            checked = QString::fromStdString(field->asString()).compare(m_valueChecked, Qt::CaseInsensitive) == 0;
        }
    }
    setChecked(checked);
}

void DataCheckBox::nextCheckState() {
    // If the change is refused, the shown state stays as it is.
    if (m_readOnly || !m_binder->beginChange()) {
        return;
    }
    QCheckBox::nextCheckState();
    m_binder->markModified();
    m_binder->commit();
}

DataCheckBox::~DataCheckBox() {
    m_binder->detach();
}

}  // namespace rk::app
