/*
 * Draws the toolbar pictures in code and turns them into icons. toolbarPicture() makes a
 * transparent square pixmap of the requested size and scales the painter so a 32-unit drawing
 * fills it. draw() then adds the shapes for one picture, using a shared dark outline pen. Each
 * case sets its own brushes, and some switch to a thicker coloured pen, whose width scales with
 * the picture too.
 */
#include "app/toolbar_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace rk::app {

namespace {

// Each picture is drawn on a 32-unit square.
void draw(QPainter& p, ToolbarPicture which) {
    // The outline pen is set once before the switch. Cases that change the pen do so only for
    // their final strokes, after their outlined shapes are drawn.
    const QPen outline(QColor(40, 40, 50), 1.6);
    p.setPen(outline);
    switch (which) {
        case ToolbarPicture::Save:
            p.setBrush(QColor(60, 90, 170));
            p.drawRoundedRect(QRectF(5, 5, 22, 22), 2, 2);
            p.setBrush(QColor(235, 235, 240));
            p.drawRect(QRectF(10, 5, 12, 8));
            p.setBrush(QColor(200, 200, 210));
            p.drawRect(QRectF(9, 17, 14, 10));
            break;
        case ToolbarPicture::New:
            p.setBrush(QColor(200, 200, 210));
            p.drawEllipse(QPointF(14, 17), 10, 10);
            p.setBrush(QColor(40, 40, 50));
            p.drawEllipse(QPointF(14, 17), 3, 3);
            p.setPen(QPen(QColor(30, 150, 60), 3));
            p.drawLine(QPointF(25, 3), QPointF(25, 13));
            p.drawLine(QPointF(20, 8), QPointF(30, 8));
            break;
        case ToolbarPicture::Trash:
            p.setBrush(QColor(150, 150, 160));
            p.drawRect(QRectF(9, 10, 14, 18));
            p.drawRect(QRectF(7, 7, 18, 3));
            p.drawLine(QPointF(13, 13), QPointF(13, 25));
            p.drawLine(QPointF(19, 13), QPointF(19, 25));
            break;
        case ToolbarPicture::Mark:
            p.setBrush(QColor(250, 250, 250));
            p.drawRect(QRectF(6, 6, 20, 20));
            p.setPen(QPen(QColor(200, 40, 40), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({QPointF(10, 16), QPointF(15, 22), QPointF(24, 9)}));
            break;
        case ToolbarPicture::Find:
            p.setBrush(QColor(210, 230, 250));
            p.drawEllipse(QPointF(13, 13), 8, 8);
            p.setPen(QPen(QColor(90, 60, 30), 4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(19, 19), QPointF(27, 27));
            break;
        case ToolbarPicture::SearchNet:
            p.setBrush(QColor(70, 150, 220));
            p.drawEllipse(QPointF(16, 16), 11, 11);
            // The brush is cleared so the inner ellipse draws only as an outline, a meridian,
            // instead of filling over the globe's colour.
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(16, 16), 5, 11);
            p.drawLine(QPointF(5, 16), QPointF(27, 16));
            p.drawLine(QPointF(7, 10), QPointF(25, 10));
            p.drawLine(QPointF(7, 22), QPointF(25, 22));
            break;
        case ToolbarPicture::Master:
            p.setBrush(QColor(250, 250, 230));
            p.drawRect(QRectF(4, 6, 24, 20));
            // Draws rows at y = 11, 16 and 21; 26 fails the test, so the bottom edge comes from
            // the rectangle.
            for (int y = 11; y < 26; y += 5) {
                p.drawLine(QPointF(4, y), QPointF(28, y));
            }
            p.drawLine(QPointF(12, 6), QPointF(12, 26));
            break;
        case ToolbarPicture::Print:
            p.setBrush(QColor(250, 250, 250));
            p.drawRect(QRectF(9, 4, 14, 9));
            p.setBrush(QColor(120, 120, 130));
            p.drawRoundedRect(QRectF(4, 12, 24, 11), 2, 2);
            p.setBrush(QColor(250, 250, 250));
            p.drawRect(QRectF(9, 19, 14, 9));
            break;
    }
}

}  // namespace

QIcon toolbarPicture(ToolbarPicture which, int size) {
    QPixmap pixmap(size, size);
    // A new pixmap's contents are undefined, so the fill keeps the corners outside the shapes
    // transparent.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // For size 16 the factor is 0.5, so the Save body at 5,5 with side 22 lands at 2.5,2.5 with
    // side 11, and pen widths shrink in the same ratio.
    painter.scale(size / 32.0, size / 32.0);
    draw(painter, which);
    // The painter is ended before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

}  // namespace rk::app
