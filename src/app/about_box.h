// AboutBox: "About Reelkeep v1.0", shown modally from the Help menu: a borderless panel with the
// scrolling credits (CreditsPanel: the product with its version "(v1.0)" first, a thank-you line
// last) and an "Ok" button (butOk) that closes it. The credits scroll only while it is shown.
#pragma once

#include <QDialog>

namespace rk::app {

class CreditsPanel;

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);

    CreditsPanel& credits() const { return *m_credits; }

private:
    CreditsPanel* m_credits;
};

}  // namespace rk::app
