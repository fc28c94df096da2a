/*
 * Builds the framework's message texts and raises AbortError. componentMessage adds the "name: "
 * prefix only for a non-empty name. formatMessage makes one pass over the format: "%%" becomes a
 * percent sign, and each "%s" or "%d" takes the next argument. Placeholders left over once the
 * arguments run out stay as they are, and surplus arguments are ignored.
 */
#include "data/data_errors.h"

namespace rk::data {

const char* AbortError::what() const noexcept {
    // kAborted views a string literal, so its data is null-terminated and outlives the exception.
    return message::kAborted.data();
}

void abort() {
    throw AbortError();
}

std::string componentMessage(std::string_view componentName, std::string_view text) {
    if (componentName.empty()) {
        return std::string(text);
    }
    std::string message(componentName);
    message += ": ";
    message += text;
    return message;
}

std::string formatMessage(std::string_view format, std::initializer_list<std::string_view> arguments) {
    std::string result;
    auto next = arguments.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        // A lone '%' at the end is copied as it is. With format "%s of %s" and the single argument
        // "x", the result is "x of %s".
        if (c == '%' && i + 1 < format.size()) {
            const char kind = format[i + 1];
            if (kind == '%') {
                result += '%';
                ++i;
                continue;
            }
            if ((kind == 's' || kind == 'd') && next != arguments.end()) {
                result += *next++;
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

}  // namespace rk::data
