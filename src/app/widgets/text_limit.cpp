/*
 * Enforces a UTF-8 byte limit, read from the field binder, on a QLineEdit. The validator rejects
 * any edit whose result is over the limit. The event filter swallows the paste key and reroutes
 * the context menu's actions, so paste, cut, delete, undo and redo first pass through the size
 * check or beginChange. fitUtf8 trims a text to the limit at grapheme boundaries.
 */
#include "app/widgets/text_limit.h"

#include <functional>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTextBoundaryFinder>

#include "app/widgets/field_binder.h"
#include "app/widgets/message_sink.h"
#include "app/widgets/widget_messages.h"

namespace rk::app {

int utf8Size(const QString& text) {
    return static_cast<int>(text.toUtf8().size());
}

QString fitUtf8(const QString& text, int maxBytes) {
    if (maxBytes <= 0 || utf8Size(text) <= maxBytes) {
        return text;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype fits = 0;
    int bytes = 0;
    // Adds each grapheme cluster's bytes in turn. E.g. "a" followed by e with a combining accent
    // (3 bytes), under a 3-byte limit, stops after "a".
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        bytes += utf8Size(text.mid(fits, next - fits));
        if (bytes > maxBytes) {
            break;
        }
        fits = next;
    }
    return text.left(fits);
}

QValidator::State Utf8LengthValidator::validate(QString& input, int& /*position*/) const {
    // Returning Invalid rather than Intermediate makes the line edit refuse the keystroke
    // outright.
    return m_maxBytes <= 0 || utf8Size(input) <= m_maxBytes ? Acceptable : Invalid;
}

LineEditLimit::LineEditLimit(QLineEdit* edit, QWidget* keyTarget, FieldBinder* binder)
    : QObject(edit),
      m_edit(edit),
      m_keyTarget(keyTarget),
      m_binder(binder),
      m_validator(new Utf8LengthValidator(this)) {
    m_edit->setValidator(m_validator);
    m_keyTarget->installEventFilter(this);
    // When the keys go to a combo box, the edit itself still needs the filter for its context
    // menu.
    if (m_keyTarget != m_edit) {
        m_edit->installEventFilter(this);
    }
}

void LineEditLimit::update() {
    m_validator->setMaxBytes(m_binder->maxTextBytes());
}

bool LineEditLimit::paste() {
    if (m_edit->isReadOnly()) {
        return false;
    }
    const QString pasted = QApplication::clipboard()->text();
    QString text = m_edit->text();
    int from = m_edit->cursorPosition();
    if (m_edit->hasSelectedText()) {
        from = m_edit->selectionStart();
        text.remove(from, m_edit->selectedText().size());
    }
    text.insert(from, pasted);
    // The size is checked on the text the paste would produce, and before beginChange, so a
    // refused paste leaves the dataset out of edit state.
    if (maxBytes() > 0 && utf8Size(text) > maxBytes()) {
        showMessage(QString::fromUtf8(message::kPasteTooLong.data(), message::kPasteTooLong.size())
                        .arg(m_binder->fieldLabel())
                        .arg(maxBytes()));
        return false;
    }
    if (!m_binder->beginChange()) {
        return false;
    }
    m_edit->insert(pasted);
    return true;
}

bool LineEditLimit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_keyTarget && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        paste();
        // The paste key is swallowed even when paste fails, so the edit's own paste never bypasses
        // the checks.
        return true;
    }
    if (watched == m_edit && event->type() == QEvent::ContextMenu) {
        QMenu* menu = m_edit->createStandardContextMenu();
        // The standard menu, its changing actions starting the edit first and its paste going
        // through the size check.
        const auto reroute = [this, menu](const char* name, const std::function<void()>& action) {
            if (QAction* item = menu->findChild<QAction*>(QString::fromLatin1(name))) {
                // Every existing connection of the action is cut, so the standard handler cannot
                // run alongside the rerouted one.
                disconnect(item, &QAction::triggered, nullptr, nullptr);
                connect(item, &QAction::triggered, this, action);
            }
        };
        reroute("edit-paste", [this] { paste(); });
        reroute("edit-cut", [this] {
            if (m_binder->beginChange()) {
                m_edit->cut();
            }
        });
        reroute("edit-delete", [this] {
            if (m_binder->beginChange()) {
                m_edit->del();
            }
        });
        reroute("edit-undo", [this] {
            if (m_binder->beginChange()) {
                m_edit->undo();
            }
        });
        reroute("edit-redo", [this] {
            if (m_binder->beginChange()) {
                m_edit->redo();
            }
        });
        // The menu pops up without blocking and deletes itself on close; returning true keeps the
        // edit from opening its own menu.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace rk::app
