/*
 * Reads a Young's modulus with its unit and turns principal strains into plane-stress results.
 * parse_modulus reads the number, then matches the rest of the text whole against kModulusUnits,
 * whose entry gives the stress unit and one multiply or divide. plane_stresses takes the converted
 * value, so its stresses come out in that unit.
 */
#include "material_law.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace tervalin {
namespace {

// A modulus unit: its spelling, the stress unit it gives, and the factor to
// that unit (multiplied, or divided when `divide` is set, so that psi -> ksi
// is the correctly rounded quotient rather than a product with 0.001).
struct ModulusUnit {
    std::string_view spelling;
    StressUnit unit;
    double factor;
    bool divide;
};

constexpr ModulusUnit kModulusUnits[] = {
    {"GPa", StressUnit::mpa, 1000.0, false}, {"MPa", StressUnit::mpa, 1.0, false},
    {"psi", StressUnit::ksi, 1000.0, true},  {"ksi", StressUnit::ksi, 1.0, false},
    {"Msi", StressUnit::ksi, 1000.0, false},
};

}  // namespace

const char* stress_unit_name(StressUnit unit) noexcept {
    return unit == StressUnit::ksi ? "ksi" : "MPa";
}

std::optional<Modulus> parse_modulus(std::string_view text) noexcept {
    const char* const first = text.data();
    const char* const last = first + text.size();
    double number = 0.0;
    const std::from_chars_result read =
        std::from_chars(first, last, number, std::chars_format::general);
    if (read.ec != std::errc{}) {
        return std::nullopt;
    }
    // Everything after the number must equal a spelling exactly; a trailing blank or "gpa" matches
    // nothing and gives nullopt.
    const std::string_view rest(read.ptr, static_cast<std::size_t>(last - read.ptr));
    for (const ModulusUnit& unit : kModulusUnits) {
        if (rest == unit.spelling) {
            // 29e6psi gives 29000000 / 1000 = 29000 ksi; a negative number, or a GPa value whose
            // product overflows, fails the test below.
            const double value = unit.divide ? number / unit.factor : number * unit.factor;
            if (!std::isfinite(value) || !(value > 0.0)) {
                return std::nullopt;
            }
            return Modulus{value, unit.unit};
        }
    }
    return std::nullopt;
}

bool poisson_ratio_valid(double nu) noexcept { return nu > -1.0 && nu < 0.5; }

PrincipalStresses plane_stresses(const PrincipalStrains& strains, double modulus,
                                 double poisson) noexcept {
    constexpr double kPerMicrostrain = 1e-6;
    const double e1 = strains.e1;
    const double e2 = strains.e2;
    const double v = poisson;
    // With E 200000 and v 0.3, k = 200000 / 0.91; the factor 1e-6 turns microstrain into strain.
    const double k = modulus / (1.0 - v * v);
    PrincipalStresses result;
    result.s1 = (k * (e1 + v * e2)) * kPerMicrostrain;
    result.s2 = (k * (e2 + v * e1)) * kPerMicrostrain;
    // The shear modulus E / (2 (1 + v)) times e1 - e2.
    result.tau_max = ((modulus / (2.0 * (1.0 + v))) * (e1 - e2)) * kPerMicrostrain;
    result.von_mises =
        std::sqrt((result.s1 * result.s1 - result.s1 * result.s2) + result.s2 * result.s2);
    return result;
}

}  // namespace tervalin
