// DatabasePrompts: the program's answers to the questions a database component asks while it
// opens (components/database.h): the password dialog for a file that refuses the password, the
// repair question for a file that was not closed cleanly, the old-format notice and a repair's
// messages as message boxes, and the "Please Wait..." dialog over a repair's progress (Abort
// stops the repair at its next step).
//
// Installs its callbacks on the database when made and removes them when destroyed; the
// database must outlive it. Dialogs go through UserDialogs, with `parent` as their window.
#pragma once

#include <memory>

#include "components/database.h"

class QWidget;

namespace rk::app {

class PasswordDialog;
class UserDialogs;
class WaitDialog;

class DatabasePrompts {
public:
    DatabasePrompts(Database& database, UserDialogs& dialogs, QWidget* parent);
    ~DatabasePrompts();
    DatabasePrompts(const DatabasePrompts&) = delete;
    DatabasePrompts& operator=(const DatabasePrompts&) = delete;

    PasswordDialog& passwordDialog();
    // The progress dialog while a repair runs, else null.
    WaitDialog* waitDialog() const { return m_wait.get(); }

private:
    bool askPassword(Database& database);
    bool askRepair();
    void notice(NoticeKind kind, std::string_view text);
    void beforeRepair();
    bool repairProgress(int percentDone);
    void afterRepair();

    Database& m_database;
    UserDialogs& m_dialogs;
    QWidget* m_parent;
    std::unique_ptr<PasswordDialog> m_password;
    std::unique_ptr<WaitDialog> m_wait;
};

}  // namespace rk::app
