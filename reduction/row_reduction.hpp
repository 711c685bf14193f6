// One row's way from three gauge strains to the results every report takes.
//
//   reduce_row({}, {0.001, 400, 300, 0}) -> strains {423.60679774997897,
//                                           -23.606797749978966, 447.21359549995793}
#pragma once

#include "rosette_solver.hpp"
#include "sample_row.hpp"

namespace tervalin {

// What a run computes beyond the principal strains; the default is the
// principal strains of a rectangular rosette alone.
struct ReductionSettings {};

// A row as read and what was computed from it.
struct ReducedRow {
    SampleRow sample;
    PrincipalStrains strains;
};

[[nodiscard]] ReducedRow reduce_row(const ReductionSettings& settings,
                                    const SampleRow& sample) noexcept;

}  // namespace tervalin
