// The one place where the data-aware controls report an error to the user. By default a modal
// error box; a program or a test installs its own sink (tests capture the messages instead of
// opening a box). Called on the GUI thread only.
#pragma once

#include <exception>
#include <functional>

#include <QString>

namespace rk::app {

using MessageSink = std::function<void(const QString& message)>;

// Installs `sink` (an empty function restores the error box) and returns the previous one.
MessageSink setMessageSink(MessageSink sink);
// Shows `message` through the sink.
void showMessage(const QString& message);
// Shows the message of `error`; a silent abort (rk::data::AbortError) shows nothing.
void showError(std::exception_ptr error);

}  // namespace rk::app
