// FindDialog: the Find dialog, which searches the catalogue as the user types. A tool window without border
// icons, always on top, 506x249, centred, shown without waiting.
//
// The window exists once for the whole run (made at start-up in its place of the creation order)
// and is shown and hidden, never made again. Its contents come with the command that uses it.
#pragma once

#include <QDialog>

namespace rk::app {

class FindDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 506;
    static constexpr int kClientHeight = 249;

    explicit FindDialog(QWidget* parent = nullptr);
};

}  // namespace rk::app
