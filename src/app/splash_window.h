// SplashWindow: the picture shown while the program starts, from the first instant until the
// main window's start-up timer closes it. A frameless, always-on-top window of 533x377 centred on
// the screen, shaped by its picture (a film reel beside a rounded panel), drawn with QPainter.
#pragma once

#include <QWidget>

namespace rk::app {

class SplashWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 533;
    static constexpr int kHeight = 377;

    SplashWindow();
    // Shows the window centred and paints it before returning, so it stays on screen while the
    // rest of the program is made.
    void showNow();

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace rk::app
