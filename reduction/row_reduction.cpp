#include "row_reduction.hpp"

namespace tervalin {

ReducedRow reduce_row(const ReductionSettings& /*settings*/, const SampleRow& sample) noexcept {
    ReducedRow row;
    row.sample = sample;
    row.strains = solve_principal_strains(sample.x, sample.d, sample.y);
    return row;
}

}  // namespace tervalin
