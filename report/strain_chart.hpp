// An SVG chart of a run, reduced as the rows stream by, in constant memory
// (the reduction: time_buckets.hpp; the axes: chart_axes.hpp; the text of
// file names and labels: xml_text.hpp).
//
// The picture: 1200 x 700, white, the title on top, one to three panels
// stacked under it on a shared time axis. Each panel has a legend above its
// plot, light grid lines at round ticks (1, 2 or 5 times a power of ten),
// value ticks at the left and its quantity label turned upright beside them;
// the time ticks and "Time (s)" are under the last panel. Series are drawn in
// Okabe-Ito blue, vermillion and bluish green, first series on top; one pixel
// column holds at most a vertical stroke from its smallest to its largest
// value. A pixel column where a value was not finite is left out, which
// breaks the line. Plot boxes (left, top, right, bottom), framed on the
// pixels just outside; time spans their width, values run from 6 pixels
// above the bottom to 6 below the top:
//
//   one panel:    (90, 72, 1180, 636)
//   two panels:   (90, 72, 1180, 336), (90, 372, 1180, 636)
//   three panels: (90, 72, 1180, 236), (90, 272, 1180, 436), (90, 472, 1180, 636)
//
// Values round outward to the ticks, time spans the rows' times exactly:
// e1 from -150 to 900 on one panel runs from -200 to 1000, ticks every 200.
// A run with no row says "No rows".
//
// A panel may say its series wrap with a period (the principal angle, in
// degrees: 180). Their line then also breaks wherever two consecutive values
// differ by more than half the period (time_buckets.hpp), inside a pixel
// column or between two: no stroke or segment spans the wrap. A column with
// wraps inside draws the stroke of its values before the first wrap and,
// apart, that of its values after the last; values between wraps are left
// out. The series of a panel without a period are drawn as if none had one.
//
//   rows 60, 75, 89, -89, -75, -60, a column each
//     -> a line from 60 up to 89, another from -89 to -60; nothing between
//   rows 89, -89, 89, -89, 89, -88 in one column, the line so far near 89
//     -> the line so far ends at 89; a new one starts at -88 in that column
//   rows 89, 10, -70 (the direction turns through 0)
//     -> one line, as without a period
//
// Only the constructor allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "chart_axes.hpp"
#include "time_buckets.hpp"

namespace tervalin {

class SvgWriter;

inline constexpr int kChartWidth = 1200;
inline constexpr int kChartHeight = 700;
inline constexpr std::size_t kMaxPanels = 3;
inline constexpr std::size_t kMaxSeriesPerPanel = 3;
// The value axis runs from this far above a plot box's bottom to this far
// below its top.
inline constexpr int kChartValueInset = 6;
// Buckets kept per series: about two per pixel column once the range is known.
inline constexpr std::size_t kChartBuckets = 2048;

struct PlotBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    [[nodiscard]] int width() const noexcept { return right - left; }
    [[nodiscard]] int height() const noexcept { return bottom - top; }
};

// Where panel `panel` of `panel_count` (1 to 3) draws its series.
[[nodiscard]] PlotBox plot_box(std::size_t panel, std::size_t panel_count) noexcept;

// One stacked panel: "Strain (µε)" with series "e1", "e2", "max shear", say.
struct ChartPanel {
    std::string quantity;
    std::vector<std::string> series;
    // Its series wrap with this period ("Angle (°)": 180); 0: they do not.
    double wrap_period = 0.0;
};

class StrainChart {
public:
    // 1 to 3 panels of 1 to 3 series each, else std::invalid_argument.
    StrainChart(std::string title, std::vector<ChartPanel> panels);

    // Every series of every panel in order, values in the panels' units.
    void add_row(double time, std::span<const double> values) noexcept {
        buckets_.add(time, values);
    }

    [[nodiscard]] std::int64_t rows() const noexcept { return buckets_.rows(); }
    [[nodiscard]] std::size_t series_count() const noexcept { return buckets_.series_count(); }
    [[nodiscard]] const TimeBuckets& buckets() const noexcept { return buckets_; }

    // Writes the whole SVG file (under 400 KB); false when a write or the
    // final flush failed.
    [[nodiscard]] bool write_svg(std::FILE* out) const noexcept;

private:
    struct Panel {
        std::string quantity;             // XML text
        std::vector<std::string> series;  // XML text
        std::size_t first_series = 0;
    };

    // Panel `p`: its grid, labels, legend, series and frame.
    void write_panel(SvgWriter& w, std::size_t p, const AxisTicks& time) const noexcept;

    std::string title_;  // XML text
    std::vector<Panel> panels_;
    TimeBuckets buckets_;
};

}  // namespace tervalin
