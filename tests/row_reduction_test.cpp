/*
 * The test reduces the same samples once as a whole block with reduce_rows and once row by row
 * with reduce_row. It compares every output field bit for bit, across both layouts and every mix
 * of angle, shear threshold and stresses.
 */
#include "row_reduction.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace tervalin {
namespace {

// A block of rows gives, bit for bit, what each row gives alone, for every
// kind of run: both layouts, with and without the angle, its threshold and
// the stresses, on ordinary strains and on zeros, equal gauges, NaN and
// infinities.
TEST(ReduceRows, ABlockGivesEachRowsOwnBits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A fixed seed makes the random strains the same on every run.
    std::mt19937_64 random(7);
    std::normal_distribution<double> strain(0.0, 800.0);
    // Hand-picked rows come first: zeros, equal gauges, negative zero, NaN, infinities, values of
    // 1e300 whose combinations overflow, and one ordinary row.
    std::vector<SampleRow> samples = {{0, 0, 0, 0},        {1, 7, 7, 7},
                                      {2, -0.0, 0, 0},     {3, nan, 1, 2},
                                      {4, inf, 0, -inf},   {5, 1e300, -1e300, 1e300},
                                      {6, 475, -225, -325}};
    // Pads the samples to 1000 rows with random strains, using the index as the time.
    while (samples.size() < 1000) {
        samples.push_back(
            {static_cast<double>(samples.size()), strain(random), strain(random), strain(random)});
    }
    // Comparing the bits returned by bit_cast makes NaN equal to itself and tells -0.0 from 0.0,
    // which comparing doubles directly would not.
    const auto bits = [](const ReducedRow& row) {
        const double values[] = {
            row.sample.time, row.sample.x,    row.sample.d,         row.sample.y,
            row.strains.e1,  row.strains.e2,  row.strains.shear,    row.angle,
            row.stresses.s1, row.stresses.s2, row.stresses.tau_max, row.stresses.von_mises};
        std::vector<std::uint64_t> out;
        for (const double v : values) {
            out.push_back(std::bit_cast<std::uint64_t>(v));
        }
        return out;
    };
    for (const RosetteLayout layout : {RosetteLayout::rectangular, RosetteLayout::delta}) {
        for (const bool angle : {false, true}) {
            for (const double min_shear : {0.0, 50.0}) {
                for (const bool stresses : {false, true}) {
                    ReductionSettings settings;
                    settings.layout = layout;
                    settings.angle = angle;
                    settings.angle_min_shear = min_shear;
                    if (stresses) {
                        // The material is set only in the stress runs and left at its default in
                        // the others.
                        settings.material = Material{Modulus{200000.0, StressUnit::mpa}, 0.3};
                    }
                    // The output span is as long as the input span, one reduced row per sample.
                    std::vector<ReducedRow> rows(samples.size());
                    reduce_rows(settings, samples, rows);
                    for (std::size_t i = 0; i < samples.size(); ++i) {
                        ASSERT_EQ(bits(rows[i]), bits(reduce_row(settings, samples[i])))
                            << rosette_layout_name(layout) << " angle " << angle << " min shear "
                            << min_shear << " stresses " << stresses << ", row " << i;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace tervalin
