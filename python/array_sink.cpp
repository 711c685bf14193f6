/*
 * Two row sinks for the Python module. ArraySink copies fields of each reduced row into arrays the
 * caller owns, at the running row count, and refuses any block that would pass their capacity.
 * SampleColumnSink owns four malloc'd columns that grow by realloc, are trimmed in finish and are
 * handed over one by one through release. start resets the counts of either sink, so the next rows
 * are written from the first element again.
 */
#include "array_sink.hpp"

#include <cerrno>
#include <cstdlib>

namespace tervalin::python {

bool ArraySink::start() noexcept {
    rows_ = 0;
    error_ = 0;
    return true;
}

bool ArraySink::take(const ReducedRow& row) noexcept { return take_rows({&row, 1}); }

bool ArraySink::take_rows(std::span<const ReducedRow> rows) noexcept {
    // rows_ never exceeds the capacity, so the subtraction cannot wrap. A block of 3 into capacity
    // 10 with 8 rows written is refused whole, with nothing written.
    if (rows.size() > columns_.capacity - rows_) {
        error_ = ENOSPC;
        return false;
    }
    // Column by column: each loop writes one array straight through.
    const auto put = [&](double* column, auto value) noexcept {
        // A null column was not asked for. The others are written from the current row count,
        // which moves only after every column has its values.
        if (column != nullptr) {
            double* const at = column + rows_;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                at[i] = value(rows[i]);
            }
        }
    };
    put(columns_.time, [](const ReducedRow& row) noexcept { return row.sample.time; });
    put(columns_.e1, [](const ReducedRow& row) noexcept { return row.strains.e1; });
    put(columns_.e2, [](const ReducedRow& row) noexcept { return row.strains.e2; });
    put(columns_.max_shear, [](const ReducedRow& row) noexcept { return row.strains.shear; });
    put(columns_.angle, [](const ReducedRow& row) noexcept { return row.angle; });
    put(columns_.s1, [](const ReducedRow& row) noexcept { return row.stresses.s1; });
    put(columns_.s2, [](const ReducedRow& row) noexcept { return row.stresses.s2; });
    put(columns_.tau_max, [](const ReducedRow& row) noexcept { return row.stresses.tau_max; });
    put(columns_.von_mises, [](const ReducedRow& row) noexcept { return row.stresses.von_mises; });
    rows_ += rows.size();
    return true;
}

void FreeDeleter::operator()(double* values) const noexcept { std::free(values); }

bool SampleColumnSink::start() noexcept {
    abandon();
    return true;
}

bool SampleColumnSink::grow() noexcept {
    // The first chunk holds kFirstChunk rows, then the capacity doubles: 65,536, 131,072, 262,144.
    // realloc of a null column allocates it fresh.
    const std::size_t capacity = capacity_ == 0 ? kFirstChunk : capacity_ * 2;
    for (ColumnStorage& column : columns_) {
        // realloc moves large blocks by remapping their pages, not by copying.
        void* const grown = std::realloc(column.get(), capacity * sizeof(double));
        // On failure realloc leaves the old block in place, still owned by its column. capacity_
        // keeps its value, so the rows already kept are untouched, even where earlier columns were
        // already grown.
        if (grown == nullptr) {
            error_ = ENOMEM;
            return false;
        }
        // realloc has already freed or moved the old block, so the pointer is given up without
        // freeing before the new block is adopted.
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
    // There is nothing to trim: either no storage exists or the storage is exactly full.
    if (rows_ == 0 || rows_ == capacity_) {
        return true;
    }
    for (ColumnStorage& column : columns_) {
        void* const cut = std::realloc(column.get(), rows_ * sizeof(double));
        // Where the smaller block cannot be had, the larger one stays, holding the same rows.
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
