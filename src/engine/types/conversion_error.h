// The error of a failed low-level conversion (malformed number or date text, an impossible
// calendar value, an integer overflow).
//
// The text and date routines of the value layer throw it with a message that names the bad
// input. Value conversion (convertValue()) turns it into its numbered engine error, naming the
// two types; the date format reader lets it through with its own message.
#pragma once

#include <string_view>

#include "engine/base/exception.h"

namespace rk {

// Code carried by a ConversionError: it is not one of the engine's numbered errors.
inline constexpr int kConversionErrorCode = 0;

class ConversionError : public Exception {
public:
    explicit ConversionError(std::string_view text) : Exception(kConversionErrorCode, text) {}
};

}  // namespace rk
