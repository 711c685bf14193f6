#include "chart_axes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

namespace tervalin {

namespace {

// Beyond this the axes stop following the values; the drawing clamps them.
constexpr double kAxisLimit = 1e300;
// Tick indices stay well inside the exactly representable integers.
constexpr double kMaxTickIndex = 1e15;

double power_of_ten(int exponent) noexcept { return std::pow(10.0, static_cast<double>(exponent)); }

// The step of 1, 2 or 5 x 10^e that cuts `span` into at most about `target` pieces.
AxisTicks nice_step(double span, double reference, int target) noexcept {
    AxisTicks axis;
    // A span too small for a step to be a normal number still gets one.
    const double raw = std::max(span / static_cast<double>(std::max(target, 1)),
                                std::numeric_limits<double>::min());
    int exponent = static_cast<int>(std::floor(std::log10(raw)));
    const double fraction = raw / power_of_ten(exponent);
    constexpr double kSlack = 1.0 + 1e-9;
    if (fraction <= 1.0 * kSlack) {
        axis.mantissa = 1;
    } else if (fraction <= 2.0 * kSlack) {
        axis.mantissa = 2;
    } else if (fraction <= 5.0 * kSlack) {
        axis.mantissa = 5;
    } else {
        axis.mantissa = 1;
        ++exponent;
    }
    axis.exponent = exponent;
    // Far from zero a small step would need tick indices past exact integers.
    while (std::fabs(reference) / axis.tick(1) > kMaxTickIndex) {
        ++axis.exponent;
    }
    return axis;
}

// An empty range widened, extremes held inside the axis limits.
std::pair<double, double> usable_range(double min, double max) noexcept {
    min = std::clamp(min, -kAxisLimit, kAxisLimit);
    max = std::clamp(max, -kAxisLimit, kAxisLimit);
    if (!(min < max)) {
        const double half = std::max(1.0, std::fabs(min) * 0.01);
        return {min - half, min + half};
    }
    return {min, max};
}

}  // namespace

double AxisTicks::tick(std::int64_t k) const noexcept {
    const double units = static_cast<double>(k) * mantissa;
    // Dividing by an exact power of ten keeps 0.1 steps as close as they come.
    return exponent >= 0 ? units * power_of_ten(exponent) : units / power_of_ten(-exponent);
}

AxisTicks value_axis(double min, double max, int target) noexcept {
    const auto [lo, hi] = usable_range(min, max);
    AxisTicks axis = nice_step(hi - lo, std::max(std::fabs(lo), std::fabs(hi)), target);
    const double step = axis.tick(1);
    axis.first = static_cast<std::int64_t>(std::floor(lo / step + 1e-9));
    // At least one step, however far below it the range lies.
    axis.last = std::max(static_cast<std::int64_t>(std::ceil(hi / step - 1e-9)), axis.first + 1);
    axis.lo = axis.tick(axis.first);
    axis.hi = axis.tick(axis.last);
    return axis;
}

AxisTicks time_axis(double min, double max, int target) noexcept {
    const auto [lo, hi] = usable_range(min, max);
    AxisTicks axis = nice_step(hi - lo, std::max(std::fabs(lo), std::fabs(hi)), target);
    const double step = axis.tick(1);
    axis.first = static_cast<std::int64_t>(std::ceil(lo / step - 1e-9));
    axis.last = static_cast<std::int64_t>(std::floor(hi / step + 1e-9));
    axis.lo = lo;
    axis.hi = hi;
    return axis;
}

namespace {

// The decimal digits of n > 0, most significant first, into `digits`;
// returns how many.
std::size_t decimal_digits(std::int64_t n, std::array<char, 24>& digits) noexcept {
    std::size_t count = 0;
    for (std::int64_t rest = n; rest != 0; rest /= 10) {
        digits[count++] = static_cast<char>('0' + rest % 10);
    }
    std::reverse(digits.begin(), digits.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
}

// digits x 10^exponent without an exponent: "2000000", "1.4", "0.006".
std::size_t put_plain(std::string_view digits, int exponent, char* out) noexcept {
    std::size_t length = 0;
    if (exponent >= 0) {
        std::memcpy(out, digits.data(), digits.size());
        length = digits.size();
        for (int z = 0; z < exponent; ++z) {
            out[length++] = '0';
        }
        return length;
    }
    const auto decimals = static_cast<std::size_t>(-exponent);
    if (digits.size() <= decimals) {
        out[length++] = '0';
        out[length++] = '.';
        for (std::size_t z = digits.size(); z < decimals; ++z) {
            out[length++] = '0';
        }
        std::memcpy(out + length, digits.data(), digits.size());
        return length + digits.size();
    }
    const std::size_t whole = digits.size() - decimals;
    std::memcpy(out, digits.data(), whole);
    length = whole;
    out[length++] = '.';
    std::memcpy(out + length, digits.data() + whole, decimals);
    return length + decimals;
}

// The digits with the point after the first, times 10^magnitude: "1.5e+09", "5e-320".
std::size_t put_exponent_form(std::string_view digits, int magnitude, char* out) noexcept {
    std::size_t length = 0;
    out[length++] = digits[0];
    if (digits.size() > 1) {
        out[length++] = '.';
        std::memcpy(out + length, digits.data() + 1, digits.size() - 1);
        length += digits.size() - 1;
    }
    out[length++] = 'e';
    out[length++] = magnitude < 0 ? '-' : '+';
    const int shown = magnitude < 0 ? -magnitude : magnitude;
    if (shown >= 100) {
        out[length++] = static_cast<char>('0' + shown / 100);
    }
    out[length++] = static_cast<char>('0' + shown / 10 % 10);
    out[length++] = static_cast<char>('0' + shown % 10);
    return length;
}

}  // namespace

std::size_t format_tick(std::int64_t k, int mantissa, int exponent, char* out) noexcept {
    std::int64_t n = k * mantissa;
    if (n == 0) {
        out[0] = '0';
        return 1;
    }
    std::size_t sign = 0;
    if (n < 0) {
        out[sign++] = '-';
        n = -n;
    }
    while (n % 10 == 0) {
        n /= 10;
        ++exponent;
    }
    std::array<char, 24> buffer{};
    const std::string_view digits(buffer.data(), decimal_digits(n, buffer));
    const int magnitude = static_cast<int>(digits.size()) - 1 + exponent;  // of the leading digit
    if (magnitude >= -6 && magnitude < 7) {
        return sign + put_plain(digits, exponent, out + sign);
    }
    return sign + put_exponent_form(digits, magnitude, out + sign);
}

}  // namespace tervalin
