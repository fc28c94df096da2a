/*
 * Draws the start-up splash: a frameless, always-on-top window cut to the union of a rounded panel
 * and a reel disc, painted with gradients and the program's name. The same shape constants feed
 * both the mask and paintEvent, so changing them changes both. showNow centres the window and
 * paints it before returning, because start goes on with slow work without running the event loop.
 */
#include "app/splash_window.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScreen>

namespace rk::app {

namespace {

// The shape: a rounded panel on the right and a reel overlapping it on the left.
constexpr QRectF kPanel(95, 60, 430, 250);
// With radius 145, the reel spans x 5 to 295 and overlaps the panel from x 95.
constexpr QPointF kReelCentre(150, 185);
constexpr double kReelRadius = 145;

QPainterPath outline() {
    QPainterPath panel;
    panel.addRoundedRect(kPanel, 28, 28);
    QPainterPath reel;
    reel.addEllipse(kReelCentre, kReelRadius, kReelRadius);
    return panel.united(reel);
}

}  // namespace

// There is no parent, so the splash is its own top-level window and lives until Program deletes
// it.
SplashWindow::SplashWindow() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("AboutStart"));
    setWindowTitle(QStringLiteral("Reelkeep"));
    setFixedSize(kWidth, kHeight);
    // The window stays opaque; the mask gives it its shape instead.
    setAttribute(Qt::WA_TranslucentBackground, false);
    // toFillPolygon flattens the curves and toPolygon rounds the points to integers, so the mask's
    // edge is not antialiased.
    setMask(QRegion(outline().toFillPolygon().toPolygon()));
}

void SplashWindow::showNow() {
    // primaryScreen can be null when there is no screen; the window then keeps its default
    // position.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(kWidth / 2, kHeight / 2));
    }
    show();
    raise();
    // repaint paints at once; processEvents then handles the pending show and paint events but not
    // user input, so clicks and keys wait.
    repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void SplashWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient panelFill(kPanel.topLeft(), kPanel.bottomRight());
    panelFill.setColorAt(0, QColor(24, 32, 64));
    panelFill.setColorAt(1, QColor(70, 20, 40));
    painter.setPen(QPen(QColor(200, 170, 90), 3));
    painter.setBrush(panelFill);
    painter.drawRoundedRect(kPanel, 28, 28);

    // The reel: a silver disc with five holes round the hub.
    QRadialGradient reelFill(kReelCentre, kReelRadius);
    reelFill.setColorAt(0, QColor(235, 235, 240));
    reelFill.setColorAt(1, QColor(120, 125, 140));
    painter.setBrush(reelFill);
    painter.setPen(QPen(QColor(60, 60, 70), 3));
    // Drawing 2 pixels inside the radius keeps most of the 3-pixel pen inside the masked edge.
    painter.drawEllipse(kReelCentre, kReelRadius - 2, kReelRadius - 2);
    painter.setBrush(QColor(30, 30, 40));
    for (int i = 0; i < 5; ++i) {
        painter.save();
        painter.translate(kReelCentre);
        // 72 degrees is 360 divided by 5, so the five holes of radius 36 sit evenly, 78 pixels
        // from the hub.
        painter.rotate(i * 72.0);
        painter.drawEllipse(QPointF(0, -78), 36, 36);
        painter.restore();
    }
    painter.setBrush(QColor(200, 170, 90));
    painter.drawEllipse(kReelCentre, 18, 18);

    // The names.
    painter.setPen(QColor(250, 240, 210));
    QFont title = font();
    title.setPointSize(30);
    title.setBold(true);
    painter.setFont(title);
    // The text boxes start at x 296 or later, just past the reel's right edge at x 295, so the
    // writing stays on the plain panel.
    painter.drawText(QRectF(296, 100, 226, 60), Qt::AlignCenter, QStringLiteral("Reelkeep"));
    QFont line = font();
    line.setPointSize(12);
    painter.setFont(line);
    painter.drawText(QRectF(300, 160, 215, 30), Qt::AlignCenter, QStringLiteral("Personal Video Catalogue"));
    painter.drawText(QRectF(300, 190, 215, 24), Qt::AlignCenter, QStringLiteral("(v1.0)"));
    line.setItalic(true);
    painter.setFont(line);
    painter.setPen(QColor(200, 170, 90));
    painter.drawText(QRectF(300, 250, 215, 30), Qt::AlignCenter, QStringLiteral("Loading..."));
}

}  // namespace rk::app
