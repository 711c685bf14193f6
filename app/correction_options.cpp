/*
 * Turns the correction options into the run's CorrectionRequest in two steps. First,
 * add_correction_options registers the options with CLI11; it binds their raw text into a
 * CorrectionText and the --gauges and --verbose flags straight into the CommandLine. After
 * parsing, take_corrections checks each option that was given and fills line.corrections and the
 * angle threshold. Each take_ helper returns a one-line refusal that repeats the option and its
 * text, or nothing once the value is stored. The first refusal ends take_corrections, and
 * correction_error judges the gauge settings as a whole last.
 */
#include "correction_options.hpp"

#include <CLI/CLI.hpp>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include "command_line.hpp"
#include "settings_text.hpp"

namespace tervalin {
namespace {

using Refusal = std::optional<std::string>;

// Each comma-separated name sets that gauge's invert flag, so a repeated name such as "d,d" just
// sets the same flag twice; one unknown name refuses the whole option.
Refusal take_invert(const std::string& text, CorrectionRequest& request) {
    for (const std::string_view part : split_list(text, ',')) {
        const std::optional<std::size_t> gauge = gauge_of(part);
        if (!gauge) {
            return "--invert " + text +
                   ": name the gauges by x, d, y (a, b, c for a delta rosette), e.g. --invert d";
        }
        request.gauges.invert[*gauge] = true;
    }
    return std::nullopt;
}

Refusal take_zero(const std::string& text, CorrectionRequest& request) {
    const std::string_view value = trim_blanks(text);
    // A value of digits only counts rows: "100" gives zero_rows 100, while "0" falls below one and
    // is refused.
    if (!value.empty() &&
        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const std::optional<double> rows = number_of(value);
        if (!rows || *rows < 1 || *rows > 1e15) {
            return "--zero " + text + ": at least one row";
        }
        request.zero_rows = static_cast<std::int64_t>(*rows);
        return std::nullopt;
    }
    const std::optional<double> seconds = seconds_of(value);
    // A bare number that is not all digits, such as "2.5", still parses as a number, so it is
    // refused for lacking its unit rather than read as seconds.
    const bool has_unit = seconds && !number_of(value);
    if (!seconds || !has_unit || *seconds <= 0) {
        return "--zero " + text +
               ": a number of rows (--zero 100) or a time with its unit (--zero 2s, --zero 500ms)";
    }
    request.zero_seconds = *seconds;
    return std::nullopt;
}

Refusal take_three(const char* option, const std::string& text, std::array<double, 3>& values,
                   bool one_allowed) {
    const std::vector<std::string_view> parts = split_list(text, ',');
    // With one_allowed, a single value stands for all three gauges: "0.02" fills the array with
    // 0.02, 0.02, 0.02 through index 0. Any count other than one or three is refused.
    if (parts.size() != 3 && !(one_allowed && parts.size() == 1)) {
        return std::string(option) + " " + text +
               (one_allowed ? ": one value, or three separated by commas"
                            : ": three values separated by commas, first gauge first");
    }
    for (std::size_t g = 0; g < 3; ++g) {
        const std::optional<double> value = number_of(parts[parts.size() == 1 ? 0 : g]);
        if (!value) {
            return std::string(option) + " " + text + ": \"" +
                   std::string(parts[parts.size() == 1 ? 0 : g]) + "\" is not a number";
        }
        values[g] = *value;
    }
    return std::nullopt;
}

Refusal take_gauge_factor(const std::string& text, CorrectionRequest& request) {
    // Exactly one colon is required: "2.0:2.10" gives instrument 2.0 and gauge 2.10, while "2.0"
    // or "2:2:2" leaves both empty and is refused.
    const std::vector<std::string_view> parts = split_list(text, ':');
    const std::optional<double> instrument = parts.size() == 2 ? number_of(parts[0]) : std::nullopt;
    const std::optional<double> gauge = parts.size() == 2 ? number_of(parts[1]) : std::nullopt;
    if (!instrument || !gauge) {
        return "--gauge-factor " + text +
               ": the instrument's factor and the gauges', as INSTRUMENT:GAUGE (2.0:2.10)";
    }
    request.gauges.gauge_factor = GaugeFactorPair{*instrument, *gauge};
    return std::nullopt;
}

Refusal take_window(const CLI::App& app, const CorrectionText& text, CorrectionRequest& request) {
    // Each bound is parsed only when its option was given, so an absent --from or --to leaves that
    // side of the window open.
    for (const auto& [option, value, bound] : {std::tuple{"--from", &text.from, &request.from},
                                               std::tuple{"--to", &text.to, &request.to}}) {
        if (app.count(option) == 0) {
            continue;
        }
        const std::optional<double> seconds = seconds_of(*value);
        if (!seconds) {
            return std::string(option) + " " + *value +
                   ": a time in seconds, or with its unit (500ms, 2min)";
        }
        *bound = *seconds;
    }
    // The window must hold some time: --from 5 --to 5 is refused, as is any --to at or before
    // --from.
    if (request.from && request.to && !(*request.from < *request.to)) {
        return "--from " + text.from + " --to " + text.to + ": the window holds no time";
    }
    return std::nullopt;
}

}  // namespace

void add_correction_options(CLI::App& app, CommandLine& line, CorrectionText& text) {
    const char* const group = "Corrections (in this order, before the reduction)";
    app.add_option("--invert", text.invert,
                   "Change the sign of these gauges (x,d,y; a,b,c of a delta rosette),\n"
                   "wired the other way round")
        ->type_name("GAUGES")
        ->group(group);
    CLI::Option* const zero =
        app.add_option("--zero", text.zero,
                       "Subtract from each gauge the mean of its first N rows, or of the\n"
                       "rows in the first TIME (2s, 500ms) from the first row's time")
            ->type_name("N|TIME")
            ->group(group);
    CLI::Option* const offsets =
        app.add_option("--offsets", text.offsets, "Subtract these offsets, in microstrain")
            ->type_name("X,D,Y")
            ->group(group);
    // Through CLI11, --zero and --offsets cannot be given together, since each sets the offsets to
    // subtract.
    zero->excludes(offsets);
    app.add_option("--gauge-factor", text.gauge_factor,
                   "Multiply every strain by INSTRUMENT/GAUGE: the instrument was set to\n"
                   "another gauge factor than the gauges'")
        ->type_name("I:G")
        ->group(group);
    CLI::Option* const transverse =
        app.add_option("--transverse-sensitivity", text.transverse,
                       "Correct for the gauges' transverse sensitivity Kt, a fraction (0.02\n"
                       "for 2 %), one for all gauges or one for each")
            ->type_name("KT|KX,KD,KY")
            ->group(group);
    app.add_option("--kt-poisson", text.kt_poisson,
                   "Poisson's ratio of the beam the gauge factor was found on (0.285)")
        ->type_name("NU0")
        ->group(group)
        ->needs(transverse);
    app.add_option("--from", text.from, "Keep the rows from this time on (seconds, or 2min)")
        ->type_name("TIME")
        ->group(group);
    app.add_option("--to", text.to, "Keep the rows before this time")
        ->type_name("TIME")
        ->group(group);
    app.add_flag("--gauges", line.gauges,
                 "Add the corrected gauge strains as columns (x_ue,d_ue,y_ue)")
        ->group(group);
    app.add_option("--angle-min-shear", text.angle_min_shear,
                   "Write no angle (nan) where the maximum shear is below UE microstrain")
        ->type_name("UE")
        ->group(group)
        ->check(CLI::NonNegativeNumber)
        ->needs(app.get_option("--angle"));
    app.add_flag("-v,--verbose", line.verbose,
                 "Tell on standard error the offsets and the corrections in force")
        ->group(group);
}

std::optional<std::string> take_corrections(const CLI::App& app, const CorrectionText& text,
                                            CommandLine& line) {
    CorrectionRequest& request = line.corrections;
    // The layout goes in first, so the gauge settings carry it when correction_error checks them
    // at the end.
    request.gauges.layout = line.settings.layout;
    if (app.count("--invert") > 0) {
        if (Refusal refusal = take_invert(text.invert, request)) {
            return refusal;
        }
    }
    if (app.count("--zero") > 0) {
        if (Refusal refusal = take_zero(text.zero, request)) {
            return refusal;
        }
    }
    if (app.count("--offsets") > 0) {
        if (Refusal refusal = take_three("--offsets", text.offsets, request.gauges.offset, false)) {
            return refusal;
        }
        // The flag is set only after all three values parse, so report_offsets says "as given"
        // only for offsets actually taken.
        request.offsets_given = true;
    }
    if (app.count("--gauge-factor") > 0) {
        if (Refusal refusal = take_gauge_factor(text.gauge_factor, request)) {
            return refusal;
        }
    }
    if (app.count("--transverse-sensitivity") > 0) {
        std::array<double, 3> kt{};
        if (Refusal refusal = take_three("--transverse-sensitivity", text.transverse, kt, true)) {
            return refusal;
        }
        request.gauges.transverse = kt;
        // The Poisson ratio is copied only with a transverse sensitivity; without one it stays
        // unset in the request.
        request.gauges.kt_poisson = text.kt_poisson;
    }
    if (Refusal refusal = take_window(app, text, request)) {
        return refusal;
    }
    // The threshold is copied whether or not --angle-min-shear was given, so the text's default
    // value applies when the option is absent.
    line.settings.angle_min_shear = text.angle_min_shear;
    if (std::string error = correction_error(request.gauges); !error.empty()) {
        return error;
    }
    return std::nullopt;
}

}  // namespace tervalin
