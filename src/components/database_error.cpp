#include "components/database_error.h"

#include "engine/base/format.h"

namespace rk {

namespace {

std::string prefixed(std::string_view componentName, std::string_view text) {
    if (componentName.empty())
        return std::string(text);
    std::string message(componentName);
    message += ": ";
    message += text;
    return message;
}

}  // namespace

DatabaseError::DatabaseError(std::string_view componentName, std::string_view text)
    : std::runtime_error(prefixed(componentName, text)), m_text(text) {}

std::string messageWith(std::string_view format, std::string_view argument) {
    const FormatArg args[] = {FormatArg(argument)};
    return formatText(format, args).value_or(std::string(format));
}

}  // namespace rk
