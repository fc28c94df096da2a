// PasswordDialog: "Database authentication", asked when a database file refuses the password it
// was opened with. A label "Password:", an empty name label (the database's name can be shown
// there), an edit that hides what is typed and is cleared each time the dialog is shown, and the
// buttons OK and Cancel. The password never leaves the dialog but through password(), and is
// neither logged nor stored. Object names: editPassword, labName, butOk, butCancel.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace rk::app {

class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit PasswordDialog(QWidget* parent = nullptr);

    QString password() const;
    // Clears the edit and gives it the focus; showing the dialog does this too.
    void clear();
    QLineEdit* edit() const { return m_edit; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_name;
    QLineEdit* m_edit;
};

}  // namespace rk::app
