#include "strain_summary.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "rosette_solver.hpp"
#include "summary_json.hpp"
#include "temp_folder.hpp"

namespace tervalin {
namespace {

// The extremes and peaks after a run over `rows` (x, d, y strains each).
struct RunFigures {
    std::array<ChannelExtremes, kChannelCount> extremes{};
    PeakStrains peaks;
};

RunFigures follow(const std::vector<SampleRow>& rows) {
    StrainFigures figures;
    for (const SampleRow& row : rows) {
        figures.take(reduce_row({}, row));
    }
    return {figures.extremes, figures.peaks};
}

TEST(ChannelExtremes, SeedsAndUpdates) {
    struct Case {
        const char* what;
        std::vector<SampleRow> rows;  // time, x, d, y
        double x_max, x_min, d_max, d_min;
    } const cases[] = {
        // what, rows, X max, X min, 45 max, 45 min
        {"no row: the seeds", {}, -1e90, 1e90, -1e90, 1e90},
        {"one row", {{0, 3, -4, 5}}, 3, 3, -4, -4},
        {"all -5", {{0, -5, -5, 0}, {1, -5, -5, 0}, {2, -5, -5, 0}}, -5, -5, -5, -5},
        {"up and down", {{0, 1, 10, 0}, {1, -7, 2, 0}, {2, 4, 11, 0}}, 4, -7, 11, 2},
    };
    for (const auto& c : cases) {
        const RunFigures f = follow(c.rows);
        EXPECT_EQ(f.extremes[0].max, c.x_max) << c.what;
        EXPECT_EQ(f.extremes[0].min, c.x_min) << c.what;
        EXPECT_EQ(f.extremes[1].max, c.d_max) << c.what;
        EXPECT_EQ(f.extremes[1].min, c.d_min) << c.what;
    }
}

TEST(PeakStrains, GreatestMagnitudeWithItsSignEarlierWinsTies) {
    struct Case {
        const char* what;
        std::vector<PrincipalStrains> results;  // e1, e2, shear
        double e1, e2, shear;
    } const cases[] = {
        // what, row results, peak e1, peak e2, peak shear
        {"no row", {}, 0, 0, 0},
        {"e2 of -10 then 3", {{1, -10, 11}, {5, 3, 2}}, 5, -10, 11},
        {"e1 of 5 then -5: the earlier stays", {{5, 0, 5}, {-5, -6, 1}}, 5, -6, 5},
        {"zeros never replace a peak", {{2, -1, 3}, {0, 0, 0}}, 2, -1, 3},
    };
    for (const auto& c : cases) {
        StrainFigures figures;
        for (const PrincipalStrains& r : c.results) {
            ReducedRow row;
            row.strains = r;
            figures.take(row);
        }
        const PeakStrains& peaks = figures.peaks;
        EXPECT_EQ(peaks.e1, c.e1) << c.what;
        EXPECT_EQ(peaks.e2, c.e2) << c.what;
        EXPECT_EQ(peaks.shear, c.shear) << c.what;
    }
}

// Beside the peaks by magnitude, the largest and the smallest value of every
// output column with the time of the first row that reached it.
TEST(ColumnRanges, LargestAndSmallestWithTheirTimes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    StrainFigures figures;
    figures.with_ranges = true;
    figures.with_angle = true;
    const struct {
        double time, e1, e2, angle;
    } rows[] = {{0.0, 5, -1, 10}, {1.0, -20, -30, nan}, {2.0, 8, -1, -45}, {3.0, 8, -30, 90}};
    for (const auto& r : rows) {
        ReducedRow row;
        row.sample.time = r.time;
        row.strains = {r.e1, r.e2, r.e1 - r.e2};
        row.angle = r.angle;
        figures.take(row);
    }
    EXPECT_EQ(figures.peaks.e1, -20);  // the peak by magnitude, sign kept
    const ColumnRange& e1 = figures.range(RangedColumn::e1);
    EXPECT_EQ(*e1.max.value, 8);
    EXPECT_EQ(*e1.max.time, 2.0);  // the first row to reach it
    EXPECT_EQ(*e1.min.value, -20);
    EXPECT_EQ(*e1.min.time, 1.0);
    const ColumnRange& e2 = figures.range(RangedColumn::e2);
    EXPECT_EQ(*e2.min.time, 1.0);
    const ColumnRange& angle = figures.range(RangedColumn::angle);
    EXPECT_EQ(*angle.max.value, 90);  // the NaN passed over
    EXPECT_EQ(*angle.min.value, -45);
    EXPECT_FALSE(figures.range(RangedColumn::s1).max.value);  // no stresses computed

    RunDescription run;
    run.files = {"x.txt", "d.txt", "y.txt"};
    const std::string json = summary_json(figures, run, {}, {2, 1, 14});
    EXPECT_NE(json.find(R"("extremes":{"e1":{"max":{"value":8.0,"time":2.0},)"
                        R"("min":{"value":-20.0,"time":1.0}},)"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("angle":{"max":{"value":90.0,"time":3.0},)"), std::string::npos);
    EXPECT_EQ(json.find(R"("s1")"), std::string::npos);
    EXPECT_NE(json.find(R"("skipped":{"rows":2,"file":"d.txt","line":14})"), std::string::npos)
        << json;
}

// Taking rows a block at a time must leave every figure, time and optional
// exactly as taking them one by one does: series that set new extremes
// inside a block, peaks tied in magnitude, NaN rows, ranges that start empty,
// the first value of a range where no other figure moves, and blocks of every size from none to more than the loop's.
TEST(StrainFigures, BlocksTakeRowsExactlyAsOneByOne) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    const auto same_optional = [&](const std::optional<double>& a, const std::optional<double>& b) {
        return a.has_value() == b.has_value() && (!a || bits(*a) == bits(*b));
    };
    const auto same = [&](const StrainFigures& a, const StrainFigures& b) {
        bool equal = a.rows == b.rows && same_optional(a.angle_at_peak_e1, b.angle_at_peak_e1) &&
                     bits(a.peaks.e1) == bits(b.peaks.e1) && bits(a.peaks.e2) == bits(b.peaks.e2) &&
                     bits(a.peaks.shear) == bits(b.peaks.shear) &&
                     same_optional(a.peak_times.e1, b.peak_times.e1) &&
                     same_optional(a.peak_times.e2, b.peak_times.e2) &&
                     same_optional(a.peak_times.shear, b.peak_times.shear);
        for (std::size_t c = 0; c < kChannelCount; ++c) {
            equal = equal && bits(a.extremes[c].max) == bits(b.extremes[c].max) &&
                    bits(a.extremes[c].min) == bits(b.extremes[c].min);
        }
        for (std::size_t c = 0; c < kRangedColumnCount; ++c) {
            for (const auto side : {&ColumnRange::max, &ColumnRange::min}) {
                equal = equal &&
                        same_optional((a.ranges[c].*side).value, (b.ranges[c].*side).value) &&
                        same_optional((a.ranges[c].*side).time, (b.ranges[c].*side).time);
            }
        }
        return equal;
    };

    // Rows of four kinds: noise, a slow ramp that passes the extremes often,
    // a lone spike, and rows whose strains are all NaN.
    std::mt19937_64 random(20261213);
    std::normal_distribution<double> noise(0.0, 300.0);
    std::vector<ReducedRow> rows(5000);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ReducedRow& row = rows[i];
        row.sample.time = static_cast<double>(i) * 0.001;
        const std::size_t kind = (i / 700) % 4;
        const double ramp = kind == 1 ? static_cast<double>(i % 700) : 0.0;
        row.sample.x = noise(random) + ramp;
        row.sample.d = noise(random) - ramp;
        row.sample.y = i % 997 == 0 ? 9000.0 : noise(random);
        row.strains = solve_principal_strains(row.sample.x, row.sample.d, row.sample.y);
        if (i % 1500 == 3) {  // the same peak again with the other sign: the first stays
            row.strains = {-rows[i - 1].strains.e1, -rows[i - 1].strains.e2,
                           rows[i - 1].strains.shear};
        }
        row.angle = kind == 3 ? nan : noise(random) / 10.0;
        row.stresses = {row.strains.e1 * 0.2, row.strains.e2 * 0.2, row.strains.shear * 0.1,
                        kind == 3 ? nan : std::fabs(row.strains.e1) * 0.3};
        if (kind == 3 && i % 5 == 0) {
            row.strains = {nan, nan, nan};
            row.sample.x = nan;
        }
    }
    struct Settings {
        const char* what;
        bool ranges, angle, stresses;
    } const settings[] = {
        {"strains alone", false, false, false}, {"with the angle", false, true, false},
        {"with ranges", true, false, false},    {"with ranges and the angle", true, true, false},
        {"with stresses", false, false, true},  {"everything", true, true, true},
    };
    for (const Settings& with : settings) {
        for (const std::size_t first_nan : {std::size_t{0}, std::size_t{2100}}) {
            StrainFigures one_by_one;
            one_by_one.with_ranges = with.ranges;
            one_by_one.with_angle = with.angle;
            one_by_one.with_stresses = with.stresses;
            StrainFigures blocks = one_by_one;
            // From `first_nan`: the series begins with NaN rows, the ranges stay empty a while.
            const std::span<const ReducedRow> series = std::span(rows).subspan(first_nan);
            for (const ReducedRow& row : series) {
                one_by_one.take(row);
            }
            std::size_t at = 0;
            while (at < series.size()) {
                const std::size_t size = std::min<std::size_t>(random() % 300, series.size() - at);
                blocks.take(series.subspan(at, size));
                at += size;
            }
            EXPECT_TRUE(same(one_by_one, blocks)) << with.what << ", from row " << first_nan;
        }
    }

    // A block that moves nothing but the angle's range, empty until then:
    // its first value, zero, passes no bound and must still be taken.
    StrainFigures one_by_one;
    one_by_one.with_ranges = true;
    one_by_one.with_angle = true;
    StrainFigures blocks = one_by_one;
    ReducedRow row;
    row.sample = {0.0, 5.0, -5.0, 0.0};
    row.strains = solve_principal_strains(5.0, -5.0, 0.0);
    row.angle = nan;
    const ReducedRow again{{1.0, 5.0, -5.0, 0.0}, row.strains, 0.0, {}};
    for (const ReducedRow& r : {row, again}) {
        one_by_one.take(r);
        blocks.take(std::span(&r, 1));
    }
    EXPECT_EQ(blocks.range(RangedColumn::angle).max.time, 1.0);
    EXPECT_TRUE(same(one_by_one, blocks));
}

// Counting rows alone, one by one or in blocks, leaves every figure as it
// starts: no extreme, peak, time or range, even where rows would set them.
TEST(StrainFigures, RowsOnlyCountsAndFollowsNothingElse) {
    ReducedRow row;
    row.sample = {0.5, 400.0, 300.0, 0.0};
    row.strains = solve_principal_strains(400.0, 300.0, 0.0);
    row.angle = 10.0;
    row.stresses = {1.0, -1.0, 1.0, 2.0};
    const std::vector<ReducedRow> block(300, row);
    StrainFigures figures;
    figures.with_ranges = true;
    figures.with_angle = true;
    figures.with_stresses = true;
    figures.rows_only = true;
    const StrainFigures untouched = figures;
    figures.take(row);
    figures.take(block);
    EXPECT_EQ(figures.rows, 301);
    EXPECT_EQ(figures.extremes[0].max, untouched.extremes[0].max);
    EXPECT_EQ(figures.extremes[0].min, untouched.extremes[0].min);
    EXPECT_EQ(figures.peaks.e1, 0.0);
    EXPECT_FALSE(figures.peak_times.e1);
    EXPECT_FALSE(figures.angle_at_peak_e1);
    for (const ColumnRange& range : figures.ranges) {
        EXPECT_FALSE(range.max.value);
        EXPECT_FALSE(range.min.value);
    }
}

// The summary as printed to a binary stream (std::tmpfile wants the drive's
// root on Windows, so a file in the temporary folder).
std::string summary_text(const RunFigures& figures) {
    const testing::TempFolder folder("tervalin-summary");
    std::FILE* file = std::fopen(folder.file("summary.txt").string().c_str(), "w+b");
    print_strain_summary(figures.extremes, figures.peaks, file);
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        text += static_cast<char>(c);
    }
    std::fclose(file);
    return text;
}

TEST(StrainSummary, WholeTextForOneRow) {
    // x = 400, d = 300, y = 0: e1 423.6068, e2 -23.6068, shear 447.2136.
    EXPECT_EQ(summary_text(follow({{0.001, 400, 300, 0}})),
              "\n\n Strain Summary \n"
              "\n X-axis: max=      400  min=      400"
              "\n 45 deg: max=      300  min=      300"
              "\n Y-axis: max=        0  min=        0\n"
              "\n max e1    =    423.6 "
              "\n max e2    =   -23.61 "
              "\n max shear =    447.2 \n");
}

TEST(StrainSummary, HalvesRoundUpInMagnitude) {
    // 12.125 is exact in binary: a dropped half must round up, not to even.
    // Peaks from an independent computation: 25.2338..., -13.1088..., 38.3426...
    EXPECT_EQ(summary_text(follow({{0, 12.125, -12.125, 0}})),
              "\n\n Strain Summary \n"
              "\n X-axis: max=    12.13  min=    12.13"
              "\n 45 deg: max=   -12.13  min=   -12.13"
              "\n Y-axis: max=        0  min=        0\n"
              "\n max e1    =    25.23 "
              "\n max e2    =   -13.11 "
              "\n max shear =    38.34 \n");
}

}  // namespace
}  // namespace tervalin
