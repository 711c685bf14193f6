// Where a run's rows come from: three channel files, or a table.
//
// The row loop asks a source for one row at a time until it has none left.
// Once the loop has ended, the source tells what it read, or left unread,
// that became part of no row, and why: data must never vanish silently.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "sample_row.hpp"

namespace tervalin {

// Data of one input that became part of no row.
struct UnusedInput {
    static constexpr std::size_t kReasonSize = 512;

    // Which of the source's inputs holds it (a channel file, first gauge
    // first; 0 for a table); -1 when every datum was used.
    int input = -1;
    // Its 1-based line in that input; 0 where the source counts rows only.
    std::int64_t line = 0;
    // Why, NUL-terminated: "it is not a time and strain pair",
    // "column 3 holds "abc", not a number". Text from the file is escaped
    // (see escape_text in utf8_text.hpp).
    std::array<char, kReasonSize> reason{};

    [[nodiscard]] bool any() const noexcept { return input >= 0; }
    [[nodiscard]] const char* reason_text() const noexcept { return reason.data(); }
};

// Input that cannot be read as asked, which ends the run with an error
// rather than with a result that looks right and is not.
struct InputFailure {
    static constexpr std::size_t kDetailSize = 320;

    int input = -1;         // which of the source's inputs; -1 while there is none
    std::int64_t line = 0;  // its 1-based line there, 0 when no line is at fault
    // What was found, NUL-terminated, text from the file escaped:
    // "3 fields where a time and a strain were expected: '0.1 5 21.4'".
    std::array<char, kDetailSize> detail{};

    [[nodiscard]] bool any() const noexcept { return input >= 0; }
    [[nodiscard]] const char* detail_text() const noexcept { return detail.data(); }
};

// Rows a source left out on purpose (bad rows skipped when asked to): how
// many, and where the first of them was.
struct SkippedRows {
    std::int64_t count = 0;
    int input = -1;
    std::int64_t line = 0;
};

// How the row loop ended, as a source needs to know it: at the row limit
// (then `rows` is that limit) or because the source had no row left.
struct LoopStop {
    bool row_limit_reached = false;
    std::int64_t rows = 0;
};

class RowSource {
public:
    RowSource() = default;
    RowSource(const RowSource&) = delete;
    RowSource& operator=(const RowSource&) = delete;
    virtual ~RowSource() = default;

    // Reads the next row into `row`; false when there is none (the data
    // ended, or text that is not a row stopped the reading).
    [[nodiscard]] virtual bool read_row(SampleRow& row) noexcept = 0;

    // Reads the next rows into `rows`, as many as it holds; the count read,
    // fewer only where read_row would have given no row. The row loop reads
    // this way; a source that can hand out many rows faster than one by one
    // overrides it, the others keep this one, which calls read_row.
    [[nodiscard]] virtual std::size_t read_rows(std::span<SampleRow> rows) noexcept;

    // Once the loop has ended: the first data that became part of no row.
    // May read ahead to find it.
    [[nodiscard]] virtual UnusedInput unused_input(const LoopStop& stop) noexcept = 0;

    // Why read_row gave no row when the input could not be read as asked;
    // none when the data simply ended. Sources that never fail keep this.
    [[nodiscard]] virtual const InputFailure& failure() const noexcept { return kNoFailure; }

    // The rows left out on purpose so far.
    [[nodiscard]] virtual SkippedRows skipped() const noexcept { return {}; }

private:
    static constexpr InputFailure kNoFailure{};
};

// Sets `unused.reason` to `text`, cut to fit.
void set_reason(UnusedInput& unused, std::string_view text) noexcept;

}  // namespace tervalin
