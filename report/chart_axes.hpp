// Axes of the chart: round ticks and their labels.
//
// Ticks fall at k times a step of 1, 2 or 5 times a power of ten. Values
// round outward to the ticks; time spans the rows' times exactly, with the
// ticks that fall inside. Tick labels are exact: plain from 10^-6 to below
// 10^7, else in exponent form.
//
//   value_axis(-150, 900, 10)  -> -200 to 1000, ticks every 200
//   value_axis(-1, 1, 10)      -> -1 to 1, ticks every 0.2
//   value_axis(0, 0, 4)        -> -1 to 1, ticks every 0.5   (an empty range widens)
//   time_axis(0, 99.999, 10)   -> 0 to 99.999, ticks 0, 10, ..., 90
//   format_tick(-7, 2, -1)     -> "-1.4"    (-7 ticks of 2 x 10^-1)
//   format_tick(3, 5, 8)       -> "1.5e+09"
//
// Nothing here allocates.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tervalin {

// Ticks at k * mantissa * 10^exponent for k = first to last; the axis spans lo to hi.
struct AxisTicks {
    double lo = 0.0;
    double hi = 1.0;
    std::int64_t first = 0;
    std::int64_t last = 0;
    int mantissa = 1;  // 1, 2 or 5
    int exponent = 0;

    [[nodiscard]] double tick(std::int64_t k) const noexcept;
};

// About `target` intervals; lo and hi rounded outward to ticks. An empty
// range widens to about 1% of the value, at least 1 either way.
[[nodiscard]] AxisTicks value_axis(double min, double max, int target) noexcept;
// Spans min to max exactly, with the ticks that fall inside.
[[nodiscard]] AxisTicks time_axis(double min, double max, int target) noexcept;

// Room a tick label needs; no terminator is written.
inline constexpr std::size_t kTickTextSize = 32;
// Writes k * mantissa * 10^exponent exactly, plain for 10^-6 to below 10^7,
// else as "d.ddde+XX"; returns the length.
std::size_t format_tick(std::int64_t k, int mantissa, int exponent, char* out) noexcept;

}  // namespace tervalin
