/*
 * Reduces each row the source yields, adds it to the figures, then offers it to each sink in
 * order; it stops when the source runs dry, a sink refuses or the limit is reached.
 */
#include "row_loop.hpp"

namespace tervalin {

RowLoopEnd run_row_loop(RowSource& source, const ReductionSettings& settings,
                        std::span<RowSink* const> sinks, StrainFigures& figures,
                        std::int64_t max_rows) noexcept {
    RowLoopEnd end;
    SampleRow sample;
    while (figures.rows < max_rows) {
        if (!source.read_row(sample)) {
            return end;
        }
        const ReducedRow row = reduce_row(settings, sample);
        // The figures take the row before any sink sees it, so they already include a row that a
        // failing sink refused.
        figures.take(row);
        for (RowSink* sink : sinks) {
            if (!sink->take(row)) {
                end.failed_sink = sink;
                return end;
            }
        }
    }
    end.row_limit_reached = true;
    return end;
}

}  // namespace tervalin
