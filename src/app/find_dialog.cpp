/*
 * Sets up the Find tool window: a title bar only, always on top, a fixed client size, centred on
 * the screen.
 */
#include "app/find_dialog.h"

#include "app/window_frame.h"

namespace rk::app {

// Only the frame is set here; the search controls are not built by this constructor.
FindDialog::FindDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormFind"));
    setWindowTitle(QStringLiteral("Find Video"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
    setFixedClientSize(*this, kClientWidth, kClientHeight);
    centreOnScreen(*this);
}

}  // namespace rk::app
