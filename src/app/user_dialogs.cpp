/*
 * Implements the dialog interface with Qt's standard boxes. Each call opens a modal box, or hands
 * a request to the desktop, and turns the result into a plain value. choose() builds its box by
 * hand so the buttons carry the caller's texts and their order gives the index returned.
 */
#include "app/user_dialogs.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace rk::app {

void QtUserDialogs::message(QWidget* parent, MessageKind kind, const QString& title, const QString& text) {
    switch (kind) {
        case MessageKind::Information:
            QMessageBox::information(parent, title, text);
            break;
        case MessageKind::Warning:
            QMessageBox::warning(parent, title, text);
            break;
        case MessageKind::Error:
            QMessageBox::critical(parent, title, text);
            break;
    }
}

bool QtUserDialogs::confirm(QWidget* parent, const QString& title, const QString& text) {
    // Yes is the default button, and any result other than Yes gives false.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

int QtUserDialogs::choose(QWidget* parent, const QString& title, const QString& text, const QStringList& choices) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
    QList<QAbstractButton*> buttons;
    for (const QString& choice : choices) {
        // Every choice has the same role, so the answer comes from the button's position in the
        // list, not from its role.
        buttons.append(box.addButton(choice, QMessageBox::AcceptRole));
    }
    if (!buttons.isEmpty()) {
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    }
    box.exec();
    // A clicked button that is not one of the choices, or no button at all, makes indexOf return
    // -1.
    return static_cast<int>(buttons.indexOf(box.clickedButton()));
}

std::optional<QString> QtUserDialogs::inputText(QWidget* parent, const QString& title, const QString& prompt,
                                                const QString& initial) {
    bool ok = false;
    QString text = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, initial, &ok);
    // Cancel gives nullopt. An accepted empty field returns an empty string, which callers can
    // tell apart from Cancel.
    if (!ok) {
        return std::nullopt;
    }
    return text;
}

QString QtUserDialogs::openFileName(QWidget* parent, const QString& title, const QString& folder,
                                    const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

int QtUserDialogs::runDialog(QDialog& dialog) {
    return dialog.exec();
}

bool QtUserDialogs::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

}  // namespace rk::app
