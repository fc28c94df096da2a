/*
 * Connects one data-aware control to a field through a FieldDataLink and three hooks. The link's
 * callbacks, set in the constructor, drive it: data changes call refresh, which runs load and
 * emits valueShown; active and editing changes recompute read-only; an update-data request runs
 * store. An event filter on the control and its watched widgets turns editing keys into
 * beginChange, Esc into reset and a real focus loss into commit. Flags guard re-entry: m_loading
 * hides the hooks' own changes, m_committing stops a nested write, m_detached makes detach final.
 */
#include "app/widgets/field_binder.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>

#include "app/widgets/message_sink.h"
#include "data/data_errors.h"

namespace rk::app {

FieldBinder::FieldBinder(QWidget* control, Hooks hooks)
    : QObject(control), m_control(control), m_hooks(std::move(hooks)) {
    m_link.onDataChange = [this] { refresh(); };
    m_link.onActiveChange = [this] { updateReadOnly(); };
    m_link.onEditingChange = [this] { updateReadOnly(); };
    // Runs when the dataset posts. With no field bound there is nothing to write, and an exception
    // from store is not caught here, so it goes to the caller of the post.
    m_link.onUpdateData = [this] {
        if (data::Field* target = m_link.field()) {
            m_hooks.store(*target);
        }
    };
    m_control->installEventFilter(this);
}

FieldBinder::~FieldBinder() {
    if (!m_detached) {
        detach();
    }
}

void FieldBinder::setDataSource(data::DataSource* source) {
    if (m_detached) {
        return;
    }
    m_link.setDataSource(source);
    refresh();
}

void FieldBinder::setFieldName(const QString& name) {
    m_link.setFieldName(name.toStdString());
    refresh();
}

void FieldBinder::setReadOnly(bool readOnly) {
    m_link.setReadOnly(readOnly);
    updateReadOnly();
}

void FieldBinder::watch(QWidget* widget) {
    widget->installEventFilter(this);
    // Destroyed widgets are dropped before adding, so the list does not grow over time; the same
    // widget given twice is kept twice.
    std::erase_if(m_watched, [](const QPointer<QWidget>& watched) { return watched == nullptr; });
    m_watched.emplace_back(widget);
}

void FieldBinder::detach() {
    m_detached = true;
    m_control->removeEventFilter(this);
    for (const QPointer<QWidget>& widget : m_watched) {
        if (widget != nullptr) {
            widget->removeEventFilter(this);
        }
    }
    // The callbacks are cleared before the data source is dropped, so the disconnect cannot run
    // load or store on the control; a pending value is lost.
    m_link.onDataChange = nullptr;
    m_link.onActiveChange = nullptr;
    m_link.onEditingChange = nullptr;
    m_link.onUpdateData = nullptr;
    m_link.setDataSource(nullptr);
}

bool FieldBinder::canChange() const {
    return m_link.active() && m_link.canModify();
}

bool FieldBinder::beginChange() {
    if (m_link.editing()) {
        return canChange();
    }
    if (!canChange()) {
        return false;
    }
    try {
        if (m_link.editField()) {
            return true;
        }
    } catch (...) {
        showError(std::current_exception());
    }
    // editField refused or threw, so the field's value is shown again and the control does not
    // keep a change the dataset will not take.
    refresh();
    return false;
}

void FieldBinder::markModified() {
    // Values set by load arrive while m_loading is true; they are not the user's and must not mark
    // the link modified.
    if (!m_loading) {
        m_link.modified();
    }
}

bool FieldBinder::commit() {
    // Nothing pending, or a nested call made while the write runs, counts as success without a
    // second updateRecord.
    if (!m_link.isModified() || m_committing) {
        return true;
    }
    m_committing = true;
    bool written = true;
    try {
        m_link.updateRecord();
    } catch (...) {
        written = false;
        showError(std::current_exception());
        // The refused value stays in the control and the focus goes back to it, so the user can
        // correct it.
        m_control->setFocus();
    }
    m_committing = false;
    return written;
}

void FieldBinder::reset() {
    m_link.reset();
}

int FieldBinder::maxTextBytes() const {
    const data::Field* target = m_link.field();
    if (target == nullptr) {
        return 0;
    }
    const data::FieldType type = target->dataType();
    // Only string and fixed-char fields have a byte limit; 0 means no limit.
    return type == data::FieldType::String || type == data::FieldType::FixedChar ? target->size() : 0;
}

QString FieldBinder::fieldLabel() const {
    const data::Field* target = m_link.field();
    return target != nullptr ? QString::fromStdString(target->displayLabel()) : QString();
}

void FieldBinder::refresh() {
    if (m_detached) {
        return;
    }
    data::Field* target = m_link.active() ? m_link.field() : nullptr;
    data::DataSet* dataSet = m_link.dataSet();
    const data::Bookmark bookmark = target != nullptr && dataSet != nullptr ? dataSet->bookmark() : data::Bookmark();
    const bool inserting = dataSet != nullptr && dataSet->state() == data::DataSetState::Insert;
    // Example: showing the same record again after a post keeps its bookmark and gives false.
    // While inserting, the bookmark is not compared, so only entering or leaving insert state
    // counts as a move.
    const bool moved = target == nullptr || !m_shownActive || inserting != m_shownInserting ||
                       (!inserting && (bookmark.empty() || bookmark != m_shownBookmark));
    m_shownBookmark = bookmark;
    m_shownActive = target != nullptr;
    m_shownInserting = inserting;
    m_loading = true;
    try {
        m_hooks.load(target);
    } catch (...) {
        // A failing load still clears the flag and goes on to update read-only and emit, so the
        // control is left consistent.
        m_loading = false;
        showError(std::current_exception());
    }
    m_loading = false;
    updateReadOnly();
    emit valueShown(moved);
}

void FieldBinder::updateReadOnly() {
    if (m_detached) {
        return;
    }
    m_hooks.setReadOnly(!canChange());
}

bool FieldBinder::isEditingKey(QEvent* event) const {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
        key->matches(QKeySequence::DeleteEndOfWord) || key->matches(QKeySequence::DeleteStartOfWord) ||
        key->matches(QKeySequence::DeleteEndOfLine)) {
        return true;
    }
    switch (key->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Return and Enter insert a line only in multi-line controls; in a single-line control
            // they change nothing.
            return m_multiLine;
        default:
            break;
    }
    // A printable character types, unless Control or Alt alone (or Meta) make it a shortcut;
    // Control and Alt together are AltGr on some systems, which types.
    const QString text = key->text();
    const Qt::KeyboardModifiers modifiers =
        key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool shortcut =
        modifiers == Qt::ControlModifier || modifiers == Qt::AltModifier || modifiers.testFlag(Qt::MetaModifier);
    return !text.isEmpty() && text.at(0).isPrint() && !shortcut;
}

bool FieldBinder::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Esc with nothing pending is passed on, so the control or its dialog can still handle
            // it.
            if (key->key() == Qt::Key_Escape && m_link.isModified()) {
                reset();
                return true;
            }
            // A key that would edit is swallowed when AutoEdit fails, so the control never shows a
            // change the dataset refused.
            if (isEditingKey(event) && !beginChange()) {
                return true;
            }
            break;
        }
        case QEvent::FocusOut: {
            // Leaving the control writes; a menu, a popup or another window taking the focus
            // for a while does not leave it.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason &&
                reason != Qt::ActiveWindowFocusReason) {
                commit();
            }
            break;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace rk::app
