// The run's one row loop: every sink is started, then a source's rows are
// reduced, taken into the summary figures and handed to every sink until the
// source has no row left or the row limit is reached; the source then tells
// what it left unused, and every sink is finished. Should a sink fail at any
// step, every sink is abandoned and the loop ends there.
//
// Rows move in blocks of kLoopBlockRows: read together, reduced together,
// handed to each sink together, so that each stage's work stays in one tight
// loop. Every sink still receives every row, in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "row_reduction.hpp"
#include "row_sink.hpp"
#include "row_source.hpp"
#include "strain_summary.hpp"

namespace tervalin {

// The rows the loop moves at a time: 128 rows, 16 KiB of rows in flight.
inline constexpr std::size_t kLoopBlockRows = 128;

// How the loop ended.
struct RowLoopEnd {
    LoopStop stop;                   // at the row limit, or when the source ran out
    UnusedInput unused;              // what the source left unused; none when a sink
                                     // failed before the rows ended
    RowSink* failed_sink = nullptr;  // the sink that could not start, take a row or finish
    bool source_failed = false;      // the source's failure() tells why
};

// Runs the loop; `figures` counts the rows taken. `max_rows` bounds them.
[[nodiscard]] RowLoopEnd run_row_loop(RowSource& source, const ReductionSettings& settings,
                                      std::span<RowSink* const> sinks, StrainFigures& figures,
                                      std::int64_t max_rows) noexcept;

}  // namespace tervalin
