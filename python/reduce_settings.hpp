// The settings of tervalin.reduce, read by the command line's rules into the
// command line's types: ReductionSettings and CorrectionRequest.
//
//   rosette "Delta"                 -> layout delta (any case)
//   modulus "200 GPa", poisson 0.3  -> material {200000, MPa}, 0.3
//                                      (blanks dropped, the unit in any case)
//   modulus "200", poisson 0.3      -> refused: 'modulus="200": not a finite positive
//                                      number with a unit of GPa, MPa, psi, ksi or Msi'
//   zero "100" or 100               -> zero_rows 100
//   zero "2s", "500 ms"             -> zero_seconds 2, 0.5
//   zero "2"                        -> zero_rows 2;  zero "2.5" -> refused
//   invert "x,d"                    -> x and d inverted
//   gauge_factor "2.0:2.10"         -> {2.0, 2.1}
//   transverse "0.02"               -> {0.02, 0.02, 0.02}
//   offsets "12,-8,5"               -> {12, -8, 5}
//   finish: zero and offsets both   -> refused: "zero and offsets exclude each other"
//   finish: gauge factor 2:0        -> refused: "gauge factor 2:0: both factors must be
//                                      finite numbers above zero" (correction_error)
//
// Each refusal is the text of a ValueError, naming the argument as typed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corrected_source.hpp"
#include "row_reduction.hpp"

namespace tervalin::python {

struct ReduceRequest {
    ReductionSettings settings;
    CorrectionRequest corrections;
};

// Why a setting cannot be taken; none when it can.
using Refusal = std::optional<std::string>;

[[nodiscard]] Refusal take_rosette(std::string_view text, ReduceRequest& request);
[[nodiscard]] Refusal take_material(std::string_view modulus, double poisson,
                                    ReduceRequest& request);
[[nodiscard]] Refusal take_invert(std::string_view text, ReduceRequest& request);
[[nodiscard]] Refusal take_zero(std::string_view text, ReduceRequest& request);
[[nodiscard]] Refusal take_zero_rows(std::int64_t rows, ReduceRequest& request);
[[nodiscard]] Refusal take_offsets(std::string_view text, ReduceRequest& request);
void take_offsets(const std::array<double, 3>& offsets, ReduceRequest& request);
[[nodiscard]] Refusal take_gauge_factor(std::string_view text, ReduceRequest& request);
void take_gauge_factor(double instrument, double gauge, ReduceRequest& request);
[[nodiscard]] Refusal take_transverse(std::string_view text, ReduceRequest& request);
void take_transverse(const std::array<double, 3>& kt, ReduceRequest& request);

// Checks the settings together, as the command line does once every option
// is read: the layout into the corrections, NU0 with a transverse
// sensitivity, the angle's shear threshold (only with the angle),
// correction_error.
[[nodiscard]] Refusal finish(ReduceRequest& request, bool time_given, double kt_poisson,
                             std::optional<double> angle_min_shear);

// The shortest text that reads back to `value`.
[[nodiscard]] std::string shortest(double value);

}  // namespace tervalin::python
