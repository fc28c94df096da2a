// TipsDialog: "RKP100 Tips", the tip of the day. Each showing (after shuffle()) walks the nine tips in a fresh
// random order ("Next Tip" moves on, wrapping round), starting elsewhere than the tip shown last
// time (remembered in the settings). The check box "Show Tips at Startup" is the show-at-start-up
// flag the main window stores; changing it emits showAtStartupChanged(). Object names: labTip,
// cbShowAtStartup, butNextTip, butClose.
#pragma once

#include <random>
#include <vector>

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;

namespace rk::app {

class AppSettings;

class TipsDialog : public QDialog {
    Q_OBJECT
public:
    TipsDialog(AppSettings& settings, const QString& supportAddress, QWidget* parent = nullptr);

    const QStringList& tips() const { return m_tips; }
    bool showAtStartup() const;
    void setShowAtStartup(bool show);
    // Draws a new order and shows its first tip (the program does this before each showing).
    void shuffle();
    void nextTip();
    QString currentTip() const;
    // Seeds the order (tests).
    void seed(unsigned value) { m_random.seed(value); }

signals:
    void showAtStartupChanged(bool show);

private:
    void showTip();

    AppSettings& m_settings;
    QStringList m_tips;
    std::vector<int> m_order;
    std::size_t m_position = 0;
    std::mt19937 m_random;
    QLabel* m_tip;
    QCheckBox* m_check;
};

}  // namespace rk::app
