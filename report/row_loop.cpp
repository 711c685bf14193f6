#include "row_loop.hpp"

namespace tervalin {
namespace {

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
    SampleRow sample;
    for (;;) {
        if (figures.rows >= max_rows) {
            end.stop.row_limit_reached = true;
            break;
        }
        if (!source.read_row(sample)) {
            if (source.failure().any()) {
                RowLoopEnd failed = abandon_all(sinks, nullptr);
                failed.source_failed = true;
                return failed;
            }
            break;
        }
        const ReducedRow row = reduce_row(settings, sample);
        figures.take(row);
        for (RowSink* sink : sinks) {
            if (!sink->take(row)) {
                return abandon_all(sinks, sink);
            }
        }
    }
    end.stop.rows = figures.rows;
    end.unused = source.unused_input(end.stop);
    for (RowSink* sink : sinks) {
        if (!sink->finish()) {
            RowLoopEnd failed = abandon_all(sinks, sink);
            failed.stop = end.stop;
            failed.unused = end.unused;
            return failed;
        }
    }
    return end;
}

}  // namespace tervalin
