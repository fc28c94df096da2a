// Decimal rounding by every mode, at positive, zero and negative digits, and the tolerance that
// takes a double a hair off a decimal tie (or whole number) for that tie.
#include "engine/expr/decimal_rounding.h"

#include <gtest/gtest.h>

#include <cmath>

namespace rk {
namespace {

using M = RoundingMode;

TEST(DecimalRoundingTest, ModesTiesAndTolerance) {
    // Results at 0 digits for -2.5, -2.4, 2.4, 2.5, 3.5, 2.6 under each mode.
    const struct {
        RoundingMode mode;
        double expected[6];
    } modes[] = {
        {M::HalfEven, {-2, -2, 2, 2, 4, 3}}, {M::HalfPos, {-2, -2, 2, 3, 4, 3}}, {M::HalfNeg, {-3, -2, 2, 2, 3, 3}},
        {M::HalfDown, {-2, -2, 2, 2, 3, 3}}, {M::HalfUp, {-3, -2, 2, 3, 4, 3}},  {M::RndNeg, {-3, -3, 2, 2, 3, 2}},
        {M::RndPos, {-2, -2, 3, 3, 4, 3}},   {M::RndDown, {-2, -2, 2, 2, 3, 2}}, {M::RndUp, {-3, -3, 3, 3, 4, 3}},
    };
    const double inputs[6] = {-2.5, -2.4, 2.4, 2.5, 3.5, 2.6};
    for (const auto& m : modes) {
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(roundDecimal(inputs[i], 0, m.mode), m.expected[i])
                << inputs[i] << " mode " << static_cast<int>(m.mode);
        }
    }
    const struct {
        double value;
        int64_t digits;
        RoundingMode mode;
        double expected;
    } cases[] = {
        // 2.345 is stored as 2.34499999...; scaled it lies within the tolerance of the tie.
        {2.345, 2, M::HalfUp, 2.35},
        {2.345, 2, M::HalfDown, 2.34},
        {0.285, 2, M::HalfEven, 0.28},
        {-2.345, 2, M::HalfNeg, -2.35},
        // 1.1 * 10 is 11.000000000000002: a whole number, not above one.
        {1.1, 1, M::RndUp, 1.1},
        {1.1, 1, M::RndPos, 1.1},
        {2.3449, 2, M::HalfUp, 2.34},
        {1.15, 1, M::RndDown, 1.1},
        {1250, -2, M::HalfEven, 1200},
        {1350, -2, M::HalfEven, 1400},
        {-1250, -2, M::HalfUp, -1300},
        {1201, -2, M::RndUp, 1300},
        {5, -400, M::HalfEven, 0},
        {123.456, 400, M::HalfEven, 123.456},
        {1e300, 5, M::RndUp, 1e300},
        {0.0, 3, M::RndUp, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(roundDecimal(c.value, c.digits, c.mode), c.expected)
            << c.value << " to " << c.digits << " mode " << static_cast<int>(c.mode);
    }
    // No NaN or infinity comes out.
    EXPECT_FALSE(roundDecimal(NAN, 0, M::HalfEven));
    EXPECT_FALSE(roundDecimal(INFINITY, 2, M::HalfEven));
    EXPECT_FALSE(roundDecimal(1.7e308, -308, M::RndUp));
}

}  // namespace
}  // namespace rk
