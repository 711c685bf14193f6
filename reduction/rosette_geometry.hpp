// Rosette layouts: principal strains of a delta (0/60/120 degree) rosette and
// the principal angle of either layout.
//
//   solve_delta_rosette(1000, 0, -500)          -> {e1 = 1048.5838, e2 = -715.25044, ...}
//   solve_delta_rosette(5, 5, 5)                -> {e1 = 5, e2 = 5, shear = 0}
//   principal_angle_rectangular(475, -225, -325) -> -18.434949   (e1 = 575, e2 = -425)
//   principal_angle_rectangular(100, 50, 0)      -> 0            (e1 along the first gauge)
//   principal_angle_rectangular(0, 50, 100)      -> 90
//   principal_angle_rectangular(0, 50, 0)        -> 45           (pure shear)
//   principal_angle_rectangular(7, 7, 7)         -> 0            (every direction principal)
//   principal_angle_delta(1000, 0, -500)         -> 9.5533027
//   principal_angle_delta(-100, 200, 200)        -> 90
//
// Strains are microstrain, never scaled; angles are degrees. The angle runs
// from the first gauge's axis to the direction of e1, positive towards the
// second gauge, in (-90, 90]. Every function is one fixed sequence of binary64
// operations, so the bits are the same on every compiler.
#pragma once

#include "rosette_solver.hpp"

namespace tervalin {

// The gauge layout. rectangular: gauges at 0, 45 and 90 degrees (x, d, y);
// delta: gauges at 0, 60 and 120 degrees (a, b, c).
enum class RosetteLayout { rectangular, delta };

// "rectangular" or "delta".
[[nodiscard]] const char* rosette_layout_name(RosetteLayout layout) noexcept;

// Principal strains of a delta rosette from the 0 (a), 60 (b) and 120 (c)
// degree strains, through the equivalent rectangular state:
//   ex = a
//   ey = ((2 * b + 2 * c) - a) / 3
//   g  = (2 * (b - c)) / sqrt(3)            sqrt(3) the nearest binary64
//   m  = (ex + ey) / 2
//   r  = sqrt((ex - ey) * (ex - ey) + g * g) / 2
//   e1 = m + r,  e2 = m - r,  shear = e1 - e2
// each line evaluated left to right, one rounding per operation. This equals
// the closed form (a + b + c) / 3 +- (sqrt(2) / 3) sqrt((a - b)^2 + (b - c)^2
// + (c - a)^2) up to rounding. The radicand is a sum of squares, never
// negative. Three equal gauges give e1 = e2 exactly only when (3 a) / 3
// rounds back to a (integers of ordinary size do); otherwise e1 and e2 may
// differ by rounding noise of a few units in the last place. Never fails.
[[nodiscard]] PrincipalStrains solve_delta_rosette(double a, double b, double c) noexcept;

// Principal angle of a rectangular rosette: 0.5 atan2(2d - x - y, x - y) in
// degrees, formed as
//   n = (2 * d - x) - y,   t = x - y
//   angle = (atan2(n, t) / pi) * 90          pi the nearest binary64
// When n and t are both zero (e1 = e2: every direction is principal) the
// angle is 0; -90 (from atan2 = -pi) is returned as 90. There is no threshold:
// scaling the three strains by any factor that neither overflows nor
// underflows gives the same angle up to rounding.
[[nodiscard]] double principal_angle_rectangular(double x, double d, double y) noexcept;

// Principal angle of a delta rosette: 0.5 atan2(g, ex - ey) in degrees, with
// ex, ey, g as in solve_delta_rosette. Both atan2 arguments are multiplied by
// 3/2, which leaves the angle unchanged, so that they come straight from the
// gauges and three equal gauges give two exact zeros:
//   n = sqrt(3) * (b - c),   t = (2 * a - b) - c
//   angle = (atan2(n, t) / pi) * 90
// with the same zero and -90 rules as the rectangular angle.
[[nodiscard]] double principal_angle_delta(double a, double b, double c) noexcept;

// The layout's solver on the three gauges in file order: rectangular calls
// solve_principal_strains (same bits), delta calls solve_delta_rosette.
[[nodiscard]] inline PrincipalStrains solve_rosette(RosetteLayout layout, double g0, double g1,
                                                    double g2) noexcept {
    return layout == RosetteLayout::delta ? solve_delta_rosette(g0, g1, g2)
                                          : solve_principal_strains(g0, g1, g2);
}

// The layout's principal angle on the three gauges in file order.
[[nodiscard]] double principal_angle(RosetteLayout layout, double g0, double g1,
                                     double g2) noexcept;

}  // namespace tervalin
