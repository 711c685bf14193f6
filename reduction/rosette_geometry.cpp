#include "rosette_geometry.hpp"

#include <cmath>
#include <numbers>

namespace tervalin {
namespace {

// atan2(n, t) / 2 in degrees, in (-90, 90]; 0 when both arguments are zero.
double half_angle_degrees(double n, double t) noexcept {
    if (n == 0.0 && t == 0.0) {
        return 0.0;  // atan2 of two zeros is 0 or +-pi by their signs: no direction
    }
    // Dividing by pi first keeps the axes exact: atan2 returns pi, pi / 2 and
    // pi / 4 as the binary64 pi scaled by a power of two.
    double angle = (std::atan2(n, t) / std::numbers::pi) * 90.0;
    // -pi (a negative zero or a tiny negative n with t < 0) is the same
    // direction as +pi. The upper clamp only guards a library whose atan2
    // strays past pi.
    if (angle <= -90.0 || angle > 90.0) {
        angle = 90.0;
    }
    return angle;
}

}  // namespace

const char* rosette_layout_name(RosetteLayout layout) noexcept {
    return layout == RosetteLayout::delta ? "delta" : "rectangular";
}

PrincipalStrains solve_delta_rosette(double a, double b, double c) noexcept {
    const double ex = a;
    const double ey = ((2.0 * b + 2.0 * c) - a) / 3.0;
    const double g = (2.0 * (b - c)) / std::numbers::sqrt3;
    const double m = (ex + ey) / 2.0;
    const double h = ex - ey;
    const double r = std::sqrt(h * h + g * g) / 2.0;
    PrincipalStrains result;
    result.e1 = m + r;
    result.e2 = m - r;
    result.shear = result.e1 - result.e2;
    return result;
}

double principal_angle_rectangular(double x, double d, double y) noexcept {
    return half_angle_degrees((2.0 * d - x) - y, x - y);
}

double principal_angle_delta(double a, double b, double c) noexcept {
    return half_angle_degrees(std::numbers::sqrt3 * (b - c), (2.0 * a - b) - c);
}

double principal_angle(RosetteLayout layout, double g0, double g1, double g2) noexcept {
    return layout == RosetteLayout::delta ? principal_angle_delta(g0, g1, g2)
                                          : principal_angle_rectangular(g0, g1, g2);
}

}  // namespace tervalin
