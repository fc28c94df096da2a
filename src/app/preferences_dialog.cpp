#include "app/preferences_dialog.h"

#include "app/window_frame.h"

namespace rk::app {

PreferencesDialog::PreferencesDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormPrefs"));
    setWindowTitle(QStringLiteral("Preferences"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedClientSize(*this, kClientWidth, kClientHeight);
    centreOnScreen(*this);
}

}  // namespace rk::app
