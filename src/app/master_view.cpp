/*
 * Builds the Master View as a top-level window with a title, system menu, maximise and close
 * buttons, a fixed 700x608 client area, centred on screen.
 */
#include "app/master_view.h"

#include "app/window_frame.h"

namespace rk::app {

MasterView::MasterView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormMaster"));
    setWindowTitle(QStringLiteral("Reelkeep Master View"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedClientSize(*this, kClientWidth, kClientHeight);
    centreOnScreen(*this);
}

}  // namespace rk::app
