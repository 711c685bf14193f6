#include "time_buckets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace tervalin {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(TimeBuckets, DocumentedMerges) {
    struct Step {
        double time;
        double origin, width;
    } const steps[] = {
        {0.0, 0.0, 0.0},  // one time: no width yet
        {1.0, -0.125, 0.25}, {2.0, -0.125, 0.5}, {9.0, -0.125, 2.0}, {-3.0, -16.125, 4.0},
    };
    TimeBuckets buckets(1, 8);
    for (const Step& step : steps) {
        buckets.add(step.time, std::array<double, 1>{step.time});
        EXPECT_EQ(buckets.origin(), step.origin) << "after " << step.time;
        EXPECT_EQ(buckets.width(), step.width) << "after " << step.time;
    }
    EXPECT_EQ(buckets.first_time(), -3.0);
    EXPECT_EQ(buckets.last_time(), 9.0);
    // -16.125 + 4 i: 9 in bucket 6, 0, 1 and 2 in bucket 4, -3 in bucket 3.
    EXPECT_EQ(buckets.at(0, 6).max, 9.0);
    EXPECT_EQ(buckets.at(0, 4).min, 0.0);
    EXPECT_EQ(buckets.at(0, 4).max, 2.0);
    EXPECT_EQ(buckets.at(0, 3).min, -3.0);
}

// Every bucket holds exactly the extremes of the rows whose time falls in it,
// counted by brute force. Integer times keep the bucket edges exact.
TEST(TimeBuckets, MergesKeepEveryBucketsExtremes) {
    struct Case {
        const char* what;
        std::vector<double> times;
        double least_share;  // of the range the times span at the end
    };
    std::mt19937_64 random(7);
    std::vector<double> shuffled;
    for (int t = -3000; t < 5000; ++t) {
        shuffled.push_back(t);
    }
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::vector<double> rising;
    std::vector<double> falling;
    std::vector<double> repeated;
    for (int t = 0; t < 20000; ++t) {
        rising.push_back(t);
        falling.push_back(-t);
        repeated.push_back(t / 7);
    }
    std::vector<double> scattered;
    std::uniform_int_distribution<int> anywhere(-1'000'000, 1'000'000);
    for (int i = 0; i < 5000; ++i) {
        scattered.push_back(anywhere(random));
    }
    const Case cases[] = {
        // Times in order fill more than half the range: it only doubles once full.
        {"rising", rising, 0.5},
        {"falling", falling, 0.5},
        {"each time seven times", repeated, 0.5},
        // Any order: the first two times span half the range, and a time that
        // makes it double lies beyond what the rows spanned.
        {"shuffled around zero", shuffled, 0.125},
        {"scattered", scattered, 0.125},
        {"late second time", {5, 5, 5, 5, 6, 4, 100, -1000, 3}, 0.125},
    };
    std::uniform_real_distribution<double> value(-100.0, 100.0);
    for (const Case& c : cases) {
        TimeBuckets buckets(2, 64);
        std::vector<std::array<double, 2>> values;
        for (std::size_t r = 0; r < c.times.size(); ++r) {
            // Series 1 is not finite on every 97th row.
            const std::array<double, 2> v{value(random), r % 97 == 3 ? kNaN : value(random)};
            values.push_back(v);
            buckets.add(c.times[r], v);
        }
        ASSERT_EQ(buckets.rows(), static_cast<std::int64_t>(c.times.size())) << c.what;
        const auto count = buckets.bucket_count();
        std::vector<BucketExtent> expected(2 * count);
        for (std::size_t r = 0; r < c.times.size(); ++r) {
            const double q = (c.times[r] - buckets.origin()) / buckets.width();
            ASSERT_TRUE(q >= 0 && q < static_cast<double>(count)) << c.what << " row " << r;
            const auto b = static_cast<std::size_t>(q);
            for (std::size_t s = 0; s < 2; ++s) {
                BucketExtent& e = expected[b * 2 + s];
                if (std::isnan(values[r][s])) {
                    e.gap = true;
                } else {
                    e.min = std::min(e.min, values[r][s]);
                    e.max = std::max(e.max, values[r][s]);
                }
            }
        }
        for (std::size_t b = 0; b < count; ++b) {
            for (std::size_t s = 0; s < 2; ++s) {
                EXPECT_EQ(buckets.at(s, b).min, expected[b * 2 + s].min)
                    << c.what << " bucket " << b;
                EXPECT_EQ(buckets.at(s, b).max, expected[b * 2 + s].max)
                    << c.what << " bucket " << b;
                EXPECT_EQ(buckets.at(s, b).gap, expected[b * 2 + s].gap)
                    << c.what << " bucket " << b;
            }
        }
        // The range never grows far past what the rows need.
        const double span = buckets.last_time() - buckets.first_time();
        EXPECT_GT(span, c.least_share * buckets.width() * static_cast<double>(count)) << c.what;
    }
}

TEST(TimeBuckets, OddTimesAreCountedNeverCrash) {
    struct Case {
        const char* what;
        std::vector<double> times;
        std::int64_t placed;
    };
    const double big = std::numeric_limits<double>::max();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const Case cases[] = {
        {"no row", {}, 0},
        {"one time only", {2.5, 2.5, 2.5}, 3},
        {"not finite times", {kNaN, kInf, -kInf}, 0},
        {"finite among not finite", {kNaN, 1, kInf, 2}, 2},
        {"the ends of the doubles", {-big, big, 0, big, -big}, 5},
        {"the smallest spacing", {0, tiny, 1e300, -1e300}, 4},
        {"falling from huge", {1e300, 1, -1}, 3},
    };
    for (const Case& c : cases) {
        TimeBuckets buckets(1, 16);
        for (const double t : c.times) {
            buckets.add(t, std::array<double, 1>{t});
        }
        EXPECT_EQ(buckets.rows(), static_cast<std::int64_t>(c.times.size())) << c.what;
        EXPECT_EQ(buckets.placed_rows(), c.placed) << c.what;
        std::int64_t finite_values = 0;
        for (std::size_t b = 0; b < buckets.bucket_count(); ++b) {
            finite_values += buckets.at(0, b).has_value() ? 1 : 0;
        }
        EXPECT_EQ(finite_values > 0, c.placed > 0) << c.what;
    }
}

TEST(TimeBuckets, MissingValuesAreGaps) {
    TimeBuckets buckets(3, 4);
    buckets.add(0.0, std::array<double, 1>{5.0});
    EXPECT_EQ(buckets.at(0, 0).max, 5.0);
    EXPECT_TRUE(buckets.at(1, 0).gap);
    EXPECT_TRUE(buckets.at(2, 0).gap);
    EXPECT_FALSE(buckets.at(0, 0).gap);
}

}  // namespace
}  // namespace tervalin
