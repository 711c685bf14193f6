#include "array_sink.hpp"

#include <cerrno>
#include <cstdlib>

namespace tervalin::python {

bool ArraySink::start() noexcept {
    rows_ = 0;
    error_ = 0;
    return true;
}

bool ArraySink::take(const ReducedRow& row) noexcept {
    if (rows_ >= columns_.capacity) {
        error_ = ENOSPC;
        return false;
    }
    const std::size_t at = rows_++;
    const auto put = [at](double* column, double value) noexcept {
        if (column != nullptr) {
            column[at] = value;
        }
    };
    put(columns_.time, row.sample.time);
    put(columns_.e1, row.strains.e1);
    put(columns_.e2, row.strains.e2);
    put(columns_.max_shear, row.strains.shear);
    put(columns_.angle, row.angle);
    put(columns_.s1, row.stresses.s1);
    put(columns_.s2, row.stresses.s2);
    put(columns_.tau_max, row.stresses.tau_max);
    put(columns_.von_mises, row.stresses.von_mises);
    return true;
}

void FreeDeleter::operator()(double* values) const noexcept { std::free(values); }

bool SampleColumnSink::start() noexcept {
    abandon();
    return true;
}

bool SampleColumnSink::grow() noexcept {
    const std::size_t capacity = capacity_ == 0 ? kFirstChunk : capacity_ * 2;
    for (ColumnStorage& column : columns_) {
        // realloc moves large blocks by remapping their pages, not by copying.
        void* const grown = std::realloc(column.get(), capacity * sizeof(double));
        if (grown == nullptr) {
            error_ = ENOMEM;
            return false;
        }
        static_cast<void>(column.release());
        column.reset(static_cast<double*>(grown));
    }
    capacity_ = capacity;
    return true;
}

bool SampleColumnSink::take(const ReducedRow& row) noexcept {
    if (rows_ == capacity_ && !grow()) {
        return false;
    }
    columns_[0].get()[rows_] = row.sample.time;
    columns_[1].get()[rows_] = row.sample.x;
    columns_[2].get()[rows_] = row.sample.d;
    columns_[3].get()[rows_] = row.sample.y;
    ++rows_;
    return true;
}

bool SampleColumnSink::finish() noexcept {
    if (rows_ == 0 || rows_ == capacity_) {
        return true;
    }
    for (ColumnStorage& column : columns_) {
        void* const cut = std::realloc(column.get(), rows_ * sizeof(double));
        if (cut != nullptr) {
            static_cast<void>(column.release());
            column.reset(static_cast<double*>(cut));
        }
    }
    capacity_ = rows_;
    return true;
}

void SampleColumnSink::abandon() noexcept {
    for (ColumnStorage& column : columns_) {
        column.reset();
    }
    capacity_ = 0;
    rows_ = 0;
    error_ = 0;
}

ColumnStorage SampleColumnSink::release(std::size_t index) noexcept {
    return std::move(columns_[index]);
}

}  // namespace tervalin::python
