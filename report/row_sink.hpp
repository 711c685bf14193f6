// Where a run's reduced rows go: a file written as rows arrive, the kept
// history of the dialogue, a chart.
//
// The row loop hands every row to each sink in turn; the front door finishes
// the sinks once the loop has ended.
#pragma once

#include "row_reduction.hpp"

namespace tervalin {

class RowSink {
public:
    RowSink() = default;
    RowSink(const RowSink&) = delete;
    RowSink& operator=(const RowSink&) = delete;
    virtual ~RowSink() = default;

    // Takes one row; false when it could not (a write failed), which ends the run.
    [[nodiscard]] virtual bool take(const ReducedRow& row) noexcept = 0;
    // Completes the sink's output after the last row; false when that failed.
    [[nodiscard]] virtual bool finish() noexcept = 0;
};

}  // namespace tervalin
