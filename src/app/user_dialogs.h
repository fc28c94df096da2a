// UserDialogs: every place where the program asks or tells the user something outside its own
// windows, and every hand-over to the desktop: message boxes, questions, the input box, the file
// chooser, running one of the program's own modal dialogs, and opening an address in the
// browser. The program uses QtUserDialogs; tests install a scripted implementation that records
// what was shown and answers from a script, so no modal loop runs in a test.
//
// All calls are made on the GUI thread. `parent` may be null (no window yet).
#pragma once

#include <optional>

#include <QString>
#include <QStringList>
#include <QUrl>

class QDialog;
class QWidget;

namespace rk::app {

enum class MessageKind { Information, Warning, Error };

class UserDialogs {
public:
    virtual ~UserDialogs() = default;

    // A message with an OK button.
    virtual void message(QWidget* parent, MessageKind kind, const QString& title, const QString& text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool confirm(QWidget* parent, const QString& title, const QString& text) = 0;
    // A warning offering `choices` as buttons (the first is the default); the index chosen, or -1
    // when the box was closed without a choice.
    virtual int choose(QWidget* parent, const QString& title, const QString& text, const QStringList& choices) = 0;
    // The input box: the text typed, or nothing for Cancel.
    virtual std::optional<QString> inputText(QWidget* parent, const QString& title, const QString& prompt,
                                             const QString& initial) = 0;
    // The file chooser for opening a file: the path chosen, or empty.
    virtual QString openFileName(QWidget* parent, const QString& title, const QString& folder,
                                 const QString& filter) = 0;
    // Runs one of the program's modal dialogs and returns its result (QDialog::Accepted or
    // Rejected).
    virtual int runDialog(QDialog& dialog) = 0;
    // Hands `url` to the desktop (the browser, the system's player); false when nothing took it.
    virtual bool openUrl(const QUrl& url) = 0;
};

// The Qt implementation: QMessageBox, QInputDialog, QFileDialog, QDialog::exec() and
// QDesktopServices::openUrl().
class QtUserDialogs final : public UserDialogs {
public:
    void message(QWidget* parent, MessageKind kind, const QString& title, const QString& text) override;
    bool confirm(QWidget* parent, const QString& title, const QString& text) override;
    int choose(QWidget* parent, const QString& title, const QString& text, const QStringList& choices) override;
    std::optional<QString> inputText(QWidget* parent, const QString& title, const QString& prompt,
                                     const QString& initial) override;
    QString openFileName(QWidget* parent, const QString& title, const QString& folder, const QString& filter) override;
    int runDialog(QDialog& dialog) override;
    bool openUrl(const QUrl& url) override;
};

}  // namespace rk::app
