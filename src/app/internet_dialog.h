// InternetDialog: the internet search dialog: titles, people, awards, news and quotes looked up in the browser.
// A fixed dialog frame with a system menu, 409x268, centred, shown modally.
//
// The window exists once for the whole run (made at start-up in its place of the creation order)
// and is shown and hidden, never made again. Its contents come with the command that uses it.
#pragma once

#include <QDialog>

namespace rk::app {

class InternetDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 409;
    static constexpr int kClientHeight = 268;

    explicit InternetDialog(QWidget* parent = nullptr);
};

}  // namespace rk::app
