// Channel extremes, peak strains and the console strain summary.
//
// With no row read the summary shows the seeds and zero peaks:
//   "\n X-axis: max=  -1e+090  min=   1e+090"  ...  "\n max e1    =        0 "
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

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

// Everything the summaries tell of a run, taken in row by row.
struct StrainFigures {
    std::array<ChannelExtremes, kChannelCount> extremes{};
    PeakStrains peaks;
    PeakTimes peak_times;
    std::int64_t rows = 0;

    // Takes in one row: its strains, its results and its time.
    void take(const ReducedRow& row) noexcept;
};

// Takes in one row's strains; equal values change nothing.
void update_extremes(std::span<ChannelExtremes, kChannelCount> extremes,
                     const SampleRow& row) noexcept;

// Takes in one row's results; on equal magnitudes the earlier value stays.
void update_peaks(PeakStrains& peaks, const PrincipalStrains& strains) noexcept;

// Where the summary starts: after the two line ends that set it apart in the
// dialogue, or at its " Strain Summary " line itself.
enum class SummaryStart { after_blank_lines, at_heading };

// Prints the strain summary, numbers as "%8.4g" (see number_format.hpp);
// false when the write failed.
bool print_strain_summary(std::span<const ChannelExtremes, kChannelCount> extremes,
                          const PeakStrains& peaks, std::FILE* out,
                          SummaryStart start = SummaryStart::after_blank_lines) noexcept;

}  // namespace tervalin
