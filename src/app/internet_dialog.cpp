/*
 * Sets up the internet search dialog's frame: a fixed-size dialog with title bar, system menu and
 * close button, a fixed client size, centred on the screen.
 */
#include "app/internet_dialog.h"

#include "app/window_frame.h"

namespace rk::app {

InternetDialog::InternetDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormInternet"));
    setWindowTitle(QStringLiteral("Internet Search & Video Information"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedClientSize(*this, kClientWidth, kClientHeight);
    centreOnScreen(*this);
}

}  // namespace rk::app
