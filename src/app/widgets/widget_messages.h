// The messages the data-aware controls show themselves (other errors come from the dataset).
#pragma once

#include <string_view>

namespace rk::app::message {

// A paste into a text control holding more bytes than its field: the field's label and size.
inline constexpr std::string_view kPasteTooLong = "The text is too long for field '%1' (at most %2 bytes)";

}  // namespace rk::app::message
