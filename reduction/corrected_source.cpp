/*
 * Wraps an inner RowSource and hands out its rows corrected. On the first read, start finds the
 * zero offsets from the window at the head of the input and then builds one CorrectionPlan from
 * the requested corrections with those offsets. With a rewind callback, the window is read and
 * then the input is read again from its start. Without one, the window's rows go into held_ and
 * the row that ended the window into ahead_, and next_input_row hands both out before reading on.
 * take applies the from/to window to each row and records the times that end_rows reports when the
 * window kept nothing.
 */
#include "corrected_source.hpp"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <utility>

namespace tervalin {
namespace {

// A binary64 sum with Neumaier's compensation: the window's mean is the same
// bits on every compiler, and as close as a long sum of strains allows.
class CompensatedSum {
public:
    // compensation_ collects the low bits that rounding drops; taking the larger operand as the
    // base makes the dropped part exact. Adding 1e16, 1 and 1 leaves sum_ at 1e16 but
    // compensation_ at 2, so value() gives 1e16+2 where a plain sum gives 1e16.
    void add(double value) noexcept {
        const double total = sum_ + value;
        if (std::abs(sum_) >= std::abs(value)) {
            compensation_ += (sum_ - total) + value;
        } else {
            compensation_ += (value - total) + sum_;
        }
        sum_ = total;
    }
    [[nodiscard]] double value() const noexcept { return sum_ + compensation_; }

private:
    double sum_ = 0.0;
    double compensation_ = 0.0;
};

}  // namespace

bool CorrectionRequest::any() const noexcept {
    // Comparing against a default GaugeCorrections means an all-false invert counts as nothing to
    // do; the optionals count by presence.
    const GaugeCorrections none;
    return gauges.invert != none.invert || offsets_given || zero_rows || zero_seconds ||
           gauges.gauge_factor || gauges.transverse || from || to;
}

// offsets_ starts as the given offsets, or zero without --offsets; find_offsets overwrites it when
// a zero window is asked for.
CorrectedSource::CorrectedSource(RowSource& inner, const CorrectionRequest& request, Rewind rewind,
                                 std::size_t held_limit)
    : inner_(&inner),
      request_(request),
      rewind_(std::move(rewind)),
      held_limit_(held_limit),
      offsets_(request.gauges.offset) {
    // Rows are held only when the input cannot be rewound, so only then is room reserved.
    if (!rewind_ && (request_.zero_rows || request_.zero_seconds)) {
        held_.reserve(held_limit_);  // the one allocation, made before any row
    }
}

// A failure found here belongs to no input line, so input and line are zeroed; vsnprintf cuts the
// text to fit detail.
void CorrectedSource::fail(const char* format, ...) noexcept {
    failure_.input = 0;
    failure_.line = 0;
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(failure_.detail.data(), failure_.detail.size(), format, arguments);
    va_end(arguments);
}

bool CorrectedSource::find_offsets() noexcept {
    const bool by_rows = request_.zero_rows.has_value();
    if (!by_rows && !request_.zero_seconds) {
        return true;
    }
    const GaugeCorrections& gauges = request_.gauges;
    std::array<CompensatedSum, 3> sums;
    std::int64_t count = 0;
    double start = 0.0;
    bool past_window = false;
    SampleRow row;
    while (inner_->read_row(row)) {
        if (count == 0) {
            start = row.time;
        }
        // A time window keeps rows whose time is under zero_seconds after the first row's. With
        // 0.002 s and rows at 0, 0.001 and 0.002, the first two are inside and the third ends the
        // window.
        const bool inside =
            by_rows ? count < *request_.zero_rows : row.time - start < *request_.zero_seconds;
        if (!inside) {
            past_window = true;
            if (!rewind_) {
                // Without rewind, the row that ended the window is kept so it can still be handed
                // out after the held rows.
                ahead_ = row;
            }
            break;
        }
        const std::array<double, 3> values{row.x, row.d, row.y};
        for (std::size_t g = 0; g < 3; ++g) {
            // Inverted before summing, so each offset is in the sign the correction subtracts.
            sums[g].add(gauges.invert[g] ? -values[g] : values[g]);
        }
        ++count;
        if (!rewind_) {
            // The limit is checked before push_back, so held_ never grows past its reserved size
            // and never reallocates.
            if (held_.size() == held_limit_) {
                fail(
                    "--zero: the window holds more than the %zu rows that input read once "
                    "(standard input) may hold; save it to a file, or take a shorter window",
                    held_limit_);
                return false;
            }
            held_.push_back(row);
        }
        if (by_rows && count == *request_.zero_rows) {
            past_window = true;  // the window is full; the next row may not exist
            break;
        }
    }
    // The inner source's failure is reported as it stands, since failure_ stays unset.
    if (inner_->failure().any()) {
        return false;
    }
    // The window must have closed with at least one row: 10 rows of a 4-row recording, or 2 s of a
    // 1.5 s one, fails here.
    if (!past_window || count == 0) {
        if (by_rows) {
            fail("--zero %lld: the recording holds %lld row%s",
                 static_cast<long long>(*request_.zero_rows), static_cast<long long>(count),
                 count == 1 ? "" : "s");
        } else {
            fail("--zero %gs: the recording lasts only %.12g s", *request_.zero_seconds,
                 count == 0 ? 0.0 : row.time - start);
        }
        return false;
    }
    for (std::size_t g = 0; g < 3; ++g) {
        offsets_[g] = sums[g].value() / static_cast<double>(count);
    }
    zero_count_ = count;
    // After rewinding, the window's rows are read again as ordinary rows, so they are corrected
    // and handed out like any other row.
    if (rewind_) {
        inner_ = rewind_();
        if (inner_ == nullptr) {
            fail("the input could not be read again from its start");
            return false;
        }
    }
    return true;
}

bool CorrectedSource::next_input_row(SampleRow& row) noexcept {
    // Held rows come first, then the row read ahead, then the source, which keeps the input's
    // order.
    if (next_held_ < held_.size()) {
        row = held_[next_held_++];
        return true;
    }
    if (ahead_) {
        row = *ahead_;
        ahead_.reset();
        return true;
    }
    return inner_->read_row(row);
}

// Runs find_offsets only on the first call. With no zero window, offsets_ still holds the given
// offsets, so the plan always uses the right ones.
bool CorrectedSource::start() noexcept {
    if (!started_) {
        started_ = true;
        if (!find_offsets()) {
            ended_ = true;
            return false;
        }
        GaugeCorrections gauges = request_.gauges;
        gauges.offset = offsets_;
        plan_ = CorrectionPlan(gauges);
    }
    return !ended_;
}

CorrectedSource::Taken CorrectedSource::take(SampleRow input, SampleRow& row) noexcept {
    // Times are recorded for every row seen, including rows left out, so the empty-window failure
    // can report the whole span.
    first_time_ = rows_seen_++ == 0 ? input.time : first_time_;
    last_time_ = input.time;
    // The window is from <= t < to, with the end checked first.
    if (request_.to && input.time >= *request_.to) {
        return Taken::window_ended;  // the times never go back: no later row is in the window
    }
    if (request_.from && input.time < *request_.from) {
        return Taken::left_out;
    }
    const GaugeStrains corrected = correct(plan_, {input.x, input.d, input.y});
    row = {input.time, corrected.x, corrected.d, corrected.y};
    kept_any_ = true;
    return Taken::kept;
}

void CorrectedSource::end_rows() noexcept {
    ended_ = true;
    // A failure only when a time window was asked for, rows existed, none were kept and the inner
    // source did not fail. For example, from 5 s on a recording from 0 to 2 s fails here.
    if (!kept_any_ && rows_seen_ > 0 && !inner_->failure().any() &&
        (request_.from || request_.to)) {
        char window[96];
        if (request_.from && request_.to) {
            std::snprintf(window, sizeof window, "from %.12g s to %.12g s", *request_.from,
                          *request_.to);
        } else if (request_.from) {
            std::snprintf(window, sizeof window, "from %.12g s", *request_.from);
        } else {
            std::snprintf(window, sizeof window, "before %.12g s", *request_.to);
        }
        fail("no row in the time window %s: the rows run from %.12g s to %.12g s", window,
             first_time_, last_time_);
    }
}

bool CorrectedSource::read_row(SampleRow& row) noexcept {
    if (!start()) {
        return false;
    }
    SampleRow input;
    // Rows before the window are skipped; the end of the window stops the loop as if the input had
    // ended.
    while (next_input_row(input)) {
        const Taken taken = take(input, row);
        if (taken == Taken::kept) {
            return true;
        }
        if (taken == Taken::window_ended) {
            break;
        }
    }
    end_rows();
    return false;
}

std::size_t CorrectedSource::read_rows(std::span<SampleRow> rows) noexcept {
    // An end time stops the rows inside a block, past which the inner source
    // must not be read; rows held or read ahead come first, one by one.
    if (!started_ || ended_ || request_.to || next_held_ < held_.size() || ahead_) {
        return RowSource::read_rows(rows);
    }
    std::size_t kept = 0;
    // block[i] is rows[kept_before + i], and kept never exceeds that index, so writing rows[kept]
    // never overwrites a row not yet taken; take receives its input by value.
    while (kept < rows.size()) {
        // Each input row makes at most one row: asking for the rows still
        // wanted reads none that one by one would not.
        const std::span<SampleRow> block = rows.subspan(kept);
        const std::size_t read = inner_->read_rows(block);
        for (std::size_t i = 0; i < read; ++i) {
            if (take(block[i], rows[kept]) == Taken::kept) {
                ++kept;
            }
        }
        // A short block means the inner source ended or failed.
        if (read < block.size()) {
            end_rows();
            break;
        }
    }
    return kept;
}

UnusedInput CorrectedSource::unused_input(const LoopStop& stop) noexcept {
    // After a rewind, inner_ is the rewound source, so its unused data and skipped rows are the
    // ones reported.
    return inner_->unused_input(stop);
}

const InputFailure& CorrectedSource::failure() const noexcept {
    // A failure found here takes precedence over the inner source's.
    return failure_.any() ? failure_ : inner_->failure();
}

SkippedRows CorrectedSource::skipped() const noexcept { return inner_->skipped(); }

}  // namespace tervalin
