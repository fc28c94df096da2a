/*
 * Builds the message through the framework's componentMessage() while keeping the bare text apart,
 * and puts a format's single argument in.
 */
#include "components/database_error.h"

namespace rk {

DatabaseError::DatabaseError(std::string_view componentName, std::string_view text)
    : data::DataError(data::componentMessage(componentName, text)), m_text(text) {}

std::string messageWith(std::string_view format, std::string_view argument) {
    return data::formatMessage(format, {argument});
}

}  // namespace rk
