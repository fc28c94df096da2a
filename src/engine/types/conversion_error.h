// The error of a failed low-level conversion (malformed number or date text, an impossible
// calendar value, an integer overflow).
//
// These play the part of the run time's conversion errors: value conversion turns them into
// its own engine errors, while the date format reader lets them through with their message.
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
