#include "time_buckets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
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

// ------------------------------------------------------------ wrapping series

// The values of one series, one bucket's worth, as a WrapExtent by the
// documented rule: split where two consecutive finite values differ by more
// than half the period; the head is the first run, the tail the last.
struct Runs {
    std::vector<std::vector<double>> runs;

    Runs(const std::vector<double>& values, double period) {
        for (const double v : values) {
            if (!std::isfinite(v)) {
                continue;
            }
            if (runs.empty() || std::fabs(v - runs.back().back()) > period / 2) {
                runs.emplace_back();
            }
            runs.back().push_back(v);
        }
    }
};

void expect_wrap(const WrapExtent& got, const std::vector<double>& values, double period,
                 const std::string& what) {
    const Runs p(values, period);
    ASSERT_EQ(got.has_value(), !p.runs.empty()) << what;
    if (p.runs.empty()) {
        return;
    }
    EXPECT_EQ(got.wraps, p.runs.size() > 1) << what;
    EXPECT_EQ(got.first, p.runs.front().front()) << what;
    EXPECT_EQ(got.last, p.runs.back().back()) << what;
    const auto [head_min, head_max] =
        std::minmax_element(p.runs.front().begin(), p.runs.front().end());
    const auto [tail_min, tail_max] =
        std::minmax_element(p.runs.back().begin(), p.runs.back().end());
    EXPECT_EQ(got.head.min, *head_min) << what;
    EXPECT_EQ(got.head.max, *head_max) << what;
    EXPECT_EQ(got.tail.min, *tail_min) << what;
    EXPECT_EQ(got.tail.max, *tail_max) << what;
}

// The header's examples, with period 180, and the edges of the rule.
TEST(WrappingSeries, DocumentedBuckets) {
    struct Case {
        const char* what;
        std::vector<double> values;  // all at one time: bucket 0
        double min, max;
        bool wraps;
        ValueSpan head, tail;
    } const cases[] = {
        {"wraps inside the bucket",
         {80, 89, -89, -85, 88, -88, -86},
         -89,
         89,
         true,
         {80, 89},
         {-88, -86}},
        {"a turn through 0", {89, 10, -70}, -70, 89, false, {-70, 89}, {-70, 89}},
        {"exactly half the period", {45, -45, 45}, -45, 45, false, {-45, 45}, {-45, 45}},
        {"just over half",
         {45, -45.000001},
         -45.000001,
         45,
         true,
         {45, 45},
         {-45.000001, -45.000001}},
        {"one wrap", {89.9, -89.9}, -89.9, 89.9, true, {89.9, 89.9}, {-89.9, -89.9}},
        {"the value not finite passed over",
         {89, kNaN, -89, kInf, -88},
         -89,
         89,
         true,
         {89, 89},
         {-89, -88}},
    };
    for (const Case& c : cases) {
        const std::array<double, 1> period{180.0};
        TimeBuckets buckets(1, 8, period);
        for (const double v : c.values) {
            buckets.add(3.0, std::array<double, 1>{v});
        }
        const WrapExtent* w = buckets.wrap_at(0, 0);
        ASSERT_NE(w, nullptr) << c.what;
        EXPECT_EQ(buckets.at(0, 0).min, c.min) << c.what;
        EXPECT_EQ(buckets.at(0, 0).max, c.max) << c.what;
        EXPECT_EQ(w->first, c.values.front()) << c.what;
        EXPECT_EQ(w->last, c.values.back()) << c.what;
        EXPECT_EQ(w->wraps, c.wraps) << c.what;
        EXPECT_EQ(w->head.min, c.head.min) << c.what;
        EXPECT_EQ(w->head.max, c.head.max) << c.what;
        EXPECT_EQ(w->tail.min, c.tail.min) << c.what;
        EXPECT_EQ(w->tail.max, c.tail.max) << c.what;
    }
}

// 60, 89 at time 0 and -89, -60 at time 1 land in buckets 0 and 4 of 8
// (width 0.25): neither wraps inside. Time 9 makes them merge thrice (width
// 2, from -0.125): bucket 0 then holds all four, with the wrap where they meet.
TEST(WrappingSeries, WrapWhereTwoBucketsMeet) {
    const std::array<double, 2> periods{0.0, 180.0};
    TimeBuckets buckets(2, 8, periods);
    buckets.add(0.0, std::array<double, 2>{60, 60});
    buckets.add(0.0, std::array<double, 2>{89, 89});
    buckets.add(1.0, std::array<double, 2>{-89, -89});
    buckets.add(1.0, std::array<double, 2>{-60, -60});
    EXPECT_EQ(buckets.wrap_at(0, 0), nullptr) << "series 0 does not wrap";
    EXPECT_EQ(buckets.period(0), 0.0);
    EXPECT_EQ(buckets.period(1), 180.0);
    ASSERT_EQ(buckets.width(), 0.25);
    const WrapExtent before = *buckets.wrap_at(1, 0);
    const WrapExtent after = *buckets.wrap_at(1, 4);
    EXPECT_FALSE(before.wraps);
    EXPECT_FALSE(after.wraps);
    EXPECT_EQ(before.head.min, 60);
    EXPECT_EQ(after.tail.max, -60);

    buckets.add(9.0, std::array<double, 2>{kNaN, kNaN});
    ASSERT_EQ(buckets.width(), 2.0);
    ASSERT_EQ(buckets.origin(), -0.125);
    const WrapExtent* merged = buckets.wrap_at(1, 0);
    expect_wrap(*merged, {60, 89, -89, -60}, 180, "merged");
    EXPECT_TRUE(merged->wraps);
    EXPECT_EQ(merged->head.min, 60);
    EXPECT_EQ(merged->head.max, 89);
    EXPECT_EQ(merged->tail.min, -89);
    EXPECT_EQ(merged->tail.max, -60);
    // The extent is as without a period; the row at 9 is a gap and nothing else.
    EXPECT_EQ(buckets.at(1, 0).min, -89);
    EXPECT_EQ(buckets.at(1, 0).max, 89);
    EXPECT_TRUE(buckets.at(1, 4).gap);
    EXPECT_FALSE(buckets.wrap_at(1, 4)->has_value());
    // The same join by hand, and the joins that do not wrap.
    EXPECT_TRUE(joined(before, after, 180).wraps);
    EXPECT_FALSE(joined(before, after, 400).wraps) << "178 is under half of 400";
    EXPECT_FALSE(joined(before, WrapExtent{}, 180).wraps);
    EXPECT_FALSE(joined(WrapExtent{}, after, 180).wraps);
}

// Falling times: 89, -89 at time 1 move to bucket 4 of 8 when time 0 (50)
// takes bucket 0; time -20 then grows the range to the left until 0 and 1
// share bucket 7 (width 4, from -30.125), in time order 50, 89, -89.
TEST(WrappingSeries, FallingTimesKeepTheOrderOfTime) {
    const std::array<double, 1> period{180.0};
    TimeBuckets buckets(1, 8, period);
    buckets.add(1.0, std::array<double, 1>{89});
    buckets.add(1.0, std::array<double, 1>{-89});
    buckets.add(0.0, std::array<double, 1>{50});
    ASSERT_EQ(buckets.width(), 0.25);
    expect_wrap(*buckets.wrap_at(0, 4), {89, -89}, 180, "moved to bucket 4");
    expect_wrap(*buckets.wrap_at(0, 0), {50}, 180, "bucket 0");
    buckets.add(-20.0, std::array<double, 1>{-10});
    ASSERT_EQ(buckets.width(), 4.0);
    ASSERT_EQ(buckets.origin(), -30.125);
    expect_wrap(*buckets.wrap_at(0, 7), {50, 89, -89}, 180, "bucket 7");
    EXPECT_EQ(buckets.wrap_at(0, 7)->head.min, 50);
    expect_wrap(*buckets.wrap_at(0, 2), {-10}, 180, "bucket 2");
    for (const std::size_t b : {0u, 1u, 3u, 4u, 5u, 6u}) {
        EXPECT_FALSE(buckets.wrap_at(0, b)->has_value()) << "bucket " << b;
    }
}

// A value that is not finite next to a wrap: the bucket holding it is a gap
// (its column is left out), and the values either side still count as a wrap,
// within a bucket and across two.
TEST(WrappingSeries, NotFiniteNextToAWrap) {
    const std::array<double, 1> period{180.0};
    TimeBuckets buckets(1, 8, period);
    buckets.add(0.0, std::array<double, 1>{88});
    buckets.add(0.0, std::array<double, 1>{89});
    buckets.add(0.0, std::array<double, 1>{kNaN});
    buckets.add(1.0, std::array<double, 1>{-89});
    buckets.add(1.0, std::array<double, 1>{kNaN});
    buckets.add(1.0, std::array<double, 1>{89.5});
    EXPECT_TRUE(buckets.at(0, 0).gap);
    EXPECT_TRUE(buckets.at(0, 4).gap);
    expect_wrap(*buckets.wrap_at(0, 0), {88, 89}, 180, "before the gap");
    expect_wrap(*buckets.wrap_at(0, 4), {-89, 89.5}, 180, "a wrap across the gap");
    EXPECT_TRUE(buckets.wrap_at(0, 4)->wraps);
    const WrapExtent both = joined(*buckets.wrap_at(0, 0), *buckets.wrap_at(0, 4), 180);
    expect_wrap(both, {88, 89, -89, 89.5}, 180, "joined");
    EXPECT_EQ(both.head.max, 89);
    EXPECT_EQ(both.tail.min, 89.5);
    // A row with no value for the series at all is a gap too.
    buckets.add(1.0, std::array<double, 0>{});
    expect_wrap(*buckets.wrap_at(0, 4), {-89, 89.5}, 180, "a missing value");
}

// A steady direction at 89.7 degrees with noise of up to 0.5 either way,
// reported in [-90, 90): it hops between 89.2 to 90 and -90 to -89.8. Every
// bucket wraps inside; its head and tail each stay on one side of the wrap,
// while its extent spans nearly the whole range.
TEST(WrappingSeries, SteadyAngleNearTheWrap) {
    const std::array<double, 1> period{180.0};
    TimeBuckets buckets(1, 16, period);
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    for (int r = 0; r < 16'000; ++r) {
        double v = 89.7 + noise(random);
        v = v >= 90 ? v - 180 : v;
        buckets.add(r * 0.001, std::array<double, 1>{v});
    }
    int wrapping = 0;
    int filled = 0;
    auto one_side = [](const ValueSpan& s) {
        return (s.min >= 89.2 && s.max < 90) || (s.min >= -90 && s.max <= -89.8);
    };
    for (std::size_t b = 0; b < buckets.bucket_count(); ++b) {
        const WrapExtent& w = *buckets.wrap_at(0, b);
        if (!w.has_value()) {
            continue;
        }
        ++filled;
        wrapping += w.wraps ? 1 : 0;
        EXPECT_TRUE(one_side(w.head))
            << "bucket " << b << ": " << w.head.min << " to " << w.head.max;
        EXPECT_TRUE(one_side(w.tail))
            << "bucket " << b << ": " << w.tail.min << " to " << w.tail.max;
        EXPECT_LT(buckets.at(0, b).min, -89.8);
        EXPECT_GT(buckets.at(0, b).max, 89.2);
    }
    EXPECT_GE(filled, 8);
    EXPECT_EQ(wrapping, filled);
}

// Through any number of merges every bucket holds what the documented rule
// gives for the rows whose time falls in it, in row order (times rise, each
// three times), counted by brute force: random walks folded into the period,
// wrapping often within a bucket, or seldom, so that wraps where merged
// buckets meet decide. Series without a period keep no WrapExtent, and
// periods that are not above 0 and finite mark none.
TEST(WrappingSeries, MergesKeepTheRule) {
    struct Case {
        int rows;
        double step;  // the walk's largest step
    } const cases[] = {{30'000, 40.0}, {3000, 15.0}, {900, 4.0}, {300, 60.0}};
    const std::array<double, 4> periods{180.0, 0.0, 360.0, kNaN};
    std::mt19937_64 random(5);
    for (const Case& c : cases) {
        const std::string what =
            std::to_string(c.rows) + " rows, steps to " + std::to_string(c.step) + ", bucket ";
        TimeBuckets buckets(5, 32, periods);
        EXPECT_EQ(buckets.period(1), 0.0);
        EXPECT_EQ(buckets.period(3), 0.0);
        EXPECT_EQ(buckets.period(4), 0.0) << "past the periods given";
        EXPECT_EQ(buckets.wrap_at(3, 0), nullptr);
        std::uniform_real_distribution<double> step(-c.step, c.step);
        std::uniform_int_distribution<int> pick(0, 99);
        std::vector<double> times;
        std::array<std::vector<double>, 3> series;  // 0 and 2 wrap, 1 does not
        std::array<double, 3> angle{0.0, 0.0, 0.0};
        for (int r = 0; r < c.rows; ++r) {
            for (std::size_t k = 0; k < 3; ++k) {
                // Folded into [-period / 2, period / 2], now and then not finite.
                const double p = k == 2 ? 360.0 : 180.0;
                angle[k] = std::remainder(angle[k] + step(random), p);
                const int roll = pick(random);
                series[k].push_back(roll == 0 ? kNaN : roll == 1 ? 0.5 * p : angle[k]);
            }
            const double t = (r / 3) * 0.01;
            times.push_back(t);
            buckets.add(t, std::array<double, 5>{series[0].back(), series[1].back(),
                                                 series[2].back(), 1.0, 2.0});
        }
        int wrapping = 0;
        for (std::size_t b = 0; b < buckets.bucket_count(); ++b) {
            std::array<std::vector<double>, 3> in_bucket;
            for (std::size_t r = 0; r < times.size(); ++r) {
                const double q = (times[r] - buckets.origin()) / buckets.width();
                if (static_cast<std::size_t>(q) == b) {
                    for (std::size_t k = 0; k < 3; ++k) {
                        in_bucket[k].push_back(series[k][r]);
                    }
                }
            }
            expect_wrap(*buckets.wrap_at(0, b), in_bucket[0], 180, what + std::to_string(b));
            expect_wrap(*buckets.wrap_at(2, b), in_bucket[2], 360, what + std::to_string(b));
            EXPECT_EQ(buckets.wrap_at(1, b), nullptr);
            wrapping += buckets.wrap_at(0, b)->wraps ? 1 : 0;
        }
        EXPECT_GT(wrapping, 0) << what;
    }
}

}  // namespace
}  // namespace tervalin
