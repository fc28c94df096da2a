// The engine's exception: an error code and a message built by the engine's formatting rules.
//
// Every engine failure is an rk::Exception. The message is the error text, formatted with its
// arguments, followed by " - Native error: " and the code. A plain text (no arguments) gets the
// code padded to five digits with zeros, a formatted one gets it padded to five places with
// blanks; when the arguments do not fit the text, the text itself followed by
// " Arguments are invalid!" is used instead of the formatted one.
#pragma once

#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/base/error_codes.h"
#include "engine/base/format.h"

namespace rk {

class Exception : public std::exception {
public:
    // An error of the table in error_codes.h, its text used as it stands.
    explicit Exception(const ErrorDef& error) : Exception(error.code, error.text) {}

    // An error of the table, its text formatted with `args`.
    template <typename... Args>
    requires(sizeof...(Args) > 0) Exception(const ErrorDef& error, const Args&... args)
        : Exception(error.code, error.text, {FormatArg(args)...}) {}

    // A plain message: `text` is used as it stands.
    Exception(int code, std::string_view text);

    // A formatted message: `format` receives `args` through formatText().
    template <typename... Args>
    requires(sizeof...(Args) > 0) Exception(int code, std::string_view format, const Args&... args)
        : Exception(code, format, {FormatArg(args)...}) {}

    Exception(int code, std::string_view format, std::initializer_list<FormatArg> args);

    int code() const noexcept { return m_code; }
    // The formatted text without the " - Native error: " suffix.
    const std::string& text() const noexcept { return m_text; }
    // The full message as the user sees it.
    const std::string& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    int m_code;
    std::string m_text;
    std::string m_message;
};

}  // namespace rk
