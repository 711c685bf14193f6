/*
 * Tests how a CorrectionPlan, built once from GaugeCorrections settings, turns a raw rosette row
 * into corrected strains with correct(). Each gauge's reading is sign-inverted if asked, has its
 * offset taken off, is scaled by the ratio of the two gauge factors and is then multiplied by a
 * 3x3 transverse-sensitivity matrix, in that order. correction_error reports the first unusable
 * setting, and the plan's accessors expose each of these pieces. The tests check the documented
 * examples and the bit-for-bit identity when nothing is in force. They also check rounding bounds
 * against exact results, a random round trip through the gauge model, the order of the steps, the
 * equal-K closed form and every refusal message.
 */
#include "gauge_corrections.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "rosette_geometry.hpp"

namespace tervalin {
namespace {

using Triple = std::array<double, 3>;

// kEps scales every error bound below; kInf and kNaN feed the identity rows and the refusal cases.
constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Triples keep the gauges in the order x, d, y, so index 0 is x, 1 is d and 2 is y throughout,
// also in the invert, offset and transverse arrays.
Triple as_triple(const GaugeStrains& g) { return {g.x, g.d, g.y}; }
GaugeStrains as_strains(const Triple& t) { return {t[0], t[1], t[2]}; }

// Builds a fresh plan for every call; tests that need the plan's accessors construct the plan
// themselves.
GaugeStrains corrected(const GaugeCorrections& settings, const Triple& row) {
    return correct(CorrectionPlan(settings), as_strains(row));
}

// `value` written with as many decimals as `text` has: the header's numbers
// are compared as written there.
std::string as_written(double value, const std::string& text) {
    // Counts the digits after the point, e.g. "478.94703" gives 5 and "-9.9234311" gives 7, and
    // text without a point gives 0, so "%.*f" rounds value to that precision and the two strings
    // can be compared for equality.
    const std::size_t point = text.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// Each expected string sets its own precision, so the three gauges may be written with different
// numbers of decimals.
void expect_written(const GaugeStrains& strains, const char* x, const char* d, const char* y) {
    EXPECT_EQ(as_written(strains.x, x), x);
    EXPECT_EQ(as_written(strains.d, d), d);
    EXPECT_EQ(as_written(strains.y, y), y);
}

// Compares doubles by their bit patterns, which tells -0 from +0 and lets a NaN match a NaN with
// the same bits.
std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// Sets only the layout, the transverse sensitivities and NU0; invert, offset and gauge factor keep
// their defaults.
GaugeCorrections with_k(RosetteLayout layout, const Triple& k, double nu0 = kCalibrationPoisson) {
    GaugeCorrections settings;
    settings.layout = layout;
    settings.transverse = k;
    settings.kt_poisson = nu0;
    return settings;
}

// ---------------------------------------------------------------------------
// The header's contract
// ---------------------------------------------------------------------------

TEST(GaugeCorrections, HeaderExamples) {
    // Rectangular layout with K 0.02 on every gauge; the corrected gauges then go through
    // solve_rosette, and every value is compared at the decimals it is written with.
    const GaugeStrains rectangular =
        corrected(with_k(RosetteLayout::rectangular, {0.02, 0.02, 0.02}), {475, -225, -325});
    expect_written(rectangular, "478.94703", "-231.26726", "-332.72644");
    const PrincipalStrains r =
        solve_rosette(RosetteLayout::rectangular, rectangular.x, rectangular.d, rectangular.y);
    EXPECT_EQ(as_written(r.e1, "580.40621"), "580.40621");
    EXPECT_EQ(as_written(r.e2, "-434.18562"), "-434.18562");

    // Delta layout with K 0.03 everywhere: d moves from 0 to about -9.92 because its transverse
    // terms bring in the other two gauges.
    const GaugeStrains delta =
        corrected(with_k(RosetteLayout::delta, {0.03, 0.03, 0.03}), {1000, 0, -500});
    expect_written(delta, "1012.1900", "-9.9234311", "-520.98013");
    const PrincipalStrains s = solve_rosette(RosetteLayout::delta, delta.x, delta.d, delta.y);
    EXPECT_EQ(as_written(s.e1, "1061.8481"), "1061.8481");
    EXPECT_EQ(as_written(s.e2, "-740.99049"), "-740.99049");

    // The pair is instrument 2.0, gauge 2.10, so every reading is scaled by 2.0 / 2.1, e.g. 475 *
    // 2 / 2.1 = 452.38095.
    GaugeCorrections factor;
    factor.gauge_factor = GaugeFactorPair{2.0, 2.10};
    expect_written(corrected(factor, {475, -225, -325}), "452.38095", "-214.28571", "-309.52381");

    // The offsets as a caller finds them: the means of the unloaded rows.
    const Triple unloaded[] = {{12, -8, 5}, {12, -8, 5}, {12, -8, 5}};
    GaugeCorrections zeroed;
    for (std::size_t i = 0; i < 3; ++i) {
        // Summing three equal values and dividing by 3 is exact here, so the offsets are exactly
        // 12, -8 and 5, and the loaded row becomes 475, -225, -325 without rounding.
        zeroed.offset[i] = ((unloaded[0][i] + unloaded[1][i]) + unloaded[2][i]) / 3.0;
    }
    const GaugeStrains loaded = corrected(zeroed, {487, -233, -320});
    EXPECT_EQ(as_triple(loaded), (Triple{475, -225, -325}));
    const PrincipalStrains t =
        solve_rosette(RosetteLayout::rectangular, loaded.x, loaded.d, loaded.y);
    // For this row (x + y) / 2 = 75, (x - y) / 2 = 400 and (2d - x - y) / 2 = -300, a radius of
    // 500, so the expected principal strains 575 and -425 are 75 ± 500, exact in binary64.
    EXPECT_EQ(t.e1, 575.0);
    EXPECT_EQ(t.e2, -425.0);
    EXPECT_EQ(as_written(principal_angle(RosetteLayout::rectangular, loaded.x, loaded.d, loaded.y),
                         "-18.434949"),
              "-18.434949");

    GaugeCorrections inverted;
    inverted.invert = {false, false, true};
    inverted.offset = {0, 0, 10};
    // The y reading is inverted first, to -300, and then loses its offset of 10, giving -310; x
    // and d stay 0.
    EXPECT_EQ(as_triple(corrected(inverted, {0, 0, 300})), (Triple{0, 0, -310}));

    GaugeCorrections bad_factor;
    bad_factor.gauge_factor = GaugeFactorPair{2.0, 0.0};
    // An empty string means usable settings, which the later ASSERT_EQ(..., "") checks depend on;
    // otherwise the message quotes the offending values.
    EXPECT_EQ(correction_error(bad_factor),
              "gauge factor 2:0: both factors must be finite numbers above zero");
    // K_d of 1 makes 1 - K_d zero, so the system cannot be solved and this is reported before any
    // range check.
    EXPECT_EQ(correction_error(with_k(RosetteLayout::rectangular, {0, 1, 0})),
              "transverse sensitivities x 0, d 1, y 0 make the rosette's equations singular");
    // Three equal sensitivities are quoted once; 1.5 gives a solvable system but lies outside (-1,
    // 1).
    EXPECT_EQ(correction_error(with_k(RosetteLayout::rectangular, {1.5, 1.5, 1.5})),
              "transverse sensitivity 1.5 is not between -1 and 1 (a fraction: 0.02 for 2 %)");
}

// Nothing in force, however it is said: every row comes back bit for bit,
// negative zeros, subnormals, infinities and NaN included.
TEST(GaugeCorrections, NothingInForceIsTheIdentity) {
    // Five plans that change nothing: no settings, default settings, equal factors (ratio 1),
    // sensitivities of zero including -0, and offsets of -0.
    GaugeCorrections same_factors;
    same_factors.gauge_factor = GaugeFactorPair{2.1, 2.1};
    GaugeCorrections zero_k = with_k(RosetteLayout::delta, {0.0, -0.0, 0.0});
    GaugeCorrections negative_zero_offsets;
    negative_zero_offsets.offset = {-0.0, -0.0, -0.0};
    const CorrectionPlan plans[] = {CorrectionPlan(), CorrectionPlan(GaugeCorrections{}),
                                    CorrectionPlan(same_factors), CorrectionPlan(zero_k),
                                    CorrectionPlan(negative_zero_offsets)};
    // Rows picked to expose any arithmetic at all: signed zeros, the smallest subnormal, the
    // smallest normal, the largest finite value, infinities and NaN.
    const Triple rows[] = {
        {475, -225, -325},
        {-0.0, 0.0, -0.0},
        {5e-324, -5e-324, 2.2250738585072014e-308},
        {1.7976931348623157e308, -1e300, 0.1},
        {kInf, -kInf, kNaN},
    };
    for (const CorrectionPlan& plan : plans) {
        // Each such plan must report identity and no transverse step, and correct must return
        // every component with its exact bits.
        EXPECT_TRUE(plan.identity());
        EXPECT_FALSE(plan.transverse());
        for (const Triple& row : rows) {
            const Triple out = as_triple(correct(plan, as_strains(row)));
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(bits(out[i]), bits(row[i])) << i;
            }
        }
    }
    // The same steps without the shortcut: the identity is in the arithmetic,
    // not only in the early return. An offset that is not zero turns it off.
    GaugeCorrections tiny_offset;
    // The smallest subnormal is still not zero, so identity() is false and the full arithmetic
    // runs.
    tiny_offset.offset = {0.0, 5e-324, 0.0};
    EXPECT_FALSE(CorrectionPlan(tiny_offset).identity());
    // x has a +0 offset, and -0 - 0 stays -0 in IEEE arithmetic; d is 1.0 - 5e-324, which rounds
    // back to 1.0; y is unchanged by its zero offset.
    const GaugeStrains out = correct(CorrectionPlan(tiny_offset), {-0.0, 1.0, 3.5});
    EXPECT_EQ(bits(out.x), bits(-0.0));
    EXPECT_EQ(out.d, 1.0);
    EXPECT_EQ(out.y, 3.5);
}

// ---------------------------------------------------------------------------
// Each correction alone and all together, against exact values
// ---------------------------------------------------------------------------

struct ExactCase {
    // name labels failures; exact is the reference result that the plan's output is measured
    // against.
    const char* name;
    GaugeCorrections settings;
    Triple row;
    Triple exact;  // the exact result rounded to binary64
};

// Sets every field, unlike with_k; passing std::nullopt for the factor or for k leaves that step
// out of the plan.
GaugeCorrections make(RosetteLayout layout, std::array<bool, 3> invert, Triple offset,
                      std::optional<GaugeFactorPair> factor, std::optional<Triple> k,
                      double nu0 = kCalibrationPoisson) {
    GaugeCorrections settings;
    settings.layout = layout;
    settings.invert = invert;
    settings.offset = offset;
    settings.gauge_factor = factor;
    settings.transverse = k;
    settings.kt_poisson = nu0;
    return settings;
}

// The exact values were computed by tests/gauge_corrections_reference.py with
// fractions.Fraction: the binary64 inputs taken exactly, the transverse
// equations solved by elimination from the gauge model, the result rounded to
// the nearest binary64.
TEST(GaugeCorrections, MatchesExactValues) {
    constexpr auto rect = RosetteLayout::rectangular;
    constexpr auto delta = RosetteLayout::delta;
    constexpr std::array<bool, 3> none{};
    constexpr Triple zero{};
    const ExactCase cases[] = {
        {"rectangular K 0.02",
         make(rect, none, zero, std::nullopt, Triple{0.02, 0.02, 0.02}),
         {475, -225, -325},
         {478.9470288115246, -231.2672569027611, -332.7264405762305}},
        {"delta K 0.03",
         make(delta, none, zero, std::nullopt, Triple{0.03, 0.03, 0.03}),
         {1000, 0, -500},
         {1012.1899709738765, -9.92343108797918, -520.980132118907}},
        {"offsets",
         make(rect, none, {12, -8, 5}, std::nullopt, std::nullopt),
         {487, -233, -320},
         {475, -225, -325}},
        {"gauge factor",
         make(rect, none, zero, GaugeFactorPair{2.0, 2.10}, std::nullopt),
         {475, -225, -325},
         {452.38095238095235, -214.28571428571428, -309.5238095238095}},
        {"inverted x and y",
         make(rect, {true, false, true}, zero, std::nullopt, std::nullopt),
         {487, -233, -320},
         {-487, -233, 320}},
        {"rectangular K per gauge",
         make(rect, none, zero, std::nullopt, Triple{0.021, -0.013, 0.034}, 0.3),
         {812.5, -133.25, 409.75},
         {799.4350650864717, -116.93776140438706, 378.38975778706}},
        {"delta K per gauge",
         make(delta, none, zero, std::nullopt, Triple{0.018, 0.027, -0.011}),
         {-640.5, 1210.25, 95.125},
         {-657.0104335788668, 1221.975447161695, 99.20255095444112}},
        {"rectangular, all four",
         make(rect, {false, true, false}, {3.5, -2.25, 11}, GaugeFactorPair{2.0, 2.13},
              Triple{0.01, 0.02, 0.03}),
         {501.3, 227.9, -318.6},
         {469.29486282504473, -217.997755831013, -320.9163294528265}},
        {"delta, all four",
         make(delta, {true, false, true}, {-4, 6.5, 2}, GaugeFactorPair{2.05, 2.0},
              Triple{-0.02, 0.015, 0.04}, 0.3),
         {-1020.7, -15.2, 488.8},
         {1042.2236793574293, -27.389816962876633, -531.1777665512041}},
        {"rectangular, large K",
         make(rect, none, zero, std::nullopt, Triple{0.9, -0.95, 0.5}, 0.45),
         {1500, -2700.5, 330.25},
         {1203.9102272727273, -1558.9537587412588, -346.0113636363636}},
        {"delta, large K",
         make(delta, none, zero, std::nullopt, Triple{-0.9, 0.8, -0.5}, 0.0),
         {-88.5, 4400, 1250},
         {2253.392523364486, 2578.018691588785, 2451.8317757009345}},
    };
    for (const ExactCase& c : cases) {
        // Every case must pass the settings check before its plan is built.
        ASSERT_EQ(correction_error(c.settings), "") << c.name;
        const CorrectionPlan plan(c.settings);
        const Triple out = as_triple(correct(plan, as_strains(c.row)));
        for (std::size_t i = 0; i < 3; ++i) {
            // Without a matrix or a factor ratio, a component is at most a negation and one
            // subtraction, each exact or correctly rounded, so plain equality with the exact value
            // is required.
            if (!plan.transverse() && !c.settings.gauge_factor) {
                // Sign and offset alone: one exact or correctly rounded operation.
                EXPECT_EQ(out[i], c.exact[i]) << c.name << ' ' << i;
                continue;
            }
            // The coefficients carry up to ten roundings, the row five more, each
            // at most half an ulp of the terms summed.
            double terms = 0.0;
            for (std::size_t j = 0; j < 3; ++j) {
                terms += std::abs(plan.transverse_coefficient(static_cast<int>(i),
                                                              static_cast<int>(j))) *
                         (std::abs(c.row[j]) + std::abs(c.settings.offset[j]));
            }
            terms *= plan.gauge_factor_ratio();
            EXPECT_LE(std::abs(out[i] - c.exact[i]), 16 * kEps * terms)
                << c.name << ' ' << i << ": " << out[i] << " vs " << c.exact[i];
        }
    }
}

// True strains through the gauge model, an offset, a gauge factor and a sign,
// in long double; the corrections must give the true strains back.
TEST(GaugeCorrections, UndoesTheGaugeModel) {
    // A fixed seed, so every run sees the same 2000 settings and rows per layout.
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> strain(-3000.0, 3000.0);
    std::uniform_real_distribution<double> sensitivity(-0.1, 0.1);
    std::uniform_real_distribution<double> poisson(0.0, 0.49);
    std::uniform_real_distribution<double> factor(1.8, 2.2);
    for (const RosetteLayout layout : {RosetteLayout::rectangular, RosetteLayout::delta}) {
        double worst = 0.0;
        for (int n = 0; n < 2000; ++n) {
            GaugeCorrections settings;
            settings.layout = layout;
            settings.transverse =
                Triple{sensitivity(random), sensitivity(random), sensitivity(random)};
            settings.kt_poisson = poisson(random);
            settings.gauge_factor = GaugeFactorPair{factor(random), factor(random)};
            // The moduli 2, 3 and 5 make the invert pattern pass through all eight combinations as
            // n grows.
            settings.invert = {n % 2 == 0, n % 3 == 0, n % 5 == 0};
            settings.offset = {strain(random) / 10, strain(random) / 10, strain(random) / 10};
            ASSERT_EQ(correction_error(settings), "");

            const Triple truth{strain(random), strain(random), strain(random)};
            // transverse was set just above, so dereferencing it is valid.
            const Triple& k = *settings.transverse;
            const long double sum = static_cast<long double>(truth[0]) + truth[1] + truth[2];
            Triple row{};
            for (std::size_t i = 0; i < 3; ++i) {
                long double across = 0;
                // The strain across each gauge: for delta, two thirds of the three strains' sum
                // minus the gauge's own; for rectangular, x and y see each other (truth[2 - i])
                // and d sees x + y - d.
                if (layout == RosetteLayout::delta) {
                    across = sum * 2 / 3 - truth[i];
                } else if (i == 1) {
                    across = static_cast<long double>(truth[0]) + truth[2] - truth[1];
                } else {
                    across = truth[2 - i];
                }
                // The gauge model run forwards: a gauge reads its own strain plus K times the
                // strain across it, divided by 1 - NU0 K.
                const long double reading =
                    (truth[i] + k[i] * across) /
                    (1 - static_cast<long double>(settings.kt_poisson) * k[i]);
                // Then the readings are scaled by gauge over instrument, the offset is added and
                // the sign is flipped: the correction's four steps undone in reverse order, so
                // correct must give back the truth.
                const long double raw =
                    reading * settings.gauge_factor->gauge / settings.gauge_factor->instrument +
                    settings.offset[i];
                // This one rounding to double is what the tolerance below has to absorb, beyond
                // the correction's own roundings.
                row[i] = static_cast<double>(settings.invert[i] ? -raw : raw);
            }
            const Triple out = as_triple(correct(CorrectionPlan(settings), as_strains(row)));
            // Errors are measured in epsilons of the largest magnitude in either the truth or the
            // raw row.
            const double scale =
                std::max({std::abs(truth[0]), std::abs(truth[1]), std::abs(truth[2]),
                          std::abs(row[0]), std::abs(row[1]), std::abs(row[2])});
            for (std::size_t i = 0; i < 3; ++i) {
                worst = std::max(worst, std::abs(out[i] - truth[i]) / (kEps * scale));
            }
        }
        // The raw rows are rounded once more than the truth: a few ulps of
        // the row's largest value.
        EXPECT_LT(worst, 16.0) << rosette_layout_name(layout);
    }
}

// ---------------------------------------------------------------------------
// The order of the steps
// ---------------------------------------------------------------------------

TEST(GaugeCorrections, StepsApplyInOrder) {
    // Invert before offset: the offset is in the inverted sign.
    GaugeCorrections inverted;
    inverted.invert = {true, false, false};
    inverted.offset = {10, 0, 0};
    // The sign turns 100 into -100 first, and then the offset 10 is subtracted, giving -110.
    EXPECT_EQ(corrected(inverted, {100, 0, 0}).x, -110.0);  // not -(100 - 10) = -90

    // Offset before the gauge factor: (110 - 10) * (2 / 2.5), not 110 * 0.8 - 10.
    GaugeCorrections scaled;
    scaled.offset = {10, 10, 10};
    scaled.gauge_factor = GaugeFactorPair{2.0, 2.5};
    // (110 - 10) * 0.8 = 80, (60 - 10) * 0.8 = 40 and (-40 - 10) * 0.8 = -40, each exact in
    // binary64.
    EXPECT_EQ(corrected(scaled, {110, 60, -40}).x, 80.0);
    EXPECT_EQ(corrected(scaled, {110, 60, -40}).d, 40.0);
    EXPECT_EQ(corrected(scaled, {110, 60, -40}).y, -40.0);

    // Offset before transverse sensitivity: the offset is a reading, so a row
    // that reads the offsets corrects to zero strain exactly.
    GaugeCorrections both = with_k(RosetteLayout::delta, {0.02, -0.01, 0.03});
    both.offset = {12.5, -8.25, 5};
    // The row equals the offsets, so every subtraction gives exactly 0, and the matrix applied to
    // zeros gives zeros.
    const GaugeStrains at_rest = corrected(both, {12.5, -8.25, 5});
    EXPECT_EQ(as_triple(at_rest), (Triple{0, 0, 0}));

    // The four steps together give the bits of the four, one plan each, in turn.
    const GaugeCorrections all[] = {
        make(RosetteLayout::rectangular, {false, true, false}, {3.5, -2.25, 11},
             GaugeFactorPair{2.0, 2.13}, Triple{0.01, 0.02, 0.03}),
        make(RosetteLayout::delta, {true, false, true}, {-4, 6.5, 2}, GaugeFactorPair{2.05, 2.0},
             Triple{-0.02, 0.015, 0.04}, 0.3),
    };
    // The third row mixes a small value with a large one, to expose differences in rounding.
    const Triple rows[] = {{501.3, 227.9, -318.6}, {-1020.7, -15.2, 488.8}, {0.1, -7e5, 33}};
    for (const GaugeCorrections& settings : all) {
        // Each one-step settings value copies only its own field and leaves the other fields at
        // their defaults.
        GaugeCorrections sign_only;
        sign_only.invert = settings.invert;
        GaugeCorrections offset_only;
        offset_only.offset = settings.offset;
        GaugeCorrections factor_only;
        factor_only.gauge_factor = settings.gauge_factor;
        const GaugeCorrections k_only =
            with_k(settings.layout, *settings.transverse, settings.kt_poisson);
        const CorrectionPlan steps[] = {CorrectionPlan(sign_only), CorrectionPlan(offset_only),
                                        CorrectionPlan(factor_only), CorrectionPlan(k_only)};
        for (const Triple& row : rows) {
            GaugeStrains step = as_strains(row);
            for (const CorrectionPlan& one : steps) {
                // The plans run in the order sign, offset, factor, transverse; the combined plan
                // must match this chain bit for bit, which fixes both the order and the rounding
                // of every step.
                step = correct(one, step);
            }
            const GaugeStrains whole = correct(CorrectionPlan(settings), as_strains(row));
            EXPECT_EQ(bits(whole.x), bits(step.x));
            EXPECT_EQ(bits(whole.d), bits(step.d));
            EXPECT_EQ(bits(whole.y), bits(step.y));
        }
    }
}

// ---------------------------------------------------------------------------
// One K for every gauge
// ---------------------------------------------------------------------------

// The single-K coefficients, as the header writes them.
std::array<Triple, 3> single_k(RosetteLayout layout, double k, double nu0) {
    // f is the shared factor (1 - NU0 K) / (1 - K²); e.g. K 0.5 with NU0 0 gives f = 1 / 0.75.
    const double f = (1.0 - nu0 * k) / (1.0 - k * k);
    if (layout == RosetteLayout::rectangular) {
        // Rectangular: x and y each subtract K times the other, d keeps 1 + K of itself less K
        // times x and y, and no row draws on d for x or y.
        return {{{f, 0.0, -(k * f)}, {-(k * f), f * (1.0 + k), -(k * f)}, {-(k * f), 0.0, f}}};
    }
    // Delta: each gauge keeps 1 + K/3 of itself and loses 2K/3 of each of the other two, all times
    // f.
    const double along = f * (1.0 + k / 3.0);
    const double across = -(f * ((2.0 * k) / 3.0));
    return {{{along, across, across}, {across, along, across}, {across, across, along}}};
}

TEST(GaugeCorrections, EqualKGiveTheSingleKForm) {
    // Values up to the edges of (-1, 1), including the doubles next to ±1 and 1/3, where the delta
    // form's divisions by 3 round.
    const double ks[] = {0.02,
                         -0.03,
                         0.001,
                         0.1,
                         -0.25,
                         0.5,
                         0.75,
                         -0.9,
                         0.999,
                         -0.999,
                         1.0 / 3.0,
                         std::nextafter(1.0, 0.0),
                         std::nextafter(-1.0, 0.0)};
    // NU0 of 0 and 0.49 span the permitted range 0 <= NU0 < 0.5.
    const double nus[] = {kCalibrationPoisson, 0.0, 0.3, 0.49};
    for (const RosetteLayout layout : {RosetteLayout::rectangular, RosetteLayout::delta}) {
        for (const double k : ks) {
            for (const double nu0 : nus) {
                const GaugeCorrections settings = with_k(layout, {k, k, k}, nu0);
                ASSERT_EQ(correction_error(settings), "") << k;
                const CorrectionPlan plan(settings);
                ASSERT_TRUE(plan.transverse());
                const std::array<Triple, 3> wanted = single_k(layout, k, nu0);
                for (int i = 0; i < 3; ++i) {
                    for (int j = 0; j < 3; ++j) {
                        // The plan built from three equal K must produce exactly the bits of the
                        // closed form evaluated as single_k writes it.
                        EXPECT_EQ(
                            bits(plan.transverse_coefficient(i, j)),
                            bits(wanted[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]))
                            << rosette_layout_name(layout) << " K " << k << " NU0 " << nu0 << " c"
                            << i << j;
                    }
                }
            }
        }
    }
}

// The rows of the single-K form, written as in the header, in long double:
// the plan's rows agree to a few ulps of the terms.
TEST(GaugeCorrections, EqualKRowsFollowTheSingleKFormulas) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> strain(-2000.0, 2000.0);
    std::uniform_real_distribution<double> sensitivity(-0.2, 0.2);
    for (int n = 0; n < 4000; ++n) {
        const RosetteLayout layout = n % 2 == 0 ? RosetteLayout::rectangular : RosetteLayout::delta;
        const double k = sensitivity(random);
        const Triple r{strain(random), strain(random), strain(random)};
        // The closed form in long double, applied to the row directly instead of through a matrix,
        // with NU0 written as 0.285.
        const long double K = k;
        const long double f = (1 - 0.285L * K) / (1 - K * K);
        const long double a = r[0], b = r[1], c = r[2];
        long double wanted[3];
        if (layout == RosetteLayout::rectangular) {
            wanted[0] = f * (a - K * c);
            wanted[1] = f * (b * (1 + K) - K * (a + c));
            wanted[2] = f * (c - K * a);
        } else {
            wanted[0] = f * (a * (1 + K / 3) - (2 * K / 3) * (b + c));
            wanted[1] = f * (b * (1 + K / 3) - (2 * K / 3) * (c + a));
            wanted[2] = f * (c * (1 + K / 3) - (2 * K / 3) * (a + b));
        }
        const Triple out = as_triple(corrected(with_k(layout, {k, k, k}), r));
        const double scale = std::max({std::abs(r[0]), std::abs(r[1]), std::abs(r[2])});
        for (std::size_t i = 0; i < 3; ++i) {
            // The plan's rows may differ by 8 epsilons of the row's largest magnitude.
            EXPECT_LE(std::abs(static_cast<long double>(out[i]) - wanted[i]), 8 * kEps * scale)
                << n << ' ' << i;
        }
    }
}

// ---------------------------------------------------------------------------
// The settings' checks and the plan's pieces
// ---------------------------------------------------------------------------

TEST(GaugeCorrections, RefusesUnusableSettings) {
    constexpr auto rect = RosetteLayout::rectangular;
    constexpr auto delta = RosetteLayout::delta;
    constexpr std::array<bool, 3> none{};
    constexpr Triple zero{};
    // Each case pairs settings with the exact message expected; gauges are named x, d, y for
    // rectangular and a, b, c for delta, and three equal sensitivities are quoted as one value.
    // The last three cases show the order: gauge factor, then offsets, then transverse
    // sensitivities, whose singular check comes before their range check, and NU0 after them.
    const struct {
        GaugeCorrections settings;
        const char* error;
    } cases[] = {
        {make(rect, none, zero, GaugeFactorPair{2.0, 0.0}, std::nullopt),
         "gauge factor 2:0: both factors must be finite numbers above zero"},
        {make(rect, none, zero, GaugeFactorPair{-2.0, 2.1}, std::nullopt),
         "gauge factor -2:2.1: both factors must be finite numbers above zero"},
        {make(rect, none, zero, GaugeFactorPair{kNaN, 2.1}, std::nullopt),
         "gauge factor nan:2.1: both factors must be finite numbers above zero"},
        {make(rect, none, zero, GaugeFactorPair{2.0, kInf}, std::nullopt),
         "gauge factor 2:inf: both factors must be finite numbers above zero"},
        {make(rect, none, zero, GaugeFactorPair{1e300, 1e-300}, std::nullopt),
         "gauge factor 1e+300:1e-300: the ratio of the factors is not a finite number above "
         "zero"},
        {make(rect, none, zero, GaugeFactorPair{1e-300, 1e300}, std::nullopt),
         "gauge factor 1e-300:1e+300: the ratio of the factors is not a finite number above "
         "zero"},
        {make(rect, none, {0, 0, kInf}, std::nullopt, std::nullopt),
         "offset of gauge y is not a finite number"},
        {make(delta, none, {0, kNaN, 0}, std::nullopt, std::nullopt),
         "offset of gauge b is not a finite number"},
        {make(rect, none, zero, std::nullopt, Triple{0.02, kNaN, 0.02}),
         "transverse sensitivity of gauge d is not a finite number"},
        {make(delta, none, zero, std::nullopt, Triple{0.02, 0.02, -kInf}),
         "transverse sensitivity of gauge c is not a finite number"},
        // Singular: 1 - K_d = 0, K_x K_y = 1, D = 0.
        {make(rect, none, zero, std::nullopt, Triple{0, 1, 0}),
         "transverse sensitivities x 0, d 1, y 0 make the rosette's equations singular"},
        {make(rect, none, zero, std::nullopt, Triple{0.5, 0, 2}),
         "transverse sensitivities x 0.5, d 0, y 2 make the rosette's equations singular"},
        {make(rect, none, zero, std::nullopt, Triple{-1, -1, -1}),
         "transverse sensitivity -1 makes the rosette's equations singular"},
        {make(delta, none, zero, std::nullopt, Triple{1, 1, 1}),
         "transverse sensitivity 1 makes the rosette's equations singular"},
        {make(delta, none, zero, std::nullopt, Triple{-1, 1, 1}),
         "transverse sensitivities a -1, b 1, c 1 make the rosette's equations singular"},
        // Regular, but out of range.
        {make(rect, none, zero, std::nullopt, Triple{1, 0, 0}),
         "transverse sensitivity 1 of gauge x is not between -1 and 1 (a fraction: 0.02 for 2 %)"},
        {make(rect, none, zero, std::nullopt, Triple{0, -1, 0}),
         "transverse sensitivity -1 of gauge d is not between -1 and 1 (a fraction: 0.02 for 2 "
         "%)"},
        {make(delta, none, zero, std::nullopt, Triple{0.02, 2, 0.02}),
         "transverse sensitivity 2 of gauge b is not between -1 and 1 (a fraction: 0.02 for 2 %)"},
        {make(delta, none, zero, std::nullopt, Triple{2, 2, 2}),
         "transverse sensitivity 2 is not between -1 and 1 (a fraction: 0.02 for 2 %)"},
        {make(rect, none, zero, std::nullopt, Triple{0.02, 0.02, 0.02}, 0.5),
         "Poisson's ratio 0.5 of the calibration beam is outside 0 <= NU0 < 0.5"},
        {make(rect, none, zero, std::nullopt, Triple{0.02, 0.02, 0.02}, -0.1),
         "Poisson's ratio -0.1 of the calibration beam is outside 0 <= NU0 < 0.5"},
        {make(rect, none, zero, std::nullopt, std::nullopt, kNaN),
         "Poisson's ratio nan of the calibration beam is outside 0 <= NU0 < 0.5"},
        // The first failure in the order checked.
        {make(rect, none, {kNaN, 0, 0}, GaugeFactorPair{0.0, 2.0}, Triple{5, 5, 5}, 7),
         "gauge factor 0:2: both factors must be finite numbers above zero"},
        {make(delta, none, {0, 0, kNaN}, std::nullopt, Triple{5, 5, 5}, 7),
         "offset of gauge c is not a finite number"},
        {make(delta, none, zero, std::nullopt, Triple{5, 5, 5}, 7),
         "transverse sensitivity 5 is not between -1 and 1 (a fraction: 0.02 for 2 %)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(correction_error(c.settings), c.error);
    }

    // Usable, up to the edges.
    const GaugeCorrections good[] = {
        GaugeCorrections{},
        make(delta, {true, true, true}, {-1e6, 0, 1e6}, GaugeFactorPair{1e-3, 1e3},
             Triple{-0.999, 0.999, std::nextafter(-1.0, 0.0)}, 0.0),
        make(rect, none, zero, GaugeFactorPair{2.0, 2.1},
             Triple{std::nextafter(1.0, 0.0), std::nextafter(1.0, 0.0), std::nextafter(1.0, 0.0)},
             std::nextafter(0.5, 0.0)),
        make(delta, none, zero, std::nullopt,
             Triple{std::nextafter(-1.0, 0.0), std::nextafter(-1.0, 0.0),
                    std::nextafter(-1.0, 0.0)}),
    };
    // Even settings at the edges, and default settings without a transverse step, must give finite
    // coefficients everywhere.
    for (const GaugeCorrections& settings : good) {
        EXPECT_EQ(correction_error(settings), "");
        const CorrectionPlan plan(settings);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                EXPECT_TRUE(std::isfinite(plan.transverse_coefficient(i, j)));
            }
        }
    }
}

TEST(GaugeCorrections, PlanShowsItsPieces) {
    // d is inverted and carries an offset of -0.
    const GaugeCorrections settings =
        make(RosetteLayout::rectangular, {false, true, false}, {3.5, -0.0, 11},
             GaugeFactorPair{2.0, 2.5}, Triple{0.02, 0.02, 0.02});
    const CorrectionPlan plan(settings);
    EXPECT_FALSE(plan.identity());
    EXPECT_EQ(plan.settings().layout, RosetteLayout::rectangular);
    EXPECT_EQ(plan.settings().invert, settings.invert);
    // The pair is written {instrument, gauge}: the second value 2.5 comes back as gauge, and the
    // ratio is 2.0 / 2.5 = 0.8.
    EXPECT_EQ(plan.settings().gauge_factor->gauge, 2.5);
    EXPECT_EQ(*plan.settings().transverse, *settings.transverse);
    EXPECT_EQ(plan.settings().kt_poisson, kCalibrationPoisson);
    EXPECT_EQ(plan.sign(0), 1.0);
    EXPECT_EQ(plan.sign(1), -1.0);
    EXPECT_EQ(plan.sign(2), 1.0);
    EXPECT_EQ(plan.offset(0), 3.5);
    // The plan stores the -0 offset as +0.
    EXPECT_EQ(bits(plan.offset(1)), bits(0.0));  // -0 counts as 0
    EXPECT_EQ(plan.offset(2), 11.0);
    EXPECT_EQ(plan.gauge_factor_ratio(), 0.8);
    EXPECT_TRUE(plan.transverse());
    // The x and y rows have no d term, as in the rectangular single-K form.
    EXPECT_EQ(plan.transverse_coefficient(0, 1), 0.0);  // x and y do not see d
    EXPECT_EQ(plan.transverse_coefficient(2, 1), 0.0);

    // A default-built plan is the identity: ratio 1, every sign +1, every offset 0, and the unit
    // matrix as coefficients.
    const CorrectionPlan none;
    EXPECT_EQ(none.gauge_factor_ratio(), 1.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(none.sign(i), 1.0);
        EXPECT_EQ(none.offset(i), 0.0);
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(none.transverse_coefficient(i, j), i == j ? 1.0 : 0.0);
        }
    }
}

}  // namespace
}  // namespace tervalin
