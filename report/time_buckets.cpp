/*
 * Reduces rows of several series over time to a fixed number of buckets, each holding every
 * series' min, max and a gap flag. The first finite time sets the origin, and the second distinct
 * time sets the width through spread(). A time outside the range doubles the width through grow(),
 * which merges neighbouring buckets in pairs. A series given a positive finite period also keeps a
 * WrapExtent per bucket, so that values that jump across the period's ends can be drawn apart.
 * extents_ and wraps_ are bucket-major: bucket b's entries start at b × series_count_ and b ×
 * wrapping_.size().
 */
#include "time_buckets.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tervalin {
namespace {

ValueSpan spanned(const ValueSpan& a, const ValueSpan& b) noexcept {
    return {std::min(a.min, b.min), std::max(a.max, b.max)};
}

// Takes the next finite value `v` of a series wrapping with half period `half`.
void take(WrapExtent& e, double v, double half) noexcept {
    if (!e.has_value()) {
        e.first = v;
        e.head = {v, v};
        e.tail = {v, v};
    } else if (std::fabs(v - e.last) > half) {
        e.wraps = true;
        e.tail = {v, v};
    } else {
        if (!e.wraps) {
            e.head = spanned(e.head, {v, v});
        }
        e.tail = spanned(e.tail, {v, v});
    }
    e.last = v;
}

}  // namespace

WrapExtent joined(const WrapExtent& earlier, const WrapExtent& later, double period) noexcept {
    if (!earlier.has_value()) {
        return later;
    }
    if (!later.has_value()) {
        return earlier;
    }
    // meet marks a wrap at the seam itself, between earlier's last value and later's first.
    const bool meet = std::fabs(later.first - earlier.last) > period / 2;
    WrapExtent e;
    e.first = earlier.first;
    e.last = later.last;
    e.wraps = earlier.wraps || meet || later.wraps;
    // head grows with later's values only if no wrap came before later's end of the head.
    e.head = earlier.wraps || meet ? earlier.head : spanned(earlier.head, later.head);
    e.tail = later.wraps || meet ? later.tail : spanned(earlier.tail, later.tail);
    return e;
}

// bucket_count is rounded up to an even number of at least 2 (5 gives 6, 0 gives 2), so grow() can
// merge pairs into exactly half the buckets.
TimeBuckets::TimeBuckets(std::size_t series_count, std::size_t bucket_count,
                         std::span<const double> periods)
    : series_count_(series_count),
      bucket_count_(std::max<std::size_t>(2, bucket_count + bucket_count % 2)),
      extents_(series_count_ * bucket_count_) {
    // Periods past series_count are ignored. A period that is not positive and finite leaves its
    // series without wrapping.
    for (std::size_t s = 0; s < std::min(series_count_, periods.size()); ++s) {
        if (std::isfinite(periods[s]) && periods[s] > 0.0) {
            wrapping_.push_back(s);
            periods_.push_back(periods[s]);
        }
    }
    wraps_.resize(wrapping_.size() * bucket_count_);
}

double TimeBuckets::period(std::size_t series) const noexcept {
    for (std::size_t k = 0; k < wrapping_.size(); ++k) {
        if (wrapping_[k] == series) {
            return periods_[k];
        }
    }
    return 0.0;
}

const WrapExtent* TimeBuckets::wrap_at(std::size_t series, std::size_t bucket) const noexcept {
    for (std::size_t k = 0; k < wrapping_.size(); ++k) {
        if (wrapping_[k] == series) {
            return &wraps_[bucket * wrapping_.size() + k];
        }
    }
    return nullptr;
}

void TimeBuckets::add(double time, std::span<const double> values) noexcept {
    ++rows_;
    // A row with a time that is not finite is counted in rows_ but placed in no bucket.
    if (!std::isfinite(time)) {
        return;
    }
    const std::size_t bucket = bucket_of(time);
    ++placed_;
    BucketExtent* const run = extents_.data() + bucket * series_count_;
    for (std::size_t s = 0; s < series_count_; ++s) {
        // A missing or non-finite value marks a gap instead of touching min and max.
        const double v = s < values.size() ? values[s] : std::numeric_limits<double>::quiet_NaN();
        BucketExtent& e = run[s];
        if (std::isfinite(v)) {
            e.min = v < e.min ? v : e.min;
            e.max = v > e.max ? v : e.max;
        } else {
            e.gap = true;
        }
    }
    WrapExtent* const wrap_run = wraps_.data() + bucket * wrapping_.size();
    for (std::size_t k = 0; k < wrapping_.size(); ++k) {
        const std::size_t s = wrapping_[k];
        if (s < values.size() && std::isfinite(values[s])) {
            take(wrap_run[k], values[s], periods_[k] / 2);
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
    // width_ stays 0 until a second distinct time arrives, and until then every equal time goes to
    // bucket 0.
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
    // If grow() stopped at the edge of the doubles, q may be negative or NaN, and such times go to
    // bucket 0.
    if (!(q >= 0.0)) {
        return 0;
    }
    return q < count ? static_cast<std::size_t>(q) : bucket_count_ - 1;
}

// The second distinct time: the two times go to the middles of buckets 0 and
// count / 2, so the rows span half the range from the start, however far apart
// the first two times are.
void TimeBuckets::spread(double time) noexcept {
    // With 8 buckets, origin 0 and a new time of 4: half = 4, width = 1 and the origin becomes
    // -0.5. Time 0 then falls at q = 0.5 and time 4 at q = 4.5, the middles of buckets 0 and 4.
    const auto half = static_cast<double>(bucket_count_ / 2);
    // spacing is capped so that count × width, and the later doublings, stay finite.
    const double largest =
        std::numeric_limits<double>::max() / (4.0 * static_cast<double>(bucket_count_));
    const double spacing = std::min(std::fabs(time - origin_), largest);
    // denorm_min keeps the width positive when two times differ by less than it can hold.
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
        for (std::size_t k = 0; k < wrapping_.size(); ++k) {
            wraps_[target * wrapping_.size() + k] = wraps_[k];
            wraps_[k] = WrapExtent{};
        }
    }
}

// Doubles the width, merging neighbours in pairs; the range grows on the
// given side. False, changing nothing, when the range would leave the doubles.
bool TimeBuckets::grow(bool to_the_left) noexcept {
    const auto count = static_cast<double>(bucket_count_);
    const std::size_t half = bucket_count_ / 2;
    const double wider = 2.0 * width_;
    // The negated test also refuses infinity.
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
            // With 8 buckets, j = 7 takes old buckets 6 and 7, and j = 4 takes 0 and 1. Each old
            // bucket is read before its slot is overwritten.
            merge_into(j, 2 * (j - half), 2 * (j - half) + 1);
        }
        clear(0, half);
        origin_ = origin;
    } else {
        // Going up, j takes 2j and 2j + 1, which are never below j, so no pair is overwritten
        // before it is read.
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
        // a and b are copies because `to` can equal from_a (j = 0 in grow()).
        const BucketExtent a = extents_[from_a * series_count_ + s];
        const BucketExtent b = extents_[from_b * series_count_ + s];
        BucketExtent& e = extents_[to * series_count_ + s];
        e.min = std::min(a.min, b.min);
        e.max = std::max(a.max, b.max);
        e.gap = a.gap || b.gap;
    }
    const std::size_t count = wrapping_.size();
    for (std::size_t k = 0; k < count; ++k) {
        wraps_[to * count + k] =
            joined(wraps_[from_a * count + k], wraps_[from_b * count + k], periods_[k]);
    }
}

// Resets buckets in the half-open range from first to last for both the extents and the wrap
// extents.
void TimeBuckets::clear(std::size_t first, std::size_t last) noexcept {
    std::fill(extents_.begin() + static_cast<std::ptrdiff_t>(first * series_count_),
              extents_.begin() + static_cast<std::ptrdiff_t>(last * series_count_), BucketExtent{});
    std::fill(wraps_.begin() + static_cast<std::ptrdiff_t>(first * wrapping_.size()),
              wraps_.begin() + static_cast<std::ptrdiff_t>(last * wrapping_.size()), WrapExtent{});
}

}  // namespace tervalin
