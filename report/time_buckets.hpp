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

}  // namespace tervalin
