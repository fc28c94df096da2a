/*
 * Builds a fixed-size, modal, frameless dialog. A raised panel gives the dialog its border and
 * holds a bold centred caption, the credits panel and an Ok button. The button is centred between
 * two stretches and accepts the dialog.
 */
#include "app/about_box.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_messages.h"
#include "app/credits_panel.h"

namespace rk::app {

AboutBox::AboutBox(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(text::kAboutCaption);
    setModal(true);
    setFixedSize(QSize(360, 300));

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setLineWidth(2);
    auto* title = new QLabel(text::kAboutCaption, frame);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    m_credits = new CreditsPanel(text::credits(), frame);
    auto* ok = new QPushButton(QStringLiteral("Ok"), frame);
    ok->setObjectName(QStringLiteral("butOk"));
    // As the default button, Ok also accepts the dialog when Enter is pressed.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    auto* inner = new QVBoxLayout(frame);
    inner->addWidget(title);
    // Stretch factor 1 gives the credits panel all spare height.
    inner->addWidget(m_credits, 1);
    inner->addLayout(buttons);
    auto* outer = new QVBoxLayout(this);
    // Zero margins let the panel reach the dialog's edges.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
}

}  // namespace rk::app
