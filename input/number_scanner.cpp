#include "number_scanner.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>

namespace tervalin {
namespace {
constexpr bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool is_sign(int c) noexcept { return c == '+' || c == '-'; }
constexpr bool is_exponent_mark(int c) noexcept { return c == 'e' || c == 'E'; }
constexpr bool is_mark(int c, DecimalMark mark) noexcept {
    return c == '.' || (c == ',' && mark == DecimalMark::point_or_comma);
}

// Builds a short decimal text of the same binary64 value as a number of any
// length: at most kMaxDigits significant digits are kept, and a nonzero digit
// dropped beyond them leaves a sticky 1. 767 significant digits decide any
// binary64 rounding, so the result rounds exactly as the full text would.
class DecimalAccumulator {
public:
    void set_negative() noexcept { negative_ = true; }

    void mantissa_digit(char c, bool fractional) noexcept {
        if (count_ == 0 && c == '0') {
            scale_ -= fractional ? 1 : 0;  // leading zeros only move the point
        } else if (count_ < kMaxDigits) {
            digits_[count_++] = c;
            scale_ -= fractional ? 1 : 0;
        } else {
            sticky_ = sticky_ || c != '0';
            scale_ += fractional ? 0 : 1;
        }
    }

    void exponent_digit(char c) noexcept {
        // Saturates far beyond any exponent that can still matter.
        exponent_ = std::min<std::int64_t>(exponent_ * 10 + (c - '0'), kExponentCap);
    }
    void set_exponent_negative() noexcept { exponent_negative_ = true; }
    void shift(int places) noexcept { scale_ += places; }

    [[nodiscard]] double finish() noexcept {
        const double zero = negative_ ? -0.0 : 0.0;
        if (count_ == 0) {
            return zero;
        }
        std::size_t length = count_;
        std::int64_t exponent = scale_ + (exponent_negative_ ? -exponent_ : exponent_);
        if (sticky_) {
            digits_[length++] = '1';
            exponent -= 1;
        }
        // Past +-kExponentClamp the value is infinite or zero whatever its digits.
        exponent = std::clamp<std::int64_t>(exponent, -kExponentClamp, kExponentClamp);
        digits_[length++] = 'e';
        const auto written =
            std::to_chars(digits_.data() + length, digits_.data() + digits_.size(), exponent);
        double value = 0.0;
        const auto parsed =
            std::from_chars(digits_.data(), written.ptr, value, std::chars_format::scientific);
        if (parsed.ec == std::errc::result_out_of_range) {
            // from_chars leaves the value alone when it overflows or underflows.
            const bool huge = exponent + static_cast<std::int64_t>(count_) > 0;
            value = huge ? std::numeric_limits<double>::infinity() : 0.0;
        }
        return negative_ ? -value : value;
    }

private:
    static constexpr std::size_t kMaxDigits = 800;
    static constexpr std::int64_t kExponentCap = 1'000'000'000'000;
    static constexpr std::int64_t kExponentClamp = 100'000;

    std::array<char, kMaxDigits + 32> digits_{};
    std::size_t count_ = 0;
    std::int64_t scale_ = 0;  // value = digits * 10^(scale_ + exponent)
    std::int64_t exponent_ = 0;
    bool exponent_negative_ = false;
    bool negative_ = false;
    bool sticky_ = false;
};

// Reads characters one at a time from memory for the accumulator; -1 past the end.
struct TextCursor {
    const char* p;
    const char* last;

    [[nodiscard]] int peek(std::size_t offset) const noexcept {
        if (static_cast<std::size_t>(last - p) <= offset) {
            return -1;
        }
        return static_cast<unsigned char>(p[offset]);
    }
    void advance(std::size_t count) noexcept { p += count; }
};

// Walks one number of the grammar through `source` (peek/advance), feeding
// the accumulator; returns false, consuming nothing, when no number starts.
template <typename Source, typename Sink>
bool accumulate_number(Source& source, Sink& acc, DecimalMark mark) noexcept {
    std::size_t lead = 0;
    if (is_sign(source.peek(0))) {
        lead = 1;
    }
    const int first = source.peek(lead);
    if (!is_digit(first) && !(is_mark(first, mark) && is_digit(source.peek(lead + 1)))) {
        return false;
    }
    if (lead == 1 && source.peek(0) == '-') {
        acc.set_negative();
    }
    source.advance(lead);
    for (int c = source.peek(0); is_digit(c); c = source.peek(0)) {
        acc.mantissa_digit(static_cast<char>(c), false);
        source.advance(1);
    }
    if (is_mark(source.peek(0), mark)) {
        source.advance(1);
        for (int c = source.peek(0); is_digit(c); c = source.peek(0)) {
            acc.mantissa_digit(static_cast<char>(c), true);
            source.advance(1);
        }
    }
    if (is_exponent_mark(source.peek(0))) {
        const std::size_t sign_length = is_sign(source.peek(1)) ? 1 : 0;
        if (is_digit(source.peek(1 + sign_length))) {  // "1e" and "1e+" end before the e
            if (sign_length == 1 && source.peek(1) == '-') {
                acc.set_exponent_negative();
            }
            source.advance(1 + sign_length);
            for (int c = source.peek(0); is_digit(c); c = source.peek(0)) {
                acc.exponent_digit(static_cast<char>(c));
                source.advance(1);
            }
        }
    }
    return true;
}

// Length of the number at [first, last), 0 for none, and whether finding its
// end needed a look past `last` (then more text could make it longer).
struct NumberExtent {
    std::size_t length;
    bool touched_end;
};

double convert_complete_number(const char* first, const char* last, DecimalMark mark,
                               int shift) noexcept {
    if (shift == 0) {
        const bool negative = *first == '-';
        const char* digits = is_sign(*first) ? first + 1 : first;
        double value = 0.0;
        const auto [ptr, ec] = std::from_chars(digits, last, value, std::chars_format::general);
        if (ec == std::errc{} && ptr == last) {
            return negative ? -value : value;
        }
    }
    // Out of range (from_chars then gives no value), a decimal comma, which
    // from_chars does not read, or a shift: the accumulator decides.
    TextCursor cursor{first, last};
    DecimalAccumulator acc;
    static_cast<void>(accumulate_number(cursor, acc, mark));
    acc.shift(shift);
    return acc.finish();
}

// Powers of ten that binary64 holds exactly.
constexpr std::array<double, 23> kExactPowersOfTen{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::int64_t kMaxExactPower = std::ssize(kExactPowersOfTen) - 1;
constexpr std::uint64_t kMaxExactMantissa = std::uint64_t{1} << 53;
constexpr std::ptrdiff_t kMaxQuickDigits = 19;  // below 2^64 whatever the digits
// Where the quick scan stops counting exponent digits: far past the range in
// which it converts, and far from overflow.
constexpr std::int64_t kQuickExponentCap = 1'000'000;

// A number scanned in one pass. With `exact`, `value` is the correctly
// rounded result: an exact mantissa times or divided by an exact power of
// ten is one rounding (Clinger's fast path). Otherwise only the extent holds.
struct QuickScan {
    NumberExtent extent;
    bool exact;
    double value;
};

// Takes the digits at `p` (moving it past them) into `mantissa`, each as
// mantissa * 10 + digit (modulo 2^64); returns how many there were.
std::ptrdiff_t take_digits(const char*& p, const char* last, std::uint64_t& mantissa) noexcept {
    const char* const start = p;
    for (; p != last && is_digit(*p); ++p) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
    }
    return p - start;
}

// One pass over the text of a typical recorded number ("-123.456",
// "1.5e-3"): the grammar walk and the digits' value together.
// With kShifted, the decimal point moved `shift` places; without, `shift` is
// never looked at (the common scan, kept as short as it was).
template <bool kShifted>
QuickScan quick_scan(const char* first, const char* last, DecimalMark mark, int shift) noexcept {
    const char* p = first;
    const bool negative = p != last && *p == '-';
    p += (p != last && is_sign(*p)) ? 1 : 0;
    // Every digit goes into the mantissa; with more than 19 of them it may
    // have wrapped, and the value is left to the complete conversion.
    std::uint64_t mantissa = 0;
    std::ptrdiff_t digit_count = take_digits(p, last, mantissa);
    std::int64_t scale = 0;
    if (p != last && is_mark(*p, mark)) {
        const char* q = p + 1;
        const std::ptrdiff_t fraction_count = take_digits(q, last, mantissa);
        if (digit_count != 0 || fraction_count != 0) {  // "." alone is no number
            scale = -fraction_count;
            digit_count += fraction_count;
            p = q;
        }
    }
    if (digit_count == 0) {  // a sign or point at the end may still gain digits
        const bool at_end = p == last || (is_mark(*p, mark) && p + 1 == last);
        return {{0, at_end}, false, 0.0};
    }
    const bool exact = digit_count <= kMaxQuickDigits;
    bool touched = p == last;
    if (!touched && is_exponent_mark(*p)) {
        const char* e = p + 1;
        const bool exponent_negative = e != last && *e == '-';
        e += (e != last && is_sign(*e)) ? 1 : 0;
        std::int64_t exponent = 0;
        const char* exponent_start = e;
        for (; e != last && is_digit(*e); ++e) {
            exponent = std::min<std::int64_t>(exponent * 10 + (*e - '0'), kQuickExponentCap);
        }
        touched = e == last;
        if (e != exponent_start) {
            p = e;
            scale += exponent_negative ? -exponent : exponent;
        }
    }
    const NumberExtent extent{static_cast<std::size_t>(p - first), touched};
    if constexpr (kShifted) {
        scale += shift;
    }
    if (!exact || mantissa > kMaxExactMantissa || scale < -kMaxExactPower ||
        scale > kMaxExactPower) {
        return {extent, mantissa == 0 && exact, negative ? -0.0 : 0.0};
    }
    double value = static_cast<double>(mantissa);
    value = scale < 0 ? value / kExactPowersOfTen[static_cast<std::size_t>(-scale)]
                      : value * kExactPowersOfTen[static_cast<std::size_t>(scale)];
    return {extent, true, negative ? -value : value};
}

// The value of a number the quick scan found at `first`.
double value_of(const QuickScan& scan, const char* first, DecimalMark mark, int shift) noexcept {
    return scan.exact ? scan.value
                      : convert_complete_number(first, first + scan.extent.length, mark, shift);
}

}  // namespace

ScanResult scan_number(const char* first, const char* last, DecimalMark mark) noexcept {
    const QuickScan scan = quick_scan<false>(first, last, mark, 0);
    if (scan.extent.length == 0) {
        return {first, std::errc::invalid_argument, 0.0};
    }
    return {first + scan.extent.length, std::errc{}, value_of(scan, first, mark, 0)};
}

ScanResult scan_number(const char* first, const char* last, DecimalMark mark, int shift) noexcept {
    const QuickScan scan = quick_scan<true>(first, last, mark, shift);
    if (scan.extent.length == 0) {
        return {first, std::errc::invalid_argument, 0.0};
    }
    return {first + scan.extent.length, std::errc{}, value_of(scan, first, mark, shift)};
}

PrefixScan scan_number_prefix(const char* first, const char* last, DecimalMark mark) noexcept {
    const QuickScan scan = quick_scan<false>(first, last, mark, 0);
    if (scan.extent.length == 0) {
        return {{first, std::errc::invalid_argument, 0.0}, scan.extent.touched_end};
    }
    return {{first + scan.extent.length, std::errc{}, value_of(scan, first, mark, 0)},
            scan.extent.touched_end};
}

bool scan_number_from(CharacterSource& source, double& value, DecimalMark mark) noexcept {
    DecimalAccumulator acc;
    if (!accumulate_number(source, acc, mark)) {
        return false;
    }
    value = acc.finish();
    return true;
}

}  // namespace tervalin
