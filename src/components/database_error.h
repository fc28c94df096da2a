// DatabaseError: a failed check of the component layer itself (a database without a name, an
// operation that needs a closed database, a duplicate session name, a dataset without a database
// name...). It is a kind of the dataset framework's DataError, so a program catching the
// framework's database errors catches the components' too. Failures of the engine below stay
// rk::Exception with their numbers; these carry a message only.
#pragma once

#include <string>
#include <string_view>

#include "data/data_errors.h"

namespace rk {

class DatabaseError : public data::DataError {
public:
    // The message is `text`, prefixed by "<componentName>: " when the raising component has a name
    // (the framework's componentMessage()).
    DatabaseError(std::string_view componentName, std::string_view text);

    // The message without the component's name.
    const std::string& text() const noexcept { return m_text; }

private:
    std::string m_text;
};

// `format` (one of component_messages.h) with its text argument put in (the framework's
// formatMessage()).
std::string messageWith(std::string_view format, std::string_view argument);

}  // namespace rk
