// Text size limits of the string controls: a string field holds at most size() bytes of UTF-8,
// so a control bound to one takes at most that many bytes, cutting only between characters
// (grapheme clusters: a letter with its combining marks, a surrogate pair), for typing, paste and
// programmatic text alike.
//
// LineEditLimit attaches to a QLineEdit (a DataEdit, or the line edit of an editable combo box):
// a validator refuses typing that would not fit, and a paste (key, context menu or paste()) is
// refused as a whole, with a message naming the field and its size, when the text it would make
// does not fit. It also asks the field binder for AutoEdit before a paste. The limit is re-read
// from the binder whenever update() is called (the binder's field can change with the layout).
#pragma once

#include <QObject>
#include <QString>
#include <QValidator>

class QLineEdit;
class QWidget;

namespace rk::app {

class FieldBinder;

// Bytes of the UTF-8 form of `text`.
int utf8Size(const QString& text);
// The longest leading part of `text` of at most `maxBytes` UTF-8 bytes that ends between two
// characters; `text` itself when maxBytes <= 0 (no limit).
QString fitUtf8(const QString& text, int maxBytes);

// Accepts a text of at most maxBytes() UTF-8 bytes (any text when maxBytes() <= 0).
class Utf8LengthValidator : public QValidator {
    Q_OBJECT
public:
    explicit Utf8LengthValidator(QObject* parent = nullptr) : QValidator(parent) {}
    int maxBytes() const { return m_maxBytes; }
    void setMaxBytes(int maxBytes) { m_maxBytes = maxBytes; }
    State validate(QString& input, int& position) const override;

private:
    int m_maxBytes = 0;
};

class LineEditLimit : public QObject {
    Q_OBJECT
public:
    // `keyTarget` is the widget that receives the keys (the edit itself, or its combo box).
    LineEditLimit(QLineEdit* edit, QWidget* keyTarget, FieldBinder* binder);

    // Takes the byte limit of the binder's field.
    void update();
    int maxBytes() const { return m_validator->maxBytes(); }
    // Pastes the clipboard's text over the selection when the result fits and the dataset can be
    // edited; false (with a message when it does not fit) otherwise.
    bool paste();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_edit;
    QWidget* m_keyTarget;
    FieldBinder* m_binder;
    Utf8LengthValidator* m_validator;
};

}  // namespace rk::app
