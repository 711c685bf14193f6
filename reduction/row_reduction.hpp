// One row's way from three gauge strains to the results every report takes.
//
//   reduce_row({}, {0.001, 400, 300, 0}) -> strains {423.60679774997897,
//                                           -23.606797749978966, 447.21359549995793}
//   reduce_row({rectangular, angle, 200 GPa as 200000 MPa, 0.3}, {0, 475, -225, -325})
//     -> strains {575, -425, 1000}, angle -18.434949, stresses s1 98.351648,
//        s2 -55.494505, tau_max 76.923077, von Mises 134.94689 (MPa)
//   reduce_row({rectangular, angle, angle_min_shear 10}, {0, 3, 3, 3})
//     -> strains {3, 3, 0}: angle NaN (no direction where the strains are equal)
#pragma once

#include <optional>
#include <span>

#include "material_law.hpp"
#include "rosette_geometry.hpp"
#include "rosette_solver.hpp"
#include "sample_row.hpp"

namespace tervalin {

// The material whose stresses a run reports: E in the stress unit, and
// Poisson's ratio.
struct Material {
    Modulus modulus;
    double poisson = 0.0;
};

// What a run computes; the default is the principal strains of a rectangular
// rosette alone.
struct ReductionSettings {
    RosetteLayout layout = RosetteLayout::rectangular;
    bool angle = false;
    // The angle is NaN, undefined, where the maximum shear strain is below
    // this many microstrain (0: never; the shear is never negative).
    double angle_min_shear = 0.0;
    std::optional<Material> material;
};

// A row as read and what was computed from it; the angle and the stresses
// are zero when the settings did not ask for them.
struct ReducedRow {
    SampleRow sample;
    PrincipalStrains strains;
    double angle = 0.0;
    PrincipalStresses stresses;
};

[[nodiscard]] ReducedRow reduce_row(const ReductionSettings& settings,
                                    const SampleRow& sample) noexcept;

// reduce_row on every sample, each result into the same place of `rows`,
// which holds at least as many.
void reduce_rows(const ReductionSettings& settings, std::span<const SampleRow> samples,
                 std::span<ReducedRow> rows) noexcept;

}  // namespace tervalin
