// DatabaseError: a failed check of the component layer itself (a database without a name, an
// operation that needs a closed database, a duplicate session name...). Failures of the engine
// below stay rk::Exception with their numbers; these carry a message only.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace rk {

class DatabaseError : public std::runtime_error {
public:
    // The message is `text`, prefixed by "<componentName>: " when the raising component has a name.
    DatabaseError(std::string_view componentName, std::string_view text);

    // The message without the component's name.
    const std::string& text() const noexcept { return m_text; }

private:
    std::string m_text;
};

// `format` (one of component_messages.h) with its text argument put in.
std::string messageWith(std::string_view format, std::string_view argument);

}  // namespace rk
