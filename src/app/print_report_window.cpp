/*
 * Creates the report window as an empty top-level window with a fixed 640x480 client area, centred
 * on the screen.
 */
#include "app/print_report_window.h"

#include "app/window_frame.h"

namespace rk::app {

PrintReportWindow::PrintReportWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormPrintRep"));
    setWindowTitle(QStringLiteral("Reelkeep Print Report"));
    setWindowFlags(Qt::Window);
    setFixedClientSize(*this, kClientWidth, kClientHeight);
    centreOnScreen(*this);
}

}  // namespace rk::app
