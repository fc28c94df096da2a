/*
 * Connects a Database's callbacks to the program's dialogs: the password prompt, the repair
 * question, notices, and a progress window across a repair. The database is held by reference. The
 * constructor installs lambdas capturing this, and the destructor resets them so none is left
 * pointing at a destroyed object. beforeRepair, repairProgress and afterRepair share the wait
 * dialog in m_wait, created at the first and dropped at the last.
 */
#include "app/database_prompts.h"

#include <QApplication>

#include "app/app_messages.h"
#include "app/password_dialog.h"
#include "app/user_dialogs.h"
#include "app/wait_dialog.h"
#include "components/component_messages.h"

namespace rk::app {

namespace {

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

DatabasePrompts::DatabasePrompts(Database& database, UserDialogs& dialogs, QWidget* parent)
    : m_database(database), m_dialogs(dialogs), m_parent(parent) {
    m_database.onPassword = [this](Database& asking) { return askPassword(asking); };
    m_database.onNeedRepair = [this](Database&) { return askRepair(); };
    m_database.onNotice = [this](Database&, NoticeKind kind, std::string_view text) { notice(kind, text); };
    m_database.beforeRepair = [this](Database&) { beforeRepair(); };
    m_database.onRepairProgress = [this](Database&, int percent) { return repairProgress(percent); };
    m_database.afterRepair = [this](Database&) { afterRepair(); };
}

DatabasePrompts::~DatabasePrompts() {
    m_database.onPassword = nullptr;
    m_database.onNeedRepair = nullptr;
    m_database.onNotice = nullptr;
    m_database.beforeRepair = nullptr;
    m_database.onRepairProgress = nullptr;
    m_database.afterRepair = nullptr;
}

// The dialog is created on the first password request and reused for later ones.
PasswordDialog& DatabasePrompts::passwordDialog() {
    if (!m_password) {
        m_password = std::make_unique<PasswordDialog>(m_parent);
    }
    return *m_password;
}

bool DatabasePrompts::askPassword(Database& database) {
    PasswordDialog& dialog = passwordDialog();
    // Clearing before the dialog runs keeps an earlier entry from showing.
    dialog.clear();
    const bool accepted = m_dialogs.runDialog(dialog) == QDialog::Accepted;
    if (accepted) {
        // The password is set only on acceptance. On cancel, false is returned and the database's
        // password is left untouched.
        database.setPassword(dialog.password().toStdString());
    }
    // The typed password stays nowhere but in the database component.
    dialog.clear();
    return accepted;
}

bool DatabasePrompts::askRepair() {
    return m_dialogs.confirm(m_parent, text::kProgramTitle, toQString(messages::kRepairQuestion));
}

void DatabasePrompts::notice(NoticeKind kind, std::string_view message) {
    // Every kind other than Information is shown as a warning.
    m_dialogs.message(m_parent, kind == NoticeKind::Information ? MessageKind::Information : MessageKind::Warning,
                      text::kProgramTitle, toQString(message));
}

void DatabasePrompts::beforeRepair() {
    // A new wait dialog replaces any one left from an earlier repair.
    m_wait = std::make_unique<WaitDialog>(m_parent);
    m_wait->setProgress(0);
    m_wait->start(text::kRepairingDatabase);
}

bool DatabasePrompts::repairProgress(int percentDone) {
    // Without a wait dialog, for example when beforeRepair never ran, progress reports keep the
    // repair going.
    if (!m_wait) {
        return true;
    }
    m_wait->setProgress(percentDone);
    // Processing events lets the wait dialog repaint and take an abort during the repair loop.
    // Once the dialog reports an abort, this returns false.
    QApplication::processEvents();
    return !m_wait->aborted();
}

void DatabasePrompts::afterRepair() {
    // The guard makes afterRepair harmless when no wait dialog exists.
    if (m_wait) {
        m_wait->finish();
        m_wait.reset();
    }
}

}  // namespace rk::app
