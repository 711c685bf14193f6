// The chart's reduction of a run: streaming min/max per time bucket, in
// constant memory.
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
// A series may wrap with a period (the principal angle, in degrees, wraps
// with period 180: 89.9 and -89.9 are 0.2 apart). Two consecutive finite
// values of it (in row order within a bucket, in time order across buckets;
// values not finite are passed over, they are gaps already) that differ by
// more than half the period are a wrap. Besides its extent, each bucket then
// keeps the series' first and last finite values, whether a wrap happened
// inside it, and the extents of the values before its first wrap (the head)
// and after its last one (the tail); values between two wraps are dropped.
// Merged buckets join the same way, a wrap where the earlier one's last value
// meets the later one's first included:
//
//   period 180, one bucket: 80, 89, -89, -85, 88, -88, -86
//     -> min -89, max 89, first 80, last -86, wraps, head 80 to 89, tail -88 to -86
//   period 180, one bucket: 60, 89 then the next: -89, -60
//     -> no wrap in either; merged: wraps, head 60 to 89, tail -89 to -60
//   period 180, one bucket: 89, 10, -70
//     -> no wrap (steps of 79 and 80: the direction turns through 0),
//        head and tail -70 to 89
//
// Only the constructor allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace tervalin {

// What one bucket holds of one series.
struct BucketExtent {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    bool gap = false;  // a row here had a value that was not finite

    [[nodiscard]] bool has_value() const noexcept { return min <= max; }
    [[nodiscard]] bool empty() const noexcept { return !has_value() && !gap; }
};

// The smallest and largest of some values; none while min > max.
struct ValueSpan {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();

    [[nodiscard]] bool has_value() const noexcept { return min <= max; }
};

// What a bucket holds of a series that wraps, besides its BucketExtent.
struct WrapExtent {
    double first = 0.0;  // the first finite value; meaningless while head is empty
    double last = 0.0;   // the last finite value
    bool wraps = false;  // two consecutive values here differ by more than half the period
    ValueSpan head;      // the values before the first wrap: all of them when none
    ValueSpan tail;      // the values after the last wrap: all of them when none

    [[nodiscard]] bool has_value() const noexcept { return head.has_value(); }
};

// `earlier` then `later`, for values of period `period` (> 0): a wrap where
// earlier's last value meets later's first counts as one inside the result.
[[nodiscard]] WrapExtent joined(const WrapExtent& earlier, const WrapExtent& later,
                                double period) noexcept;

// Streaming min/max per time bucket for a fixed set of series.
class TimeBuckets {
public:
    // `bucket_count` is rounded up to an even number of at least 2. Series s
    // wraps with period `periods[s]` when that is finite and above 0; series
    // past the end of `periods` do not wrap.
    TimeBuckets(std::size_t series_count, std::size_t bucket_count,
                std::span<const double> periods = {});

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
    // The period a series wraps with; 0 when it does not wrap.
    [[nodiscard]] double period(std::size_t series) const noexcept;
    // What bucket `bucket` holds of a series that wraps; null for one that does not.
    [[nodiscard]] const WrapExtent* wrap_at(std::size_t series, std::size_t bucket) const noexcept;

private:
    [[nodiscard]] std::size_t bucket_of(double time) noexcept;
    void spread(double time) noexcept;
    bool grow(bool to_the_left) noexcept;
    void merge_into(std::size_t to, std::size_t from_a, std::size_t from_b) noexcept;
    void clear(std::size_t first, std::size_t last) noexcept;

    std::size_t series_count_;
    std::size_t bucket_count_;
    std::vector<BucketExtent> extents_;  // bucket-major: a row touches one run
    // The series that wrap, their periods, and their WrapExtents, bucket-major.
    std::vector<std::size_t> wrapping_;
    std::vector<double> periods_;
    std::vector<WrapExtent> wraps_;
    std::int64_t rows_ = 0;
    std::int64_t placed_ = 0;
    double first_time_ = 0.0;
    double last_time_ = 0.0;
    double origin_ = 0.0;
    double width_ = 0.0;
};

}  // namespace tervalin
