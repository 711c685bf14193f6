// The run's one row loop: a source's rows are reduced, taken into the
// summary figures and handed to every sink, until the source has no row left,
// the row limit is reached or a sink fails.
#pragma once

#include <cstdint>
#include <span>

#include "row_reduction.hpp"
#include "row_sink.hpp"
#include "row_source.hpp"
#include "strain_summary.hpp"

namespace tervalin {

// How the loop ended.
struct RowLoopEnd {
    bool row_limit_reached =
        false;  // `max_rows` rows were taken; the source was not asked for more
    RowSink* failed_sink = nullptr;  // the sink that could not take a row, or nullptr
};

// Runs the loop; `figures` counts the rows taken. `max_rows` bounds them.
[[nodiscard]] RowLoopEnd run_row_loop(RowSource& source, const ReductionSettings& settings,
                                      std::span<RowSink* const> sinks, StrainFigures& figures,
                                      std::int64_t max_rows) noexcept;

}  // namespace tervalin
