#include "row_reduction.hpp"

#include <limits>

namespace tervalin {
namespace {

// One row's results into `row`, field by field: a loop over many rows keeps
// the settings' tests out of its way and builds no row twice.
inline void reduce_into(const ReductionSettings& settings, const SampleRow& sample,
                        ReducedRow& row) noexcept {
    row.sample = sample;
    row.strains = solve_rosette(settings.layout, sample.x, sample.d, sample.y);
    row.angle = 0.0;
    if (settings.angle) {
        row.angle = principal_angle(settings.layout, sample.x, sample.d, sample.y);
        if (row.strains.shear < settings.angle_min_shear) {
            row.angle = std::numeric_limits<double>::quiet_NaN();
        }
    }
    row.stresses = {};
    if (settings.material) {
        row.stresses = plane_stresses(row.strains, settings.material->modulus.value,
                                      settings.material->poisson);
    }
}

}  // namespace

ReducedRow reduce_row(const ReductionSettings& settings, const SampleRow& sample) noexcept {
    ReducedRow row;
    reduce_into(settings, sample, row);
    return row;
}

void reduce_rows(const ReductionSettings& settings, std::span<const SampleRow> samples,
                 std::span<ReducedRow> rows) noexcept {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        reduce_into(settings, samples[i], rows[i]);
    }
}

}  // namespace tervalin
