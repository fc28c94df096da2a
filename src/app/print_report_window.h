// PrintReportWindow: the window that holds the detailed report of the catalogue; it is never shown itself (the
// report has its own preview).
//
// The window exists once for the whole run (made at start-up in its place of the creation order)
// and is shown and hidden, never made again. Its contents come with the command that uses it.
#pragma once

#include <QWidget>

namespace rk::app {

class PrintReportWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 640;
    static constexpr int kClientHeight = 480;

    explicit PrintReportWindow(QWidget* parent = nullptr);
};

}  // namespace rk::app
