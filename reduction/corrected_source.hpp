// A row source that corrects the rows of another before the rosette
// reduction: inverted gauges, zero offsets found from the first rows or
// given, the gauge factor and transverse sensitivity (gauge_corrections.hpp),
// then the time window the run keeps.
//
//   zero 3 rows: (0, 12, -8, 5) x 3, then (0.003, 487, -233, -320)
//     -> offsets (12, -8, 5); rows (0, 0, 0, 0) x 3, then (0.003, 475, -225, -325)
//   zero 0.002 s: the rows with t < first time + 0.002 make the mean
//   from 1, to 2: the rows with 1 <= t < 2 only; the zero window still
//     counts from the file's first row
//   zero 10 rows of a 4-row recording
//     -> failure "--zero 10: the recording holds 4 rows"
//   from 5 of a recording from 0 to 2 s
//     -> failure "no row in the time window from 5 s: the rows run from 0 s to 2 s"
//
// The offsets are the means of the window's rows after inverting,
// Neumaier-summed in binary64 and divided by the count, so that they are
// the same bits everywhere. Finding them reads the window first: a source
// that can be read again from its start (rewind() gives it anew) is, and
// memory stays constant; one that cannot (standard input) has the window's
// rows held, up to kHeldRowLimit rows, and past them the run fails.
// Nothing allocates per row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "gauge_corrections.hpp"
#include "row_source.hpp"
#include "sample_row.hpp"

namespace tervalin {

// The rows of a --zero window a source that cannot be read twice may hold:
// 65,536 rows, 2 MiB.
inline constexpr std::size_t kHeldRowLimit = 65536;

// What a run asked to correct, as the command line gives it.
struct CorrectionRequest {
    GaugeCorrections gauges;  // offsets as given (--offsets), else zero
    bool offsets_given = false;
    std::optional<std::int64_t> zero_rows;  // --zero N
    std::optional<double> zero_seconds;     // --zero 2s
    std::optional<double> from;             // --from, seconds
    std::optional<double> to;               // --to, seconds

    // Anything at all to do to the rows.
    [[nodiscard]] bool any() const noexcept;
};

class CorrectedSource final : public RowSource {
public:
    // A source giving `inner`'s rows anew from its first row, or null when it
    // cannot be read again (it is then read once and the window held).
    using Rewind = std::function<RowSource*()>;

    CorrectedSource(RowSource& inner, const CorrectionRequest& request, Rewind rewind,
                    std::size_t held_limit = kHeldRowLimit);

    [[nodiscard]] bool read_row(SampleRow& row) noexcept override;
    // Once the window's rows are handed out and where no end time is asked
    // for, a block of the inner source's rows at a time: the inner source
    // reads exactly the rows it would one by one.
    [[nodiscard]] std::size_t read_rows(std::span<SampleRow> rows) noexcept override;
    [[nodiscard]] UnusedInput unused_input(const LoopStop& stop) noexcept override;
    [[nodiscard]] const InputFailure& failure() const noexcept override;
    [[nodiscard]] SkippedRows skipped() const noexcept override;

    // The offsets subtracted (in the inverted sign): given, found, or zero;
    // meaningful once the first row was read.
    [[nodiscard]] const std::array<double, 3>& offsets() const noexcept { return offsets_; }
    // The rows the zero window held; 0 without --zero.
    [[nodiscard]] std::int64_t zero_window_rows() const noexcept { return zero_count_; }

private:
    // Reads the zero window and finds the offsets; false with the failure set.
    [[nodiscard]] bool find_offsets() noexcept;
    // Finds the offsets before the first row; false when there are no rows.
    [[nodiscard]] bool start() noexcept;
    // The next row of the input as it comes: held rows first, then the source.
    [[nodiscard]] bool next_input_row(SampleRow& row) noexcept;
    // What becomes of one input row: kept (corrected into `row`), left out
    // before the time window, or the end of the rows at the window's end.
    enum class Taken { kept, left_out, window_ended };
    [[nodiscard]] Taken take(SampleRow input, SampleRow& row) noexcept;
    // Ends the rows; a time window that kept none is a failure.
    void end_rows() noexcept;
    void fail(const char* format, ...) noexcept
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    RowSource* inner_;
    CorrectionRequest request_;
    Rewind rewind_;
    std::size_t held_limit_;
    CorrectionPlan plan_;
    std::array<double, 3> offsets_{};
    std::int64_t zero_count_ = 0;
    bool started_ = false;
    bool ended_ = false;
    // The window's rows while they are held, and the next one to hand out.
    std::vector<SampleRow> held_;
    std::size_t next_held_ = 0;
    // A row read past the window, handed out after the held ones.
    std::optional<SampleRow> ahead_;
    // The rows seen and the times they ran from and to, for a window with no row.
    std::int64_t rows_seen_ = 0;
    double first_time_ = 0.0;
    double last_time_ = 0.0;
    bool kept_any_ = false;
    InputFailure failure_;
};

}  // namespace tervalin
