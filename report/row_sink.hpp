// Where a run's reduced rows go: a file written as rows arrive, the kept
// history of the dialogue, a chart.
//
// Every sink has the same life, which the row loop drives: started once,
// fed every row, then finished (its output completed) or, when the run
// fails anywhere, abandoned (its output left incomplete, to be thrown away).
#pragma once

#include <span>

#include "row_reduction.hpp"

namespace tervalin {

class RowSink {
public:
    RowSink() = default;
    RowSink(const RowSink&) = delete;
    RowSink& operator=(const RowSink&) = delete;
    virtual ~RowSink() = default;

    // Gets ready for the first row; false when that failed.
    [[nodiscard]] virtual bool start() noexcept = 0;
    // Takes one row; false when it could not (a write failed), which ends the run.
    [[nodiscard]] virtual bool take(const ReducedRow& row) noexcept = 0;
    // Takes the rows in order, as take() would one by one; false at the first
    // it could not. The row loop hands rows on this way; a sink that can take
    // many rows faster than one by one overrides it.
    [[nodiscard]] virtual bool take_rows(std::span<const ReducedRow> rows) noexcept {
        for (const ReducedRow& row : rows) {
            if (!take(row)) {
                return false;
            }
        }
        return true;
    }
    // Completes the sink's output after the last row; false when that failed.
    [[nodiscard]] virtual bool finish() noexcept = 0;
    // Stops without completing the output; nothing more is written.
    virtual void abandon() noexcept = 0;
    // The system's error number of the failure that stopped the sink, 0 when
    // none did or the system gave none.
    [[nodiscard]] virtual int error() const noexcept = 0;
};

}  // namespace tervalin
