// Where a run's rows come from: three channel files today, or a table.
//
// The row loop asks a source for one row at a time until it has none left;
// what a source left unread is its own to tell once the loop has ended.
#pragma once

#include "sample_row.hpp"

namespace tervalin {

class RowSource {
public:
    RowSource() = default;
    RowSource(const RowSource&) = delete;
    RowSource& operator=(const RowSource&) = delete;
    virtual ~RowSource() = default;

    // Reads the next row into `row`; false when there is none (the data
    // ended, or text that is not a row stopped the reading).
    [[nodiscard]] virtual bool read_row(SampleRow& row) noexcept = 0;
};

}  // namespace tervalin
