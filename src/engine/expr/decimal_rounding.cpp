#include "engine/expr/decimal_rounding.h"

#include <cmath>
#include <iterator>

namespace rk {
namespace {

// Powers of ten beyond this make every finite double either a whole number at that scale or
// zero after scaling.
constexpr int64_t kMaxDigits = 400;

// A whole number rounded from `scaled` (finite) by `mode`.
double roundScaled(double scaled, RoundingMode mode) {
    const double tolerance = kRoundingTolerance * std::fabs(scaled);
    const double below = std::floor(scaled);
    const double fraction = scaled - below;
    // Directed modes: a value a hair off a whole number is that number.
    const double nearest = std::nearbyint(scaled);
    const bool whole = std::fabs(scaled - nearest) <= tolerance;
    switch (mode) {
        case RoundingMode::RndNeg:
            return whole ? nearest : below;
        case RoundingMode::RndPos:
            return whole ? nearest : below + 1;
        case RoundingMode::RndDown:
            return whole ? nearest : std::trunc(scaled);
        case RoundingMode::RndUp:
            return whole ? nearest : (scaled < 0 ? below : below + 1);
        default:
            break;
    }
    if (std::fabs(fraction - 0.5) > tolerance) {
        return fraction < 0.5 ? below : below + 1;
    }
    // A tie between `below` and `below + 1`.
    const double above = below + 1;
    switch (mode) {
        case RoundingMode::HalfEven:
            return std::fmod(below, 2.0) == 0 ? below : above;
        case RoundingMode::HalfPos:
            return above;
        case RoundingMode::HalfNeg:
            return below;
        case RoundingMode::HalfDown:
            return scaled < 0 ? above : below;
        default:  // HalfUp
            return scaled < 0 ? below : above;
    }
}

}  // namespace

std::optional<double> roundDecimal(double value, int64_t digits, RoundingMode mode) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    if (digits > kMaxDigits) {
        digits = kMaxDigits;
    } else if (digits < -kMaxDigits) {
        digits = -kMaxDigits;
    }
    // Powers of ten up to 10^22 are exact doubles.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const int64_t exponent = digits < 0 ? -digits : digits;
    const double power = exponent < static_cast<int64_t>(std::size(kPowers))
                             ? kPowers[exponent]
                             : std::pow(10.0, static_cast<double>(exponent));
    double scaled = digits >= 0 ? value * power : value / power;
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0) {
        // 2^52 and above every double is whole: nothing to round at this scale.
        if (digits >= 0) {
            return value;
        }
    }
    const double rounded = roundScaled(scaled, mode);
    if (rounded == 0) {
        return 0.0;
    }
    const double result = digits >= 0 ? rounded / power : rounded * power;
    if (!std::isfinite(result)) {
        return std::nullopt;
    }
    return result;
}

}  // namespace rk
