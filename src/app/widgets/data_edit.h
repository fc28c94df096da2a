// DataEdit: a one-line text control bound to a field (the program's edits of the catalogue's
// columns). The text is the field's display text; an empty text writes NULL. A string field
// limits the text to its size in UTF-8 bytes (text_limit.h). changed() fires for every change of
// the text, the user's or the program's, and also each time another record is shown, even with
// the same text.
#pragma once

#include <QLineEdit>

#include "app/widgets/field_binder.h"

namespace rk::app {

class LineEditLimit;

class DataEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DataEdit(QWidget* parent = nullptr);
    ~DataEdit() override;

    FieldBinder& binder() { return *m_binder; }
    void setDataSource(data::DataSource* source) { m_binder->setDataSource(source); }
    void setFieldName(const QString& name) { m_binder->setFieldName(name); }
    data::Field* field() const { return m_binder->field(); }

    // Sets the text as the program's change of the value, cut to the field's size between
    // characters (hides QLineEdit::setText).
    void setText(const QString& text);
    // Pastes the clipboard when the result fits the field (see LineEditLimit::paste()).
    bool pasteText();

signals:
    void changed();

protected:
    // A drop is a change: AutoEdit first, refused when the edit cannot start.
    void dropEvent(QDropEvent* event) override;

private:
    void showField(data::Field* field);

    FieldBinder* m_binder = nullptr;
    LineEditLimit* m_limit = nullptr;
    bool m_textReplaced = false;  // the last value shown replaced the text
};

}  // namespace rk::app
