// WaitDialog: "Please Wait...", the progress of a long database operation (a repair). An
// always-on-top, application-modal box of 312x118 with a busy cursor, a centred message, a bar
// from 0 to 100, "Abort" (the default and the Esc button) and "Background Mode".
//
// Protocol: start(message) resets it and arms a 500 ms timer without showing anything; the
// operation reports setProgress() and asks aborted() after each step; finish() hides it for good.
// When the timer fires (showIfSlow()) the dialog appears only if the work is not finished and the
// bar is at most half way, so an operation half done within 500 ms never shows it. "Abort" sets
// the aborted flag. "Background Mode" hides the dialog and minimises the program's windows; when
// the user restores a window the dialog starts again with its message. The operation keeps the
// window system going (QApplication::processEvents) between its steps. Object names: labMessage,
// ProgressBar1, butAbort, butBackground.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace rk::app {

class WaitDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kShowDelayMs = 500;

    explicit WaitDialog(QWidget* parent = nullptr);
    ~WaitDialog() override;

    void start(const QString& message);
    void setProgress(int percent);
    int progress() const;
    bool aborted() const { return m_aborted; }
    bool finished() const { return m_finished; }
    void finish();
    // What the 500 ms timer runs (tests call it instead of waiting).
    void showIfSlow();
    QTimer* showTimer() const { return m_timer; }
    // What "Background Mode" does.
    void goToBackground();
    bool inBackground() const { return m_background; }

    QString message() const;

protected:
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_label;
    QProgressBar* m_bar;
    QPushButton* m_abort;
    QTimer* m_timer;
    bool m_aborted = false;
    bool m_finished = false;
    bool m_background = false;
};

}  // namespace rk::app
