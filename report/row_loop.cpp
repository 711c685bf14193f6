/*
 * Runs every sink through start, blocks of reduced rows and finish, reading at most max_rows rows
 * and abandoning all sinks at the first failure.
 */
#include "row_loop.hpp"

#include <array>

namespace tervalin {
namespace {

// Every sink is abandoned, the failing one and any never started included; failed is nullptr when
// the source failed.
RowLoopEnd abandon_all(std::span<RowSink* const> sinks, RowSink* failed) noexcept {
    for (RowSink* sink : sinks) {
        sink->abandon();
    }
    RowLoopEnd end;
    end.failed_sink = failed;
    return end;
}

}  // namespace

RowLoopEnd run_row_loop(RowSource& source, const ReductionSettings& settings,
                        std::span<RowSink* const> sinks, StrainFigures& figures,
                        std::int64_t max_rows) noexcept {
    for (RowSink* sink : sinks) {
        if (!sink->start()) {
            return abandon_all(sinks, sink);
        }
    }
    RowLoopEnd end;
    std::array<SampleRow, kLoopBlockRows> samples;
    std::array<ReducedRow, kLoopBlockRows> rows;
    for (;;) {
        if (figures.rows >= max_rows) {
            end.stop.row_limit_reached = true;
            break;
        }
        // Positive here; with max_rows 300 the blocks asked are 128, 128 and 44, then the limit
        // ends the loop.
        const auto room = static_cast<std::uint64_t>(max_rows - figures.rows);
        const std::size_t asked =
            room < kLoopBlockRows ? static_cast<std::size_t>(room) : kLoopBlockRows;
        const std::size_t read = source.read_rows(std::span(samples).first(asked));
        // A short read is an end of rows unless the source reports a failure.
        if (read < asked && source.failure().any()) {
            RowLoopEnd failed = abandon_all(sinks, nullptr);
            failed.source_failed = true;
            return failed;
        }
        const std::span<ReducedRow> block = std::span(rows).first(read);
        reduce_rows(settings, std::span(samples).first(read), block);
        figures.take(block);
        for (RowSink* sink : sinks) {
            // An empty last block is not handed to any sink.
            if (!block.empty() && !sink->take_rows(block)) {
                return abandon_all(sinks, sink);
            }
        }
        if (read < asked) {
            break;  // the source has no row left
        }
    }
    end.stop.rows = figures.rows;
    end.unused = source.unused_input(end.stop);
    for (RowSink* sink : sinks) {
        if (!sink->finish()) {
            // A failed finish still reports where the rows stopped and what input went unused.
            RowLoopEnd failed = abandon_all(sinks, sink);
            failed.stop = end.stop;
            failed.unused = end.unused;
            return failed;
        }
    }
    return end;
}

}  // namespace tervalin
