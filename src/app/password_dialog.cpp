/*
 * Builds a modal password prompt with a name label across the top, a masked password field and
 * OK/Cancel buttons that accept or reject the dialog. Callers read the typed text through
 * password() once the dialog closes. clear() empties the field for another attempt. The field
 * takes focus then, and again each time the dialog is shown.
 */
#include "app/password_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "components/component_messages.h"

namespace rk::app {

PasswordDialog::PasswordDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("RKPassDialog"));
    setWindowTitle(QString::fromUtf8(messages::kPasswordDialogCaption.data(),
                                     static_cast<qsizetype>(messages::kPasswordDialogCaption.size())));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    auto* layout = new QGridLayout(this);
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("labName"));
    auto* label = new QLabel(QString::fromUtf8(messages::kPasswordDialogLabel.data(),
                                               static_cast<qsizetype>(messages::kPasswordDialogLabel.size())),
                             this);
    label->setObjectName(QStringLiteral("labPassword"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("editPassword"));
    m_edit->setEchoMode(QLineEdit::Password);
    // The buddy ties the password label to the field, so the label's shortcut focuses the field.
    label->setBuddy(m_edit);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("butOk"));
    // As the default button, OK is triggered by Enter in the password field, so typing then
    // pressing Enter accepts the dialog.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("butCancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addWidget(m_name, 0, 0, 1, 2);
    layout->addWidget(label, 1, 0);
    layout->addWidget(m_edit, 1, 1);
    layout->addLayout(buttons, 2, 0, 1, 2);
    // The fixed 300x120 size keeps the grid layout from resizing the dialog.
    setFixedSize(QSize(300, 120));
}

QString PasswordDialog::password() const {
    return m_edit->text();
}

void PasswordDialog::clear() {
    m_edit->clear();
    m_edit->setFocus();
}

// The base show runs first, then focus goes to the field, so every showing starts with the cursor
// in the password box.
void PasswordDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_edit->setFocus();
}

}  // namespace rk::app
