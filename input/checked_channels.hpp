// Channel files read as a command line reads them: line by line, and checked.
//
// Each line of a channel file is blank, a header line or a data line. A data
// line holds exactly two fields, time (s) and strain (microstrain), numbers of
// the scanner's grammar, separated by blanks or tabs, or by one comma or
// semicolon with blanks around it allowed:
//
//   "0.001\t12.5"  "0.001, 12.5"  "0.001;12.5"  -> time 0.001, strain 12.5
//   "0.001 12.5 21.3"   -> failure: 3 fields where a time and a strain were expected
//   "0.001 ---"         -> failure: column 2 holds "---", not a number
//                          (with skip_bad_rows: the row is left out)
//   "time strain", "s ue"
//                       -> a header line, skipped while no data line came yet
//                          (a byte order mark at the start of the file too)
//
// A line whose first field is not a number is a header line before the first
// data line and a bad row after it. NaN and inf are not numbers.
//
// The three files are read in step, one data line of each to a row, and
// checked row by row:
// - times that go back within a file are a failure (equal times are not);
// - the three times of a row must agree within the tolerance (by default
//   half the X file's first sample interval), unless pair_by_position;
// - a file that ends while the others go on ends the rows: its unused data
//   note names it, its rows, and how many the longest file still holds;
// - no data row at all is a failure that says what the files hold.
// The row's time is the Y file's, as the dialogue writes it.
//
// A header line may be of any length; a data line must fit in the buffer
// (64 KiB: a time and a strain take far less). Only open allocates; memory
// stays the same for any length of file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "byte_input.hpp"
#include "row_source.hpp"
#include "sample_row.hpp"

namespace tervalin {

struct ChannelChecks {
    bool pair_by_position = false;         // no check that the times agree
    std::optional<double> time_tolerance;  // seconds; default half X's first interval
    bool skip_bad_rows = false;            // leave out rows with a bad cell
    // The strain's and the time's unit where a file names none ("" for
    // microstrain and seconds); where one does, the same.
    std::string strain_unit;
    std::string time_unit;
};

class CheckedChannelSource final : public RowSource {
public:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    // Reads `files` (open in binary mode, first gauge first), whose names
    // messages use as given, through `buffers`, which must outlive the source.
    CheckedChannelSource(std::array<std::FILE*, kChannelCount> files,
                         std::array<std::span<char>, kChannelCount> buffers,
                         std::array<std::string, kChannelCount> names, const ChannelChecks& checks);

    [[nodiscard]] bool read_row(SampleRow& row) noexcept override;
    [[nodiscard]] UnusedInput unused_input(const LoopStop& stop) noexcept override;
    [[nodiscard]] const InputFailure& failure() const noexcept override { return failure_; }
    [[nodiscard]] SkippedRows skipped() const noexcept override { return skipped_; }

    // The tolerance the times were held to; meaningful after the second row.
    [[nodiscard]] double time_tolerance() const noexcept { return tolerance_; }

    // One file's lines; public for the tests of the line grammar.
    enum class LineKind { data, blank, header, bad_cell, wrong_fields };
    struct ParsedLine {
        LineKind kind = LineKind::blank;
        double time = 0.0;
        double strain = 0.0;
        std::size_t fields = 0;            // with wrong_fields
        std::size_t column = 0;            // with bad_cell: 1 or 2
        const char* cell_first = nullptr;  // with bad_cell: the cell's text
        const char* cell_last = nullptr;
    };
    // How a file's numbers become seconds and microstrain: the decimal point
    // moved, then a multiplier (60 for minutes).
    struct LineScale {
        int time_shift = 0;
        int time_multiplier = 1;
        int strain_shift = 0;
        int strain_multiplier = 1;
    };
    // Parses one line, its line end already dropped.
    [[nodiscard]] static ParsedLine parse_line(const char* first, const char* last,
                                               const LineScale& scale) noexcept;
    [[nodiscard]] static ParsedLine parse_line(const char* first, const char* last) noexcept;

private:
    enum class Read { pair, end, failed, bad_row };
    [[nodiscard]] static ParsedLine parse_line_as_written(const char* first, const char* last,
                                                          const LineScale& scale) noexcept;
    struct Channel {
        ByteInput input;
        char* buffer = nullptr;
        std::size_t capacity = 0;
        std::size_t pos = 0;
        std::size_t end = 0;
        bool at_eof = false;
        bool read_failed = false;
        std::int64_t line_number = 0;
        bool data_began = false;
        std::int64_t rows = 0;  // data lines taken into rows
        double last_time = 0.0;
        std::int64_t last_time_line = 0;
        std::array<char, 64> first_header{};  // the first header line's start, escaped
        // The last header line before the data, as far as it fits, and its
        // number: the units may be named there.
        std::array<char, 256> last_header{};
        std::size_t last_header_size = 0;
        std::int64_t last_header_line = 0;
        LineScale scale;
        std::string name;
    };
    enum class LineStatus { line, end, too_long, read_error };

    [[nodiscard]] LineStatus next_line(Channel& channel, const char*& first,
                                       const char*& last) noexcept;
    [[nodiscard]] bool fill(Channel& channel) noexcept;
    [[nodiscard]] bool skip_rest_of_line(Channel& channel) noexcept;
    // The next data line of `c` (header and blank lines skipped); sets the
    // failure when the file cannot be read as asked.
    [[nodiscard]] Read read_data_line(std::size_t c, double& time, double& strain,
                                      std::int64_t& line) noexcept;
    [[nodiscard]] Read take_data_line(std::size_t c, double& time, double& strain) noexcept;
    [[nodiscard]] bool check_times(const std::array<double, kChannelCount>& times) noexcept;
    [[nodiscard]] bool times_agree(const std::array<double, kChannelCount>& times,
                                   std::int64_t row) noexcept;
    [[nodiscard]] bool fail_at(std::size_t c, std::int64_t line, const char* format, ...) noexcept
#if defined(__GNUC__)
        __attribute__((format(printf, 4, 5)))
#endif
        ;
    [[nodiscard]] bool fail_no_rows() noexcept;
    // Keeps the header line [first, last) of channel `c`.
    void keep_header(Channel& channel, const char* first, const char* last) noexcept;
    // Sets channel `c`'s scale from its header and the options, once the
    // first data line comes; false, with the failure set, when a unit is wrong.
    [[nodiscard]] bool set_scale(std::size_t c) noexcept;
    // The failure of a file that could not be read to its end, at `line`.
    [[nodiscard]] bool fail_read(std::size_t c, std::int64_t line) noexcept;
    // The data lines left in channel `c`, counted up to `enough`.
    [[nodiscard]] std::int64_t count_data_lines_left(std::size_t c, std::int64_t enough) noexcept;

    std::array<Channel, kChannelCount> channels_;
    ChannelChecks checks_;
    double tolerance_ = 0.0;
    bool tolerance_known_ = false;
    std::array<double, kChannelCount> first_times_{};
    std::int64_t rows_ = 0;
    int ended_ = -1;  // the first channel found at its end
    // Which channels gave a line for the row that found the end.
    std::array<bool, kChannelCount> read_at_end_{};
    InputFailure failure_;
    SkippedRows skipped_;
};

}  // namespace tervalin
