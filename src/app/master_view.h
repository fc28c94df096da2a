// MasterView: the Master View, a large read-only grid of the whole catalogue. A window with a system menu
// and a maximise box, 700x608, centred.
//
// The window exists once for the whole run (made at start-up in its place of the creation order)
// and is shown and hidden, never made again. Its contents come with the command that uses it.
#pragma once

#include <QWidget>

namespace rk::app {

class MasterView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 700;
    static constexpr int kClientHeight = 608;

    explicit MasterView(QWidget* parent = nullptr);
};

}  // namespace rk::app
