#include "strain_chart.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace tervalin {

// ================================================================ reduction

TimeBuckets::TimeBuckets(std::size_t series_count, std::size_t bucket_count)
    : series_count_(series_count),
      bucket_count_(std::max<std::size_t>(2, bucket_count + bucket_count % 2)),
      extents_(series_count_ * bucket_count_) {}

void TimeBuckets::add(double time, std::span<const double> values) noexcept {
    ++rows_;
    if (!std::isfinite(time)) {
        return;
    }
    const std::size_t bucket = bucket_of(time);
    ++placed_;
    BucketExtent* const run = extents_.data() + bucket * series_count_;
    for (std::size_t s = 0; s < series_count_; ++s) {
        const double v = s < values.size() ? values[s] : std::numeric_limits<double>::quiet_NaN();
        BucketExtent& e = run[s];
        if (std::isfinite(v)) {
            e.min = v < e.min ? v : e.min;
            e.max = v > e.max ? v : e.max;
        } else {
            e.gap = true;
        }
    }
}

std::size_t TimeBuckets::bucket_of(double time) noexcept {
    if (placed_ == 0) {
        origin_ = time;
        first_time_ = time;
        last_time_ = time;
        return 0;
    }
    first_time_ = std::min(first_time_, time);
    last_time_ = std::max(last_time_, time);
    if (width_ == 0.0) {
        if (time == origin_) {
            return 0;
        }
        spread(time);
    }
    const auto count = static_cast<double>(bucket_count_);
    while (time < origin_ || time >= origin_ + count * width_) {
        if (!grow(time < origin_)) {
            break;  // at the edge of the doubles: the end buckets take the rest
        }
    }
    const double q = (time - origin_) / width_;
    if (!(q >= 0.0)) {
        return 0;
    }
    return q < count ? static_cast<std::size_t>(q) : bucket_count_ - 1;
}

// The second distinct time: the two times go to the middles of buckets 0 and
// count / 2, so the rows span half the range from the start, however far apart
// the first two times are.
void TimeBuckets::spread(double time) noexcept {
    const auto half = static_cast<double>(bucket_count_ / 2);
    const double largest =
        std::numeric_limits<double>::max() / (4.0 * static_cast<double>(bucket_count_));
    const double spacing = std::min(std::fabs(time - origin_), largest);
    width_ = std::max(spacing / half, std::numeric_limits<double>::denorm_min());
    const std::size_t target = bucket_count_ / 2;
    if (time > origin_) {
        origin_ -= width_ / 2;
    } else {
        // The rows so far move to the upper middle; the new time takes bucket 0.
        origin_ = time - width_ / 2;
        for (std::size_t s = 0; s < series_count_; ++s) {
            extents_[target * series_count_ + s] = extents_[s];
            extents_[s] = BucketExtent{};
        }
    }
}

// Doubles the width, merging neighbours in pairs; the range grows on the
// given side. False, changing nothing, when the range would leave the doubles.
bool TimeBuckets::grow(bool to_the_left) noexcept {
    const auto count = static_cast<double>(bucket_count_);
    const std::size_t half = bucket_count_ / 2;
    const double wider = 2.0 * width_;
    if (!(count * wider < std::numeric_limits<double>::max())) {
        return false;
    }
    if (to_the_left) {
        const double origin = origin_ - count * width_;
        if (!std::isfinite(origin)) {
            return false;
        }
        // Old buckets 2k and 2k + 1 become bucket half + k; from the top down,
        // so no pair is overwritten before it is read.
        for (std::size_t j = bucket_count_; j-- > half;) {
            merge_into(j, 2 * (j - half), 2 * (j - half) + 1);
        }
        clear(0, half);
        origin_ = origin;
    } else {
        for (std::size_t j = 0; j < half; ++j) {
            merge_into(j, 2 * j, 2 * j + 1);
        }
        clear(half, bucket_count_);
    }
    width_ = wider;
    return true;
}

void TimeBuckets::merge_into(std::size_t to, std::size_t from_a, std::size_t from_b) noexcept {
    for (std::size_t s = 0; s < series_count_; ++s) {
        const BucketExtent a = extents_[from_a * series_count_ + s];
        const BucketExtent b = extents_[from_b * series_count_ + s];
        BucketExtent& e = extents_[to * series_count_ + s];
        e.min = std::min(a.min, b.min);
        e.max = std::max(a.max, b.max);
        e.gap = a.gap || b.gap;
    }
}

void TimeBuckets::clear(std::size_t first, std::size_t last) noexcept {
    std::fill(extents_.begin() + static_cast<std::ptrdiff_t>(first * series_count_),
              extents_.begin() + static_cast<std::ptrdiff_t>(last * series_count_), BucketExtent{});
}

// ================================================================ axes

namespace {

// Beyond this the axes stop following the values; the drawing clamps them.
constexpr double kAxisLimit = 1e300;
// Tick indices stay well inside the exactly representable integers.
constexpr double kMaxTickIndex = 1e15;

double power_of_ten(int exponent) noexcept { return std::pow(10.0, static_cast<double>(exponent)); }

// The step of 1, 2 or 5 x 10^e that cuts `span` into at most about `target` pieces.
AxisTicks nice_step(double span, double reference, int target) noexcept {
    AxisTicks axis;
    // A span too small for a step to be a normal number still gets one.
    const double raw = std::max(span / static_cast<double>(std::max(target, 1)),
                                std::numeric_limits<double>::min());
    int exponent = static_cast<int>(std::floor(std::log10(raw)));
    const double fraction = raw / power_of_ten(exponent);
    constexpr double kSlack = 1.0 + 1e-9;
    if (fraction <= 1.0 * kSlack) {
        axis.mantissa = 1;
    } else if (fraction <= 2.0 * kSlack) {
        axis.mantissa = 2;
    } else if (fraction <= 5.0 * kSlack) {
        axis.mantissa = 5;
    } else {
        axis.mantissa = 1;
        ++exponent;
    }
    axis.exponent = exponent;
    // Far from zero a small step would need tick indices past exact integers.
    while (std::fabs(reference) / axis.tick(1) > kMaxTickIndex) {
        ++axis.exponent;
    }
    return axis;
}

// An empty range widened, extremes held inside the axis limits.
std::pair<double, double> usable_range(double min, double max) noexcept {
    min = std::clamp(min, -kAxisLimit, kAxisLimit);
    max = std::clamp(max, -kAxisLimit, kAxisLimit);
    if (!(min < max)) {
        const double half = std::max(1.0, std::fabs(min) * 0.01);
        return {min - half, min + half};
    }
    return {min, max};
}

}  // namespace

double AxisTicks::tick(std::int64_t k) const noexcept {
    const double units = static_cast<double>(k) * mantissa;
    // Dividing by an exact power of ten keeps 0.1 steps as close as they come.
    return exponent >= 0 ? units * power_of_ten(exponent) : units / power_of_ten(-exponent);
}

AxisTicks value_axis(double min, double max, int target) noexcept {
    const auto [lo, hi] = usable_range(min, max);
    AxisTicks axis = nice_step(hi - lo, std::max(std::fabs(lo), std::fabs(hi)), target);
    const double step = axis.tick(1);
    axis.first = static_cast<std::int64_t>(std::floor(lo / step + 1e-9));
    // At least one step, however far below it the range lies.
    axis.last = std::max(static_cast<std::int64_t>(std::ceil(hi / step - 1e-9)), axis.first + 1);
    axis.lo = axis.tick(axis.first);
    axis.hi = axis.tick(axis.last);
    return axis;
}

AxisTicks time_axis(double min, double max, int target) noexcept {
    const auto [lo, hi] = usable_range(min, max);
    AxisTicks axis = nice_step(hi - lo, std::max(std::fabs(lo), std::fabs(hi)), target);
    const double step = axis.tick(1);
    axis.first = static_cast<std::int64_t>(std::ceil(lo / step - 1e-9));
    axis.last = static_cast<std::int64_t>(std::floor(hi / step + 1e-9));
    axis.lo = lo;
    axis.hi = hi;
    return axis;
}

std::size_t format_tick(std::int64_t k, int mantissa, int exponent, char* out) noexcept {
    std::int64_t n = k * mantissa;
    if (n == 0) {
        out[0] = '0';
        return 1;
    }
    std::size_t length = 0;
    if (n < 0) {
        out[length++] = '-';
        n = -n;
    }
    while (n % 10 == 0) {
        n /= 10;
        ++exponent;
    }
    std::array<char, 24> digits{};
    std::size_t count = 0;
    for (std::int64_t rest = n; rest != 0; rest /= 10) {
        digits[count++] = static_cast<char>('0' + rest % 10);
    }
    std::reverse(digits.begin(), digits.begin() + static_cast<std::ptrdiff_t>(count));
    const int magnitude = static_cast<int>(count) - 1 + exponent;  // of the leading digit
    if (magnitude >= -6 && magnitude < 7) {
        if (exponent >= 0) {
            std::memcpy(out + length, digits.data(), count);
            length += count;
            for (int z = 0; z < exponent; ++z) {
                out[length++] = '0';
            }
        } else {
            const auto decimals = static_cast<std::size_t>(-exponent);
            if (count <= decimals) {
                out[length++] = '0';
                out[length++] = '.';
                for (std::size_t z = count; z < decimals; ++z) {
                    out[length++] = '0';
                }
                std::memcpy(out + length, digits.data(), count);
                length += count;
            } else {
                std::memcpy(out + length, digits.data(), count - decimals);
                length += count - decimals;
                out[length++] = '.';
                std::memcpy(out + length, digits.data() + count - decimals, decimals);
                length += decimals;
            }
        }
        return length;
    }
    out[length++] = digits[0];
    if (count > 1) {
        out[length++] = '.';
        std::memcpy(out + length, digits.data() + 1, count - 1);
        length += count - 1;
    }
    out[length++] = 'e';
    out[length++] = magnitude < 0 ? '-' : '+';
    const int shown = magnitude < 0 ? -magnitude : magnitude;
    if (shown >= 100) {
        out[length++] = static_cast<char>('0' + shown / 100);
    }
    out[length++] = static_cast<char>('0' + shown / 10 % 10);
    out[length++] = static_cast<char>('0' + shown % 10);
    return length;
}

// ================================================================ text

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// Length of the well-formed UTF-8 sequence at the start of `s` whose code
// point XML allows, with the code point; 0 when there is none.
std::size_t xml_character(std::string_view s, char32_t& code) noexcept {
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t length = 0;
    char32_t least = 0;
    if (b0 < 0x80) {
        code = b0;
        length = 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        code = b0 & 0x1Fu;
        length = 2;
        least = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        code = b0 & 0x0Fu;
        length = 3;
        least = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        code = b0 & 0x07u;
        length = 4;
        least = 0x10000;
    } else {
        return 0;
    }
    if (length > s.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0u) != 0x80u) {
            return 0;
        }
        code = (code << 6) | (b & 0x3Fu);
    }
    const bool allowed =
        (code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF));
    return code >= least && allowed ? length : 0;
}

}  // namespace

std::string xml_text(std::string_view text, std::size_t max_characters) {
    std::string out;
    std::size_t characters = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (characters + 1 == max_characters && i + 1 < text.size()) {
            // Room for one more: the ellipsis, unless this is surely the last.
            char32_t code = 0;
            const std::size_t length = xml_character(text.substr(i), code);
            if (length == 0 || i + length < text.size()) {
                out += kEllipsis;
                return out;
            }
        }
        if (characters == max_characters) {
            break;
        }
        char32_t code = 0;
        const std::size_t length = xml_character(text.substr(i), code);
        ++characters;
        if (length == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        switch (code) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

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
        panels_.push_back(std::move(panel));
    }
    buckets_ = TimeBuckets(series, kChartBuckets);
}

// ================================================================ writing

namespace {

// Gathers the file in a block on the stack and writes it in large pieces.
class SvgWriter {
public:
    explicit SvgWriter(std::FILE* out) noexcept : out_(out) {}

    void text(std::string_view s) noexcept {
        while (!s.empty()) {
            if (used_ == block_.size()) {
                flush_block();
            }
            const std::size_t n = std::min(s.size(), block_.size() - used_);
            std::memcpy(block_.data() + used_, s.data(), n);
            used_ += n;
            s.remove_prefix(n);
        }
    }

    void character(char c) noexcept { text(std::string_view(&c, 1)); }

    // A coordinate with one decimal, held to a range that keeps it short.
    void number(double v) noexcept {
        if (!(v >= -9999.0)) {
            v = -9999.0;  // NaN lands here too
        }
        v = std::min(v, 99999.0);
        auto tenths = static_cast<std::int64_t>(std::lround(v * 10.0));
        std::array<char, 16> buffer{};
        std::size_t at = buffer.size();
        const bool negative = tenths < 0;
        tenths = negative ? -tenths : tenths;
        const std::int64_t fraction = tenths % 10;
        if (fraction != 0) {
            buffer[--at] = static_cast<char>('0' + fraction);
            buffer[--at] = '.';
        }
        std::int64_t whole = tenths / 10;
        do {
            buffer[--at] = static_cast<char>('0' + whole % 10);
            whole /= 10;
        } while (whole != 0);
        if (negative) {
            buffer[--at] = '-';
        }
        text(std::string_view(buffer.data() + at, buffer.size() - at));
    }

    void integer(int v) noexcept { number(v); }

    void tick(const AxisTicks& axis, std::int64_t k) noexcept {
        std::array<char, kTickTextSize> buffer{};
        text(std::string_view(buffer.data(),
                              format_tick(k, axis.mantissa, axis.exponent, buffer.data())));
    }

    [[nodiscard]] bool finish() noexcept {
        flush_block();
        return ok_ && std::fflush(out_) == 0;
    }

private:
    void flush_block() noexcept {
        if (used_ != 0 && std::fwrite(block_.data(), 1, used_, out_) != used_) {
            ok_ = false;
        }
        used_ = 0;
    }

    std::FILE* out_;
    std::array<char, 16 * 1024> block_{};
    std::size_t used_ = 0;
    bool ok_ = true;
};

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

// One series as a path: per pixel column a point, or a vertical stroke from
// the smallest to the largest value; a column with a value that was not
// finite ends the line, and a lone point becomes a dash 6 pixels wide.
void write_series_path(SvgWriter& w, const TimeBuckets& buckets, std::size_t series,
                       const AxisTicks& time, const Scale& y, const PlotBox& box,
                       const char* colour, int clip) noexcept {
    const auto columns = static_cast<std::size_t>(box.width());
    w.text("<path fill=\"none\" stroke=\"");
    w.text(colour);
    w.text("\" stroke-width=\"1.5\" stroke-linejoin=\"round\" clip-path=\"url(#c");
    w.integer(clip);
    w.text(")\" d=\"");

    std::size_t run = 0;      // columns in the line being drawn
    bool run_single = false;  // its only column is one point
    double last_y = 0.0;
    auto end_run = [&] {
        if (run == 1 && run_single) {
            w.text("m-3 0h6");
        }
        run = 0;
    };
    auto draw_column = [&](std::size_t column, const BucketExtent& e) {
        if (e.gap) {
            end_run();
            return;
        }
        if (!e.has_value()) {
            return;
        }
        const double x = box.left + static_cast<double>(column) + 0.5;
        double a = y(e.min);
        double b = y(e.max);
        if (std::fabs(last_y - b) < std::fabs(last_y - a)) {
            std::swap(a, b);  // start at the end nearer the line so far
        }
        w.character(run == 0 ? 'M' : 'L');
        w.number(x);
        w.character(' ');
        w.number(a);
        if (e.min < e.max) {
            w.character('V');
            w.number(b);
        }
        run_single = run == 0 && !(e.min < e.max);
        ++run;
        last_y = b;
    };

    BucketExtent column_extent;
    std::size_t column = 0;
    bool pending = false;
    for (std::size_t bucket = 0; bucket < buckets.bucket_count(); ++bucket) {
        const BucketExtent& e = buckets.at(series, bucket);
        if (e.empty()) {
            continue;
        }
        const std::size_t c = column_of(buckets, bucket, time, columns);
        if (pending && c != column) {
            draw_column(column, column_extent);
            column_extent = BucketExtent{};
        }
        column = c;
        pending = true;
        column_extent.min = std::min(column_extent.min, e.min);
        column_extent.max = std::max(column_extent.max, e.max);
        column_extent.gap = column_extent.gap || e.gap;
    }
    if (pending) {
        draw_column(column, column_extent);
    }
    end_run();
    w.text("\"/>\n");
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

}  // namespace

bool StrainChart::write_svg(std::FILE* out) const noexcept {
    SvgWriter w(out);
    w.text(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"1200\" "
        "height=\"700\" viewBox=\"0 0 1200 700\" font-family=\"sans-serif\">\n<title>");
    w.text(title_);
    w.text(
        "</title>\n<rect width=\"1200\" height=\"700\" fill=\"#FFFFFF\"/>\n"
        "<text x=\"600\" y=\"30\" text-anchor=\"middle\" font-size=\"18\" "
        "font-weight=\"bold\" fill=\"#222222\">");
    w.text(title_);
    w.text("</text>\n<defs>");
    for (std::size_t p = 0; p < panels_.size(); ++p) {
        const PlotBox box = plot_box(p, panels_.size());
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

    const bool drawn = buckets_.placed_rows() > 0;
    const AxisTicks time = time_axis(buckets_.first_time(), buckets_.last_time(), 10);
    const PlotBox first_box = plot_box(0, panels_.size());
    const Scale x{time.lo, time.hi, static_cast<double>(first_box.left),
                  static_cast<double>(first_box.right)};

    for (std::size_t p = 0; p < panels_.size(); ++p) {
        const Panel& panel = panels_[p];
        const PlotBox box = plot_box(p, panels_.size());
        const auto [min, max] = panel_range(buckets_, panel.first_series, panel.series.size());
        const bool has_values = drawn && min <= max;
        const AxisTicks values = value_axis(min, max, std::clamp(box.height() / 40, 3, 10));
        const Scale y{values.lo, values.hi, static_cast<double>(box.bottom - kChartValueInset),
                      static_cast<double>(box.top + kChartValueInset)};

        // Grid lines and tick marks.
        if (drawn) {
            w.text("<path fill=\"none\" stroke=\"#E0E0E0\" stroke-width=\"1\" d=\"");
            for (std::int64_t k = time.first; k <= time.last; ++k) {
                w.character('M');
                w.number(snapped(x(time.tick(k))));
                w.character(' ');
                w.integer(box.top);
                w.character('V');
                w.integer(box.bottom);
            }
            if (has_values) {
                for (std::int64_t k = values.first; k <= values.last; ++k) {
                    w.character('M');
                    w.integer(box.left);
                    w.character(' ');
                    w.number(snapped(y(values.tick(k))));
                    w.character('H');
                    w.integer(box.right);
                }
            }
            w.text("\"/>\n");
        }
        // Value tick labels and the quantity label.
        if (has_values) {
            w.text("<g font-size=\"12\" text-anchor=\"end\" fill=\"#333333\">");
            for (std::int64_t k = values.first; k <= values.last; ++k) {
                w.text("<text x=\"");
                w.integer(box.left - 6);
                w.text("\" y=\"");
                w.number(snapped(y(values.tick(k))) + 4.0);
                w.text("\">");
                w.tick(values, k);
                w.text("</text>");
            }
            w.text("</g>\n");
        }
        const int middle = (box.top + box.bottom) / 2;
        w.text("<text x=\"22\" y=\"");
        w.integer(middle);
        w.text("\" transform=\"rotate(-90 22 ");
        w.integer(middle);
        w.text(")\" text-anchor=\"middle\" font-size=\"14\" fill=\"#222222\">");
        w.text(panel.quantity);
        w.text("</text>\n");

        // Legend above the plot: a swatch and the name of each series.
        double legend_x = box.left;
        for (std::size_t s = 0; s < panel.series.size(); ++s) {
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
            w.text(panel.series[s]);
            w.text("</text>\n");
            // Roughly 7.5 pixels a character at 13 pixels, and a space.
            legend_x += 30 + 7.5 * static_cast<double>(panel.series[s].size()) + 24;
        }

        // The series, the first on top, then the frame over their edges.
        if (has_values) {
            for (std::size_t s = panel.series.size(); s-- > 0;) {
                write_series_path(w, buckets_, panel.first_series + s, time, y, box, kColours[s],
                                  static_cast<int>(p));
            }
        } else {
            write_centred_note(w, box,
                               buckets_.rows() == 0          ? "No rows"
                               : buckets_.placed_rows() == 0 ? "No rows with a finite time"
                                                             : "No finite values");
        }
        // The frame on the pixels just outside the box.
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

    // The shared time axis under the last panel.
    const PlotBox last_box = plot_box(panels_.size() - 1, panels_.size());
    if (drawn) {
        w.text("<path fill=\"none\" stroke=\"#444444\" stroke-width=\"1\" d=\"");
        for (std::int64_t k = time.first; k <= time.last; ++k) {
            w.character('M');
            w.number(snapped(x(time.tick(k))));
            w.character(' ');
            w.integer(last_box.bottom);
            w.text("v5");
        }
        w.text("\"/>\n<g font-size=\"12\" text-anchor=\"middle\" fill=\"#333333\">");
        for (std::int64_t k = time.first; k <= time.last; ++k) {
            w.text("<text x=\"");
            w.number(snapped(x(time.tick(k))));
            w.text("\" y=\"");
            w.integer(last_box.bottom + 20);
            w.text("\">");
            w.tick(time, k);
            w.text("</text>");
        }
        w.text("</g>\n");
    }
    w.text("<text x=\"");
    w.integer((last_box.left + last_box.right) / 2);
    w.text("\" y=\"");
    w.integer(last_box.bottom + 44);
    w.text(
        "\" text-anchor=\"middle\" font-size=\"14\" fill=\"#222222\">Time (s)</text>\n"
        "</svg>\n");
    return w.finish();
}

}  // namespace tervalin
