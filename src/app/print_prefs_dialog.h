// PrintPrefsDialog: the print preferences dialog: what to print and in which layout. A fixed dialog frame with a
// system menu only, 482x378, centred.
//
// The window exists once for the whole run (made at start-up in its place of the creation order)
// and is shown and hidden, never made again. Its contents come with the command that uses it.
#pragma once

#include <QDialog>

namespace rk::app {

class PrintPrefsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 482;
    static constexpr int kClientHeight = 378;

    explicit PrintPrefsDialog(QWidget* parent = nullptr);
};

}  // namespace rk::app
