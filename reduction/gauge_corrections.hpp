// Corrections of one row's three gauge strains before the rosette reduction:
// inverted gauges, zero offsets, the gauge factor and transverse sensitivity,
// applied in that order.
//
//   rectangular, K 0.02 for every gauge, NU0 0.285:
//     {475, -225, -325} -> {478.94703, -231.26726, -332.72644}   (e1 580.40621, e2 -434.18562)
//   delta, K 0.03 for every gauge, NU0 0.285:
//     {1000, 0, -500}   -> {1012.1900, -9.9234311, -520.98013}   (e1 1061.8481, e2 -740.99049)
//   gauge factor 2.0:2.10:
//     {475, -225, -325} -> {452.38095, -214.28571, -309.52381}
//   offsets {12, -8, 5}, the means of three unloaded rows {12, -8, 5}:
//     {487, -233, -320} -> {475, -225, -325}   (e1 575, e2 -425, angle -18.434949)
//   y inverted, offset y 10 (in the inverted sign):
//     {0, 0, 300}       -> {0, 0, -310}
//   nothing in force:
//     any row -> the same row, bit for bit
//   correction_error: gauge factor 2:0
//     -> "gauge factor 2:0: both factors must be finite numbers above zero"
//   correction_error: rectangular, K 0, 1, 0
//     -> "transverse sensitivities x 0, d 1, y 0 make the rosette's equations singular"
//   correction_error: K 1.5 for every gauge
//     -> "transverse sensitivity 1.5 is not between -1 and 1 (a fraction: 0.02 for 2 %)"
//
// Strains are microstrain. The gauges take the places of the row, first gauge
// first: x, d, y of a rectangular rosette (0, 45, 90 degrees), a, b, c of a
// delta (0, 60, 120 degrees).
//
// The steps, for each gauge i of the row, v its strain as it goes:
//   1. invert      v = v * sign_i           sign_i = -1 for an inverted gauge, else 1
//   2. offset      v = v - offset_i         the offset is in the inverted sign: what the
//                                           gauge reads at zero load after step 1
//   3. factor      v = v * g                g = instrument / gauge, rounded once
//   4. transverse  e_i = (c_i0 * v_0 + c_i1 * v_1) + c_i2 * v_2
// each one binary64 operation, left to right, the same bits on every compiler.
// Steps 1 to 3 are exact identities when nothing is inverted, every offset is
// zero (-0 counts as 0) and g is 1; step 4 is skipped when no transverse
// sensitivity is set or every one is zero. So with nothing in force a row comes
// back bit for bit.
//
// Transverse sensitivity. A gauge of transverse sensitivity K_i (a fraction,
// 0.02 for 2 %), whose gauge factor was found on a calibration beam of
// Poisson's ratio NU0, reads
//     r_i = (e_i + K_i * p_i) / (1 - NU0 * K_i)
// with e_i the strain along the gauge and p_i the strain across it:
//     rectangular   p_x = y,  p_y = x,  p_d = x + y - d
//     delta         p_i = (2/3)(a + b + c) - i
// With s_i = 1 - NU0 K_i the three readings r_i solve as
//   rectangular:
//     x = (s_x r_x - K_x s_y r_y) / (1 - K_x K_y)
//     y = (s_y r_y - K_y s_x r_x) / (1 - K_x K_y)
//     d = (s_d r_d - K_d (x + y)) / (1 - K_d)
//   delta, with i, j, k the three gauges in any order and
//   D = 3 - (K_a + K_b + K_c) - (K_a K_b + K_b K_c + K_c K_a) + 3 K_a K_b K_c:
//     e_i = (s_i (3 - K_j - K_k - K_j K_k) r_i
//            - 2 K_i (s_j (1 - K_k) r_j + s_k (1 - K_j) r_k)) / D
// The determinants are (1 - K_d)(1 - K_x K_y) and D / 3. With one K for every
// gauge and f = (1 - NU0 K) / (1 - K^2) they reduce exactly (1 - K_x K_y =
// 1 - K^2; D = 3 (1 - K)^2 (1 + K); 3 - 2K - K^2 = (3 + K)(1 - K)) to
//   rectangular   x = f (r_x - K r_y),  y = f (r_y - K r_x),
//                 d = f ((1 + K) r_d - K (r_x + r_y))
//   delta         a = f ((1 + K/3) r_a - (2K/3)(r_b + r_c)), and b, c in turn.
// Every |K| < 1 keeps the equations regular: (1 - K_d)(1 - K_x K_y) > 0, and
// D = (1 - K_a)(1 - K_b)(1 - K_c)(3 + sum of 2 K_i / (1 - K_i)) > 0 as each
// 2 K / (1 - K) > -1.
//
// The plan evaluates the coefficients c_ij of step 4 as below, left to right,
// one rounding per operation, with f_i = s_i / (1 - K_i * K_i):
//   rectangular (x, d, y = 0, 1, 2)
//     c_xx = s_x / (1 - K_x * K_y)       c_xy = -(K_x * c_yy)      c_xd = 0
//     c_yy = s_y / (1 - K_x * K_y)       c_yx = -(K_y * c_xx)      c_yd = 0
//     c_dd = f_d * (1 + K_d)
//     c_dx = -((K_d * c_xx) * ((1 - K_y) / (1 - K_d)))
//     c_dy = -((K_d * c_yy) * ((1 - K_x) / (1 - K_d)))
//   delta, for each i with j, k the next two gauges in turn (a: b, c; b: c, a;
//   c: a, b)
//     q_i  = (((K_j - K_i) / (1 - K_j) + (K_k - K_i) / (1 - K_k)) * 2) / 3
//     c_ii = (f_i * (1 + K_i / 3)) * ((1 + (3 * q_i) / (3 + K_i)) / (1 + q_i / (1 + K_i)))
//     c_in = -((f_n * ((2 * K_i) / 3)) * ((1 + K_n) / ((1 + K_i) + q_i)))   n = j and k
// which equal the solutions above. Each ratio in them is exactly 1 when the
// gauges' K are equal, so equal K give the bits of the single-K form
//     f = (1 - NU0 * K) / (1 - K * K)
//     rectangular   c_xx = c_yy = f,  c_dd = f * (1 + K),
//                   c_xy = c_yx = c_dx = c_dy = -(K * f)
//     delta         c_ii = f * (1 + K / 3),  c_ij = -(f * ((2 * K) / 3))
// whichever way the K were given. tests/gauge_corrections_reference.py --check
// verifies this algebra in exact rational arithmetic.
//
// Nothing here allocates but correction_error's text; correct is noexcept.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "rosette_geometry.hpp"

namespace tervalin {

// One row's three gauge strains in microstrain, first gauge first: x, d, y of
// a rectangular rosette; a delta's a, b, c take the same places.
struct GaugeStrains {
    double x = 0.0;
    double d = 0.0;
    double y = 0.0;
};

// The gauge factor the instrument was set to and the gauges' own: strains
// are scaled by instrument / gauge.
struct GaugeFactorPair {
    double instrument = 2.0;
    double gauge = 2.0;
};

// The Poisson's ratio of the beam on which gauge factors are measured.
inline constexpr double kCalibrationPoisson = 0.285;

// The corrections of a run, per gauge in row order. The default corrects
// nothing.
struct GaugeCorrections {
    RosetteLayout layout = RosetteLayout::rectangular;
    // Gauges wired the other way round: their strains change sign.
    std::array<bool, 3> invert{};
    // Subtracted after inverting, so in the inverted sign (the caller finds
    // them, e.g. as means of the first rows: the mean of inverted strains is
    // the inverted mean, bit for bit).
    std::array<double, 3> offset{};
    // Instrument and gauge factor; none means a ratio of 1.
    std::optional<GaugeFactorPair> gauge_factor;
    // Transverse sensitivity of each gauge as a fraction (0.02 for 2 %); one
    // value for the rosette is the same value three times.
    std::optional<std::array<double, 3>> transverse;
    // NU0, the Poisson's ratio of the gauge factor's calibration beam.
    double kt_poisson = kCalibrationPoisson;
};

// Why the settings cannot be used, or an empty text when they can. Checked in
// this order, the first failure told:
//   - a gauge factor that is not a finite number above zero, or a pair whose
//     ratio is not finite and above zero;
//   - an offset that is not finite;
//   - a transverse sensitivity that is not finite;
//   - transverse sensitivities whose determinant above, in binary64, is zero
//     (rectangular: K_d = 1 or K_x * K_y = 1; delta: D = 0), named singular;
//   - a transverse sensitivity not strictly between -1 and 1;
//   - NU0 outside 0 <= NU0 < 0.5 (or NaN).
// Gauges are named x, d, y or a, b, c by the layout; a K set for every gauge
// alike is told as one value. Numbers are written shortest, as std::to_chars.
[[nodiscard]] std::string correction_error(const GaugeCorrections& settings);

// The corrections prepared for the rows: signs, offsets, the ratio and the
// transverse coefficients worked out once. Made from settings that
// correction_error refuses, it gives whatever the formulas give.
class CorrectionPlan {
public:
    // No correction: every row comes back as it is.
    CorrectionPlan() noexcept = default;
    explicit CorrectionPlan(const GaugeCorrections& settings) noexcept;

    // The settings the plan was made from.
    [[nodiscard]] const GaugeCorrections& settings() const noexcept { return settings_; }
    // True when no step changes any strain (see above).
    [[nodiscard]] bool identity() const noexcept { return identity_; }
    // Step 1's factor of gauge 0, 1 or 2: -1 or 1.
    [[nodiscard]] double sign(int gauge) const noexcept { return at(sign_, gauge); }
    // Step 2's offset of gauge 0, 1 or 2 (+0 for -0).
    [[nodiscard]] double offset(int gauge) const noexcept { return at(offset_, gauge); }
    // Step 3's g, 1 without a gauge factor.
    [[nodiscard]] double gauge_factor_ratio() const noexcept { return ratio_; }
    // True when step 4 is done.
    [[nodiscard]] bool transverse() const noexcept { return transverse_; }
    // Step 4's c_ij, row i and column j in 0, 1, 2; the unit matrix when step
    // 4 is skipped.
    [[nodiscard]] double transverse_coefficient(int i, int j) const noexcept {
        return at(at(coefficient_, i), j);
    }

private:
    template <typename T>
    static const T& at(const std::array<T, 3>& values, int index) noexcept {
        return values[static_cast<std::size_t>(index)];
    }

    GaugeCorrections settings_;
    bool identity_ = true;
    std::array<double, 3> sign_{1.0, 1.0, 1.0};
    std::array<double, 3> offset_{};
    double ratio_ = 1.0;
    bool transverse_ = false;
    std::array<std::array<double, 3>, 3> coefficient_{
        {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
};

// One row through the plan's steps.
[[nodiscard]] GaugeStrains correct(const CorrectionPlan& plan, GaugeStrains strains) noexcept;

}  // namespace tervalin
