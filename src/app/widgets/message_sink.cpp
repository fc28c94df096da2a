/*
 * Keeps one process-wide error sink in a function-local static and routes every message through
 * it. When the sink is empty, it falls back to a modal critical box parented to the active window.
 */
#include "app/widgets/message_sink.h"

#include <QApplication>
#include <QMessageBox>

#include "data/data_errors.h"

namespace rk::app {
namespace {

MessageSink& currentSink() {
    static MessageSink sink;
    return sink;
}

}  // namespace

MessageSink setMessageSink(MessageSink sink) {
    return std::exchange(currentSink(), std::move(sink));
}

void showMessage(const QString& message) {
    if (currentSink()) {
        currentSink()(message);
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), message);
}

void showError(std::exception_ptr error) {
    try {
        // AbortError is caught first and shows nothing; other exceptions show what() read as
        // UTF-8.
        std::rethrow_exception(error);
    } catch (const data::AbortError&) {
    } catch (const std::exception& e) {
        showMessage(QString::fromUtf8(e.what()));
    } catch (...) {
        showMessage(QStringLiteral("Unknown error"));
    }
}

}  // namespace rk::app
