/*
 * Creates the empty print preferences dialog once: it sets its name and title, gives it a fixed
 * frame with a system menu and close button, fixes its client area and centres it.
 */
#include "app/print_prefs_dialog.h"

#include "app/window_frame.h"

namespace rk::app {

PrintPrefsDialog::PrintPrefsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormPrintPrefs"));
    setWindowTitle(QStringLiteral("Reelkeep Print Preferences"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedClientSize(*this, kClientWidth, kClientHeight);
    centreOnScreen(*this);
}

}  // namespace rk::app
