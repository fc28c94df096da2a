/*
 * Shows the progress of a long operation only when it turns out to be slow, and lets the user
 * abort it or move it to the background. start() arms a single-shot timer, and its timeout,
 * showIfSlow(), decides whether the box appears; finish() stops the timer and hides the box.
 * Background mode minimises the other top-level windows and installs the dialog as an
 * application-wide event filter. When one of those windows is restored, the filter leaves
 * background mode and starts the dialog again. The aborted flag only takes effect when the
 * operation reads it through aborted().
 */
#include "app/wait_dialog.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

namespace rk::app {

WaitDialog::WaitDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmWait"));
    setWindowTitle(QStringLiteral("Please Wait..."));
    // CustomizeWindowHint with only the title hint gives the frame no close button.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setWindowModality(Qt::ApplicationModal);
    setCursor(Qt::WaitCursor);
    setFixedSize(QSize(312, 118));

    m_label = new QLabel(QStringLiteral("Wait..."), this);
    m_label->setObjectName(QStringLiteral("labMessage"));
    m_label->setAlignment(Qt::AlignCenter);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_abort = new QPushButton(QStringLiteral("Abort"), this);
    m_abort->setObjectName(QStringLiteral("butAbort"));
    m_abort->setDefault(true);
    auto* background = new QPushButton(QStringLiteral("Background Mode"), this);
    background->setObjectName(QStringLiteral("butBackground"));
    connect(m_abort, &QPushButton::clicked, this, &WaitDialog::reject);
    connect(background, &QPushButton::clicked, this, &WaitDialog::goToBackground);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_abort);
    buttons->addWidget(background);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(kShowDelayMs);
    connect(m_timer, &QTimer::timeout, this, &WaitDialog::showIfSlow);
}

WaitDialog::~WaitDialog() {
    // The filter may still be installed if the dialog is destroyed in background mode, and
    // removing it stops qApp from calling into a destroyed object.
    qApp->removeEventFilter(this);
}

void WaitDialog::start(const QString& message) {
    m_label->setText(message);
    // The flags are reset but the bar keeps its value.
    m_aborted = false;
    m_finished = false;
    m_abort->setFocus();
    m_timer->start();
}

void WaitDialog::setProgress(int percent) {
    // Out-of-range values are clamped, so 150 shows as 100 and -5 as 0.
    m_bar->setValue(qBound(0, percent, 100));
}

int WaitDialog::progress() const {
    return m_bar->value();
}

QString WaitDialog::message() const {
    return m_label->text();
}

void WaitDialog::showIfSlow() {
    m_timer->stop();
    // If the bar is at 30 when the timer fires, the box appears; at 60 it stays hidden because the
    // operation is already past half way.
    if (!m_finished && !m_background && m_bar->value() <= 50) {
        show();
        raise();
    }
    // The caller is busy in its own loop, so events are processed here to paint the box at once.
    QApplication::processEvents();
}

void WaitDialog::finish() {
    m_timer->stop();
    if (m_background) {
        m_background = false;
        qApp->removeEventFilter(this);
        // Undoes goToBackground(): any other window that is still minimised is shown normally
        // again.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window != this && window->isMinimized()) {
                window->showNormal();
            }
        }
    }
    hide();
    m_finished = true;
}

// The base reject() is never called, so the dialog never closes itself with a Rejected result.
void WaitDialog::reject() {
    // Abort and Esc only set the flag: the operation stops at its next step and finishes.
    m_aborted = true;
}

void WaitDialog::goToBackground() {
    // A second press while already in the background returns at once, so the filter is not
    // installed twice.
    if (m_background) {
        return;
    }
    m_background = true;
    // Stopping the timer keeps showIfSlow() from showing the box while in the background.
    m_timer->stop();
    hide();
    qApp->installEventFilter(this);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != this && window->isVisible()) {
            window->showMinimized();
        }
    }
    QApplication::processEvents();
}

bool WaitDialog::eventFilter(QObject* watched, QEvent* event) {
    if (m_background && event->type() == QEvent::WindowStateChange && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        // Only a visible, non-minimised top-level window other than this dialog ends background
        // mode. The restart arms the 500 ms timer again, so the box reappears only if the bar is
        // still at most half way.
        if (window->isWindow() && window != this && !window->isMinimized() && window->isVisible()) {
            m_background = false;
            qApp->removeEventFilter(this);
            start(m_label->text());
        }
    }
    // The event is never consumed and passes on to its target.
    return QDialog::eventFilter(watched, event);
}

}  // namespace rk::app
