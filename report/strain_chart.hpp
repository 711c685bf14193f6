// An SVG chart of a run, reduced as the rows stream by, in constant memory.
//
// Rows go into time buckets: for each series, each bucket keeps only the
// smallest and largest finite value of the rows whose time falls in it, and
// whether one of them was not finite. The time range is not known until the
// end, so the first two distinct times are put half the buckets apart and,
// whenever a time falls outside the buckets, neighbouring buckets are merged
// in pairs, doubling the range to the left or to the right. A one-row spike
// among ten million rows stays in its bucket's largest value.
//
//   times 0, 1 in 8 buckets -> width 0.25: bucket i holds [-0.125 + 0.25 i, 0.125 + 0.25 i)
//   then time 2             -> merged once: width 0.5, from -0.125
//   then time 9             -> merged twice more: width 2, from -0.125
//   then time -3            -> merged to the left: width 4, from -16.125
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
//   three panels: (90, 72, 1180, 236), (90, 272, 1180, 436), (90, 472, 1180, 636)
//
// Axes: values round outward to the ticks, time spans the rows' times
// exactly, ticks inside:
//
//   value_axis(-150, 900, 10)  -> -200 to 1000, ticks every 200
//   value_axis(-1, 1, 10)      -> -1 to 1, ticks every 0.2
//   time_axis(0, 99.999, 10)   -> 0 to 99.999, ticks 0, 10, ..., 90
//   format_tick(-7, 2, -1)     -> "-1.4"    (-7 ticks of 2 x 10^-1)
//   format_tick(3, 5, 8)       -> "1.5e+09"
//
// Text: '&', '<', '>', '"' and '\'' become entities; bytes that are not
// UTF-8, and characters XML does not allow, become U+FFFD:
//
//   xml_text("x<1 & \"d\"", 20)   -> "x&lt;1 &amp; &quot;d&quot;"
//   xml_text("a\xFF" "b", 20)     -> "a\xEF\xBF\xBD" "b"
//   xml_text("abcdef", 4)         -> "abc\xE2\x80\xA6"   (cut with an ellipsis)
//
// Only the constructors and xml_text allocate. A run with no row says "No rows".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tervalin {

// ---------------------------------------------------------------- reduction

// What one bucket holds of one series.
struct BucketExtent {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    bool gap = false;  // a row here had a value that was not finite

    [[nodiscard]] bool has_value() const noexcept { return min <= max; }
    [[nodiscard]] bool empty() const noexcept { return !has_value() && !gap; }
};

// Streaming min/max per time bucket for a fixed set of series.
class TimeBuckets {
public:
    // `bucket_count` is rounded up to an even number of at least 2.
    TimeBuckets(std::size_t series_count, std::size_t bucket_count);

    // Takes one row: its time and one value per series; missing values count
    // as not finite, extra ones are ignored. A row whose time is not finite is
    // counted but placed nowhere. Never allocates.
    void add(double time, std::span<const double> values) noexcept;

    [[nodiscard]] std::int64_t rows() const noexcept { return rows_; }
    // Rows with a finite time, the ones in the buckets.
    [[nodiscard]] std::int64_t placed_rows() const noexcept { return placed_; }
    // Smallest and largest finite time taken; meaningless while placed_rows() is 0.
    [[nodiscard]] double first_time() const noexcept { return first_time_; }
    [[nodiscard]] double last_time() const noexcept { return last_time_; }

    // Bucket i holds the times in [origin + i * width, origin + (i + 1) * width).
    // While every placed row has the same time, width is 0 and bucket 0 holds them.
    [[nodiscard]] double origin() const noexcept { return origin_; }
    [[nodiscard]] double width() const noexcept { return width_; }

    [[nodiscard]] std::size_t bucket_count() const noexcept { return bucket_count_; }
    [[nodiscard]] std::size_t series_count() const noexcept { return series_count_; }
    [[nodiscard]] const BucketExtent& at(std::size_t series, std::size_t bucket) const noexcept {
        return extents_[bucket * series_count_ + series];
    }

private:
    [[nodiscard]] std::size_t bucket_of(double time) noexcept;
    void spread(double time) noexcept;
    bool grow(bool to_the_left) noexcept;
    void merge_into(std::size_t to, std::size_t from_a, std::size_t from_b) noexcept;
    void clear(std::size_t first, std::size_t last) noexcept;

    std::size_t series_count_;
    std::size_t bucket_count_;
    std::vector<BucketExtent> extents_;  // bucket-major: a row touches one run
    std::int64_t rows_ = 0;
    std::int64_t placed_ = 0;
    double first_time_ = 0.0;
    double last_time_ = 0.0;
    double origin_ = 0.0;
    double width_ = 0.0;
};

// ---------------------------------------------------------------- axes

// Ticks at k * mantissa * 10^exponent for k = first to last; the axis spans lo to hi.
struct AxisTicks {
    double lo = 0.0;
    double hi = 1.0;
    std::int64_t first = 0;
    std::int64_t last = 0;
    int mantissa = 1;  // 1, 2 or 5
    int exponent = 0;

    [[nodiscard]] double tick(std::int64_t k) const noexcept;
};

// About `target` intervals; lo and hi rounded outward to ticks. An empty
// range widens to about 1% of the value, at least 1 either way.
[[nodiscard]] AxisTicks value_axis(double min, double max, int target) noexcept;
// Spans min to max exactly, with the ticks that fall inside.
[[nodiscard]] AxisTicks time_axis(double min, double max, int target) noexcept;

// Room a tick label needs; no terminator is written.
inline constexpr std::size_t kTickTextSize = 32;
// Writes k * mantissa * 10^exponent exactly, plain for 10^-6 to below 10^7,
// else as "d.ddde+XX"; returns the length.
std::size_t format_tick(std::int64_t k, int mantissa, int exponent, char* out) noexcept;

// `text` as XML character data, cut to `max_characters` characters (the last
// being an ellipsis when cut).
[[nodiscard]] std::string xml_text(std::string_view text, std::size_t max_characters);

// ---------------------------------------------------------------- the chart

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

    std::string title_;  // XML text
    std::vector<Panel> panels_;
    TimeBuckets buckets_;
};

}  // namespace tervalin
