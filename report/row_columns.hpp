// The columns of the principal strain file: time, e1, e2 and max shear, then
// the principal angle and the four stresses when a run computes them.
//
//   csv_header({})                              -> "time_s,e1_ue,e2_ue,max_shear_ue"
//   csv_header({.angle = true, .stresses = true, .unit = StressUnit::ksi})
//     -> "time_s,e1_ue,e2_ue,max_shear_ue,angle_deg,s1_ksi,s2_ksi,tau_max_ksi,von_mises_ksi"
//   csv_header({.gauges = true, .layout = RosetteLayout::delta})
//     -> "time_s,e1_ue,e2_ue,max_shear_ue,a_ue,b_ue,c_ue"
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "line_writer.hpp"
#include "material_law.hpp"
#include "row_reduction.hpp"

namespace tervalin {

// How the principal strain file writes its rows.
enum class FileFormat { classic, csv };

struct RowColumns {
    bool angle = false;
    bool stresses = false;
    StressUnit unit = StressUnit::mpa;
    // The row's gauge strains, as corrected, last: x_ue, d_ue, y_ue, or
    // a_ue, b_ue, c_ue for a delta rosette.
    bool gauges = false;
    RosetteLayout layout = RosetteLayout::rectangular;
};

// The columns a run's settings call for.
[[nodiscard]] RowColumns columns_for(const ReductionSettings& settings) noexcept;

// The row's fields in column order into `fields`; returns how many.
std::size_t row_fields(const RowColumns& columns, const ReducedRow& row,
                       std::span<double, kMaxLineFields> fields) noexcept;

// The CSV header line, without its line end.
[[nodiscard]] std::string csv_header(const RowColumns& columns);

}  // namespace tervalin
