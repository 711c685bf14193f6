/*
 * Turns typed setting text into values: blank trimming, list splitting, numbers, times, gauge
 * letters and modulus spellings. Each reader trims blanks before it reads. number_of accepts only
 * a text the scanner consumes entirely into a finite value. seconds_of lets a time unit follow the
 * number, then scans the digits again with that unit's decimal exponent.
 */
#include "settings_text.hpp"

#include <cctype>
#include <cmath>
#include <system_error>

#include "number_scanner.hpp"
#include "strain_units.hpp"

namespace tervalin {
namespace {

bool is_blank(char c) noexcept { return c == ' ' || c == '\t'; }

std::string lower(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded;
}

}  // namespace

// Only spaces and tabs are trimmed; a newline or any other whitespace stays in the view.
std::string_view trim_blanks(std::string_view text) noexcept {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A text without the separator still gives one part, and "a,,b" gives an empty middle part, as a
// trailing separator gives an empty last one.
std::vector<std::string_view> split_list(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(trim_blanks(text.substr(0, at)));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

std::optional<double> number_of(std::string_view text) noexcept {
    text = trim_blanks(text);
    const ScanResult scanned = scan_number(text.data(), text.data() + text.size());
    // The empty check is part of the same test, so an all-blank text is refused whatever the
    // scanner reports for an empty range.
    if (text.empty() || scanned.ec != std::errc{} || scanned.ptr != text.data() + text.size() ||
        !std::isfinite(scanned.value)) {
        return std::nullopt;
    }
    return scanned.value;
}

std::optional<double> seconds_of(std::string_view text) noexcept {
    text = trim_blanks(text);
    const ScanResult scanned = scan_number(text.data(), text.data() + text.size());
    if (scanned.ec != std::errc{} || !std::isfinite(scanned.value)) {
        return std::nullopt;
    }
    // What follows the number, trimmed, must be empty (plain seconds) or a unit of time; "2 mm/m"
    // classifies as another kind and is refused.
    const std::string_view unit =
        trim_blanks(text.substr(static_cast<std::size_t>(scanned.ptr - text.data())));
    if (unit.empty()) {
        return scanned.value;
    }
    const Unit found = classify_unit(unit);
    if (found.kind != UnitKind::time) {
        return std::nullopt;
    }
    // The digits are scanned again with the unit's power of ten applied inside the scan, and only
    // its multiplier is applied afterwards, so the factor is taken before rounding.
    const ScanResult shifted =
        scan_number(text.data(), scanned.ptr, DecimalMark::point, found.factor.decimal_exponent);
    return apply_unit_factor(shifted.value, UnitFactor{0, found.factor.multiplier});
}

std::optional<std::size_t> gauge_of(std::string_view letter) noexcept {
    if (letter.size() != 1) {
        return std::nullopt;
    }
    // The letters a, b and c name the same positions as x, d and y.
    switch (std::tolower(static_cast<unsigned char>(letter.front()))) {
        case 'x':
        case 'a':
            return 0;
        case 'd':
        case 'b':
            return 1;
        case 'y':
        case 'c':
            return 2;
        default:
            return std::nullopt;
    }
}

std::string modulus_spelling(std::string_view typed) {
    std::string text;
    for (const char c : typed) {
        if (!is_blank(c)) {
            text += c;
        }
    }
    // The trailing run of letters is taken as the unit: for "200gpa" it is "gpa", which is matched
    // against the spellings without regard to case.
    std::size_t unit = text.size();
    while (unit > 0 && std::isalpha(static_cast<unsigned char>(text[unit - 1])) != 0) {
        --unit;
    }
    const std::string folded = lower(std::string_view(text).substr(unit));
    for (const char* spelling : {"GPa", "MPa", "psi", "ksi", "Msi"}) {
        if (folded == lower(spelling)) {
            return text.substr(0, unit) + spelling;
        }
    }
    // A trailing word that matches no unit leaves the text with its blanks removed and its case
    // unchanged.
    return text;
}

}  // namespace tervalin
