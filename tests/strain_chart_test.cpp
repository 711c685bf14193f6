#include "strain_chart.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chart_sink.hpp"
#include "rosette_solver.hpp"
#include "row_columns.hpp"
#include "temp_folder.hpp"

namespace tervalin {
namespace {

using testing::TempFolder;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ------------------------------------------------------------ helpers

bool command_works(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool have_renderer() {
    static const bool found = command_works("rsvg-convert --version");
    return found;
}

// Writes the chart to `name` in `folder`; false when the writer reports failure.
bool write_chart(const StrainChart& chart, const std::filesystem::path& file) {
    std::FILE* out = std::fopen(file.string().c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    const bool written = chart.write_svg(out);
    return std::fclose(out) == 0 && written;
}

// Well-formed XML by libxml2's reader, or by Python's expat where xmllint is absent.
bool well_formed_xml(const std::filesystem::path& file) {
    static const bool xmllint = command_works("xmllint --version");
    const std::string quoted = "'" + file.string() + "'";
    if (xmllint) {
        return command_works("xmllint --noout " + quoted);
    }
    return command_works(
        "python3 -c 'import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])' " + quoted);
}

struct Rgb {
    int r = 255;
    int g = 255;
    int b = 255;
};

// An RGBA PNG as rsvg-convert writes it: 8 bits a sample, not interlaced.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    [[nodiscard]] Rgb at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                               static_cast<std::size_t>(x)) *
                              4;
        // Composite over white, as a viewer shows it.
        const int a = rgba[i + 3];
        auto over = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
        return {over(rgba[i]), over(rgba[i + 1]), over(rgba[i + 2])};
    }
};

std::uint32_t big_endian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

std::optional<Image> decode_png(const std::string& bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        return std::nullopt;
    }
    Image image;
    int channels = 0;
    std::vector<std::uint8_t> compressed;
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = big_endian(data + at);
        const std::string type = bytes.substr(at + 4, 4);
        const std::uint8_t* body = data + at + 8;
        if (type == "IHDR") {
            image.width = static_cast<int>(big_endian(body));
            image.height = static_cast<int>(big_endian(body + 4));
            if (body[8] != 8 || body[12] != 0 || (body[9] != 6 && body[9] != 2)) {
                return std::nullopt;
            }
            channels = body[9] == 6 ? 4 : 3;
        } else if (type == "IDAT") {
            compressed.insert(compressed.end(), body, body + length);
        } else if (type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    const std::size_t stride =
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(channels);
    std::vector<std::uint8_t> raw((stride + 1) * static_cast<std::size_t>(image.height));
    uLongf raw_size = static_cast<uLongf>(raw.size());
    if (channels == 0 ||
        uncompress(raw.data(), &raw_size, compressed.data(),
                   static_cast<uLong>(compressed.size())) != Z_OK ||
        raw_size != raw.size()) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(image.height));
    for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
        const std::uint8_t filter = raw[y * (stride + 1)];
        const std::uint8_t* in = raw.data() + y * (stride + 1) + 1;
        std::uint8_t* row = pixels.data() + y * stride;
        const std::uint8_t* up = y > 0 ? row - stride : nullptr;
        const auto step = static_cast<std::size_t>(channels);
        for (std::size_t i = 0; i < stride; ++i) {
            const int a = i >= step ? row[i - step] : 0;
            const int b = up != nullptr ? up[i] : 0;
            const int c = i >= step && up != nullptr ? up[i - step] : 0;
            int predicted = 0;
            switch (filter) {
                case 0:
                    predicted = 0;
                    break;
                case 1:
                    predicted = a;
                    break;
                case 2:
                    predicted = b;
                    break;
                case 3:
                    predicted = (a + b) / 2;
                    break;
                case 4:
                    predicted = paeth(a, b, c);
                    break;
                default:
                    return std::nullopt;
            }
            row[i] = static_cast<std::uint8_t>((in[i] + predicted) & 0xFF);
        }
    }
    image.rgba.resize(static_cast<std::size_t>(image.width) *
                      static_cast<std::size_t>(image.height) * 4);
    for (std::size_t p = 0;
         p < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height); ++p) {
        for (std::size_t k = 0; k < 4; ++k) {
            image.rgba[p * 4 + k] = k < static_cast<std::size_t>(channels)
                                        ? pixels[p * static_cast<std::size_t>(channels) + k]
                                        : 255;
        }
    }
    return image;
}

// The chart as written, checked for XML, and as rsvg-convert draws it.
std::optional<Image> render(const StrainChart& chart, const TempFolder& folder) {
    const std::filesystem::path svg = folder.path() / "chart.svg";
    const std::filesystem::path png = folder.path() / "chart.png";
    if (!write_chart(chart, svg)) {
        ADD_FAILURE() << "the chart was not written";
        return std::nullopt;
    }
    EXPECT_TRUE(well_formed_xml(svg));
    if (!command_works("rsvg-convert -o '" + png.string() + "' '" + svg.string() + "'")) {
        ADD_FAILURE() << "rsvg-convert refused the chart";
        return std::nullopt;
    }
    std::optional<Image> image = decode_png(folder.read("chart.png"));
    EXPECT_TRUE(image.has_value()) << "the PNG did not decode";
    return image;
}

// Okabe-Ito blue, vermillion and bluish green.
constexpr Rgb kBlue{0x00, 0x72, 0xB2};
constexpr Rgb kVermillion{0xD5, 0x5E, 0x00};

bool near(Rgb a, Rgb b, int tolerance = 40) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// Whether `pixel` is `colour` laid at least half opaque over white (an
// anti-aliased edge of a line), least squares on the darkening of each channel.
bool shows(Rgb pixel, Rgb colour) {
    const std::array<double, 3> seen{255.0 - pixel.r, 255.0 - pixel.g, 255.0 - pixel.b};
    const std::array<double, 3> full{255.0 - colour.r, 255.0 - colour.g, 255.0 - colour.b};
    double dot = 0;
    double norm = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        dot += seen[k] * full[k];
        norm += full[k] * full[k];
    }
    const double share = dot / norm;
    double residual = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        residual = std::max(residual, std::fabs(seen[k] - share * full[k]));
    }
    return share >= 0.5 && residual <= 24;
}

// Rows (top to bottom) of pixel column `x` within `box` showing `colour`.
std::vector<int> rows_in_colour(const Image& image, int x, const PlotBox& box, Rgb colour) {
    std::vector<int> found;
    for (int y = box.top; y < box.bottom; ++y) {
        if (shows(image.at(x, y), colour)) {
            found.push_back(y);
        }
    }
    return found;
}

// The pixel column of time t on a time axis spanning lo to hi.
int column_at(double t, double lo, double hi, const PlotBox& box) {
    return box.left + static_cast<int>(std::floor((t - lo) / (hi - lo) * box.width()));
}

// The pixel row of value v on a value axis spanning lo to hi.
double row_at(double v, double lo, double hi, const PlotBox& box) {
    const int inset = kChartValueInset;
    return box.bottom - inset - (v - lo) / (hi - lo) * (box.height() - 2 * inset);
}

// ------------------------------------------------------------ layout

// The documented plot boxes as the renderer draws them: each framed on the
// pixels just outside it and clear just inside, so the picture tests below
// measure the plots where they are; each legend clear of the panel above;
// the time tick labels and "Time (s)" inside the picture's bottom edge.
TEST(ChartLayout, DocumentedBoxesAreFramedAndFitThePicture) {
    if (!have_renderer()) {
        GTEST_SKIP() << "rsvg-convert (Debian librsvg2-bin) is not installed";
    }
    struct Case {
        std::size_t count;
        std::vector<PlotBox> boxes;
    };
    const Case cases[] = {
        {1, {{90, 72, 1180, 636}}},
        {2, {{90, 72, 1180, 336}, {90, 372, 1180, 636}}},
        {3, {{90, 72, 1180, 236}, {90, 272, 1180, 436}, {90, 472, 1180, 636}}},
    };
    const Rgb frame{0x44, 0x44, 0x44};
    auto dark = [](Rgb pixel) { return pixel.r < 160; };
    auto white = [](Rgb pixel) { return pixel.r >= 250 && pixel.g >= 250 && pixel.b >= 250; };
    for (const Case& c : cases) {
        // Each panel a ramp from 0 to 10 over 0 to 10 s: the line runs from the
        // bottom left to the top right corner, and is at half height mid-way.
        StrainChart chart("layout", std::vector<ChartPanel>(c.count, {"Strain", {"e1"}}));
        for (int r = 0; r <= 1000; ++r) {
            const double t = r / 100.0;
            chart.add_row(t, std::vector<double>(c.count, t));
        }
        const TempFolder folder;
        const std::optional<Image> image = render(chart, folder);
        ASSERT_TRUE(image.has_value());
        for (std::size_t p = 0; p < c.count; ++p) {
            const PlotBox box = plot_box(p, c.count);
            const PlotBox& want = c.boxes[p];
            ASSERT_TRUE(box.left == want.left && box.top == want.top && box.right == want.right &&
                        box.bottom == want.bottom)
                << "panel " << p << " of " << c.count;
            const int mid_x = (box.left + box.right) / 2;
            const int mid_y = (box.top + box.bottom) / 2;
            struct Edge {
                const char* side;
                int x, y;                // the frame's pixel
                int inside_x, inside_y;  // the box's own pixel next to it
            } const edges[] = {
                {"left", box.left - 1, mid_y, box.left, mid_y},
                {"right", box.right, mid_y, box.right - 1, mid_y},
                {"top", mid_x, box.top - 1, mid_x, box.top},
                {"bottom", mid_x, box.bottom, mid_x, box.bottom - 1},
            };
            for (const Edge& e : edges) {
                EXPECT_TRUE(near(image->at(e.x, e.y), frame, 8))
                    << e.side << " frame of panel " << p << " of " << c.count;
                EXPECT_FALSE(dark(image->at(e.inside_x, e.inside_y)))
                    << e.side << " edge inside panel " << p << " of " << c.count;
            }
            EXPECT_FALSE(rows_in_colour(*image, mid_x, box, kBlue).empty())
                << "the line of panel " << p << " of " << c.count;
            // The legend swatch sits 10 pixels above the box, 3 thick, with
            // white between it and the frame of the panel above.
            EXPECT_TRUE(shows(image->at(box.left + 12, box.top - 10), kBlue))
                << "legend of panel " << p << " of " << c.count;
            if (p > 0) {
                for (int y = plot_box(p - 1, c.count).bottom + 1; y < box.top - 12; ++y) {
                    EXPECT_TRUE(white(image->at(box.left + 12, y)))
                        << "row " << y << " above panel " << p << " of " << c.count;
                }
            }
        }
        // Under the last box: the tick labels' row, then "Time (s)", then a margin.
        const PlotBox last = plot_box(c.count - 1, c.count);
        auto dark_in_rows = [&](int from, int to) {
            int count = 0;
            for (int y = from; y < to; ++y) {
                for (int x = 0; x < kChartWidth; ++x) {
                    count += dark(image->at(x, y)) ? 1 : 0;
                }
            }
            return count;
        };
        EXPECT_GT(dark_in_rows(last.bottom + 8, last.bottom + 26), 0) << c.count << " panels";
        EXPECT_GT(dark_in_rows(last.bottom + 30, kChartHeight - 4), 0) << c.count << " panels";
        EXPECT_EQ(dark_in_rows(kChartHeight - 4, kChartHeight), 0) << c.count << " panels";
    }
}

TEST(StrainChart, RefusesBadLayouts) {
    EXPECT_THROW(StrainChart("t", {}), std::invalid_argument);
    EXPECT_THROW(StrainChart("t", {{"q", {}}}), std::invalid_argument);
    EXPECT_THROW(StrainChart("t", {{"q", {"a", "b", "c", "d"}}}), std::invalid_argument);
    EXPECT_THROW(StrainChart("t", {{"q", {"a"}}, {"q", {"a"}}, {"q", {"a"}}, {"q", {"a"}}}),
                 std::invalid_argument);
    EXPECT_EQ(StrainChart("t", {{"q", {"a", "b"}}, {"r", {"c"}}}).series_count(), 3u);
}

// ------------------------------------------------------------ rendered

StrainChart strain_chart(const std::string& title) {
    return StrainChart(title, {{"Strain (\xC2\xB5\xCE\xB5)", {"e1", "e2", "max shear"}}});
}

// A rosette under slow cyclic loads, 100,000 rows 1 ms apart, with the X
// gauge jumping to 720 on one row: e1 there is 815.96, the panel's values
// -191.5 to 961.2 (an independent computation), so the axis runs -200 to 1000.
TEST(StrainChartPicture, RosetteSpikeReachesItsHeightAtItsTime) {
    if (!have_renderer()) {
        GTEST_SKIP() << "rsvg-convert (Debian librsvg2-bin) is not installed";
    }
    constexpr int kRows = 100'000;
    constexpr int kSpikeRow = 61'803;
    StrainChart chart = strain_chart("x.txt, d.txt, y.txt");
    double spike_e1 = 0.0;
    double lo = kInf;
    double hi = -kInf;
    for (int r = 0; r < kRows; ++r) {
        const double t = r * 0.001;
        const double tau = 2 * std::numbers::pi * t;
        const double x = r == kSpikeRow ? 720.0 : 200 + 150 * std::sin(tau / 25);
        const double d = 100 + 60 * std::sin(tau / 7);
        const double y = -50 + 30 * std::cos(tau / 13);
        const PrincipalStrains p = solve_principal_strains(x, d, y);
        spike_e1 = r == kSpikeRow ? p.e1 : spike_e1;
        lo = std::min({lo, p.e1, p.e2, p.shear});
        hi = std::max({hi, p.e1, p.e2, p.shear});
        chart.add_row(t, std::array<double, 3>{p.e1, p.e2, p.shear});
    }
    // With any step of 1, 2 or 5 x 10^k from 100 to 200 the axis is -200 to 1000.
    ASSERT_TRUE(lo >= -200 && lo < -100 && hi > 900 && hi <= 1000) << lo << " " << hi;
    ASSERT_NEAR(spike_e1, 815.96, 0.01);

    const TempFolder folder;
    const std::optional<Image> image = render(chart, folder);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->width, 1200);
    ASSERT_EQ(image->height, 700);
    const PlotBox box = plot_box(0, 1);
    const int spike_x = column_at(kSpikeRow * 0.001, 0.0, (kRows - 1) * 0.001, box);
    const double spike_y = row_at(spike_e1, -200, 1000, box);
    int top = box.bottom;
    for (int x = spike_x - 1; x <= spike_x + 1; ++x) {
        const std::vector<int> rows = rows_in_colour(*image, x, box, kBlue);
        if (!rows.empty()) {
            top = std::min(top, rows.front());
        }
    }
    EXPECT_NEAR(top, spike_y, 2.0) << "e1 at the spike's column";
    // Elsewhere e1 stays below 400 (an independent computation: 372.1).
    for (const int x : {spike_x - 40, spike_x + 40, box.left + 10, box.right - 10}) {
        const std::vector<int> rows = rows_in_colour(*image, x, box, kBlue);
        ASSERT_FALSE(rows.empty()) << "no e1 at column " << x;
        EXPECT_GT(rows.front(), row_at(400, -200, 1000, box)) << "column " << x;
    }
    // The shear's colour shows too, and the frame is drawn.
    EXPECT_FALSE(rows_in_colour(*image, box.left + 300, box, {0x00, 0x9E, 0x73}).empty());
    EXPECT_TRUE(near(image->at(box.left - 1, (box.top + box.bottom) / 2), {0x44, 0x44, 0x44}, 8));
}

// sin(2 pi t) for t from 0 to 2 on a panel of its own: the axis runs -1 to 1,
// so the zero line is the middle of the plot; the curve crosses it at 0.5
// (falling), 1 (rising) and 1.5 (falling).
TEST(StrainChartPicture, SineCrossesTheZeroLineWhereItShould) {
    if (!have_renderer()) {
        GTEST_SKIP() << "rsvg-convert (Debian librsvg2-bin) is not installed";
    }
    StrainChart chart("sine", {{"Stress (MPa)", {"s1"}}});
    constexpr int kRows = 20'001;
    for (int r = 0; r < kRows; ++r) {
        const double t = r / 10'000.0;
        chart.add_row(t, std::array<double, 1>{std::sin(2 * std::numbers::pi * t)});
    }
    const TempFolder folder;
    const std::optional<Image> image = render(chart, folder);
    ASSERT_TRUE(image.has_value());
    const PlotBox box = plot_box(0, 1);
    const double zero_y = row_at(0.0, -1, 1, box);
    struct Crossing {
        double t;
        bool falling;
    };
    for (const Crossing c : {Crossing{0.5, true}, Crossing{1.0, false}, Crossing{1.5, true}}) {
        const int x = column_at(c.t, 0.0, 2.0, box);
        const std::vector<int> at = rows_in_colour(*image, x, box, kBlue);
        ASSERT_FALSE(at.empty()) << "t = " << c.t;
        EXPECT_LE(at.front(), zero_y + 3) << "t = " << c.t;
        EXPECT_GE(at.back(), zero_y - 3) << "t = " << c.t;
        // Eight columns (0.0147 s) either side the curve is wholly on one side.
        const std::vector<int> before = rows_in_colour(*image, x - 8, box, kBlue);
        const std::vector<int> after = rows_in_colour(*image, x + 8, box, kBlue);
        ASSERT_FALSE(before.empty() || after.empty()) << "t = " << c.t;
        const std::vector<int>& above = c.falling ? before : after;
        const std::vector<int>& below = c.falling ? after : before;
        EXPECT_LT(above.back(), zero_y - 10) << "t = " << c.t;
        EXPECT_GT(below.front(), zero_y + 10) << "t = " << c.t;
    }
    // The crest at t = 0.25 reaches the top of the axis, the trough the bottom.
    const std::vector<int> crest = rows_in_colour(*image, column_at(0.25, 0, 2, box), box, kBlue);
    const std::vector<int> trough = rows_in_colour(*image, column_at(0.75, 0, 2, box), box, kBlue);
    ASSERT_FALSE(crest.empty() || trough.empty());
    EXPECT_NEAR(crest.front(), row_at(1, -1, 1, box), 2);
    EXPECT_NEAR(trough.back(), row_at(-1, -1, 1, box), 2);
    // The zero grid line is drawn light where the curve is not.
    const Rgb grid = image->at(box.left + 200, static_cast<int>(zero_y));
    EXPECT_TRUE(grid.r < 250 && grid.r > 180 && grid.r == grid.g && grid.g == grid.b)
        << grid.r << " " << grid.g << " " << grid.b;
}

// A constant line with one value that is not finite at t = 1: its pixel
// column is left empty, the line runs on either side.
TEST(StrainChartPicture, NotFiniteValueLeavesAGap) {
    if (!have_renderer()) {
        GTEST_SKIP() << "rsvg-convert (Debian librsvg2-bin) is not installed";
    }
    StrainChart chart("gap", {{"Angle (\xC2\xB0)", {"angle", "other"}}});
    for (int r = 0; r <= 20'000; ++r) {
        const double t = r / 10'000.0;
        const double v = r == 10'000 ? kNaN : 0.5;
        chart.add_row(t, std::array<double, 2>{v, -0.5});
    }
    const TempFolder folder;
    const std::optional<Image> image = render(chart, folder);
    ASSERT_TRUE(image.has_value());
    const PlotBox box = plot_box(0, 1);
    const int gap_x = column_at(1.0, 0.0, 2.0, box);
    EXPECT_TRUE(rows_in_colour(*image, gap_x, box, kBlue).empty());
    EXPECT_FALSE(rows_in_colour(*image, gap_x, box, kVermillion).empty())
        << "the other series runs on";
    for (const int x : {gap_x - 2, gap_x + 2, box.left + 1, box.right - 2}) {
        EXPECT_FALSE(rows_in_colour(*image, x, box, kBlue).empty()) << "column " << x;
    }
}

TEST(StrainChartPicture, NoRowsSaysSo) {
    if (!have_renderer()) {
        GTEST_SKIP() << "rsvg-convert (Debian librsvg2-bin) is not installed";
    }
    const StrainChart chart("empty & <odd> \xFF name", {{"Strain (\xC2\xB5\xCE\xB5)", {"e1"}},
                                                        {"Stress (MPa)", {"s1", "s2"}}});
    const TempFolder folder;
    const std::optional<Image> image = render(chart, folder);
    ASSERT_TRUE(image.has_value());
    EXPECT_NE(folder.read("chart.svg").find(">No rows</text>"), std::string::npos);
    // The note is drawn in the middle of each plot, nothing else is.
    for (std::size_t p = 0; p < 2; ++p) {
        const PlotBox box = plot_box(p, 2);
        int dark_middle = 0;
        int dark_elsewhere = 0;
        for (int y = box.top + 2; y < box.bottom - 2; ++y) {
            for (int x = box.left + 2; x < box.right - 2; ++x) {
                const bool dark = image->at(x, y).r < 160;
                const bool middle = std::abs(y - (box.top + box.bottom) / 2) < 20 &&
                                    std::abs(x - (box.left + box.right) / 2) < 60;
                (middle ? dark_middle : dark_elsewhere) += dark ? 1 : 0;
            }
        }
        EXPECT_GT(dark_middle, 50) << "panel " << p;
        EXPECT_EQ(dark_elsewhere, 0) << "panel " << p;
    }
}

// One row: the time axis widens by 1 s either way (-0.5 to 1.5), the values
// -2 and 3 round to an axis of -2 to 3; each point shows as a short dash.
TEST(StrainChartPicture, OneRowShowsAsDashes) {
    if (!have_renderer()) {
        GTEST_SKIP() << "rsvg-convert (Debian librsvg2-bin) is not installed";
    }
    StrainChart chart("one row", {{"Strain (\xC2\xB5\xCE\xB5)", {"e1", "e2"}}});
    chart.add_row(0.5, std::array<double, 2>{3.0, -2.0});
    const TempFolder folder;
    const std::optional<Image> image = render(chart, folder);
    ASSERT_TRUE(image.has_value());
    const PlotBox box = plot_box(0, 1);
    const int x = column_at(0.5, -0.5, 1.5, box);
    for (const int dx : {-2, 0, 2}) {
        const std::vector<int> e1 = rows_in_colour(*image, x + dx, box, kBlue);
        const std::vector<int> e2 = rows_in_colour(*image, x + dx, box, kVermillion);
        ASSERT_FALSE(e1.empty() || e2.empty()) << "column " << x + dx;
        EXPECT_NEAR(e1.front(), row_at(3, -2, 3, box), 1.5);
        EXPECT_NEAR(e2.front(), row_at(-2, -2, 3, box), 1.5);
    }
    EXPECT_TRUE(rows_in_colour(*image, x - 6, box, kBlue).empty());
    EXPECT_TRUE(rows_in_colour(*image, x + 6, box, kBlue).empty());
}

// Awkward time sequences still give a chart the renderer draws.
TEST(StrainChartPicture, OddTimesStillRender) {
    if (!have_renderer()) {
        GTEST_SKIP() << "rsvg-convert (Debian librsvg2-bin) is not installed";
    }
    const double big = std::numeric_limits<double>::max();
    const std::vector<std::vector<double>> sequences = {
        {3.0}, {3.0, 3.0, 3.0}, {kNaN, kInf}, {-big, big, 0.0, -1.0}, {10.0, 9.0, 8.0, -5.0, 1e12},
    };
    for (const std::vector<double>& times : sequences) {
        StrainChart chart("odd", {{"q", {"a", "b"}}, {"r", {"c"}}, {"s", {"d"}}});
        for (const double t : times) {
            chart.add_row(t, std::array<double, 4>{t, -big, kInf, 1.0});
        }
        const TempFolder folder;
        EXPECT_TRUE(render(chart, folder).has_value())
            << times.size() << " times from " << times[0];
    }
}

// ------------------------------------------------------------ wrapping angle

// Rows of an angle that wraps, for a chart of two panels: the top one says
// its series wraps with period 180, the bottom one (as the chart drew every
// series before it could say so) does not. Both run -100 to 100: the values
// reach -89 and 89, the 264-pixel plots take about six intervals, 50 apart.
struct AngleRows {
    const char* what;
    std::vector<double> times;
    std::vector<double> angles;
};

std::vector<AngleRows> angle_cases() {
    AngleRows dense{"89 and -89 by turns, about 18 rows a column", {}, {}};
    for (int r = 0; r <= 20'000; ++r) {
        dense.times.push_back(r / 10'000.0);
        dense.angles.push_back(r % 2 == 0 ? 89.0 : -89.0);
    }
    AngleRows sparse{"89 and -89 by turns, a row every two columns or so", {}, {}};
    for (int r = 0; r <= 500; ++r) {
        sparse.times.push_back(r);
        sparse.angles.push_back(r % 2 == 0 ? 89.0 : -89.0);
    }
    // 89.5 with noise of up to 1 either way, reported in [-90, 90).
    AngleRows noisy{"a steady 89.5 with noise across the wrap", {}, {}};
    std::uint64_t state = 2463534242ULL;
    for (int r = 0; r <= 20'000; ++r) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const double v = 89.5 + static_cast<double>(state >> 11) * 0x1p-52 - 1;
        noisy.times.push_back(r / 10'000.0);
        noisy.angles.push_back(v >= 90 ? v - 180 : v);
    }
    return {dense,
            sparse,
            noisy,
            {"the header's rows, a column each", {0, 1, 2, 3, 4, 5}, {60, 75, 89, -89, -75, -60}}};
}

StrainChart angle_chart(const AngleRows& rows) {
    StrainChart chart("angle", {{"Angle (\xC2\xB0)", {"principal angle"}, 180.0},
                                {"Angle (\xC2\xB0)", {"principal angle"}}});
    for (std::size_t r = 0; r < rows.times.size(); ++r) {
        chart.add_row(rows.times[r], std::array<double, 2>{rows.angles[r], rows.angles[r]});
    }
    return chart;
}

// Pixels of `colour` in the middle half of a plot box's height (values -50
// to 50 on a -100 to 100 axis), and the columns that hold any.
struct MiddleBand {
    int pixels = 0;
    int columns = 0;
};

MiddleBand middle_band(const Image& image, const PlotBox& box, Rgb colour) {
    MiddleBand band;
    for (int x = box.left; x < box.right; ++x) {
        int here = 0;
        for (int y = box.top + box.height() / 4; y < box.bottom - box.height() / 4; ++y) {
            here += shows(image.at(x, y), colour) ? 1 : 0;
        }
        band.pixels += here;
        band.columns += here > 0 ? 1 : 0;
    }
    return band;
}

// Where an angle hops across the wrap at +-90, the wrapping panel draws
// nothing through the middle of its plot, while the same rows without a
// period draw strokes and segments there; the wrapping line still shows at
// both edges of the range.
TEST(StrainChartPicture, WrappingAngleBreaksAtTheWrap) {
    if (!have_renderer()) {
        GTEST_SKIP() << "rsvg-convert (Debian librsvg2-bin) is not installed";
    }
    for (const AngleRows& rows : angle_cases()) {
        const TempFolder folder;
        const std::optional<Image> image = render(angle_chart(rows), folder);
        ASSERT_TRUE(image.has_value()) << rows.what;
        const PlotBox wrapping = plot_box(0, 2);
        const PlotBox plain = plot_box(1, 2);
        EXPECT_EQ(middle_band(*image, wrapping, kBlue).pixels, 0) << rows.what;
        EXPECT_GT(middle_band(*image, plain, kBlue).columns, 5) << rows.what;
        // Above 87 and below -87 the wrapping line shows, in most columns
        // where many rows share one.
        int at_top = 0;
        int at_bottom = 0;
        for (int x = wrapping.left; x < wrapping.right; ++x) {
            const std::vector<int> at = rows_in_colour(*image, x, wrapping, kBlue);
            at_top += !at.empty() && at.front() <= row_at(87, -100, 100, wrapping) ? 1 : 0;
            at_bottom += !at.empty() && at.back() >= row_at(-87, -100, 100, wrapping) ? 1 : 0;
        }
        const int least = rows.times.size() > 10'000 ? wrapping.width() * 9 / 10 : 2;
        EXPECT_GE(at_top, least) << rows.what;
        EXPECT_GE(at_bottom, least) << rows.what;
    }
}

// The rows that hop by turns, many a column, without a period: every column
// still holds its full vertical stroke, from 89 down to -89.
TEST(StrainChartPicture, SeriesWithoutAPeriodKeepsItsStrokes) {
    if (!have_renderer()) {
        GTEST_SKIP() << "rsvg-convert (Debian librsvg2-bin) is not installed";
    }
    const AngleRows rows = angle_cases().front();
    const TempFolder folder;
    const std::optional<Image> image = render(angle_chart(rows), folder);
    ASSERT_TRUE(image.has_value());
    const PlotBox plain = plot_box(1, 2);
    for (const double t : {0.1, 0.5, 1.0, 1.5, 1.9}) {
        const int x = column_at(t, 0, 2, plain);
        const std::vector<int> at = rows_in_colour(*image, x, plain, kBlue);
        ASSERT_FALSE(at.empty()) << "t = " << t;
        EXPECT_NEAR(at.front(), row_at(89, -100, 100, plain), 2) << "t = " << t;
        EXPECT_NEAR(at.back(), row_at(-89, -100, 100, plain), 2) << "t = " << t;
        EXPECT_EQ(at.size(), static_cast<std::size_t>(at.back() - at.front() + 1))
            << "t = " << t << ": one stroke, no hole";
    }
}

// The header's rows 60, 75, 89, -89, -75, -60 at times 0 to 5: the wrapping
// line runs from 60 up to 89 and from -89 to -60, and the column half-way
// between 89 and -89 is empty; without a period the segment crosses it.
TEST(StrainChartPicture, WrappingLineEndsAtTheWrapBetweenColumns) {
    if (!have_renderer()) {
        GTEST_SKIP() << "rsvg-convert (Debian librsvg2-bin) is not installed";
    }
    const AngleRows rows = angle_cases().back();
    const TempFolder folder;
    const std::optional<Image> image = render(angle_chart(rows), folder);
    ASSERT_TRUE(image.has_value());
    const PlotBox wrapping = plot_box(0, 2);
    const PlotBox plain = plot_box(1, 2);
    for (const PlotBox& box : {wrapping, plain}) {
        // Half-way between rows, the lines are at the mean of their ends.
        for (const auto& [t, v] : {std::pair{0.5, 67.5}, {1.5, 82.0}, {3.5, -82.0}, {4.5, -67.5}}) {
            const std::vector<int> at = rows_in_colour(*image, column_at(t, 0, 5, box), box, kBlue);
            ASSERT_FALSE(at.empty()) << "t = " << t;
            EXPECT_NEAR((at.front() + at.back()) / 2.0, row_at(v, -100, 100, box), 1.5) << t;
        }
    }
    EXPECT_TRUE(rows_in_colour(*image, column_at(2.5, 0, 5, wrapping), wrapping, kBlue).empty());
    const std::vector<int> crossing =
        rows_in_colour(*image, column_at(2.5, 0, 5, plain), plain, kBlue);
    ASSERT_FALSE(crossing.empty());
    EXPECT_NEAR((crossing.front() + crossing.back()) / 2.0, row_at(0, -100, 100, plain), 2);
}

// The header's column: 80 rising to 89 by 1 from time 0 to 0.9, then at
// time 1 the rows 89, -89, 89, -89, 89, -88, then -87 rising to -78 from 1.1
// to 2. The line so far ends at 89 in the column of time 1, where a new one
// starts at -88; nothing between. Without a period that column is a stroke
// from 89 to -89.
TEST(StrainChartPicture, WrapsInsideAColumnSplitItsStroke) {
    if (!have_renderer()) {
        GTEST_SKIP() << "rsvg-convert (Debian librsvg2-bin) is not installed";
    }
    AngleRows rows{"the header's column", {}, {}};
    for (int r = 0; r < 10; ++r) {
        rows.times.push_back(r / 10.0);
        rows.angles.push_back(80 + r);
    }
    for (const double v : {89, -89, 89, -89, 89, -88}) {
        rows.times.push_back(1.0);
        rows.angles.push_back(v);
    }
    for (int r = 11; r <= 20; ++r) {
        rows.times.push_back(r / 10.0);
        rows.angles.push_back(-98 + r);
    }
    const TempFolder folder;
    const std::optional<Image> image = render(angle_chart(rows), folder);
    ASSERT_TRUE(image.has_value());
    const PlotBox wrapping = plot_box(0, 2);
    const PlotBox plain = plot_box(1, 2);
    EXPECT_EQ(middle_band(*image, wrapping, kBlue).pixels, 0);
    const int x = column_at(1.0, 0, 2, wrapping);
    const std::vector<int> split = rows_in_colour(*image, x, wrapping, kBlue);
    ASSERT_FALSE(split.empty());
    EXPECT_NEAR(split.front(), row_at(89, -100, 100, wrapping), 2);
    EXPECT_NEAR(split.back(), row_at(-88, -100, 100, wrapping), 2);
    // Either side of that column the lines run on: near 89 before, near -87.5 after.
    for (const auto& [t, v] : {std::pair{0.95, 88.5}, {1.05, -87.5}}) {
        const std::vector<int> at =
            rows_in_colour(*image, column_at(t, 0, 2, wrapping), wrapping, kBlue);
        ASSERT_FALSE(at.empty()) << "t = " << t;
        EXPECT_NEAR((at.front() + at.back()) / 2.0, row_at(v, -100, 100, wrapping), 1.5) << t;
    }
    const std::vector<int> stroke = rows_in_colour(*image, x, plain, kBlue);
    ASSERT_FALSE(stroke.empty());
    EXPECT_NEAR(stroke.front(), row_at(89, -100, 100, plain), 2);
    EXPECT_NEAR(stroke.back(), row_at(-89, -100, 100, plain), 2);
    EXPECT_EQ(stroke.size(), static_cast<std::size_t>(stroke.back() - stroke.front() + 1));
}

// The program's chart: with the angle, its own panel below the strains,
// marked as wrapping with period 180: an angle hopping between 89 and -89
// leaves the middle of that panel empty, while e1 on the panel above, which
// hops between 100 and -100 on the same rows, still draws its strokes.
TEST(StrainChartPicture, ProgramChartBreaksTheAngleAtTheWrap) {
    if (!have_renderer()) {
        GTEST_SKIP() << "rsvg-convert (Debian librsvg2-bin) is not installed";
    }
    const TempFolder folder;
    const std::filesystem::path svg = folder.path() / "chart.svg";
    std::FILE* out = std::fopen(svg.string().c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::setvbuf(out, nullptr, _IONBF, 0), 0);
    ChartSink sink("x.txt, d.txt, y.txt", RowColumns{.angle = true}, out);
    ASSERT_TRUE(sink.start());
    for (int r = 0; r <= 20'000; ++r) {
        ReducedRow row;
        row.sample.time = r / 10'000.0;
        const double sign = r % 2 == 0 ? 1.0 : -1.0;
        row.strains = {100 * sign, 0.0, 50.0};
        row.angle = 89 * sign;
        ASSERT_TRUE(sink.take(row));
    }
    ASSERT_TRUE(sink.finish());
    ASSERT_EQ(std::fclose(out), 0);
    const std::filesystem::path png = folder.path() / "chart.png";
    ASSERT_TRUE(command_works("rsvg-convert -o '" + png.string() + "' '" + svg.string() + "'"));
    const std::optional<Image> image = decode_png(folder.read("chart.png"));
    ASSERT_TRUE(image.has_value());
    const PlotBox strains = plot_box(0, 2);
    const PlotBox angle = plot_box(1, 2);
    EXPECT_EQ(middle_band(*image, angle, kBlue).pixels, 0);
    EXPECT_GT(middle_band(*image, strains, kBlue).columns, strains.width() * 9 / 10);
    const int x = (angle.left + angle.right) / 2;
    const std::vector<int> at = rows_in_colour(*image, x, angle, kBlue);
    ASSERT_FALSE(at.empty());
    EXPECT_NEAR(at.front(), row_at(89, -100, 100, angle), 2);
    EXPECT_NEAR(at.back(), row_at(-89, -100, 100, angle), 2);
}

// Where no two consecutive values are more than half a period apart, a
// period changes nothing: the same file, byte for byte, with and without it.
// A slow swing of +-89 that turns through 0, the header's 89, 10, -70, a
// value that is not finite, and a column's worth of many rows.
TEST(StrainChart, PeriodChangesNothingWithoutAWrap) {
    const std::array<std::vector<double>, 3> sequences = {
        std::vector<double>{89, 10, -70},
        std::vector<double>{89, 10, kNaN, -70, 20, 89.5, kInf, 0.0},
        std::vector<double>(),
    };
    std::vector<std::string> files;
    for (std::size_t k = 0; k < sequences.size(); ++k) {
        std::vector<double> values = sequences[k];
        if (values.empty()) {
            for (int r = 0; r < 50'000; ++r) {
                values.push_back(89 * std::sin(r * 0.0005) + (r == 777 ? kNaN : 0.0));
            }
        }
        std::array<std::string, 2> svg;
        for (const double period : {0.0, 180.0}) {
            StrainChart chart("angle", {{"Strain", {"e1"}}, {"Angle", {"a", "b"}, period}});
            for (std::size_t r = 0; r < values.size(); ++r) {
                chart.add_row(static_cast<double>(r),
                              std::array<double, 3>{1.0, values[r], -values[r]});
            }
            const TempFolder folder;
            ASSERT_TRUE(write_chart(chart, folder.path() / "chart.svg"));
            svg[period > 0 ? 1 : 0] = folder.read("chart.svg");
        }
        EXPECT_GT(svg[0].size(), 1000u);
        EXPECT_EQ(svg[0], svg[1]) << "sequence " << k;
    }
}

// Ten million rows of noise on three panels of three series, a one-row spike
// on the first and a value that is not finite on the fifth: the spike stays
// in the reduction and on the picture, the file stays under 400 KB.
TEST(StrainChartPicture, TenMillionRowsStaySmallAndKeepTheSpike) {
    constexpr std::int64_t kRows = 10'000'000;
    constexpr std::int64_t kSpikeRow = 7'654'321;
    StrainChart chart("ten million rows", {{"Strain (\xC2\xB5\xCE\xB5)", {"e1", "e2", "max shear"}},
                                           {"Stress (MPa)", {"s1", "s2", "von Mises"}},
                                           {"Angle (\xC2\xB0)", {"angle", "a", "b"}}});
    std::uint64_t state = 88172645463325252ULL;
    std::array<double, 9> row{};
    for (std::int64_t r = 0; r < kRows; ++r) {
        for (double& v : row) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            v = static_cast<double>(state >> 11) * 0x1p-53 * 2 - 1;  // -1 to 1
        }
        row[0] = r == kSpikeRow ? 50.0 : row[0];
        row[4] = r == 1234 ? kNaN : row[4];
        chart.add_row(static_cast<double>(r) * 1e-4, row);
    }
    const TimeBuckets& buckets = chart.buckets();
    const double spike_t = static_cast<double>(kSpikeRow) * 1e-4;
    const auto spike_bucket =
        static_cast<std::size_t>((spike_t - buckets.origin()) / buckets.width());
    EXPECT_EQ(buckets.at(0, spike_bucket).max, 50.0);
    const auto gap_bucket = static_cast<std::size_t>((0.1234 - buckets.origin()) / buckets.width());
    EXPECT_TRUE(buckets.at(4, gap_bucket).gap);

    const TempFolder folder;
    ASSERT_TRUE(write_chart(chart, folder.path() / "chart.svg"));
    const auto size = std::filesystem::file_size(folder.path() / "chart.svg");
    EXPECT_LT(size, 400u * 1024u);
    EXPECT_GT(size, 100u * 1024u) << "every series drawn across the plot";
    EXPECT_TRUE(well_formed_xml(folder.path() / "chart.svg"));
    if (!have_renderer()) {
        GTEST_SKIP() << "rsvg-convert (Debian librsvg2-bin) is not installed";
    }
    const std::optional<Image> image = render(chart, folder);
    ASSERT_TRUE(image.has_value());
    // The top panel's values run from about -1 to 50: four intervals (164
    // pixels / 40) of 12.75 round up to 20, the axis to -20 to 60. The noise
    // keeps below 2, the spike alone reaches 50, at its time's column.
    const PlotBox box = plot_box(0, 3);
    const int spike_x = column_at(spike_t, 0.0, static_cast<double>(kRows - 1) * 1e-4, box);
    int top = box.bottom;
    for (int x = spike_x - 1; x <= spike_x + 1; ++x) {
        const std::vector<int> rows = rows_in_colour(*image, x, box, kBlue);
        top = rows.empty() ? top : std::min(top, rows.front());
    }
    EXPECT_NEAR(top, row_at(50, -20, 60, box), 2.0);
    for (const int x : {spike_x - 30, spike_x + 30}) {
        const std::vector<int> elsewhere = rows_in_colour(*image, x, box, kBlue);
        ASSERT_FALSE(elsewhere.empty()) << "column " << x;
        EXPECT_GT(elsewhere.front(), row_at(2, -20, 60, box)) << "column " << x;
    }
}

}  // namespace
}  // namespace tervalin
