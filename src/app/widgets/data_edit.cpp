/*
 * Binds a line edit to a text field through a FieldBinder. The field's display text is shown on
 * load, edits made while not loading mark the value modified, and an empty text is stored as a
 * cleared field.
 */
#include "app/widgets/data_edit.h"

#include <QDropEvent>

#include "app/widgets/text_limit.h"

namespace rk::app {

DataEdit::DataEdit(QWidget* parent) : QLineEdit(parent) {
    FieldBinder::Hooks hooks;
    hooks.load = [this](data::Field* field) { showField(field); };
    hooks.store = [this](data::Field& field) {
        const QString value = text();
        if (value.isEmpty()) {
            field.clear();
        } else {
            field.setAsString(value.toStdString());
        }
    };
    hooks.setReadOnly = [this](bool readOnly) { setReadOnly(readOnly); };
    m_binder = new FieldBinder(this, std::move(hooks));
    m_limit = new LineEditLimit(this, this, m_binder);
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!m_binder->loading()) {
            m_binder->markModified();
            emit changed();
        }
    });
    connect(m_binder, &FieldBinder::valueShown, this, [this](bool recordMoved) {
        if (recordMoved || m_textReplaced) {
            emit changed();
        }
    });
    m_binder->refresh();
}

void DataEdit::showField(data::Field* field) {
    m_limit->update();
    const QString shown = field != nullptr ? QString::fromStdString(field->displayText()) : QString();
    // Only a different text is set, which keeps the cursor and selection. The flag tells the
    // valueShown handler whether the text changed, so a new value in the same record still emits
    // changed().
    m_textReplaced = shown != QLineEdit::text();
    if (m_textReplaced) {
        QLineEdit::setText(shown);
    }
}

void DataEdit::setText(const QString& text) {
    // Text set by the program is cut to the field's byte limit.
    QLineEdit::setText(fitUtf8(text, m_limit->maxBytes()));
}

void DataEdit::dropEvent(QDropEvent* event) {
    // If the binder refuses the change, the drop is ignored and the text stays as it was.
    if (!m_binder->beginChange()) {
        event->ignore();
        return;
    }
    QLineEdit::dropEvent(event);
}

bool DataEdit::pasteText() {
    return m_limit->paste();
}

DataEdit::~DataEdit() {
    m_binder->detach();
}

}  // namespace rk::app
