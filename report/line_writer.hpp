// Lines of numbers written to a stream in large blocks.
//
// The writer formats each field straight into its output buffer, which hands
// its block to the stream whenever the next line might not fit:
//
//   put_classic_line({0.001, 423.6067977, -23.6067977, 447.2135955}) ->
//   "1.0000000e-003  4.2360680e+002  -2.3606798e+001  4.4721360e+002\n"
//   put_csv_line({0.001, 423.60679774997897, -inf}) -> "0.001,423.60679774997897,-inf\n"
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string_view>

#include "output_buffer.hpp"

namespace tervalin {

// Most fields one line may hold.
inline constexpr std::size_t kMaxLineFields = 16;

class LineWriter {
public:
    // Bytes gathered before each write; large writes keep the system calls few.
    static constexpr std::size_t kBlockSize = 128 * 1024;

    // Writes to `out` from now on; the stream should be unbuffered.
    void attach(std::FILE* out) noexcept { buffer_.attach(out); }

    // One line of "%14.7e" fields joined by two blanks.
    [[nodiscard]] bool put_classic_line(std::span<const double> fields) noexcept;
    // One line of comma-separated fields, each the shortest text that reads
    // back to the same binary64; "inf", "-inf", "nan" when not finite.
    [[nodiscard]] bool put_csv_line(std::span<const double> fields) noexcept;
    // Text written as it is (a header line, say); any length.
    [[nodiscard]] bool put_text(std::string_view text) noexcept { return buffer_.append(text); }

    // Writes what is gathered and flushes the stream; false when a write failed.
    [[nodiscard]] bool finish() noexcept { return buffer_.finish(); }
    // The system's error number of the first failed write, 0 when none failed.
    [[nodiscard]] int error() const noexcept { return buffer_.error(); }

private:
    // One line of `fields`, each written by `format` (returning its length),
    // `separator` between them.
    template <typename Format>
    [[nodiscard]] bool put_line(std::span<const double> fields, std::string_view separator,
                                Format format) noexcept;

    OutputBuffer<kBlockSize> buffer_;
};

}  // namespace tervalin
