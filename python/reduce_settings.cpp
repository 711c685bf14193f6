/*
 * Turns the settings of a reduce call into a ReduceRequest, one take_ function per setting. Each
 * take_ function writes into the request only when its input parses; otherwise it returns the
 * refusal text, which quotes the argument as typed. The text forms of offsets, gauge factor and
 * transverse sensitivity parse first and then hand their numbers to the numeric overloads, so both
 * routes store the same fields. finish runs after every take_ call: it copies the layout into the
 * corrections and checks the settings that depend on each other.
 */
#include "reduce_settings.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <vector>

#include "material_law.hpp"
#include "settings_text.hpp"

namespace tervalin::python {
namespace {

// Folds case byte by byte; the cast to unsigned char keeps std::tolower defined for bytes above
// 127.
std::string lower(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded;
}

// Adds the quotes with no escaping, so a refusal shows the text exactly as it was given.
std::string quoted(std::string_view text) {
    std::string result;
    result.reserve(text.size() + 2);
    result += '"';
    result += text;
    result += '"';
    return result;
}

// Accepts exactly three comma-separated numbers, or a single one when one_allowed, which then
// serves all three gauges ("0.02" gives {0.02, 0.02, 0.02}). `values` may be partly written before
// a later part is refused, so callers pass a local array and store it only on success.
Refusal take_three(const char* name, std::string_view text, std::array<double, 3>& values,
                   bool one_allowed) {
    const std::vector<std::string_view> parts = split_list(text, ',');
    if (parts.size() != 3 && !(one_allowed && parts.size() == 1)) {
        return std::string(name) + "=" + quoted(text) +
               (one_allowed ? ": one value, or three separated by commas"
                            : ": three values separated by commas, first gauge first");
    }
    for (std::size_t g = 0; g < 3; ++g) {
        // With a single part, every gauge reads index 0.
        const std::string_view part = parts[parts.size() == 1 ? 0 : g];
        const std::optional<double> value = number_of(part);
        if (!value) {
            return std::string(name) + "=" + quoted(text) + ": " + quoted(part) +
                   " is not a number";
        }
        values[g] = *value;
    }
    return std::nullopt;
}

}  // namespace

// std::to_chars with no format or precision writes the shortest text that reads back to the same
// double: 0.5 gives "0.5", 1e300 gives "1e+300".
std::string shortest(double value) {
    std::array<char, 32> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
    return {text.data(), written.ptr};
}

// The match ignores case, so "Delta" selects delta; any other word is refused and the layout stays
// as it was.
Refusal take_rosette(std::string_view text, ReduceRequest& request) {
    const std::string folded = lower(text);
    if (folded == "rectangular") {
        request.settings.layout = RosetteLayout::rectangular;
    } else if (folded == "delta") {
        request.settings.layout = RosetteLayout::delta;
    } else {
        return "rosette=" + quoted(text) + ": rectangular (0/45/90) or delta (0/60/120)";
    }
    return std::nullopt;
}

Refusal take_material(std::string_view modulus, double poisson, ReduceRequest& request) {
    // The modulus is checked before the Poisson ratio, and the material is stored only when both
    // pass.
    const std::optional<Modulus> parsed = parse_modulus(modulus_spelling(modulus));
    if (!parsed) {
        return "modulus=" + quoted(modulus) +
               ": not a finite positive number with a unit of GPa, MPa, psi, ksi or Msi";
    }
    if (!poisson_ratio_valid(poisson)) {
        return "poisson=" + shortest(poisson) + ": outside -1 < NU < 0.5";
    }
    request.settings.material = Material{*parsed, poisson};
    return std::nullopt;
}

// Each comma-separated name sets its gauge's flag, and nothing here clears one, so a repeated name
// is harmless. A bad name refuses the whole argument, but gauges named before it stay set.
Refusal take_invert(std::string_view text, ReduceRequest& request) {
    for (const std::string_view part : split_list(text, ',')) {
        const std::optional<std::size_t> gauge = gauge_of(part);
        if (!gauge) {
            return "invert=" + quoted(text) +
                   ": name the gauges by x, d, y (a, b, c for a delta rosette), e.g. invert=\"d\"";
        }
        request.corrections.gauges.invert[*gauge] = true;
    }
    return std::nullopt;
}

Refusal take_zero_rows(std::int64_t rows, ReduceRequest& request) {
    // 1e15 converts to int64 exactly, so the bound is the same as the one the text form checks.
    if (rows < 1 || rows > static_cast<std::int64_t>(1e15)) {
        return "zero=" + std::to_string(rows) + ": at least one row";
    }
    request.corrections.zero_rows = rows;
    return std::nullopt;
}

Refusal take_zero(std::string_view text, ReduceRequest& request) {
    const std::string_view value = trim_blanks(text);
    // Only digits count as a row count: "100" gives 100 rows, while "2.5" falls through to the
    // time branch, where it is refused for having no unit.
    if (!value.empty() &&
        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const std::optional<double> rows = number_of(value);
        // Counts up to 1e15 are whole numbers that a double holds exactly, so the cast loses
        // nothing.
        if (!rows || *rows < 1 || *rows > 1e15) {
            return "zero=" + quoted(text) + ": at least one row";
        }
        request.corrections.zero_rows = static_cast<std::int64_t>(*rows);
        return std::nullopt;
    }
    const std::optional<double> seconds = seconds_of(value);
    // A time needs its unit: text that parses as a bare number is refused even if seconds_of reads
    // it, while "500ms" passes and gives 0.5.
    const bool has_unit = seconds && !number_of(value);
    if (!seconds || !has_unit || *seconds <= 0) {
        return "zero=" + quoted(text) +
               ": a number of rows (zero=100) or a time with its unit (zero=\"2s\", "
               "zero=\"500ms\")";
    }
    request.corrections.zero_seconds = *seconds;
    return std::nullopt;
}

Refusal take_offsets(std::string_view text, ReduceRequest& request) {
    std::array<double, 3> offsets{};
    // Offsets need all three values; a single value is refused.
    if (Refusal refusal = take_three("offsets", text, offsets, false)) {
        return refusal;
    }
    take_offsets(offsets, request);
    return std::nullopt;
}

void take_offsets(const std::array<double, 3>& offsets, ReduceRequest& request) {
    request.corrections.gauges.offset = offsets;
    // finish checks offsets_given against any zero window.
    request.corrections.offsets_given = true;
}

Refusal take_gauge_factor(std::string_view text, ReduceRequest& request) {
    const std::vector<std::string_view> parts = split_list(text, ':');
    // Needs exactly one colon: "2.0:2.10" gives instrument 2.0 and gauge 2.1. The values are not
    // range-checked here; finish passes them to correction_error.
    const std::optional<double> instrument = parts.size() == 2 ? number_of(parts[0]) : std::nullopt;
    const std::optional<double> gauge = parts.size() == 2 ? number_of(parts[1]) : std::nullopt;
    if (!instrument || !gauge) {
        return "gauge_factor=" + quoted(text) +
               ": the instrument's factor and the gauges', as \"INSTRUMENT:GAUGE\" (\"2.0:2.10\")";
    }
    take_gauge_factor(*instrument, *gauge, request);
    return std::nullopt;
}

void take_gauge_factor(double instrument, double gauge, ReduceRequest& request) {
    request.corrections.gauges.gauge_factor = GaugeFactorPair{instrument, gauge};
}

Refusal take_transverse(std::string_view text, ReduceRequest& request) {
    std::array<double, 3> kt{};
    // A single value is accepted here and applies to all three gauges.
    if (Refusal refusal = take_three("transverse_sensitivity", text, kt, true)) {
        return refusal;
    }
    take_transverse(kt, request);
    return std::nullopt;
}

void take_transverse(const std::array<double, 3>& kt, ReduceRequest& request) {
    request.corrections.gauges.transverse = kt;
}

Refusal finish(ReduceRequest& request, bool time_given, double kt_poisson,
               std::optional<double> angle_min_shear) {
    CorrectionRequest& corrections = request.corrections;
    // Copied first so that correction_error sees the rosette's layout.
    corrections.gauges.layout = request.settings.layout;
    // The optionals test presence, not value.
    if (corrections.offsets_given && (corrections.zero_rows || corrections.zero_seconds)) {
        return std::string("zero and offsets exclude each other: give one");
    }
    if (corrections.zero_seconds && !time_given) {
        return "zero=" + shortest(*corrections.zero_seconds) +
               " s: a zero window in time needs the times (time=...)";
    }
    // The transverse Poisson ratio is stored only when a transverse sensitivity was given.
    if (corrections.gauges.transverse) {
        corrections.gauges.kt_poisson = kt_poisson;
    }
    if (angle_min_shear) {
        if (!request.settings.angle) {
            return std::string("angle_min_shear needs angle=True");
        }
        // Written as !(x >= 0) so that NaN is refused too; isfinite refuses infinity. For example,
        // -1 and NaN are both refused.
        if (!(*angle_min_shear >= 0) || !std::isfinite(*angle_min_shear)) {
            return "angle_min_shear=" + shortest(*angle_min_shear) +
                   ": a finite number of microstrain, 0 or more";
        }
        request.settings.angle_min_shear = *angle_min_shear;
    }
    // An empty string from correction_error means the gauges are consistent.
    if (std::string error = correction_error(corrections.gauges); !error.empty()) {
        return error;
    }
    return std::nullopt;
}

}  // namespace tervalin::python
