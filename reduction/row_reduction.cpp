#include "row_reduction.hpp"

#include <limits>

namespace tervalin {

ReducedRow reduce_row(const ReductionSettings& settings, const SampleRow& sample) noexcept {
    ReducedRow row;
    row.sample = sample;
    row.strains = solve_rosette(settings.layout, sample.x, sample.d, sample.y);
    if (settings.angle) {
        row.angle = principal_angle(settings.layout, sample.x, sample.d, sample.y);
        if (row.strains.shear < settings.angle_min_shear) {
            row.angle = std::numeric_limits<double>::quiet_NaN();
        }
    }
    if (settings.material) {
        row.stresses = plane_stresses(row.strains, settings.material->modulus.value,
                                      settings.material->poisson);
    }
    return row;
}

}  // namespace tervalin
