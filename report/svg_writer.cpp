/*
 * Formats coordinates and tick labels digit by digit into the SVG writer's fixed buffer, with no
 * allocation.
 */
#include "svg_writer.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace tervalin {

void SvgWriter::number(double v) noexcept {
    // The negated comparison also catches NaN, which fails every comparison.
    if (!(v >= -9999.0)) {
        v = -9999.0;  // NaN lands here too
    }
    v = std::min(v, 99999.0);
    // lround rounds halves away from zero: 2.25 × 10 = 22.5 gives 23, so the text is "2.3". -0.04
    // gives 0, which is not negative, so it prints "0".
    auto tenths = static_cast<std::int64_t>(std::lround(v * 10.0));
    std::array<char, 16> buffer{};
    std::size_t at = buffer.size();
    const bool negative = tenths < 0;
    tenths = negative ? -tenths : tenths;
    const std::int64_t fraction = tenths % 10;
    if (fraction != 0) {
        buffer[--at] = static_cast<char>('0' + fraction);
        buffer[--at] = '.';
    }
    std::int64_t whole = tenths / 10;
    // The digits are written right to left from the buffer's end, and the do loop still emits "0"
    // for zero.
    do {
        buffer[--at] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (negative) {
        buffer[--at] = '-';
    }
    text(std::string_view(buffer.data() + at, buffer.size() - at));
}

void SvgWriter::tick(const AxisTicks& axis, std::int64_t k) noexcept {
    std::array<char, kTickTextSize> buffer{};
    text(std::string_view(buffer.data(),
                          format_tick(k, axis.mantissa, axis.exponent, buffer.data())));
}

}  // namespace tervalin
