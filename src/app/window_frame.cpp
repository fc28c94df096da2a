/*
 * Fixes a window's size and centres it on its own screen, or on the primary screen when it has
 * none.
 */
#include "app/window_frame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace rk::app {

void setFixedClientSize(QWidget& window, int width, int height) {
    window.setFixedSize(width, height);
}

void centreOnScreen(QWidget& window) {
    QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize size = window.frameGeometry().size().expandedTo(window.size());
    // E.g. an 800x600 window on a 1920x1040 area at 0,0 moves to 560,220.
    window.move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

}  // namespace rk::app
