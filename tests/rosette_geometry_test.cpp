#include "rosette_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <random>
#include <string>

namespace tervalin {
namespace {

// `value` with 8 significant digits, the precision of the program's columns.
std::string eight_digits(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.8g", value);
    return text;
}

// Difference of two angles as directions: a and a + 180 are the same axis.
double axis_difference(double a, double b) {
    double difference = std::fmod(a - b, 180.0);
    if (difference > 90.0) {
        difference -= 180.0;
    } else if (difference <= -90.0) {
        difference += 180.0;
    }
    return difference;
}

struct GaugeRow {
    double g0, g1, g2;
};

// ---------------------------------------------------------------------------
// Worked examples and the header's examples
// ---------------------------------------------------------------------------

TEST(RosetteGeometry, RectangularWorkedExample) {
    const PrincipalStrains strains = solve_rosette(RosetteLayout::rectangular, 475, -225, -325);
    EXPECT_EQ(strains.e1, 575.0);
    EXPECT_EQ(strains.e2, -425.0);
    EXPECT_EQ(strains.shear, 1000.0);
    // 0.5 atan2(-600, 800) = -0.5 atan(3/4) = -18.43494882292201... degrees.
    EXPECT_EQ(eight_digits(principal_angle_rectangular(475, -225, -325)), "-18.434949");
}

// By hand: ex = 1000, ey = -2000/3, g = 1000/sqrt(3); (ex + ey)/2 = 500/3 and
// sqrt((5000/3)^2 + 1000^2/3) / 2 = (1000/3) sqrt(7), so e1, e2 =
// (500 +- 1000 sqrt(7)) / 3 = 1048.58377..., -715.25043...; tan(2 angle) =
// g / (ex - ey) = sqrt(3) / 5, angle = 9.5533026754... degrees.
TEST(RosetteGeometry, DeltaWorkedExample) {
    const PrincipalStrains strains = solve_delta_rosette(1000, 0, -500);
    EXPECT_EQ(eight_digits(strains.e1), "1048.5838");
    EXPECT_EQ(eight_digits(strains.e2), "-715.25044");
    EXPECT_EQ(eight_digits(strains.shear), "1763.8342");  // 2000 sqrt(7) / 3
    EXPECT_EQ(eight_digits(principal_angle_delta(1000, 0, -500)), "9.5533027");
}

TEST(RosetteGeometry, HeaderExamples) {
    struct AngleExample {
        RosetteLayout layout;
        GaugeRow gauges;
        const char* expected;  // 8 significant digits; an integer is exact
    };
    const AngleExample examples[] = {
        {RosetteLayout::rectangular, {475, -225, -325}, "-18.434949"},
        {RosetteLayout::rectangular, {100, 50, 0}, "0"},
        {RosetteLayout::rectangular, {0, 50, 100}, "90"},
        {RosetteLayout::rectangular, {0, 50, 0}, "45"},
        {RosetteLayout::rectangular, {7, 7, 7}, "0"},
        {RosetteLayout::delta, {1000, 0, -500}, "9.5533027"},
        {RosetteLayout::delta, {-100, 200, 200}, "90"},
    };
    for (const AngleExample& example : examples) {
        const GaugeRow& g = example.gauges;
        const double angle = principal_angle(example.layout, g.g0, g.g1, g.g2);
        EXPECT_EQ(eight_digits(angle), example.expected) << g.g0 << ' ' << g.g1 << ' ' << g.g2;
        if (std::strchr(example.expected, '.') == nullptr) {
            EXPECT_EQ(angle, std::stod(example.expected));
        }
    }
    const PrincipalStrains equal = solve_delta_rosette(5, 5, 5);
    EXPECT_EQ(equal.e1, 5.0);
    EXPECT_EQ(equal.e2, 5.0);
    EXPECT_EQ(equal.shear, 0.0);
    EXPECT_STREQ(rosette_layout_name(RosetteLayout::rectangular), "rectangular");
    EXPECT_STREQ(rosette_layout_name(RosetteLayout::delta), "delta");
}

// The documented order of operations, evaluated independently (Python floats,
// math.sqrt(3.0)), to the bit.
TEST(RosetteGeometry, DeltaSolverToTheBit) {
    struct Case {
        GaugeRow gauges;
        double e1, e2, shear;
    };
    const Case cases[] = {
        {{1000, 0, -500}, 1048.5837703548634, -715.2504370215302, 1763.8342073763936},
        {{123.25, -40.5, 7.75}, 127.32904507404088, -66.99571174070753, 194.3247568147484},
        {{-1e-9, 3e-9, 2e-9}, 3.73703418364266e-09, -1.0703675169759931e-09, 4.807401700618653e-09},
        {{250, 250, -250}, 416.66666666666674, -250.00000000000003, 666.6666666666667},
        {{0.1, 0.1, 0.1}, 0.1, 0.1, 0.0},
    };
    for (const Case& c : cases) {
        const PrincipalStrains r =
            solve_rosette(RosetteLayout::delta, c.gauges.g0, c.gauges.g1, c.gauges.g2);
        EXPECT_EQ(r.e1, c.e1) << c.gauges.g0 << ' ' << c.gauges.g1 << ' ' << c.gauges.g2;
        EXPECT_EQ(r.e2, c.e2) << c.gauges.g0 << ' ' << c.gauges.g1 << ' ' << c.gauges.g2;
        EXPECT_EQ(r.shear, c.shear) << c.gauges.g0 << ' ' << c.gauges.g1 << ' ' << c.gauges.g2;
    }
}

// ---------------------------------------------------------------------------
// The angle in each quadrant of atan2 and on each axis
// ---------------------------------------------------------------------------

struct AngleCase {
    GaugeRow gauges;
    double expected;  // degrees
    bool exact;       // an axis: atan2 gives +-pi, +-pi/2 or 0 exactly
};

void expect_angles(RosetteLayout layout, const AngleCase* first, const AngleCase* last) {
    for (const AngleCase* c = first; c != last; ++c) {
        const double angle = principal_angle(layout, c->gauges.g0, c->gauges.g1, c->gauges.g2);
        const std::string row = std::to_string(c->gauges.g0) + ' ' + std::to_string(c->gauges.g1) +
                                ' ' + std::to_string(c->gauges.g2);
        if (c->exact) {
            EXPECT_EQ(angle, c->expected) << row;
        } else {
            EXPECT_NEAR(angle, c->expected, 1e-12) << row;
        }
        EXPECT_GT(angle, -90.0) << row;
        EXPECT_LE(angle, 90.0) << row;
    }
}

// n = 2d - x - y and t = x - y, by hand; angle = atan2(n, t) / 2.
TEST(RosetteGeometry, RectangularAngleInEveryQuadrantAndOnEveryAxis) {
    const AngleCase cases[] = {
        // x,   d,   y        n,    t     angle
        {{100, 50, 0}, 0, true},                          //   0,  100   t axis, positive
        {{100, 100, 0}, 22.5, false},                     // 100,  100   first quadrant
        {{400, 350, 0}, 18.434948822922011, false},       // 300, 400: atan(3/4) / 2
        {{0, 50, 0}, 45, true},                           // 100,    0   n axis, positive
        {{0, 100, 100}, 67.5, false},                     // 100, -100   second quadrant
        {{0, 50, 100}, 90, true},                         //   0, -100   t axis, negative
        {{0, 0, 100}, -67.5, false},                      // -100, -100  third quadrant
        {{0, -50, 0}, -45, true},                         // -100,   0   n axis, negative
        {{100, 0, 0}, -22.5, false},                      // -100, 100   fourth quadrant
        {{475, -225, -325}, -18.434948822922011, false},  // -600, 800
    };
    expect_angles(RosetteLayout::rectangular, std::begin(cases), std::end(cases));
}

// n = sqrt(3) (b - c) and t = 2a - b - c, by hand; angle = atan2(n, t) / 2,
// where atan2(sqrt(3), 1) = 60 degrees and atan2(sqrt(3), -3) = 150.
TEST(RosetteGeometry, DeltaAngleInEveryQuadrantAndOnEveryAxis) {
    const AngleCase cases[] = {
        // a,    b,    c           n,           t     angle
        {{300, 0, 0}, 0, true},        //  0,           600   t axis, positive
        {{100, 100, 0}, 30, false},    //  100 sqrt(3), 100   first quadrant
        {{0, 100, -100}, 45, true},    //  200 sqrt(3),   0   n axis, positive
        {{-100, 100, 0}, 75, false},   //  100 sqrt(3), -300  second quadrant
        {{-100, 200, 200}, 90, true},  //  0,          -600   t axis, negative
        {{-1, -0.0, 0.0}, 90, true},   // -0,            -2   atan2 = -pi, shown as 90
        {{-100, 0, 100}, -75, false},  // -100 sqrt(3), -300  third quadrant
        {{0, -100, 100}, -45, true},   // -200 sqrt(3),   0   n axis, negative
        {{100, 0, 100}, -30, false},   // -100 sqrt(3),  100  fourth quadrant
    };
    expect_angles(RosetteLayout::delta, std::begin(cases), std::end(cases));
}

// A known principal state (e1 >= e2 at `angle` degrees) seen by the three
// gauges: eps(phi) = (e1 + e2)/2 + (e1 - e2)/2 cos(2 (phi - angle)), in long
// double. Both layouts must recover the state.
TEST(RosetteGeometry, BothLayoutsRecoverAKnownPrincipalState) {
    const long double pi = std::numbers::pi_v<long double>;
    const double angles[] = {-89.5, -75, -60, -45, -30, -12.5, -0.25, 0, 0.25,
                             10,    30,  45,  50,  60,  75,    89.5,  90};
    struct State {
        double e1, e2;
    };
    const State states[] = {{575, -425}, {1200, 800}, {-50, -350}, {3e-9, -1e-9}, {1e6, 2.5e5}};
    for (const State& state : states) {
        for (const double angle : angles) {
            const auto strain_at = [&](double phi) {
                const long double mean = (static_cast<long double>(state.e1) + state.e2) / 2;
                const long double radius = (static_cast<long double>(state.e1) - state.e2) / 2;
                return static_cast<double>(mean + radius * std::cos(2 * (phi - angle) * pi / 180));
            };
            const double scale = std::fabs(state.e1) + std::fabs(state.e2);
            const double shear = state.e1 - state.e2;
            // Gauges rounded to binary64 move the state by about 1e-16 of the
            // scale; the angle by that over the shear, in radians.
            const double strain_tolerance = 1e-14 * scale;
            const double angle_tolerance = 1e-13 * (scale / shear) * (180 / std::numbers::pi);

            const struct {
                RosetteLayout layout;
                double phi1, phi2;
            } layouts[] = {{RosetteLayout::rectangular, 45, 90}, {RosetteLayout::delta, 60, 120}};
            for (const auto& l : layouts) {
                const double g0 = strain_at(0);
                const double g1 = strain_at(l.phi1);
                const double g2 = strain_at(l.phi2);
                const PrincipalStrains r = solve_rosette(l.layout, g0, g1, g2);
                const double found = principal_angle(l.layout, g0, g1, g2);
                const std::string where = std::string(rosette_layout_name(l.layout)) + " e1 " +
                                          std::to_string(state.e1) + " at " + std::to_string(angle);
                EXPECT_NEAR(r.e1, state.e1, strain_tolerance) << where;
                EXPECT_NEAR(r.e2, state.e2, strain_tolerance) << where;
                EXPECT_NEAR(axis_difference(found, angle), 0.0, angle_tolerance) << where;
                EXPECT_GT(found, -90.0) << where;
                EXPECT_LE(found, 90.0) << where;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// e1 = e2, and strains of any size
// ---------------------------------------------------------------------------

// Three equal gauges: every direction is principal, the angle is 0.
TEST(RosetteGeometry, EqualPrincipalStrainsGiveAngleZero) {
    const double values[] = {0.0, -0.0, 7.0, -3.0, 0.1, 1e-9, -123.456789, 1e300, 5e-324};
    for (const double v : values) {
        EXPECT_EQ(principal_angle_rectangular(v, v, v), 0.0) << v;
        EXPECT_EQ(principal_angle_delta(v, v, v), 0.0) << v;
    }
    // Integers: the delta solver's (3a) / 3 is exact, so e1 = e2 to the bit.
    const double integers[] = {0.0, 7.0, -3.0, 12345.0, -1e6};
    for (const double v : integers) {
        const PrincipalStrains r = solve_delta_rosette(v, v, v);
        EXPECT_EQ(r.e1, v);
        EXPECT_EQ(r.e2, v);
        EXPECT_EQ(r.shear, 0.0);
    }
}

// No threshold: the same rosette at 1e-9 microstrain or at 1e+150 has the
// same angle, up to the rounding of the scaled gauges.
TEST(RosetteGeometry, TinyAndHugeStrainsGiveTheSameAngle) {
    const GaugeRow rectangular_rows[] = {{475, -225, -325}, {400, 350, 0}, {-12.5, 31.25, 7.0}};
    const GaugeRow delta_rows[] = {{1000, 0, -500}, {-12.5, 31.25, 7.0}, {3, 1, 2}};
    const double scales[] = {1e-9, 0x1p-30, 1e-150, 1e3, 0x1p10, 1e150};
    const auto check = [&](RosetteLayout layout, const GaugeRow& row) {
        const double reference = principal_angle(layout, row.g0, row.g1, row.g2);
        ASSERT_NE(reference, 0.0);
        for (const double scale : scales) {
            const double angle =
                principal_angle(layout, row.g0 * scale, row.g1 * scale, row.g2 * scale);
            EXPECT_NEAR(angle, reference, 1e-13) << rosette_layout_name(layout) << " x" << scale;
        }
    };
    for (const GaugeRow& row : rectangular_rows) {
        check(RosetteLayout::rectangular, row);
    }
    for (const GaugeRow& row : delta_rows) {
        check(RosetteLayout::delta, row);
    }
}

// ---------------------------------------------------------------------------
// Dispatch and a differential test against long double
// ---------------------------------------------------------------------------

TEST(RosetteGeometry, RectangularDispatchIsTheExistingSolverBitForBit) {
    std::mt19937_64 random(4021);
    std::uniform_real_distribution<double> strain(-5000.0, 5000.0);
    for (int i = 0; i < 100'000; ++i) {
        const double x = strain(random);
        const double d = strain(random);
        const double y = strain(random);
        const PrincipalStrains expected = solve_principal_strains(x, d, y);
        const PrincipalStrains r = solve_rosette(RosetteLayout::rectangular, x, d, y);
        ASSERT_EQ(std::memcmp(&r, &expected, sizeof r), 0) << x << ' ' << d << ' ' << y;
        ASSERT_EQ(principal_angle(RosetteLayout::rectangular, x, d, y),
                  principal_angle_rectangular(x, d, y));
        ASSERT_EQ(principal_angle(RosetteLayout::delta, x, d, y), principal_angle_delta(x, d, y));
    }
}

// A row of gauges: mostly ordinary strains, also random magnitudes from 1e-9
// to 1e6 and nearly equal gauges.
GaugeRow random_row(std::mt19937_64& random) {
    std::uniform_real_distribution<double> ordinary(-5000.0, 5000.0);
    std::uniform_real_distribution<double> exponent(-9.0, 6.0);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    switch (random() % 3) {
        case 0:
            return {ordinary(random), ordinary(random), ordinary(random)};
        case 1: {
            const auto draw = [&] { return unit(random) * std::pow(10.0, exponent(random)); };
            return {draw(), draw(), draw()};
        }
        default: {
            const double base = ordinary(random);
            return {base + unit(random) * 1e-6, base + unit(random) * 1e-6,
                    base + unit(random) * 1e-6};
        }
    }
}

// Error bound. With M the largest gauge magnitude and u = 2^-53, every
// intermediate of the delta solver is at most about 3.5 M (|ey| <= 5M/3,
// |g| <= 4M/sqrt(3), r <= sqrt((8M/3)^2 + (4M/sqrt(3))^2) / 2), and each of
// its ten operations adds at most u times such a quantity, propagated with
// factors of order one: the error of e1 and e2 stays below about 20 u M =
// 2.2e-15 M. The test allows 1e-14 M (45 u M): any wrong coefficient or sign
// would be off by a fair fraction of M. The long-double reference carries 11
// more bits, so its own error is negligible. Relative to e1 itself no bound
// exists: e1 may be a tiny difference of large terms.
//
// The angle's error in radians is the error of its atan2 arguments (about
// 4 u of 3 M each) over their length, which is 1.5 (e1 - e2): a bound of
// 8 u M / (e1 - e2), tested with 1e-14 M / (e1 - e2) radians.
TEST(RosetteGeometry, DeltaMatchesLongDoubleOverManyRows) {
    std::mt19937_64 random(20240917);
    const long double sqrt3 = std::numbers::sqrt3_v<long double>;
    const long double sqrt2 = std::numbers::sqrt2_v<long double>;
    double worst_strain = 0.0;
    double worst_angle = 0.0;
    constexpr int kRows = 300'000;
    for (int i = 0; i < kRows; ++i) {
        const GaugeRow row = random_row(random);
        const long double a = row.g0;
        const long double b = row.g1;
        const long double c = row.g2;

        // The equivalent rectangular state, straightforwardly.
        const long double ex = a;
        const long double ey = (2 * b + 2 * c - a) / 3;
        const long double g = 2 * (b - c) / sqrt3;
        const long double radius = std::sqrt((ex - ey) * (ex - ey) + g * g) / 2;
        const long double e1 = (ex + ey) / 2 + radius;
        const long double e2 = (ex + ey) / 2 - radius;

        // The closed form must agree with it first.
        const long double mean = (a + b + c) / 3;
        const long double spread =
            sqrt2 / 3 * std::sqrt((a - b) * (a - b) + (b - c) * (b - c) + (c - a) * (c - a));
        const long double m = std::fmax(std::fabs(a), std::fmax(std::fabs(b), std::fabs(c)));
        ASSERT_LE(std::fabs((mean + spread) - e1), 1e-17L * m);
        ASSERT_LE(std::fabs((mean - spread) - e2), 1e-17L * m);

        const PrincipalStrains r = solve_delta_rosette(row.g0, row.g1, row.g2);
        const double strain_error =
            static_cast<double>(std::fmax(std::fabs(r.e1 - e1), std::fabs(r.e2 - e2)) / m);
        const double shear_error = static_cast<double>(std::fabs(r.shear - (e1 - e2)) / m);
        worst_strain = std::fmax(worst_strain, std::fmax(strain_error, shear_error));
        ASSERT_LE(strain_error, 1e-14) << row.g0 << ' ' << row.g1 << ' ' << row.g2;
        ASSERT_LE(shear_error, 1e-14) << row.g0 << ' ' << row.g1 << ' ' << row.g2;

        if (e1 - e2 > 0) {
            const long double reference =
                std::atan2(g, ex - ey) / 2 * 180 / std::numbers::pi_v<long double>;
            const double angle = principal_angle_delta(row.g0, row.g1, row.g2);
            const double allowed =
                static_cast<double>(1e-14L * m / (e1 - e2) * 180 / std::numbers::pi_v<long double>);
            const double error = std::fabs(axis_difference(angle, static_cast<double>(reference)));
            worst_angle = std::fmax(worst_angle, error / allowed);
            ASSERT_LE(error, allowed) << row.g0 << ' ' << row.g1 << ' ' << row.g2;
        }
    }
    std::printf(
        "%d rows: worst strain error %.3g M (allowed 1e-14 M), worst angle error "
        "%.3g of its allowance\n",
        kRows, worst_strain, worst_angle);
}

}  // namespace
}  // namespace tervalin
