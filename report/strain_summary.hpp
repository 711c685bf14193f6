// Channel extremes, peak strains and the console strain summary.
//
// With no row read the summary shows the seeds and zero peaks:
//   "\n X-axis: max=  -1e+090  min=   1e+090"  ...  "\n max e1    =        0 "
// A delta rosette's channel lines read "\n  0 deg: max= ", "\n 60 deg: max= ",
// "\n120 deg: max= ". The stress summary, when a run computes stresses:
//   "\n Stress Summary (MPa) \n\n max s1    =    98.35 \n min s2    =   -55.49 "
//   "\n max tau   =    76.92 \n von Mises =    134.9 \n"   (no row: "    none")
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

#include "material_law.hpp"
#include "rosette_geometry.hpp"
#include "rosette_solver.hpp"
#include "row_reduction.hpp"
#include "sample_row.hpp"

namespace tervalin {

// Magnitude of the extremes' seeds: any strain read replaces them.
inline constexpr double kExtremeSeed = 1e90;

// The largest and smallest strain of one channel so far (microstrain).
struct ChannelExtremes {
    double max = -kExtremeSeed;
    double min = kExtremeSeed;
};

// The e1, e2 and shear of greatest magnitude so far, sign kept (microstrain).
struct PeakStrains {
    double e1 = 0.0;
    double e2 = 0.0;
    double shear = 0.0;
};

// The time of the first row that set each peak; empty while a peak is its seed.
struct PeakTimes {
    std::optional<double> e1;
    std::optional<double> e2;
    std::optional<double> shear;
};

// A stress extreme and the time of the first row that reached it; both empty
// before any row (or while every value was not a number).
struct TimedExtreme {
    std::optional<double> value;
    std::optional<double> time;
};

// The largest s1, the smallest s2, the largest tau_max and von Mises.
struct StressPeaks {
    TimedExtreme s1;
    TimedExtreme s2;
    TimedExtreme tau_max;
    TimedExtreme von_mises;
};

// The largest and the smallest value of one output column, each with the
// time of the first row that reached it; empty before any row with a value
// (values that are not numbers are passed over).
struct ColumnRange {
    TimedExtreme max;
    TimedExtreme min;

    void take(double value, double time) noexcept;
};

// The output columns a range is kept for, in the order of the file's columns.
enum class RangedColumn : std::size_t { e1, e2, shear, angle, s1, s2, tau_max, von_mises };
inline constexpr std::size_t kRangedColumnCount = 8;

// Everything the summaries tell of a run, taken in row by row.
struct StrainFigures {
    // Follows the angle and the stresses when the run computes them.
    explicit StrainFigures(const ReductionSettings& settings = {}) noexcept
        : with_angle(settings.angle), with_stresses(settings.material.has_value()) {}

    std::array<ChannelExtremes, kChannelCount> extremes{};
    PeakStrains peaks;
    PeakTimes peak_times;
    std::int64_t rows = 0;
    bool with_angle = false;     // follow the angle at the peak e1
    bool with_stresses = false;  // follow the stress peaks
    std::optional<double> angle_at_peak_e1;
    // Every output column's largest and smallest value: the strains' and the
    // angle's with `with_ranges`, the stresses' whenever the run computes them.
    bool with_ranges = false;
    std::array<ColumnRange, kRangedColumnCount> ranges{};
    // Counts the rows and follows nothing else: for a run that shows no figures.
    bool rows_only = false;

    [[nodiscard]] const ColumnRange& range(RangedColumn column) const noexcept {
        return ranges[static_cast<std::size_t>(column)];
    }
    // The stress summary's values, from the stresses' ranges.
    [[nodiscard]] StressPeaks stress_peaks() const noexcept {
        return {range(RangedColumn::s1).max, range(RangedColumn::s2).min,
                range(RangedColumn::tau_max).max, range(RangedColumn::von_mises).max};
    }

    // Takes in one row: its strains, its results and its time.
    void take(const ReducedRow& row) noexcept;
    // Takes in rows in order, as take() one by one.
    void take(std::span<const ReducedRow> rows) noexcept;
};

// Takes in one row's strains; equal values change nothing.
void update_extremes(std::span<ChannelExtremes, kChannelCount> extremes,
                     const SampleRow& row) noexcept;

// Where the summary starts: after the two line ends that set it apart in the
// dialogue, or at its " Strain Summary " line itself.
enum class SummaryStart { after_blank_lines, at_heading };

// Prints the strain summary, numbers as "%8.4g" (see number_format.hpp);
// false when the write failed.
bool print_strain_summary(std::span<const ChannelExtremes, kChannelCount> extremes,
                          const PeakStrains& peaks, std::FILE* out,
                          SummaryStart start = SummaryStart::after_blank_lines,
                          RosetteLayout layout = RosetteLayout::rectangular) noexcept;

// Prints the stress summary that follows the strain summary; false when the
// write failed.
bool print_stress_summary(const StressPeaks& peaks, StressUnit unit, std::FILE* out) noexcept;

}  // namespace tervalin
