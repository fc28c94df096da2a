// Decimal rounding of doubles, as ROUND(x, digits, mode) of the expression language does it.
//
// A value is scaled by ten to the power of the digits, rounded to a whole number by the mode and
// scaled back. Doubles hold few decimal fractions exactly (2.345 is 2.34499999999999997...), so a
// scaled value that lies within a relative tolerance of a tie (or, for the directed modes, of a
// whole number) is taken to be that tie or whole number: ROUND(2.345, 2, HALFUP) is 2.35 and
// ROUND(1.1, 1, RNDUP) stays 1.1.
#pragma once

#include <cstdint>
#include <optional>

namespace rk {

// The stored numbers follow the order of the mode words of the language (HALFEVEN first).
enum class RoundingMode : uint8_t {
    HalfEven = 0,  // to the nearest, a tie to the even neighbour
    HalfPos = 1,   // to the nearest, a tie towards plus infinity
    HalfNeg = 2,   // to the nearest, a tie towards minus infinity
    HalfDown = 3,  // to the nearest, a tie towards zero
    HalfUp = 4,    // to the nearest, a tie away from zero
    RndNeg = 5,    // towards minus infinity
    RndPos = 6,    // towards plus infinity
    RndDown = 7,   // towards zero
    RndUp = 8,     // away from zero
};

// The relative distance from a tie (or a whole number) within which a scaled value counts as
// one: the double whose bits are 3CC3C0000001E5ED.
inline constexpr double kRoundingTolerance = 5.4817261842e-16;

// `value` rounded to `digits` decimal digits after the point (negative: to tens, hundreds ...)
// by `mode`. Nothing when `value` is not finite or the result does not fit a double (rounding
// 9e307 up to a multiple of 1e308).
std::optional<double> roundDecimal(double value, int64_t digits, RoundingMode mode);

}  // namespace rk
