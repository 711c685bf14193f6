#include "strain_summary.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "number_format.hpp"
#include "output_buffer.hpp"

namespace tervalin {
namespace {

void take_larger(double& max, double value) noexcept {
    if (value > max) {
        max = value;
    }
}

void take_smaller(double& min, double value) noexcept {
    if (value < min) {
        min = value;
    }
}

bool take_if_greater_magnitude(double& peak, double value) noexcept {
    if (std::fabs(peak) < std::fabs(value)) {
        peak = value;
        return true;
    }
    return false;
}

// True when `value` became the peak; on equal magnitudes the earlier row keeps
// the peak, and its time.
bool take_peak(double& peak, std::optional<double>& when, double value, double time) noexcept {
    if (take_if_greater_magnitude(peak, value)) {
        when = time;
        return true;
    }
    return false;
}

// The summary is under 400 bytes: it goes out in one write.
using SummaryText = OutputBuffer<1024>;

// Appends `value` as "%8.4g".
void append_number(SummaryText& summary, double value) noexcept {
    if (char* const room = summary.reserve(kFormatBufferSize)) {
        summary.commit(format_g8_4(value, room));
    }
}

}  // namespace

void update_extremes(std::span<ChannelExtremes, kChannelCount> extremes,
                     const SampleRow& row) noexcept {
    const std::array<double, kChannelCount> strains{row.x, row.d, row.y};
    for (std::size_t c = 0; c < strains.size(); ++c) {
        take_larger(extremes[c].max, strains[c]);
    }
    for (std::size_t c = 0; c < strains.size(); ++c) {
        take_smaller(extremes[c].min, strains[c]);
    }
}

// Takes `value` when it passes the extreme (`larger`: upwards); NaN never does.
void take_extreme(TimedExtreme& extreme, double value, double time, bool larger) noexcept {
    const bool passes = !extreme.value ? !std::isnan(value)
                                       : (larger ? value > *extreme.value : value < *extreme.value);
    if (passes) {
        extreme.value = value;
        extreme.time = time;
    }
}

void ColumnRange::take(double value, double time) noexcept {
    take_extreme(max, value, time, true);
    take_extreme(min, value, time, false);
}

void StrainFigures::take(const ReducedRow& row) noexcept {
    if (rows_only) {
        ++rows;
        return;
    }
    const double time = row.sample.time;
    if (with_ranges) {
        ranges[0].take(row.strains.e1, time);
        ranges[1].take(row.strains.e2, time);
        ranges[2].take(row.strains.shear, time);
        if (with_angle) {
            ranges[3].take(row.angle, time);
        }
    }
    if (with_stresses) {  // the stress peaks are these ranges' ends
        ranges[4].take(row.stresses.s1, time);
        ranges[5].take(row.stresses.s2, time);
        ranges[6].take(row.stresses.tau_max, time);
        ranges[7].take(row.stresses.von_mises, time);
    }
    update_extremes(extremes, row.sample);
    if (take_peak(peaks.e1, peak_times.e1, row.strains.e1, time) && with_angle) {
        angle_at_peak_e1 = row.angle;
    }
    take_peak(peaks.e2, peak_times.e2, row.strains.e2, time);
    take_peak(peaks.shear, peak_times.shear, row.strains.shear, time);
    ++rows;
}

namespace {

// The bounds a block's rows are checked against: a row changes the figures
// only where it passes one of them.
struct FigureBounds {
    std::array<double, kChannelCount> max{};
    std::array<double, kChannelCount> min{};
    PeakStrains peaks;  // magnitudes
    std::array<double, kRangedColumnCount> range_max{};
    std::array<double, kRangedColumnCount> range_min{};
};

// The larger of `value` and `bound`; a NaN value never wins, as in take().
inline double above(double value, double bound) noexcept { return value > bound ? value : bound; }
// The smaller of `value` and `bound`; a NaN value never wins.
inline double below(double value, double bound) noexcept { return value < bound ? value : bound; }

// True when some row of `block` would change a figure other than the row
// count. The block's own extremes are found without a branch, then compared
// with the bounds from before the block: a row that passes none of these
// passes none of the bounds the block's earlier rows might have moved, for
// bounds only ever widen.
bool changes_figures(const FigureBounds& bounds, std::span<const ReducedRow> block,
                     bool ranged) noexcept {
    FigureBounds reached = bounds;
    for (const ReducedRow& row : block) {
        const SampleRow& s = row.sample;
        reached.max[0] = above(s.x, reached.max[0]);
        reached.min[0] = below(s.x, reached.min[0]);
        reached.max[1] = above(s.d, reached.max[1]);
        reached.min[1] = below(s.d, reached.min[1]);
        reached.max[2] = above(s.y, reached.max[2]);
        reached.min[2] = below(s.y, reached.min[2]);
        reached.peaks.e1 = above(std::fabs(row.strains.e1), reached.peaks.e1);
        reached.peaks.e2 = above(std::fabs(row.strains.e2), reached.peaks.e2);
        reached.peaks.shear = above(std::fabs(row.strains.shear), reached.peaks.shear);
    }
    if (ranged) {
        for (const ReducedRow& row : block) {
            const std::array<double, kRangedColumnCount> values{
                row.strains.e1,  row.strains.e2,  row.strains.shear,    row.angle,
                row.stresses.s1, row.stresses.s2, row.stresses.tau_max, row.stresses.von_mises};
            for (std::size_t c = 0; c < kRangedColumnCount; ++c) {
                reached.range_max[c] = above(values[c], reached.range_max[c]);
                reached.range_min[c] = below(values[c], reached.range_min[c]);
            }
        }
    }
    bool changes = reached.peaks.e1 > bounds.peaks.e1 || reached.peaks.e2 > bounds.peaks.e2 ||
                   reached.peaks.shear > bounds.peaks.shear;
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        changes = changes || reached.max[c] > bounds.max[c] || reached.min[c] < bounds.min[c];
    }
    for (std::size_t c = 0; c < kRangedColumnCount; ++c) {
        changes = changes || reached.range_max[c] > bounds.range_max[c] ||
                  reached.range_min[c] < bounds.range_min[c];
    }
    return changes;
}

}  // namespace

void StrainFigures::take(std::span<const ReducedRow> block) noexcept {
    if (rows_only) {
        rows += static_cast<std::int64_t>(block.size());
        return;
    }
    // Most rows of a long run change no extreme and no peak: a block is
    // checked first, branch-free, and taken row by row only when it would.
    const bool ranged = with_ranges || with_stresses;
    const std::array<bool, kRangedColumnCount> followed{
        with_ranges,   with_ranges,   with_ranges,   with_ranges && with_angle,
        with_stresses, with_stresses, with_stresses, with_stresses};
    FigureBounds bounds;
    bool row_by_row = false;
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        bounds.max[c] = extremes[c].max;
        bounds.min[c] = extremes[c].min;
    }
    bounds.peaks = {std::fabs(peaks.e1), std::fabs(peaks.e2), std::fabs(peaks.shear)};
    for (std::size_t c = 0; c < kRangedColumnCount; ++c) {
        const ColumnRange& column = ranges[c];
        if (!followed[c]) {  // no value passes these
            bounds.range_max[c] = std::numeric_limits<double>::infinity();
            bounds.range_min[c] = -std::numeric_limits<double>::infinity();
        } else if (column.max.value && column.min.value) {
            bounds.range_max[c] = *column.max.value;
            bounds.range_min[c] = *column.min.value;
        } else {
            row_by_row = true;  // the first value with a number sets the range
        }
    }
    if (row_by_row || changes_figures(bounds, block, ranged)) {
        for (const ReducedRow& row : block) {
            take(row);
        }
        return;
    }
    rows += static_cast<std::int64_t>(block.size());
}

bool print_strain_summary(std::span<const ChannelExtremes, kChannelCount> extremes,
                          const PeakStrains& peaks, std::FILE* out, SummaryStart start,
                          RosetteLayout layout) noexcept {
    static constexpr std::array<const char*, kChannelCount> kRectangularStarts{
        "\n X-axis: max= ", "\n 45 deg: max= ", "\n Y-axis: max= "};
    static constexpr std::array<const char*, kChannelCount> kDeltaStarts{
        "\n  0 deg: max= ", "\n 60 deg: max= ", "\n120 deg: max= "};
    const auto& kLineStarts = layout == RosetteLayout::delta ? kDeltaStarts : kRectangularStarts;
    SummaryText summary(out);
    if (start == SummaryStart::after_blank_lines) {
        summary.append("\n\n");
    }
    summary.append(" Strain Summary \n");
    for (std::size_t c = 0; c < kLineStarts.size(); ++c) {
        summary.append(kLineStarts[c]);
        append_number(summary, extremes[c].max);
        summary.append("  min= ");
        append_number(summary, extremes[c].min);
    }
    summary.append("\n");
    summary.append("\n max e1    = ");
    append_number(summary, peaks.e1);
    summary.append(" \n max e2    = ");
    append_number(summary, peaks.e2);
    summary.append(" \n max shear = ");
    append_number(summary, peaks.shear);
    summary.append(" \n");
    return summary.write_out();
}

bool print_stress_summary(const StressPeaks& peaks, StressUnit unit, std::FILE* out) noexcept {
    SummaryText summary(out);
    summary.append("\n Stress Summary (");
    summary.append(stress_unit_name(unit));
    summary.append(") \n");
    const std::array<std::pair<const char*, const TimedExtreme*>, 4> lines{{
        {"\n max s1    = ", &peaks.s1},
        {" \n min s2    = ", &peaks.s2},
        {" \n max tau   = ", &peaks.tau_max},
        {" \n von Mises = ", &peaks.von_mises},
    }};
    for (const auto& [label, extreme] : lines) {
        summary.append(label);
        if (extreme->value) {
            append_number(summary, *extreme->value);
        } else {
            summary.append("    none");
        }
    }
    summary.append(" \n");
    return summary.write_out();
}

}  // namespace tervalin
