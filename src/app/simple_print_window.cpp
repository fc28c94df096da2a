/*
 * Creates the empty simple print window as a top-level window with a fixed client area of the
 * class's size constants, centred on the screen.
 */
#include "app/simple_print_window.h"

#include "app/window_frame.h"

namespace rk::app {

SimplePrintWindow::SimplePrintWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormPrintSimple"));
    setWindowTitle(QStringLiteral("Reelkeep Simple Print"));
    setWindowFlags(Qt::Window);
    setFixedClientSize(*this, kClientWidth, kClientHeight);
    centreOnScreen(*this);
}

}  // namespace rk::app
