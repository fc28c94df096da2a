// Helpers for the frames of the program's windows: a fixed client size and a place in the
// middle of the screen.
#pragma once

class QWidget;

namespace rk::app {

// Fixes the window's client area at width x height pixels.
void setFixedClientSize(QWidget& window, int width, int height);
// Moves the window to the middle of the screen's available area.
void centreOnScreen(QWidget& window);

}  // namespace rk::app
