// Rows read straight from arrays in memory: a time column (optional) and the
// three gauge columns, each float64 or float32, contiguous or strided, read
// in place (nothing is copied).
//
//   x {475, 487}, d {-225, -233}, y {-325, -320}, no time
//     -> rows (0, 475, -225, -325), (0, 487, -233, -320), then none
//   float32 x {0.5f}, a stride of 2 elements (every other value of a buffer)
//     -> the values widened to binary64, exactly
//   time {0, 0.001}, x d y as above
//     -> rows (0, 475, -225, -325), (0.001, 487, -233, -320)
//
// read_rows fills a block column by column, each array read straight through.
// Every value is used: unused_input is always empty. Nothing allocates.
#pragma once

#include <cstddef>
#include <cstring>
#include <optional>
#include <span>

#include "row_source.hpp"
#include "sample_row.hpp"

namespace tervalin::python {

// One column of numbers in memory, as a buffer describes it.
struct StridedColumn {
    const char* data = nullptr;  // the first value
    std::ptrdiff_t stride = 0;   // bytes from one value to the next (any sign)
    bool single = false;         // float32 values; float64 else

    [[nodiscard]] double at(std::size_t index) const noexcept {
        const char* const value = data + static_cast<std::ptrdiff_t>(index) * stride;
        if (single) {
            float number = 0.0F;
            std::memcpy(&number, value, sizeof number);
            return static_cast<double>(number);
        }
        double number = 0.0;
        std::memcpy(&number, value, sizeof number);
        return number;
    }
};

class ArraySource final : public RowSource {
public:
    // `rows` values of each column; the columns must outlive the source.
    // Without a time column, every row's time is 0.
    ArraySource(const std::optional<StridedColumn>& time, const StridedColumn& x,
                const StridedColumn& d, const StridedColumn& y, std::size_t rows) noexcept
        : time_(time), x_(x), d_(d), y_(y), rows_(rows) {}

    [[nodiscard]] bool read_row(SampleRow& row) noexcept override;
    [[nodiscard]] std::size_t read_rows(std::span<SampleRow> rows) noexcept override;
    [[nodiscard]] UnusedInput unused_input(const LoopStop& stop) noexcept override;

private:
    std::optional<StridedColumn> time_;
    StridedColumn x_;
    StridedColumn d_;
    StridedColumn y_;
    std::size_t rows_ = 0;
    std::size_t next_ = 0;
};

}  // namespace tervalin::python
