/*
 * Tests the chart axis helpers. value_axis and time_axis return ticks first..last, each a multiple
 * of a step mantissa × 10^exponent, over the range lo to hi. Value axes widen lo and hi out to
 * whole ticks, while time axes keep the given range and put the ticks inside it. format_tick turns
 * one tick back into text.
 */
#include "chart_axes.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace tervalin {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Strain case: -150 to 900 in 10 pieces gives a step of 2 × 10^2 = 200, so ticks -1 to 5 sit at
// -200 to 1000, and lo and hi widen to those. For time, 0 to 99.999 keeps its ends, with ticks 0
// to 90.
TEST(ChartAxes, DocumentedTicks) {
    struct Case {
        const char* what;
        AxisTicks axis;
        double lo, hi;
        std::int64_t first, last;
        int mantissa, exponent;
    } const cases[] = {
        {"strain", value_axis(-150, 900, 10), -200, 1000, -1, 5, 2, 2},
        {"unit sine", value_axis(-1, 1, 10), -1, 1, -5, 5, 2, -1},
        {"time", time_axis(0, 99.999, 10), 0, 99.999, 0, 9, 1, 1},
        // 0.0375 a step, rounded up to 0.05; 0.31 / 0.05 = 6.2 -> 7.
        {"small values", value_axis(0.01, 0.31, 8), 0, 0.35, 0, 7, 5, -2},
        // An empty range widens by 1 either way: -1 to 1 in steps of 0.5.
        {"constant zero", value_axis(0, 0, 4), -1, 1, -2, 2, 5, -1},
        // 1% of 5000 is 50: 4950 to 5050 in 10 pieces of 10.
        {"constant 5000 s", time_axis(5000, 5000, 10), 4950, 5050, 495, 505, 1, 1},
        {"negative times", time_axis(-2.5, -0.5, 10), -2.5, -0.5, -12, -3, 2, -1},
    };
    for (const auto& c : cases) {
        // lo and hi are products of a step, so they are compared within a few ulps, while the
        // integer fields must match exactly.
        EXPECT_DOUBLE_EQ(c.axis.lo, c.lo) << c.what;
        EXPECT_DOUBLE_EQ(c.axis.hi, c.hi) << c.what;
        EXPECT_EQ(c.axis.first, c.first) << c.what;
        EXPECT_EQ(c.axis.last, c.last) << c.what;
        EXPECT_EQ(c.axis.mantissa, c.mantissa) << c.what;
        EXPECT_EQ(c.axis.exponent, c.exponent) << c.what;
    }
}

TEST(ChartAxes, TicksOfHugeValuesStayFinite) {
    // Infinite and near-maximum ranges, and a tiny span on a huge value: only finiteness, order
    // and at most 21 ticks are checked.
    for (const auto& axis : {value_axis(-kInf, kInf, 10), value_axis(-1.7e308, 1.7e308, 10),
                             time_axis(1e300, 1e300, 10), time_axis(1e20, 1e20 + 1e6, 10)}) {
        EXPECT_TRUE(std::isfinite(axis.lo) && std::isfinite(axis.hi));
        EXPECT_LT(axis.lo, axis.hi);
        EXPECT_LE(axis.last - axis.first, 20);
    }
}

// Ranges down at the smallest numbers: a step of at least the smallest normal
// number, found at once, never one with an exponent past binary64's range.
TEST(ChartAxes, TicksOfTinyRangesStayInRange) {
    for (const auto& axis : {time_axis(0, 4.9e-324, 10), value_axis(0, 1e-323, 10),
                             value_axis(-1e-320, 1e-320, 10), time_axis(1e-310, 1e-310, 10)}) {
        EXPECT_GE(axis.exponent, -308);
        EXPECT_TRUE(std::isfinite(axis.lo) && std::isfinite(axis.hi));
        EXPECT_LT(axis.lo, axis.hi);
        EXPECT_LE(axis.last - axis.first, 20);
    }
}

TEST(ChartAxes, TickTexts) {
    // Tick k reads k × mantissa × 10^exponent. For example, {-7, 2, -1} is -14 × 0.1 = -1.4, and
    // {3, 5, 8} is 15 × 10^8, printed as 1.5e+09. 2000000 and 0.000001 stay plain, while 1e+07 and
    // 1e-07 take the exponent form.
    struct Case {
        std::int64_t k;
        int mantissa, exponent;
        const char* text;
    } const cases[] = {
        {-7, 2, -1, "-1.4"}, {3, 5, 8, "1.5e+09"},  {0, 5, -3, "0"},    {1, 1, -6, "0.000001"},
        {1, 1, -7, "1e-07"}, {4, 5, 5, "2000000"},  {2, 5, 6, "1e+07"}, {-3, 2, -3, "-0.006"},
        {11, 2, 0, "22"},    {7, 1, 300, "7e+300"}, {25, 2, -2, "0.5"}, {-1, 5, -320, "-5e-320"},
    };
    for (const auto& c : cases) {
        std::array<char, kTickTextSize> out{};
        // The comparison uses the returned length, not a terminator, to bound the text.
        const std::size_t length = format_tick(c.k, c.mantissa, c.exponent, out.data());
        EXPECT_EQ(std::string(out.data(), length), c.text)
            << c.k << " " << c.mantissa << " " << c.exponent;
    }
}

}  // namespace
}  // namespace tervalin
