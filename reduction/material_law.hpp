// Plane stress of an isotropic material from principal strains, and the
// modulus text it needs.
//
//   parse_modulus("200GPa")   -> {200000, StressUnit::mpa}
//   parse_modulus("70000MPa") -> {70000, StressUnit::mpa}
//   parse_modulus("29e6psi")  -> {29000, StressUnit::ksi}
//   parse_modulus("29000ksi") -> {29000, StressUnit::ksi}
//   parse_modulus("29Msi")    -> {29000, StressUnit::ksi}
//   parse_modulus("200")      -> nullopt   (no unit)
//   parse_modulus("200gpa")   -> nullopt   (units are case-sensitive)
//   parse_modulus("0GPa")     -> nullopt   (not positive)
//   poisson_ratio_valid(0.3)  -> true,  poisson_ratio_valid(0.5) -> false
//   plane_stresses({575, -425, 1000}, 200000, 0.3)
//       -> {s1 = 98.351648, s2 = -55.494505, tau_max = 76.923077, von_mises = 134.94689}
//
// Strains are microstrain; stresses come out in the modulus's unit.
#pragma once

#include <optional>
#include <string_view>

#include "rosette_solver.hpp"

namespace tervalin {

// The unit of the stresses: MPa for a modulus in GPa or MPa, ksi for one in
// psi, ksi or Msi.
enum class StressUnit { mpa, ksi };

// "MPa" or "ksi".
[[nodiscard]] const char* stress_unit_name(StressUnit unit) noexcept;

// A Young's modulus already converted to the stress unit.
struct Modulus {
    double value = 0.0;
    StressUnit unit = StressUnit::mpa;
};

// Reads a modulus written as a number immediately followed by its unit, one
// of GPa, MPa, psi, ksi, Msi exactly as spelled here. The number is what
// std::from_chars reads in general format: an optional minus, digits with an
// optional point, an optional exponent; no blanks, no plus sign, no hex. The
// value is converted with one binary64 operation: GPa * 1000 -> MPa, MPa as
// is, psi / 1000 -> ksi, ksi as is, Msi * 1000 -> ksi. nullopt for a missing
// or unknown unit, anything else in the text, a number out of range, and a
// converted value that is not finite or not above zero.
[[nodiscard]] std::optional<Modulus> parse_modulus(std::string_view text) noexcept;

// True when -1 < nu < 0.5, the range of a stable isotropic material; false
// for NaN.
[[nodiscard]] bool poisson_ratio_valid(double nu) noexcept;

// Principal stresses, the maximum in-plane shear stress and the von Mises
// stress, in the unit of the modulus.
struct PrincipalStresses {
    double s1 = 0.0;
    double s2 = 0.0;
    double tau_max = 0.0;
    double von_mises = 0.0;
};

// Plane stress, isotropic material, with E = modulus and v = poisson:
//   k         = E / (1 - v * v)
//   s1        = (k * (e1 + v * e2)) * 1e-6
//   s2        = (k * (e2 + v * e1)) * 1e-6
//   tau_max   = ((E / (2 * (1 + v))) * (e1 - e2)) * 1e-6
//   von_mises = sqrt((s1 * s1 - s1 * s2) + s2 * s2)
// each line evaluated left to right, one binary64 rounding per operation,
// 1e-6 the nearest binary64. The von Mises radicand equals (s1 - s2 / 2)^2 +
// 3 s2^2 / 4 and stays non-negative under rounding. The strains' shear field
// is not read. Never fails; a modulus or ratio outside its range simply gives
// what the formulas give.
[[nodiscard]] PrincipalStresses plane_stresses(const PrincipalStrains& strains, double modulus,
                                               double poisson) noexcept;

}  // namespace tervalin
