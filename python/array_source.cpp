/*
 * Feeds sample rows from strided columns that the caller owns, keeping only the index of the next
 * row. read_row takes one row and read_rows a block, and both stop at the row count.
 */
#include "array_source.hpp"

#include <algorithm>

namespace tervalin::python {

bool ArraySource::read_row(SampleRow& row) noexcept {
    if (next_ >= rows_) {
        return false;
    }
    row.time = time_ ? time_->at(next_) : 0.0;
    row.x = x_.at(next_);
    row.d = d_.at(next_);
    row.y = y_.at(next_);
    ++next_;
    return true;
}

std::size_t ArraySource::read_rows(std::span<SampleRow> rows) noexcept {
    // next_ never passes rows_, so the count is the block size or the rows left, whichever is
    // smaller.
    const std::size_t count = std::min(rows.size(), rows_ - next_);
    // Column by column: each loop reads one array straight through.
    const auto fill = [&](const StridedColumn& column, double SampleRow::*field) noexcept {
        // Contiguous float64 values are copied with memcpy, which needs no alignment of the
        // buffer; other columns go through at().
        if (!column.single && column.stride == sizeof(double)) {  // the common case, unrolled
            const char* const values = column.data + next_ * sizeof(double);
            for (std::size_t i = 0; i < count; ++i) {
                std::memcpy(&(rows[i].*field), values + i * sizeof(double), sizeof(double));
            }
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            rows[i].*field = column.at(next_ + i);
        }
    };
    if (time_) {
        fill(*time_, &SampleRow::time);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            rows[i].time = 0.0;
        }
    }
    fill(x_, &SampleRow::x);
    fill(d_, &SampleRow::d);
    fill(y_, &SampleRow::y);
    // Advanced only after all four fields are filled, so each column is read from the same
    // starting row.
    next_ += count;
    return count;
}

UnusedInput ArraySource::unused_input(const LoopStop& /*stop*/) noexcept { return {}; }

}  // namespace tervalin::python
