// Principal strains of a rectangular (0/45/90 degree) strain-gauge rosette.
//
//   solve_principal_strains(100, 50, 0)  -> {e1 = 100, e2 = 0,   shear = 100}
//   solve_principal_strains(0, 50, 0)    -> {e1 = 50,  e2 = -50, shear = 100}
//   solve_principal_strains(400, 300, 0) -> {423.60679774997897, -23.606797749978966,
//                                            447.21359549995793}
//
// All strains are microstrain and are never scaled.
#pragma once

#include <cmath>

namespace tervalin {

// The larger and smaller principal strains of one row and the maximum shear,
// which is e1 - e2 as computed, not the square root it came from.
struct PrincipalStrains {
    double e1 = 0.0;
    double e2 = 0.0;
    double shear = 0.0;
};

// Solves one row from the X-axis (x), 45 degree (d) and Y-axis (y) strains.
// Every step is one binary64 operation in a fixed order, so the bits are the
// same on every compiler; a discriminant pushed below zero by rounding counts
// as zero (the three strains are then practically equal). Never fails.
// Inline, so that a loop over many rows keeps every value in registers.
[[nodiscard]] inline PrincipalStrains solve_principal_strains(double x, double d,
                                                              double y) noexcept {
    // The roots of  L^2 - s*L + (q - g^2/4) = 0,  formed in exactly this order:
    // files written by earlier versions were computed the same way, bit for bit.
    const double s = x + y;
    const double p = s * s;
    const double q = x * y;
    const double g = (2.0 * d - x) - y;  // engineering shear strain of the X-Y pair
    const double k = (q - (g * g) * 0.25) * (-4.0);
    double discriminant = p + k;
    // Algebraically (x - y)^2 + g^2 >= 0; a negative value is rounding noise
    // from nearly equal strains, whose true roots are both s / 2.
    if (discriminant < 0.0) {
        discriminant = 0.0;
    }
    PrincipalStrains result;
    const double r = std::sqrt(discriminant);
    result.e1 = (r + s) / 2.0;
    result.e2 = (s - r) / 2.0;
    result.shear = result.e1 - result.e2;
    return result;
}

}  // namespace tervalin
