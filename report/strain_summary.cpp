#include "strain_summary.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "number_format.hpp"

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

// Collects the summary text so it goes out in one write.
class SummaryText {
public:
    void text(const char* piece) noexcept {
        const std::size_t length = std::strlen(piece);
        std::memcpy(cursor_, piece, length);
        cursor_ += length;
    }
    void number(double value) noexcept { cursor_ += format_g8_4(value, cursor_); }
    bool write_to(std::FILE* out, std::size_t skip) const noexcept {
        const auto size = static_cast<std::size_t>(cursor_ - text_.data()) - skip;
        return std::fwrite(text_.data() + skip, 1, size, out) == size;
    }

private:
    std::array<char, 1024> text_{};  // the summary is under 400 bytes
    char* cursor_ = text_.data();
};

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

void StrainFigures::take(const ReducedRow& row) noexcept {
    update_extremes(extremes, row.sample);
    const double time = row.sample.time;
    if (take_peak(peaks.e1, peak_times.e1, row.strains.e1, time) && with_angle) {
        angle_at_peak_e1 = row.angle;
    }
    if (with_stresses) {
        take_extreme(stress_peaks.s1, row.stresses.s1, time, true);
        take_extreme(stress_peaks.s2, row.stresses.s2, time, false);
        take_extreme(stress_peaks.tau_max, row.stresses.tau_max, time, true);
        take_extreme(stress_peaks.von_mises, row.stresses.von_mises, time, true);
    }
    take_peak(peaks.e2, peak_times.e2, row.strains.e2, time);
    take_peak(peaks.shear, peak_times.shear, row.strains.shear, time);
    ++rows;
}

bool print_strain_summary(std::span<const ChannelExtremes, kChannelCount> extremes,
                          const PeakStrains& peaks, std::FILE* out, SummaryStart start,
                          RosetteLayout layout) noexcept {
    static constexpr std::array<const char*, kChannelCount> kRectangularStarts{
        "\n X-axis: max= ", "\n 45 deg: max= ", "\n Y-axis: max= "};
    static constexpr std::array<const char*, kChannelCount> kDeltaStarts{
        "\n  0 deg: max= ", "\n 60 deg: max= ", "\n120 deg: max= "};
    const auto& kLineStarts = layout == RosetteLayout::delta ? kDeltaStarts : kRectangularStarts;
    SummaryText summary;
    summary.text("\n\n Strain Summary \n");
    for (std::size_t c = 0; c < kLineStarts.size(); ++c) {
        summary.text(kLineStarts[c]);
        summary.number(extremes[c].max);
        summary.text("  min= ");
        summary.number(extremes[c].min);
    }
    summary.text("\n");
    summary.text("\n max e1    = ");
    summary.number(peaks.e1);
    summary.text(" \n max e2    = ");
    summary.number(peaks.e2);
    summary.text(" \n max shear = ");
    summary.number(peaks.shear);
    summary.text(" \n");
    return summary.write_to(out, start == SummaryStart::at_heading ? 2 : 0);
}

bool print_stress_summary(const StressPeaks& peaks, StressUnit unit, std::FILE* out) noexcept {
    SummaryText summary;
    summary.text("\n Stress Summary (");
    summary.text(stress_unit_name(unit));
    summary.text(") \n");
    const std::array<std::pair<const char*, const TimedExtreme*>, 4> lines{{
        {"\n max s1    = ", &peaks.s1},
        {" \n min s2    = ", &peaks.s2},
        {" \n max tau   = ", &peaks.tau_max},
        {" \n von Mises = ", &peaks.von_mises},
    }};
    for (const auto& [label, extreme] : lines) {
        summary.text(label);
        if (extreme->value) {
            summary.number(*extreme->value);
        } else {
            summary.text("    none");
        }
    }
    summary.text(" \n");
    return summary.write_to(out, 0);
}

}  // namespace tervalin
