#include "strain_chart.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "svg_writer.hpp"
#include "xml_text.hpp"

namespace tervalin {

// ================================================================ layout

namespace {

constexpr int kPlotLeft = 90;
constexpr int kPlotRight = 1180;
constexpr int kPanelsTop = 48;
constexpr int kPanelsHeight = 600;
constexpr int kLegendRoom = 24;
constexpr int kPanelGap = 12;
constexpr std::size_t kTitleCharacters = 120;
constexpr std::size_t kLabelCharacters = 48;

constexpr std::array<const char*, kMaxSeriesPerPanel> kColours{"#0072B2", "#D55E00", "#009E73"};

}  // namespace

PlotBox plot_box(std::size_t panel, std::size_t panel_count) noexcept {
    const std::size_t count = std::clamp<std::size_t>(panel_count, 1, kMaxPanels);
    const int slot = kPanelsHeight / static_cast<int>(count);
    const int top = kPanelsTop + static_cast<int>(std::min(panel, count - 1)) * slot;
    return {kPlotLeft, top + kLegendRoom, kPlotRight, top + slot - kPanelGap};
}

StrainChart::StrainChart(std::string title, std::vector<ChartPanel> panels)
    : title_(xml_text(title, kTitleCharacters)), buckets_(0, 2) {
    if (panels.empty() || panels.size() > kMaxPanels) {
        throw std::invalid_argument("a chart has 1 to 3 panels");
    }
    std::size_t series = 0;
    std::vector<double> periods;
    for (ChartPanel& p : panels) {
        if (p.series.empty() || p.series.size() > kMaxSeriesPerPanel) {
            throw std::invalid_argument("a chart panel has 1 to 3 series");
        }
        Panel panel;
        panel.quantity = xml_text(p.quantity, kLabelCharacters);
        for (const std::string& name : p.series) {
            panel.series.push_back(xml_text(name, kLabelCharacters));
        }
        panel.first_series = series;
        series += p.series.size();
        periods.resize(series, p.wrap_period);
        panels_.push_back(std::move(panel));
    }
    buckets_ = TimeBuckets(series, kChartBuckets, periods);
}

// ================================================================ writing

namespace {

// Maps values onto pixels of a plot box.
struct Scale {
    double lo;
    double hi;
    double from;  // pixel of lo
    double to;    // pixel of hi

    [[nodiscard]] double operator()(double v) const noexcept {
        return from + (v - lo) / (hi - lo) * (to - from);
    }
};

// The middle of the pixel a hairline at `v` falls in: one-pixel lines stay sharp.
double snapped(double v) noexcept { return std::floor(v) + 0.5; }

// Time across every plot box.
Scale time_scale(const AxisTicks& time) noexcept {
    return {time.lo, time.hi, static_cast<double>(kPlotLeft), static_cast<double>(kPlotRight)};
}

// One panel's plot box and value axis.
struct PanelAxes {
    PlotBox box;
    AxisTicks values;
    Scale y;
    bool has_values;  // a finite value to draw
};

// The smallest and largest finite value of every series of a panel.
std::pair<double, double> panel_range(const TimeBuckets& buckets, std::size_t first,
                                      std::size_t count) noexcept {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (std::size_t b = 0; b < buckets.bucket_count(); ++b) {
        for (std::size_t s = first; s < first + count; ++s) {
            lo = std::min(lo, buckets.at(s, b).min);
            hi = std::max(hi, buckets.at(s, b).max);
        }
    }
    return {lo, hi};
}

PanelAxes panel_axes(const TimeBuckets& buckets, std::size_t first_series, std::size_t series_count,
                     const PlotBox& box) noexcept {
    const auto [min, max] = panel_range(buckets, first_series, series_count);
    const AxisTicks values = value_axis(min, max, std::clamp(box.height() / 40, 3, 10));
    const Scale y{values.lo, values.hi, static_cast<double>(box.bottom - kChartValueInset),
                  static_cast<double>(box.top + kChartValueInset)};
    return {box, values, y, buckets.placed_rows() > 0 && min <= max};
}

// The XML declaration, the opening svg tag, the title and the white ground.
void write_head(SvgWriter& w, std::string_view title) noexcept {
    w.text(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"1200\" "
        "height=\"700\" viewBox=\"0 0 1200 700\" font-family=\"sans-serif\">\n<title>");
    w.text(title);
    w.text(
        "</title>\n<rect width=\"1200\" height=\"700\" fill=\"#FFFFFF\"/>\n"
        "<text x=\"600\" y=\"30\" text-anchor=\"middle\" font-size=\"18\" "
        "font-weight=\"bold\" fill=\"#222222\">");
    w.text(title);
    w.text("</text>\n");
}

// Clip path "c<p>" holds the series of panel p inside its plot box.
void write_clip_paths(SvgWriter& w, std::size_t panel_count) noexcept {
    w.text("<defs>");
    for (std::size_t p = 0; p < panel_count; ++p) {
        const PlotBox box = plot_box(p, panel_count);
        w.text("<clipPath id=\"c");
        w.integer(static_cast<int>(p));
        w.text("\"><rect x=\"");
        w.integer(box.left);
        w.text("\" y=\"");
        w.integer(box.top);
        w.text("\" width=\"");
        w.integer(box.width());
        w.text("\" height=\"");
        w.integer(box.height());
        w.text("\"/></clipPath>");
    }
    w.text("</defs>\n");
}

// Light lines across the plot at the time ticks and, when the panel has
// values, at the value ticks.
void write_grid(SvgWriter& w, const AxisTicks& time, const PanelAxes& panel) noexcept {
    const Scale x = time_scale(time);
    const PlotBox& box = panel.box;
    w.text("<path fill=\"none\" stroke=\"#E0E0E0\" stroke-width=\"1\" d=\"");
    for (std::int64_t k = time.first; k <= time.last; ++k) {
        w.character('M');
        w.number(snapped(x(time.tick(k))));
        w.character(' ');
        w.integer(box.top);
        w.character('V');
        w.integer(box.bottom);
    }
    if (panel.has_values) {
        for (std::int64_t k = panel.values.first; k <= panel.values.last; ++k) {
            w.character('M');
            w.integer(box.left);
            w.character(' ');
            w.number(snapped(panel.y(panel.values.tick(k))));
            w.character('H');
            w.integer(box.right);
        }
    }
    w.text("\"/>\n");
}

// The value tick labels, right-aligned left of the plot.
void write_value_ticks(SvgWriter& w, const PanelAxes& panel) noexcept {
    w.text("<g font-size=\"12\" text-anchor=\"end\" fill=\"#333333\">");
    for (std::int64_t k = panel.values.first; k <= panel.values.last; ++k) {
        w.text("<text x=\"");
        w.integer(panel.box.left - 6);
        w.text("\" y=\"");
        w.number(snapped(panel.y(panel.values.tick(k))) + 4.0);
        w.text("\">");
        w.tick(panel.values, k);
        w.text("</text>");
    }
    w.text("</g>\n");
}

// The quantity, turned upright at the picture's left edge.
void write_quantity_label(SvgWriter& w, const PlotBox& box, std::string_view quantity) noexcept {
    const int middle = (box.top + box.bottom) / 2;
    w.text("<text x=\"22\" y=\"");
    w.integer(middle);
    w.text("\" transform=\"rotate(-90 22 ");
    w.integer(middle);
    w.text(")\" text-anchor=\"middle\" font-size=\"14\" fill=\"#222222\">");
    w.text(quantity);
    w.text("</text>\n");
}

// Above the plot: a swatch and the name of each series.
void write_legend(SvgWriter& w, const PlotBox& box, std::span<const std::string> series) noexcept {
    double legend_x = box.left;
    for (std::size_t s = 0; s < series.size(); ++s) {
        w.text("<path stroke=\"");
        w.text(kColours[s]);
        w.text("\" stroke-width=\"3\" d=\"M");
        w.number(legend_x);
        w.character(' ');
        w.integer(box.top - 10);
        w.text("h24\"/><text x=\"");
        w.number(legend_x + 30);
        w.text("\" y=\"");
        w.integer(box.top - 6);
        w.text("\" font-size=\"13\" fill=\"#222222\">");
        w.text(series[s]);
        w.text("</text>\n");
        // Roughly 7.5 pixels a character at 13 pixels, and a space.
        legend_x += 30 + 7.5 * static_cast<double>(series[s].size()) + 24;
    }
}

// The pixel column (0 to columns - 1) a bucket is drawn in.
std::size_t column_of(const TimeBuckets& buckets, std::size_t bucket, const AxisTicks& time,
                      std::size_t columns) noexcept {
    const double centre = buckets.origin() + (static_cast<double>(bucket) + 0.5) * buckets.width();
    const double place = (centre - time.lo) / (time.hi - time.lo) * static_cast<double>(columns);
    if (!(place >= 0.0)) {
        return 0;
    }
    return place < static_cast<double>(columns) ? static_cast<std::size_t>(place) : columns - 1;
}

// Calls draw(column, extent, wrap) for each pixel column that holds buckets
// of `series`, left to right, with the extents of its buckets merged; wrap
// holds their WrapExtents joined when the series wraps, else nothing.
template <typename Draw>
void for_each_column(const TimeBuckets& buckets, std::size_t series, const AxisTicks& time,
                     std::size_t columns, Draw draw) noexcept {
    const double period = buckets.period(series);
    BucketExtent column_extent;
    WrapExtent column_wrap;
    std::size_t column = 0;
    bool pending = false;
    for (std::size_t bucket = 0; bucket < buckets.bucket_count(); ++bucket) {
        const BucketExtent& e = buckets.at(series, bucket);
        if (e.empty()) {
            continue;
        }
        const std::size_t c = column_of(buckets, bucket, time, columns);
        if (pending && c != column) {
            draw(column, column_extent, column_wrap);
            column_extent = BucketExtent{};
            column_wrap = WrapExtent{};
        }
        column = c;
        pending = true;
        column_extent.min = std::min(column_extent.min, e.min);
        column_extent.max = std::max(column_extent.max, e.max);
        column_extent.gap = column_extent.gap || e.gap;
        if (const WrapExtent* w = buckets.wrap_at(series, bucket); w != nullptr) {
            column_wrap = joined(column_wrap, *w, period);
        }
    }
    if (pending) {
        draw(column, column_extent, column_wrap);
    }
}

// The path data of one series, a pixel column at a time: a point, or a
// vertical stroke from the smallest to the largest value; a column with a
// value that was not finite ends the line, and a lone point becomes a dash 6
// pixels wide. A series that wraps also ends its line at each wrap.
class SeriesPath {
public:
    SeriesPath(SvgWriter& w, const Scale& y, int left) noexcept : w_(w), y_(y), left_(left) {}

    void column(std::size_t column, const BucketExtent& e) noexcept {
        if (e.gap) {
            end_line();
            return;
        }
        if (e.has_value()) {
            stroke(column, e.min, e.max);
        }
    }

    // A column of a series wrapping with period `period`: the line so far
    // ends where the column's first value wraps from its last, and within the
    // column after the values before its first wrap.
    void wrapped_column(std::size_t column, const BucketExtent& e, const WrapExtent& wrap,
                        double period) noexcept {
        if (e.gap) {
            end_line();
            return;
        }
        if (!wrap.has_value()) {
            return;
        }
        if (run_ > 0 && std::fabs(wrap.first - last_value_) > period / 2) {
            end_line();
        }
        stroke(column, wrap.head.min, wrap.head.max);
        if (wrap.wraps) {
            end_line();
            stroke(column, wrap.tail.min, wrap.tail.max);
        }
        last_value_ = wrap.last;
    }

    void end_line() noexcept {
        if (run_ == 1 && run_single_) {
            w_.text("m-3 0h6");
        }
        run_ = 0;
    }

private:
    // A point at `lo`, or a vertical stroke from `lo` to `hi`, joined to the line so far.
    void stroke(std::size_t column, double lo, double hi) noexcept {
        const double x = left_ + static_cast<double>(column) + 0.5;
        double a = y_(lo);
        double b = y_(hi);
        if (std::fabs(last_y_ - b) < std::fabs(last_y_ - a)) {
            std::swap(a, b);  // start at the end nearer the line so far
        }
        w_.character(run_ == 0 ? 'M' : 'L');
        w_.number(x);
        w_.character(' ');
        w_.number(a);
        if (lo < hi) {
            w_.character('V');
            w_.number(b);
        }
        run_single_ = run_ == 0 && !(lo < hi);
        ++run_;
        last_y_ = b;
    }

    SvgWriter& w_;
    const Scale& y_;
    int left_;
    std::size_t run_ = 0;      // strokes in the line being drawn
    bool run_single_ = false;  // its only stroke is one point
    double last_y_ = 0.0;
    double last_value_ = 0.0;  // of a wrapping series: its last value drawn
};

void write_series_path(SvgWriter& w, const TimeBuckets& buckets, std::size_t series,
                       const AxisTicks& time, const PanelAxes& panel, const char* colour,
                       int clip) noexcept {
    w.text("<path fill=\"none\" stroke=\"");
    w.text(colour);
    w.text("\" stroke-width=\"1.5\" stroke-linejoin=\"round\" clip-path=\"url(#c");
    w.integer(clip);
    w.text(")\" d=\"");
    SeriesPath path(w, panel.y, panel.box.left);
    const double period = buckets.period(series);
    for_each_column(
        buckets, series, time, static_cast<std::size_t>(panel.box.width()),
        [&path, period](std::size_t column, const BucketExtent& e, const WrapExtent& wrap) {
            if (period > 0.0) {
                path.wrapped_column(column, e, wrap, period);
            } else {
                path.column(column, e);
            }
        });
    path.end_line();
    w.text("\"/>\n");
}

// Why a panel shows no line.
std::string_view empty_note(const TimeBuckets& buckets) noexcept {
    return buckets.rows() == 0          ? "No rows"
           : buckets.placed_rows() == 0 ? "No rows with a finite time"
                                        : "No finite values";
}

void write_centred_note(SvgWriter& w, const PlotBox& box, std::string_view note) noexcept {
    w.text("<text x=\"");
    w.integer((box.left + box.right) / 2);
    w.text("\" y=\"");
    w.integer((box.top + box.bottom) / 2 + 6);
    w.text("\" text-anchor=\"middle\" font-size=\"18\" fill=\"#555555\">");
    w.text(note);
    w.text("</text>\n");
}

// The frame on the pixels just outside the box.
void write_frame(SvgWriter& w, const PlotBox& box) noexcept {
    w.text("<rect fill=\"none\" stroke=\"#444444\" stroke-width=\"1\" x=\"");
    w.number(box.left - 0.5);
    w.text("\" y=\"");
    w.number(box.top - 0.5);
    w.text("\" width=\"");
    w.integer(box.width() + 1);
    w.text("\" height=\"");
    w.integer(box.height() + 1);
    w.text("\"/>\n");
}

// Tick marks and labels of the shared time axis under the last plot box.
void write_time_ticks(SvgWriter& w, const AxisTicks& time, const PlotBox& box) noexcept {
    const Scale x = time_scale(time);
    w.text("<path fill=\"none\" stroke=\"#444444\" stroke-width=\"1\" d=\"");
    for (std::int64_t k = time.first; k <= time.last; ++k) {
        w.character('M');
        w.number(snapped(x(time.tick(k))));
        w.character(' ');
        w.integer(box.bottom);
        w.text("v5");
    }
    w.text("\"/>\n<g font-size=\"12\" text-anchor=\"middle\" fill=\"#333333\">");
    for (std::int64_t k = time.first; k <= time.last; ++k) {
        w.text("<text x=\"");
        w.number(snapped(x(time.tick(k))));
        w.text("\" y=\"");
        w.integer(box.bottom + 20);
        w.text("\">");
        w.tick(time, k);
        w.text("</text>");
    }
    w.text("</g>\n");
}

// "Time (s)" under the last plot box, and the end of the picture.
void write_foot(SvgWriter& w, const PlotBox& box) noexcept {
    w.text("<text x=\"");
    w.integer((box.left + box.right) / 2);
    w.text("\" y=\"");
    w.integer(box.bottom + 44);
    w.text(
        "\" text-anchor=\"middle\" font-size=\"14\" fill=\"#222222\">Time (s)</text>\n"
        "</svg>\n");
}

}  // namespace

bool StrainChart::write_svg(std::FILE* out) const noexcept {
    SvgWriter w(out);
    write_head(w, title_);
    write_clip_paths(w, panels_.size());
    const AxisTicks time = time_axis(buckets_.first_time(), buckets_.last_time(), 10);
    for (std::size_t p = 0; p < panels_.size(); ++p) {
        write_panel(w, p, time);
    }
    const PlotBox last_box = plot_box(panels_.size() - 1, panels_.size());
    if (buckets_.placed_rows() > 0) {
        write_time_ticks(w, time, last_box);
    }
    write_foot(w, last_box);
    return w.finish();
}

void StrainChart::write_panel(SvgWriter& w, std::size_t p, const AxisTicks& time) const noexcept {
    const Panel& panel = panels_[p];
    const PanelAxes axes =
        panel_axes(buckets_, panel.first_series, panel.series.size(), plot_box(p, panels_.size()));
    if (buckets_.placed_rows() > 0) {
        write_grid(w, time, axes);
    }
    if (axes.has_values) {
        write_value_ticks(w, axes);
    }
    write_quantity_label(w, axes.box, panel.quantity);
    write_legend(w, axes.box, panel.series);
    // The series, the first on top, then the frame over their edges.
    if (axes.has_values) {
        for (std::size_t s = panel.series.size(); s-- > 0;) {
            write_series_path(w, buckets_, panel.first_series + s, time, axes, kColours[s],
                              static_cast<int>(p));
        }
    } else {
        write_centred_note(w, axes.box, empty_note(buckets_));
    }
    write_frame(w, axes.box);
}

}  // namespace tervalin
