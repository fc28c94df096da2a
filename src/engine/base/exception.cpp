/*
 * Builds each exception's stored text and its full message: the text, formatted or used as it
 * stands, followed by the code, zero-padded for plain text and blank-padded for formatted text.
 */
#include "engine/base/exception.h"

#include <cstdio>

namespace rk {
namespace {

std::string nativeSuffix(int code, bool zeroPadded) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, zeroPadded ? " - Native error: %05d" : " - Native error: %5d", code);
    return buffer;
}

}  // namespace

Exception::Exception(int code, std::string_view text)
    : m_code(code), m_text(text), m_message(m_text + nativeSuffix(code, true)) {}

Exception::Exception(int code, std::string_view format, std::initializer_list<FormatArg> args) : m_code(code) {
    if (auto formatted = formatText(format, std::span<const FormatArg>(args.begin(), args.size()))) {
        m_text = std::move(*formatted);
    } else {
        // A failed format still gives the exception a readable text: the raw format, marked as
        // invalid.
        m_text = std::string(format) + " Arguments are invalid!";
    }
    m_message = m_text + nativeSuffix(code, false);
}

}  // namespace rk
