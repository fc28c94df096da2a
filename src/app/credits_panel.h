// CreditsPanel: lines of credits drawn white on black that scroll upwards one pixel per step, a
// step every 50 ms while the panel is shown; the scroll stops when it is hidden. After the last
// line has left the top the credits start again from below.
#pragma once

#include <QStringList>
#include <QWidget>

class QTimer;

namespace rk::app {

class CreditsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStepMs = 50;

    explicit CreditsPanel(const QStringList& lines, QWidget* parent = nullptr);

    const QStringList& lines() const { return m_lines; }
    bool scrolling() const;
    // Moves the credits one pixel up (what the timer runs).
    void step();
    // Pixels scrolled since the credits started from below.
    int offset() const { return m_offset; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int lineHeight() const;

    QStringList m_lines;
    QTimer* m_timer;
    int m_offset = 0;
};

}  // namespace rk::app
