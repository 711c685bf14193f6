// The text of the SVG chart as it is written: markup, coordinates and tick
// labels, gathered in a 16 KiB block and written to the file in large pieces.
//
// Coordinates have at most one decimal, rounded half away from zero, and are
// held to -9999 to 99999 so that no value, however wild, makes a long or
// broken number:
//
//   number(12.34) -> "12.3"    number(90.5) -> "90.5"    number(2.25) -> "2.3"
//   number(-2.25) -> "-2.3"    number(-0.04) -> "0"      number(7.0)  -> "7"
//   number(1e9)   -> "99999"   number(-1e9) -> "-9999"   number(NaN)  -> "-9999"
//   integer(-6)   -> "-6"
//   tick(ticks of 2 x 10^-1, -7) -> "-1.4"   (format_tick's text)
//
// Nothing here allocates.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "chart_axes.hpp"
#include "output_buffer.hpp"

namespace tervalin {

class SvgWriter {
public:
    // Writes to `out`, which should be unbuffered.
    explicit SvgWriter(std::FILE* out) noexcept : out_(out) {}

    void text(std::string_view s) noexcept { out_.append(s); }
    void character(char c) noexcept { out_.append(std::string_view(&c, 1)); }
    // A coordinate with one decimal, held to a range that keeps it short.
    void number(double v) noexcept;
    void integer(int v) noexcept { number(v); }
    // The label of tick k of `axis`.
    void tick(const AxisTicks& axis, std::int64_t k) noexcept;

    // Writes what is gathered and flushes the file; false when a write or
    // the flush failed.
    [[nodiscard]] bool finish() noexcept { return out_.finish(); }

private:
    OutputBuffer<16 * 1024> out_;
};

}  // namespace tervalin
