// Where the Python module's rows go: arrays in memory.
//
// ArraySink writes each reduced row into preallocated arrays, one value per
// column asked for (a null column is not written):
//
//   capacity 1, e1 e2 max_shear given; the row of x 475, d -225, y -325
//     -> e1[0] 575, e2[0] -425, max_shear[0] 1000; rows() 1
//   a second row into capacity 1 -> take() false, error() ENOSPC
//   take_rows writes a block column by column; a block that does not fit
//   -> false, ENOSPC, and none of its rows written
//
// SampleColumnSink keeps each row's time and gauge strains as read, in four
// columns grown in chunks (the storage doubles from 65,536 rows, and is cut to
// the rows kept at the end), handed out once finished:
//
//   rows (0, 1, 2, 3), (0.5, 4, 5, 6) -> time {0, 0.5}, x {1, 4}, d {2, 5}, y {3, 6}
//   no memory for the next chunk -> take() false, error() ENOMEM
//
// ArraySink allocates nothing; SampleColumnSink only when a chunk is full.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>

#include "row_sink.hpp"

namespace tervalin::python {

// The output arrays of a reduction, each holding `capacity` values, or null
// where the column is not wanted.
struct ReducedColumns {
    double* time = nullptr;
    double* e1 = nullptr;
    double* e2 = nullptr;
    double* max_shear = nullptr;
    double* angle = nullptr;
    double* s1 = nullptr;
    double* s2 = nullptr;
    double* tau_max = nullptr;
    double* von_mises = nullptr;
    std::size_t capacity = 0;
};

class ArraySink final : public RowSink {
public:
    explicit ArraySink(const ReducedColumns& columns) noexcept : columns_(columns) {}

    [[nodiscard]] bool start() noexcept override;
    [[nodiscard]] bool take(const ReducedRow& row) noexcept override;
    [[nodiscard]] bool take_rows(std::span<const ReducedRow> rows) noexcept override;
    [[nodiscard]] bool finish() noexcept override { return true; }
    void abandon() noexcept override {}
    [[nodiscard]] int error() const noexcept override { return error_; }

    // The rows written.
    [[nodiscard]] std::size_t rows() const noexcept { return rows_; }

private:
    ReducedColumns columns_;
    std::size_t rows_ = 0;
    int error_ = 0;
};

// Storage from std::malloc, released with std::free.
struct FreeDeleter {
    void operator()(double* values) const noexcept;
};
using ColumnStorage = std::unique_ptr<double, FreeDeleter>;

class SampleColumnSink final : public RowSink {
public:
    static constexpr std::size_t kFirstChunk = 65536;
    static constexpr std::size_t kColumns = 4;  // time, x, d, y

    [[nodiscard]] bool start() noexcept override;
    [[nodiscard]] bool take(const ReducedRow& row) noexcept override;
    [[nodiscard]] bool finish() noexcept override;
    void abandon() noexcept override;
    [[nodiscard]] int error() const noexcept override { return error_; }

    [[nodiscard]] std::size_t rows() const noexcept { return rows_; }
    // Column `index` (0 time, 1 x, 2 d, 3 y) once finished, `rows()` values
    // (null for none); the caller owns it from then on.
    [[nodiscard]] ColumnStorage release(std::size_t index) noexcept;

private:
    [[nodiscard]] bool grow() noexcept;

    std::array<ColumnStorage, kColumns> columns_;
    std::size_t capacity_ = 0;
    std::size_t rows_ = 0;
    int error_ = 0;
};

}  // namespace tervalin::python
