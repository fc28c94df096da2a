// Shared set-up of the tests that run the whole program: a scripted UserDialogs that records
// every message, question, dialog and address and answers from the test's script, and a fixture
// that starts the program on temporary folders (the program's folder, settings, data) with the
// help pages of the source tree and a start-up timer that never fires by itself.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "app/main_window.h"
#include "app/program.h"
#include "app/user_dialogs.h"
#include "support/temp_dir.h"

namespace rk::app::test {

struct ShownMessage {
    MessageKind kind;
    QString title;
    QString text;
};

class ScriptedDialogs final : public UserDialogs {
public:
    void message(QWidget*, MessageKind kind, const QString& title, const QString& text) override {
        messages.push_back({kind, title, text});
    }
    bool confirm(QWidget*, const QString&, const QString& text) override {
        questions << text;
        return takeAnswer(confirmAnswers, true);
    }
    int choose(QWidget*, const QString&, const QString& text, const QStringList& choices) override {
        questions << text;
        offeredChoices = choices;
        return takeAnswer(chooseAnswers, -1);
    }
    std::optional<QString> inputText(QWidget*, const QString&, const QString& prompt, const QString&) override {
        questions << prompt;
        return takeAnswer(inputAnswers, std::optional<QString>());
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return takeAnswer(fileAnswers, QString());
    }
    // Hands the dialog to the script (which may type into it and press its buttons); without a
    // script the dialog is rejected.
    int runDialog(QDialog& dialog) override {
        dialogs << dialog.objectName();
        dialog.setResult(QDialog::Rejected);
        if (onDialog) {
            onDialog(dialog);
        }
        return dialog.result();
    }
    bool openUrl(const QUrl& url) override {
        urls.push_back(url);
        return true;
    }

    // The messages of one kind, in order.
    QStringList messagesOf(MessageKind kind) const {
        QStringList texts;
        for (const ShownMessage& shown : messages) {
            if (shown.kind == kind) {
                texts << shown.text;
            }
        }
        return texts;
    }

    std::vector<ShownMessage> messages;
    QStringList questions;
    QStringList offeredChoices;
    QStringList dialogs;
    std::vector<QUrl> urls;
    std::deque<bool> confirmAnswers;
    std::deque<int> chooseAnswers;
    std::deque<std::optional<QString>> inputAnswers;
    std::deque<QString> fileAnswers;
    std::function<void(QDialog&)> onDialog;

private:
    template <typename T>
    static T takeAnswer(std::deque<T>& answers, T fallback) {
        if (answers.empty()) {
            return fallback;
        }
        T answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

inline QString qPath(const std::string& path) {
    return QString::fromStdString(path);
}

// A program on temporary folders: `programFolder` (made), settings in `configFolder`, data in the
// test's XDG_DATA_HOME.
class ProgramTest : public ::testing::Test {
protected:
    ProgramTest() { QDir().mkpath(programFolder()); }
    ~ProgramTest() override { stop(); }

    QString programFolder() const { return qPath(m_temp.file("program")); }
    QString configFolder() const { return qPath(m_temp.file("config")); }
    QString file(const std::string& name) const { return qPath(m_temp.file(name)); }

    ProgramOptions options(const QString& databaseFile = {}) const {
        ProgramOptions options;
        options.programFolder = programFolder();
        options.databaseFile = databaseFile;
        options.configFolder = configFolder();
        options.helpFolders = {QStringLiteral(RK_HELP_SOURCE_DIR)};
        // Never by itself: the tests tick the timer.
        options.startupDelayMs = 24 * 3600 * 1000;
        return options;
    }

    // Starts a program (stopping one that runs); the main window is shown when it returns.
    Program& start(const ProgramOptions& given) {
        stop();
        m_program = std::make_unique<Program>(given, dialogs);
        m_program->start();
        return *m_program;
    }
    Program& start() { return start(options()); }
    // Closes the main window (as the user does) and ends the program.
    void stop() {
        if (m_program) {
            m_program->mainWindow().close();
            m_program.reset();
        }
    }
    Program& program() { return *m_program; }
    MainWindow& window() { return m_program->mainWindow(); }

    template <typename T>
    T* find(const QString& name) {
        T* found = window().findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    ScriptedDialogs dialogs;

private:
    rk::test::TempDir m_temp;
    std::unique_ptr<Program> m_program;
};

}  // namespace rk::app::test
