// ScrollingLabel: a one-line banner drawn in a pixel font, each character in a cell of 16x16
// pixels (upper and lower case), either standing still at the left or scrolling from right to
// left and wrapping round, at `speed` pixels per second (120 by default).
//
// The glyphs are made once per character and font colour: the character is drawn without
// antialiasing in a 16-pixel cell, so every character is the same width. The animation timer
// runs only while the label is visible and scrolling; hidden, the label keeps its place and
// resumes from it when shown again. Not thread-safe: a widget of the GUI thread.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QString>
#include <QWidget>

class QTimer;

namespace rk::app {

class ScrollingLabel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCellSize = 16;
    static constexpr int kDefaultSpeed = 120;
    // Between frames while scrolling.
    static constexpr int kFrameMs = 33;

    explicit ScrollingLabel(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    // Replaces the text; a scrolling label starts over from the right edge.
    void setText(const QString& text);
    bool scrolling() const { return m_scrolling; }
    void setScrolling(bool scrolling);
    // Pixels per second; at least 1.
    int speed() const { return m_speed; }
    void setSpeed(int pixelsPerSecond);
    // Whether the animation timer runs (visible and scrolling).
    bool animating() const;
    // The left edge of the text relative to the label, in pixels.
    int textOffset() const;
    // Moves a scrolling text on as if `ms` milliseconds had passed (what each frame does).
    void advance(qint64 ms);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTimer();
    void frame();
    const QImage& glyph(QChar character);
    int textWidth() const { return static_cast<int>(m_text.size()) * kCellSize; }

    QString m_text;
    bool m_scrolling = false;
    int m_speed = kDefaultSpeed;
    // The scrolled distance in pixels times 1000, so slow speeds move smoothly.
    qint64 m_travelMilli = 0;
    QTimer* m_timer = nullptr;
    QElapsedTimer m_clock;
    QHash<QChar, QImage> m_glyphs;
};

}  // namespace rk::app
