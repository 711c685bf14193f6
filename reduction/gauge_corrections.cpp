/*
 * Checks a run's gauge corrections and turns them into a plan that corrects each row's three
 * strains. correction_error tests the settings and returns the first failure as text, worded with
 * gauge_name and number_text; transverse_error does the transverse sensitivities. The
 * CorrectionPlan constructor works out signs, offsets, the factor ratio and, for nonzero K, a 3x3
 * coefficient matrix once. correct then reads only the plan for each row. The constructor does no
 * checks of its own, so settings should pass correction_error first.
 */
#include "gauge_corrections.hpp"

#include <charconv>
#include <cmath>

namespace tervalin {
namespace {

using Triple = std::array<double, 3>;
using Matrix = std::array<Triple, 3>;

// The shortest text that reads back as the same binary64.
std::string number_text(double value) {
    // Each call below passes a binary64, and its shortest form fits in 32 characters, so
    // result.ptr marks the end of the written text.
    char text[32];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

const char* gauge_name(RosetteLayout layout, std::size_t gauge) noexcept {
    static constexpr const char* kRectangular[] = {"x", "d", "y"};
    static constexpr const char* kDelta[] = {"a", "b", "c"};
    // gauge is 0, 1 or 2 here: every caller passes a loop index below 3.
    return layout == RosetteLayout::delta ? kDelta[gauge] : kRectangular[gauge];
}

bool positive_finite(double value) noexcept { return std::isfinite(value) && value > 0.0; }

bool every_gauge_alike(const Triple& k) noexcept { return k[0] == k[1] && k[1] == k[2]; }

// The determinant of the transverse equations is zero, as the header writes it.
bool singular(RosetteLayout layout, const Triple& k) noexcept {
    if (layout == RosetteLayout::delta) {
        // D is formed term by term in the header's order, so the zero test matches its binary64
        // value; K 1 for every gauge gives ((3 - 3) - 3) + 3 = 0.
        const double sum = (k[0] + k[1]) + k[2];
        const double pairs = (k[0] * k[1] + k[1] * k[2]) + k[2] * k[0];
        return ((3.0 - sum) - pairs) + 3.0 * ((k[0] * k[1]) * k[2]) == 0.0;
    }
    // Each factor of (1 - K_d)(1 - K_x K_y) is tested on its own; K 0, 1, 0 makes 1 - K_d zero.
    return 1.0 - k[1] == 0.0 || 1.0 - k[0] * k[2] == 0.0;
}

std::string transverse_error(RosetteLayout layout, const Triple& k) {
    for (std::size_t i = 0; i < 3; ++i) {
        if (!std::isfinite(k[i])) {
            return std::string("transverse sensitivity of gauge ") + gauge_name(layout, i) +
                   " is not a finite number";
        }
    }
    // Singularity is told before the range test, so K 1 for every gauge is called singular rather
    // than out of range.
    if (singular(layout, k)) {
        if (every_gauge_alike(k)) {
            return "transverse sensitivity " + number_text(k[0]) +
                   " makes the rosette's equations singular";
        }
        std::string text = "transverse sensitivities ";
        for (std::size_t i = 0; i < 3; ++i) {
            text += (i == 0 ? "" : ", ");
            text += gauge_name(layout, i);
            text += ' ';
            text += number_text(k[i]);
        }
        return text + " make the rosette's equations singular";
    }
    for (std::size_t i = 0; i < 3; ++i) {
        // The negated test also catches a bound that is not singular, such as rectangular K -1, 0,
        // 0.
        if (!(k[i] > -1.0 && k[i] < 1.0)) {
            std::string text = "transverse sensitivity " + number_text(k[i]);
            if (!every_gauge_alike(k)) {
                text += std::string(" of gauge ") + gauge_name(layout, i);
            }
            return text + " is not between -1 and 1 (a fraction: 0.02 for 2 %)";
        }
    }
    return {};
}

Matrix rectangular_coefficients(const Triple& k, double nu0) noexcept {
    const double kx = k[0];
    const double kd = k[1];
    const double ky = k[2];
    const double q = 1.0 - kx * ky;
    const double cxx = (1.0 - nu0 * kx) / q;
    const double cyy = (1.0 - nu0 * ky) / q;
    // Dividing by 1 - kd * kd and multiplying by 1 + kd below gives f * (1 + K) when every K is
    // equal; the ratios (1 - ky) / (1 - kd) are then exactly 1, so off-diagonal terms become -(K *
    // f).
    const double fd = (1.0 - nu0 * kd) / (1.0 - kd * kd);
    Matrix c{};
    // Rows are x, d, y; the x and y rows have a zero d column because their equations use only r_x
    // and r_y. With K 0.02 and NU0 0.285, cxx = 0.9943 / 0.9996, about 0.99470.
    c[0] = {cxx, 0.0, -(kx * cyy)};
    c[1] = {-((kd * cxx) * ((1.0 - ky) / (1.0 - kd))), fd * (1.0 + kd),
            -((kd * cyy) * ((1.0 - kx) / (1.0 - kd)))};
    c[2] = {-(ky * cxx), 0.0, cyy};
    return c;
}

Matrix delta_coefficients(const Triple& k, double nu0) noexcept {
    Triple f{};
    for (std::size_t i = 0; i < 3; ++i) {
        f[i] = (1.0 - nu0 * k[i]) / (1.0 - k[i] * k[i]);
    }
    Matrix c{};
    for (std::size_t i = 0; i < 3; ++i) {
        // j and m are the next two gauges in turn, so every row is built the same way and equal K
        // give the same bits in each.
        const std::size_t j = (i + 1) % 3;
        const std::size_t m = (i + 2) % 3;
        // q is zero when the three K are equal, and every ratio below is then 1.
        const double q =
            (((k[j] - k[i]) / (1.0 - k[j]) + (k[m] - k[i]) / (1.0 - k[m])) * 2.0) / 3.0;
        // The shared denominator (1 + K_i) + q_i of both off-diagonal terms.
        const double e = (1.0 + k[i]) + q;
        const double across = (2.0 * k[i]) / 3.0;
        c[i][i] = (f[i] * (1.0 + k[i] / 3.0)) *
                  ((1.0 + (3.0 * q) / (3.0 + k[i])) / (1.0 + q / (1.0 + k[i])));
        c[i][j] = -((f[j] * across) * ((1.0 + k[j]) / e));
        c[i][m] = -((f[m] * across) * ((1.0 + k[m]) / e));
    }
    return c;
}

}  // namespace

std::string correction_error(const GaugeCorrections& settings) {
    if (settings.gauge_factor) {
        const GaugeFactorPair pair = *settings.gauge_factor;
        const std::string text =
            "gauge factor " + number_text(pair.instrument) + ':' + number_text(pair.gauge);
        if (!positive_finite(pair.instrument) || !positive_finite(pair.gauge)) {
            return text + ": both factors must be finite numbers above zero";
        }
        // Two finite positive factors can still give an infinite or zero quotient, as 1e300:1e-300
        // does, so the ratio g used by the plan is checked too.
        if (!positive_finite(pair.instrument / pair.gauge)) {
            return text + ": the ratio of the factors is not a finite number above zero";
        }
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (!std::isfinite(settings.offset[i])) {
            return std::string("offset of gauge ") + gauge_name(settings.layout, i) +
                   " is not a finite number";
        }
    }
    if (settings.transverse) {
        std::string text = transverse_error(settings.layout, *settings.transverse);
        if (!text.empty()) {
            return text;
        }
    }
    // Written negated so that NaN, which fails both comparisons, is refused.
    if (!(settings.kt_poisson >= 0.0 && settings.kt_poisson < 0.5)) {
        return "Poisson's ratio " + number_text(settings.kt_poisson) +
               " of the calibration beam is outside 0 <= NU0 < 0.5";
    }
    return {};
}

CorrectionPlan::CorrectionPlan(const GaugeCorrections& settings) noexcept : settings_(settings) {
    bool identity = true;
    for (std::size_t i = 0; i < 3; ++i) {
        sign_[i] = settings.invert[i] ? -1.0 : 1.0;
        offset_[i] = settings.offset[i] + 0.0;  // -0 + 0 is +0: subtracting it changes nothing
        identity = identity && !settings.invert[i] && offset_[i] == 0.0;
    }
    if (settings.gauge_factor) {
        ratio_ = settings.gauge_factor->instrument / settings.gauge_factor->gauge;
    }
    // A ratio that rounds to exactly 1, such as 2.1:2.1, keeps the identity path.
    identity = identity && ratio_ == 1.0;
    if (settings.transverse) {
        const Triple& k = *settings.transverse;
        // All-zero K leave step 4 skipped and the unit matrix in place, so they do not on their
        // own end the identity path.
        if (k[0] != 0.0 || k[1] != 0.0 || k[2] != 0.0) {
            transverse_ = true;
            identity = false;
            coefficient_ = settings.layout == RosetteLayout::delta
                               ? delta_coefficients(k, settings.kt_poisson)
                               : rectangular_coefficients(k, settings.kt_poisson);
        }
    }
    identity_ = identity;
}

GaugeStrains correct(const CorrectionPlan& plan, GaugeStrains strains) noexcept {
    if (plan.identity()) {
        return strains;
    }
    const double g = plan.gauge_factor_ratio();
    // Multiplying by 1 or -1 and subtracting +0 are exact, so trivial steps change no value.
    const double v0 = (strains.x * plan.sign(0) - plan.offset(0)) * g;
    const double v1 = (strains.d * plan.sign(1) - plan.offset(1)) * g;
    const double v2 = (strains.y * plan.sign(2) - plan.offset(2)) * g;
    if (!plan.transverse()) {
        return {v0, v1, v2};
    }
    GaugeStrains result;
    // Each component is one matrix row times v, summed left to right in the header's step 4 order.
    result.x = (plan.transverse_coefficient(0, 0) * v0 + plan.transverse_coefficient(0, 1) * v1) +
               plan.transverse_coefficient(0, 2) * v2;
    result.d = (plan.transverse_coefficient(1, 0) * v0 + plan.transverse_coefficient(1, 1) * v1) +
               plan.transverse_coefficient(1, 2) * v2;
    result.y = (plan.transverse_coefficient(2, 0) * v0 + plan.transverse_coefficient(2, 1) * v1) +
               plan.transverse_coefficient(2, 2) * v2;
    return result;
}

}  // namespace tervalin
