#include "strain_units.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <system_error>

namespace tervalin {
namespace {

constexpr bool is_blank(char c) noexcept { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view text) noexcept {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A unit's text as the table knows it: ASCII letters in lower case, micro
// sign and Greek mu as u, Greek epsilon as e, the ordinal º as the degree °.
struct Entry {
    std::string_view key;
    UnitKind kind;
    UnitFactor factor;
    std::string_view symbol;
};

constexpr UnitFactor kOne{0, 1};

constexpr std::array kUnits{
    // Strains, to microstrain.
    Entry{"um/m", UnitKind::strain, {0, 1}, "\u00B5m/m"},
    Entry{"ue", UnitKind::strain, {0, 1}, "\u00B5\u03B5"},
    Entry{"ppm", UnitKind::strain, {0, 1}, "ppm"},
    Entry{"microstrain", UnitKind::strain, {0, 1}, "microstrain"},
    Entry{"ustrain", UnitKind::strain, {0, 1}, "\u00B5strain"},
    Entry{"uin/in", UnitKind::strain, {0, 1}, "\u00B5in/in"},
    Entry{"mm/m", UnitKind::strain, {3, 1}, "mm/m"},
    Entry{"\u2030", UnitKind::strain, {3, 1}, "\u2030"},
    Entry{"%", UnitKind::strain, {4, 1}, "%"},
    Entry{"m/m", UnitKind::strain, {6, 1}, "m/m"},
    Entry{"mm/mm", UnitKind::strain, {6, 1}, "mm/mm"},
    Entry{"in/in", UnitKind::strain, {6, 1}, "in/in"},
    Entry{"um/um", UnitKind::strain, {6, 1}, "\u00B5m/\u00B5m"},
    Entry{"strain", UnitKind::strain, {6, 1}, "strain"},
    // Times, to seconds.
    Entry{"s", UnitKind::time, {0, 1}, "s"},
    Entry{"sec", UnitKind::time, {0, 1}, "sec"},
    Entry{"ms", UnitKind::time, {-3, 1}, "ms"},
    Entry{"us", UnitKind::time, {-6, 1}, "\u00B5s"},
    Entry{"ns", UnitKind::time, {-9, 1}, "ns"},
    Entry{"min", UnitKind::time, {0, 60}, "min"},
    Entry{"h", UnitKind::time, {0, 3600}, "h"},
    // Known units that are neither.
    Entry{"mv/v", UnitKind::other, kOne, "mV/V"},
    Entry{"uv/v", UnitKind::other, kOne, "\u00B5V/V"},
    Entry{"v/v", UnitKind::other, kOne, "V/V"},
    Entry{"v", UnitKind::other, kOne, "V"},
    Entry{"mv", UnitKind::other, kOne, "mV"},
    Entry{"uv", UnitKind::other, kOne, "\u00B5V"},
    Entry{"a", UnitKind::other, kOne, "A"},
    Entry{"ma", UnitKind::other, kOne, "mA"},
    Entry{"ua", UnitKind::other, kOne, "\u00B5A"},
    Entry{"n", UnitKind::other, kOne, "N"},
    Entry{"kn", UnitKind::other, kOne, "kN"},
    Entry{"kg", UnitKind::other, kOne, "kg"},
    Entry{"g", UnitKind::other, kOne, "g"},
    Entry{"lb", UnitKind::other, kOne, "lb"},
    Entry{"lbf", UnitKind::other, kOne, "lbf"},
    Entry{"kip", UnitKind::other, kOne, "kip"},
    Entry{"psi", UnitKind::other, kOne, "psi"},
    Entry{"ksi", UnitKind::other, kOne, "ksi"},
    Entry{"bar", UnitKind::other, kOne, "bar"},
    Entry{"mbar", UnitKind::other, kOne, "mbar"},
    Entry{"pa", UnitKind::other, kOne, "Pa"},
    Entry{"kpa", UnitKind::other, kOne, "kPa"},
    Entry{"mpa", UnitKind::other, kOne, "MPa"},
    Entry{"gpa", UnitKind::other, kOne, "GPa"},
    Entry{"n/mm\u00B2", UnitKind::other, kOne, "N/mm\u00B2"},
    Entry{"n/mm2", UnitKind::other, kOne, "N/mm2"},
    Entry{"\u00B0c", UnitKind::other, kOne, "\u00B0C"},
    Entry{"\u2103", UnitKind::other, kOne, "\u2103"},
    Entry{"degc", UnitKind::other, kOne, "degC"},
    Entry{"\u00B0f", UnitKind::other, kOne, "\u00B0F"},
    Entry{"degf", UnitKind::other, kOne, "degF"},
    Entry{"k", UnitKind::other, kOne, "K"},
    Entry{"hz", UnitKind::other, kOne, "Hz"},
    Entry{"khz", UnitKind::other, kOne, "kHz"},
    Entry{"mm", UnitKind::other, kOne, "mm"},
    Entry{"cm", UnitKind::other, kOne, "cm"},
    Entry{"km", UnitKind::other, kOne, "km"},
    Entry{"m", UnitKind::other, kOne, "m"},
    Entry{"um", UnitKind::other, kOne, "\u00B5m"},
    Entry{"in", UnitKind::other, kOne, "in"},
    Entry{"ft", UnitKind::other, kOne, "ft"},
    Entry{"nm", UnitKind::other, kOne, "Nm"},
    Entry{"knm", UnitKind::other, kOne, "kNm"},
    Entry{"deg", UnitKind::other, kOne, "deg"},
    Entry{"\u00B0", UnitKind::other, kOne, "\u00B0"},
    Entry{"rad", UnitKind::other, kOne, "rad"},
    Entry{"\u03A9", UnitKind::other, kOne, "\u03A9"},
    Entry{"\u2126", UnitKind::other, kOne, "\u2126"},
    Entry{"ohm", UnitKind::other, kOne, "ohm"},
    Entry{"m/s", UnitKind::other, kOne, "m/s"},
    Entry{"mm/s", UnitKind::other, kOne, "mm/s"},
    Entry{"km/h", UnitKind::other, kOne, "km/h"},
    Entry{"m/s\u00B2", UnitKind::other, kOne, "m/s\u00B2"},
    Entry{"m/s2", UnitKind::other, kOne, "m/s2"},
    Entry{"rpm", UnitKind::other, kOne, "rpm"},
    Entry{"w", UnitKind::other, kOne, "W"},
    Entry{"kw", UnitKind::other, kOne, "kW"},
};

// No unit's text is longer than this, brackets and blanks aside.
constexpr std::size_t kLongestKey = 24;

// `text` as a table key in `out`; empty when it cannot be one.
std::string_view normalize(std::string_view text, std::array<char, kLongestKey>& out) noexcept {
    std::size_t n = 0;
    const auto put = [&](char c) {
        if (n == out.size()) {
            return false;
        }
        out[n++] = c;
        return true;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const std::string_view rest = text.substr(i);
        bool fits = true;
        if (c >= 'A' && c <= 'Z') {
            fits = put(static_cast<char>(c - 'A' + 'a'));
        } else if (rest.starts_with("\u00B5") || rest.starts_with("\u03BC")) {
            fits = put('u');
            ++i;
        } else if (rest.starts_with("\u03B5")) {
            fits = put('e');
            ++i;
        } else if (rest.starts_with("\u00BA")) {
            fits = put('\xC2') && put('\xB0');
            ++i;
        } else {
            fits = put(c);
        }
        if (!fits) {
            return {};
        }
    }
    return {out.data(), n};
}

constexpr bool holds_slash(std::string_view text) noexcept {
    return text.find('/') != std::string_view::npos;
}

constexpr bool holds_blank(std::string_view text) noexcept {
    return text.find_first_of(" \t") != std::string_view::npos;
}

// The name before a unit in brackets: "Time" of "Time, [s]", "Time_(s)".
std::string_view name_part(std::string_view text) noexcept {
    text = trim(text);
    while (!text.empty() && (text.back() == ',' || text.back() == '/' || text.back() == '_')) {
        text = trim(text.substr(0, text.size() - 1));
    }
    return text;
}

// True when `before`, the text before a slash, ends with a unit that the
// slash makes a ratio of: "Load_kN" of "Load_kN/m", "ue" of "ue/s". A name of
// four characters or more before the slash stays a name ("Strain/mm/m").
bool ends_ratio(std::string_view before) noexcept {
    const std::size_t separator = before.find_last_of(" \t_/");
    const std::size_t start = separator == std::string_view::npos ? 0 : separator + 1;
    const std::string_view part = before.substr(start);
    if (start == 0 && part.size() >= 4) {
        return false;
    }
    return classify_unit(part).kind != UnitKind::unknown;
}

// --- applying a factor to a converted value ---

constexpr std::array<double, 23> kPowersOfTen{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxPower = 22;
constexpr double kFifteenDigits = 1e15;
constexpr std::uint64_t kExactInteger = std::uint64_t{1} << 53;

// The double nearest to digits x 10^exponent, from decimal text: one rounding.
double from_decimal(const char* digits, std::size_t count, long long exponent) noexcept {
    std::array<char, 64> text{};
    std::size_t n = 0;
    for (; n < count && n < 40; ++n) {
        text[n] = digits[n];
    }
    text[n++] = 'e';
    const auto written = std::to_chars(text.data() + n, text.data() + text.size(), exponent);
    double value = 0.0;
    const auto parsed =
        std::from_chars(text.data(), written.ptr, value, std::chars_format::scientific);
    if (parsed.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone when it overflows or underflows.
        const bool huge = exponent + static_cast<long long>(count) > 0;
        value = huge ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return value;
}

// The double nearest to integer x 10^exponent.
double scaled_integer(std::uint64_t integer, long long exponent) noexcept {
    if (integer <= kExactInteger && exponent >= -kMaxPower && exponent <= kMaxPower) {
        // Both factors exact: one rounding (Clinger's fast path).
        const double value = static_cast<double>(integer);
        return exponent >= 0 ? value * kPowersOfTen[static_cast<std::size_t>(exponent)]
                             : value / kPowersOfTen[static_cast<std::size_t>(-exponent)];
    }
    std::array<char, 24> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), integer);
    return from_decimal(digits.data(), static_cast<std::size_t>(written.ptr - digits.data()),
                        exponent);
}

// The shortest decimal of `magnitude` (finite, above zero) times the factor,
// read from the digits std::to_chars gives.
double scaled_shortest(double magnitude, UnitFactor factor) noexcept {
    std::array<char, 40> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), magnitude,
                                       std::chars_format::scientific);
    // d.ddddde[+-]xx: the digits, then the exponent.
    std::array<char, 48> digits{};
    std::size_t count = 0;
    const char* p = text.data();
    for (; p != written.ptr && *p != 'e'; ++p) {
        if (*p != '.') {
            digits[count++] = *p;
        }
    }
    int exponent = 0;
    ++p;  // past the e
    if (*p == '+') {
        ++p;
    }
    static_cast<void>(std::from_chars(p, written.ptr, exponent));
    // Times the multiplier, digit by digit from the last.
    unsigned carry = 0;
    for (std::size_t i = count; i-- > 0;) {
        const unsigned product =
            static_cast<unsigned>(digits[i] - '0') * static_cast<unsigned>(factor.multiplier) +
            carry;
        digits[i] = static_cast<char>('0' + product % 10);
        carry = product / 10;
    }
    std::array<char, 8> head{};
    std::size_t head_count = 0;
    for (; carry != 0; carry /= 10) {
        head[head_count++] = static_cast<char>('0' + carry % 10);
    }
    std::array<char, 56> all{};
    std::size_t n = 0;
    for (std::size_t i = head_count; i-- > 0;) {
        all[n++] = head[i];
    }
    for (std::size_t i = 0; i < count; ++i) {
        all[n++] = digits[i];
    }
    // d.ddd e x has count - 1 digits after the point.
    const long long scale = static_cast<long long>(exponent) - static_cast<long long>(count - 1) +
                            factor.decimal_exponent;
    return from_decimal(all.data(), n, scale);
}

}  // namespace

Unit classify_unit(std::string_view text) noexcept {
    text = trim(text);
    if (text.size() >= 2 && ((text.front() == '[' && text.back() == ']') ||
                             (text.front() == '(' && text.back() == ')'))) {
        text = trim(text.substr(1, text.size() - 2));
    }
    std::array<char, kLongestKey> buffer{};
    const std::string_view key = normalize(text, buffer);
    if (key.empty()) {
        return {};
    }
    for (const Entry& entry : kUnits) {
        if (entry.key == key) {
            return {entry.kind, entry.factor, entry.symbol};
        }
    }
    return {};
}

bool is_unit_cell(std::string_view cell) noexcept {
    return classify_unit(cell).kind != UnitKind::unknown;
}

NamedUnit unit_in_name(std::string_view name) noexcept {
    const std::string_view text = trim(name);
    const NamedUnit none{Unit{}, text};
    if (text.empty()) {
        return none;
    }
    // In brackets at the end: those brackets or nothing.
    if (text.back() == ']' || text.back() == ')') {
        const std::size_t open = text.rfind(text.back() == ']' ? '[' : '(');
        if (open == std::string_view::npos) {
            return none;
        }
        const Unit unit = classify_unit(text.substr(open));
        return unit.kind == UnitKind::unknown ? none
                                              : NamedUnit{unit, name_part(text.substr(0, open))};
    }
    // After the last comma.
    if (const std::size_t comma = text.rfind(','); comma != std::string_view::npos) {
        const Unit unit = classify_unit(text.substr(comma + 1));
        const std::string_view before = trim(text.substr(0, comma));
        if (unit.kind != UnitKind::unknown && !before.empty()) {
            return {unit, before};
        }
    }
    // After a slash, or, with a slash of its own, after a blank, an
    // underscore or nothing: the longest such end that is a unit.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char separator = i == 0 ? '\0' : text[i - 1];
        if (i != 0 && separator != '/' && separator != '_' && !is_blank(separator)) {
            continue;
        }
        const std::string_view unit_text = trim(text.substr(i));
        if (unit_text.empty() || holds_blank(unit_text) ||
            (separator != '/' && !holds_slash(unit_text))) {
            continue;
        }
        const std::string_view before = trim(text.substr(0, i == 0 ? 0 : i - 1));
        if (i != 0 && before.empty()) {
            continue;
        }
        if (separator == '/' && ends_ratio(text.substr(0, i - 1))) {
            continue;  // the slash of "kN/m", not one before a unit
        }
        const Unit unit = classify_unit(unit_text);
        if (unit.kind != UnitKind::unknown) {
            return {unit, before};
        }
    }
    return none;
}

double apply_unit_factor(double value, UnitFactor factor) noexcept {
    if (factor.decimal_exponent == 0 && factor.multiplier == 1) {
        return value;
    }
    if (value == 0.0 || !std::isfinite(value)) {
        return value * static_cast<double>(factor.multiplier);
    }
    const bool negative = value < 0.0;
    const double magnitude = negative ? -value : value;
    // A decimal of at most 15 digits that reads back as the value is its
    // shortest one: look for it with 0 to 22 digits after the point.
    for (int places = 0; places <= kMaxPower; ++places) {
        const double shifted = magnitude * kPowersOfTen[static_cast<std::size_t>(places)];
        if (shifted >= kFifteenDigits) {
            break;
        }
        const double integer = std::nearbyint(shifted);
        if (integer / kPowersOfTen[static_cast<std::size_t>(places)] == magnitude) {
            const auto digits = static_cast<std::uint64_t>(integer);
            const std::uint64_t product = digits * static_cast<std::uint64_t>(factor.multiplier);
            const double result =
                scaled_integer(product, static_cast<long long>(factor.decimal_exponent) - places);
            return negative ? -result : result;
        }
    }
    const double result = scaled_shortest(magnitude, factor);
    return negative ? -result : result;
}

}  // namespace tervalin
