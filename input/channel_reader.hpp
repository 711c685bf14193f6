// Channel files and their synchronized reading.
//
// A channel file is a stream of decimal numbers taken two at a time, time in
// seconds then strain in microstrain, separated by any white space:
//
//   "0.000\t12.5\n0.001 -3e1\r\n"   -> pairs (0, 12.5), (0.001, -30)
//   "time strain\n0 1\n"           -> no pair: the header is not a number
//   "0,12.5\n"                     -> no pair: 0 is a time without its strain
//
// Each channel is read through one fixed buffer; nothing here allocates, and
// memory stays the same whatever the size of the files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <span>

#include "row_source.hpp"
#include "sample_row.hpp"

namespace tervalin {

// Bytes read from a channel file at a time.
inline constexpr std::size_t kChannelBufferSize = 64 * 1024;
// Smallest buffer a ChannelStream accepts: an exponent marker, its sign and
// one digit must fit in it to be told apart from the end of a number.
inline constexpr std::size_t kMinChannelBufferSize = 4;

// What one attempt to read a time and strain pair found.
enum class ReadStatus {
    pair,          // both numbers converted
    end_of_data,   // only white space was left
    not_a_number,  // text that is not a number where the time should be
    half_pair,     // a time with no strain after it
    read_error,    // the system reported an error reading the file
};

// A channel file read through a caller's buffer.
class ChannelStream {
public:
    // Reads `file` (open in binary mode) through `buffer`, which must hold at
    // least kMinChannelBufferSize bytes and outlive the stream.
    void attach(std::FILE* file, std::span<char> buffer) noexcept;

    // Reads the next pair; time and strain are written only with ReadStatus::pair.
    ReadStatus read_pair(double& time, double& strain) noexcept;

    // True when non-blank text (or an unreadable part) remains after the
    // white space ahead; moves past that white space.
    [[nodiscard]] bool has_text_left() noexcept;

    [[nodiscard]] ReadStatus last_status() const noexcept { return last_status_; }
    [[nodiscard]] std::FILE* file() const noexcept { return file_; }

private:
    [[nodiscard]] bool skip_space() noexcept;
    [[nodiscard]] bool read_number(double& value) noexcept;
    [[nodiscard]] bool read_long_number(double& value) noexcept;
    [[nodiscard]] bool fill() noexcept;
    [[nodiscard]] bool ensure(std::size_t count) noexcept;

    std::FILE* file_ = nullptr;
    char* buffer_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool at_eof_ = false;
    bool failed_ = false;
    ReadStatus last_status_ = ReadStatus::pair;
};

// One gauge's record: its stream and the strain of the last row read
// (microstrain).
struct GaugeChannel {
    ChannelStream stream;
    double strain = 0.0;
};

// Reads the next pair of each channel, X axis first. Fails at the first
// channel whose read is not a whole pair; the channels after it are not read.
[[nodiscard]] bool read_sample_row(std::span<GaugeChannel, kChannelCount> channels,
                                   SampleRow& row) noexcept;

// Why data of a channel file became part of no kept row.
enum class UnusedReason {
    none,              // every number of the three files was used
    not_a_pair,        // text that is not a number, or a time without a strain
    read_error,        // the file could not be read to its end
    other_file_ended,  // another channel file ran out first
    row_limit,         // the row limit was reached with data left
};

struct UnusedData {
    int channel = -1;  // index into the channels, -1 with UnusedReason::none
    UnusedReason reason = UnusedReason::none;
};

// Finds the first channel (X axis first) holding data that no kept row used,
// once the row loop has ended; `row_limit_reached` tells that it ended at the
// row limit rather than at a failed read.
[[nodiscard]] UnusedData find_unused_data(std::span<GaugeChannel, kChannelCount> channels,
                                          bool row_limit_reached) noexcept;

// The three channel files as the run's row source: the inputs are the
// channel files, first gauge first, and unused data is told by row.
//   unused reasons: "it is not a time and strain pair", "the file could not
//   be read", "another channel file ended before it", "the limit of 1000
//   rows was reached"
class ChannelRowSource final : public RowSource {
public:
    explicit ChannelRowSource(std::span<GaugeChannel, kChannelCount> channels) noexcept
        : channels_(channels) {}
    [[nodiscard]] bool read_row(SampleRow& row) noexcept override {
        return read_sample_row(channels_, row);
    }
    [[nodiscard]] UnusedInput unused_input(const LoopStop& stop) noexcept override;

private:
    std::span<GaugeChannel, kChannelCount> channels_;
};

}  // namespace tervalin
