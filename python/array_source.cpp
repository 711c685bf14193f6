#include "array_source.hpp"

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

UnusedInput ArraySource::unused_input(const LoopStop& /*stop*/) noexcept { return {}; }

}  // namespace tervalin::python
