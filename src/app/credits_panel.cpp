/*
 * Draws the credit lines on a black panel and scrolls them upward by raising a pixel offset on
 * each timer tick. The first line's top is drawn at the panel height minus the offset, and each
 * following line one line height lower. Offset 0 therefore puts the first line just below the
 * bottom edge. showEvent resets the offset and starts the timer, and hideEvent stops it.
 */
#include "app/credits_panel.h"

#include <QPainter>
#include <QTimer>

namespace rk::app {

CreditsPanel::CreditsPanel(const QStringList& lines, QWidget* parent)
    : QWidget(parent), m_lines(lines), m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("ScrollingCredits1"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    m_timer->setInterval(kStepMs);
    connect(m_timer, &QTimer::timeout, this, &CreditsPanel::step);
}

bool CreditsPanel::scrolling() const {
    return m_timer->isActive();
}

int CreditsPanel::lineHeight() const {
    return fontMetrics().height() + 4;
}

void CreditsPanel::step() {
    ++m_offset;
    // Everything has left the top: start again from below.
    if (m_offset > height() + lineHeight() * static_cast<int>(m_lines.size())) {
        m_offset = 0;
    }
    update();
}

void CreditsPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setPen(Qt::white);
    const int line = lineHeight();
    int top = height() - m_offset;
    for (qsizetype i = 0; i < m_lines.size(); ++i, top += line) {
        // Lines lying wholly above or below the panel are skipped rather than drawn.
        if (top + line < 0 || top > height()) {
            continue;
        }
        QFont font = painter.font();
        font.setBold(i == 0 || i == m_lines.size() - 1);
        painter.setFont(font);
        painter.drawText(QRect(0, top, width(), line), Qt::AlignCenter, m_lines[i]);
    }
}

void CreditsPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Every show starts the credits again from below, whatever offset a previous showing reached.
    m_offset = 0;
    m_timer->start();
}

void CreditsPanel::hideEvent(QHideEvent* event) {
    m_timer->stop();
    QWidget::hideEvent(event);
}

}  // namespace rk::app
