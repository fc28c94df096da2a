/*
 * Draws the text as fixed 16-pixel glyph cells and moves it with a timer whose frames feed the
 * real elapsed time into advance. Travel is kept in thousandths of a pixel and wrapped by the
 * cycle of label width plus text width. textOffset turns it into the x of the first cell, and
 * paintEvent draws the visible cells from a per-character glyph cache. Showing, hiding and
 * setScrolling all go through updateTimer.
 */
#include "app/widgets/scrolling_label.h"

#include <algorithm>

#include <QPainter>
#include <QTimer>

namespace rk::app {

ScrollingLabel::ScrollingLabel(QWidget* parent) : QWidget(parent) {
    m_timer = new QTimer(this);
    m_timer->setInterval(kFrameMs);
    connect(m_timer, &QTimer::timeout, this, &ScrollingLabel::frame);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, QColor(255, 200, 0));
    setPalette(colours);
    // The height is the cell plus 8 pixels, 24 in all, and paintEvent centres the cells vertically
    // in it.
    setFixedHeight(kCellSize + 8);
}

void ScrollingLabel::setText(const QString& text) {
    if (text == m_text) {
        return;
    }
    m_text = text;
    m_travelMilli = 0;
    update();
}

void ScrollingLabel::setScrolling(bool scrolling) {
    if (scrolling == m_scrolling) {
        return;
    }
    m_scrolling = scrolling;
    m_travelMilli = 0;
    updateTimer();
    update();
}

void ScrollingLabel::setSpeed(int pixelsPerSecond) {
    m_speed = std::max(1, pixelsPerSecond);
}

bool ScrollingLabel::animating() const {
    return m_timer->isActive();
}

int ScrollingLabel::textOffset() const {
    if (!m_scrolling) {
        return 0;
    }
    // The text enters at the right edge and leaves at the left; then it starts over.
    const qint64 cycle = static_cast<qint64>(width()) + textWidth();
    if (cycle <= 0) {
        return 0;
    }
    // E.g. width 200 and 5 characters give a cycle of 280; 50,000 milli-pixels travelled put the
    // text at 200 - 50 = 150.
    const qint64 travelled = (m_travelMilli / 1000) % cycle;
    return static_cast<int>(width() - travelled);
}

void ScrollingLabel::advance(qint64 ms) {
    if (!m_scrolling || ms <= 0) {
        return;
    }
    // At 120 px/s a 33 ms frame adds 3,960, just under 4 pixels. Wrapping keeps the count bounded;
    // a zero-width, empty label has a cycle of 0 and skips the wrap.
    m_travelMilli += ms * m_speed;
    const qint64 cycle = (static_cast<qint64>(width()) + textWidth()) * 1000;
    if (cycle > 0) {
        m_travelMilli %= cycle;
    }
    update();
}

QSize ScrollingLabel::sizeHint() const {
    return {std::max(kCellSize, textWidth()), kCellSize + 8};
}

QSize ScrollingLabel::minimumSizeHint() const {
    return {kCellSize, kCellSize + 8};
}

void ScrollingLabel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateTimer();
}

void ScrollingLabel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateTimer();
}

void ScrollingLabel::updateTimer() {
    const bool run = m_scrolling && isVisible();
    if (run && !m_timer->isActive()) {
        // The clock restarts only when the timer starts, so time spent hidden is not counted as
        // travel on the first frame after showing.
        m_clock.start();
        m_timer->start();
    } else if (!run) {
        m_timer->stop();
    }
}

void ScrollingLabel::frame() {
    const qint64 elapsed = m_clock.restart();
    advance(elapsed);
}

const QImage& ScrollingLabel::glyph(QChar character) {
    auto found = m_glyphs.constFind(character);
    if (found != m_glyphs.constEnd()) {
        return *found;
    }
    QImage cell(kCellSize, kCellSize, QImage::Format_ARGB32_Premultiplied);
    cell.fill(Qt::transparent);
    QPainter painter(&cell);
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter, QFont::NoAntialias);
    font.setBold(true);
    font.setPixelSize(kCellSize - 2);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(0, 0, kCellSize, kCellSize), Qt::AlignCenter, QString(character));
    painter.end();
    return *m_glyphs.insert(character, cell);
}

void ScrollingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int top = (height() - kCellSize) / 2;
    int x = textOffset();
    for (const QChar character : m_text) {
        // Only cells overlapping the label are drawn; x still advances past the hidden ones.
        if (x + kCellSize > 0 && x < width()) {
            painter.drawImage(x, top, glyph(character));
        }
        x += kCellSize;
    }
}

}  // namespace rk::app
