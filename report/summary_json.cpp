/*
 * Builds the one-line JSON summary from the strain figures and the run's description. ordered_json
 * keeps keys in the order they are inserted. The small helpers turn values that are not finite,
 * and values that are absent, into null. corrections_json() lists only the corrections in force.
 */
#include "summary_json.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

namespace tervalin {
namespace {

using json = nlohmann::ordered_json;

// JSON has no NaN or infinity, so those values become null.
json number_or_null(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

json optional_number(const std::optional<double>& time) {
    return time ? number_or_null(*time) : json(nullptr);
}

json peak(double value, const std::optional<double>& time) {
    return json{{"value", number_or_null(value)}, {"time", optional_number(time)}};
}

json extreme(const TimedExtreme& extreme) {
    return json{{"value", optional_number(extreme.value)}, {"time", optional_number(extreme.time)}};
}

// Each correction in force, by name.
json corrections_json(const RunDescription& run) {
    const CorrectionRequest& request = run.corrections;
    const GaugeCorrections& gauges = request.gauges;
    json corrections = json::object();
    const bool delta = gauges.layout == RosetteLayout::delta;
    json inverted = json::array();
    for (std::size_t g = 0; g < gauges.invert.size(); ++g) {
        if (gauges.invert[g]) {
            // Each inverted gauge is named by its letter at index g: with g = 1, a delta rosette
            // gives "b" and a rectangular one gives "d".
            inverted.push_back(std::string(1, (delta ? "abc" : "xdy")[g]));
        }
    }
    if (!inverted.empty()) {
        corrections["invert"] = inverted;
    }
    // When both are set, a zero taken over rows wins over one taken over seconds.
    if (request.zero_rows) {
        corrections["zero"] = {{"rows", *request.zero_rows}};
    } else if (request.zero_seconds) {
        corrections["zero"] = {{"seconds", *request.zero_seconds}};
    }
    if (request.offsets_given) {
        corrections["offsets"] = "given";
    }
    if (gauges.gauge_factor) {
        corrections["gauge_factor"] = {{"instrument", gauges.gauge_factor->instrument},
                                       {"gauge", gauges.gauge_factor->gauge}};
    }
    if (gauges.transverse) {
        corrections["transverse_sensitivity"] = {{"kt", *gauges.transverse},
                                                 {"kt_poisson", gauges.kt_poisson}};
    }
    if (request.from || request.to) {
        json window = json::object();
        if (request.from) {
            window["from"] = *request.from;
        }
        if (request.to) {
            window["to"] = *request.to;
        }
        corrections["window"] = window;
    }
    // Only a positive threshold is reported.
    if (run.angle_min_shear > 0) {
        corrections["angle_min_shear"] = run.angle_min_shear;
    }
    return corrections;
}

}  // namespace

std::string summary_json(const StrainFigures& figures, const RunDescription& run,
                         const UnusedInput& unused, const SkippedRows& skipped) {
    static constexpr std::array<const char*, kChannelCount> kChannelKeys{"x", "d", "y"};
    json channels = json::object();
    for (std::size_t c = 0; c < kChannelKeys.size(); ++c) {
        // The seeds ±1e90 are finite, so without this check a run with no rows would report them
        // as numbers instead of null.
        const bool any_row = figures.rows > 0;
        channels[kChannelKeys[c]] = {
            {"file", run.files[c]},
            {"max", any_row ? number_or_null(figures.extremes[c].max) : json(nullptr)},
            {"min", any_row ? number_or_null(figures.extremes[c].min) : json(nullptr)}};
    }
    json document = {
        {"rows", figures.rows},
        {"output", run.output},
        {"rosette", run.rosette},
        {"start", run.start ? json(*run.start) : json(nullptr)},
        {"channels", channels},
        {"peaks",
         {{"e1", peak(figures.peaks.e1, figures.peak_times.e1)},
          {"e2", peak(figures.peaks.e2, figures.peak_times.e2)},
          {"shear", peak(figures.peaks.shear, figures.peak_times.shear)}}},
    };
    document["offsets"] = {{"x", run.offsets[0]}, {"d", run.offsets[1]}, {"y", run.offsets[2]}};
    document["corrections"] = corrections_json(run);
    if (figures.with_angle) {
        document["angle_at_peak_e1"] = optional_number(figures.angle_at_peak_e1);
    }
    if (figures.with_stresses) {
        const StressPeaks stresses = figures.stress_peaks();
        document["stresses"] = {{"unit", run.stress_unit},
                                {"s1", extreme(stresses.s1)},
                                {"s2", extreme(stresses.s2)},
                                {"tau_max", extreme(stresses.tau_max)},
                                {"von_mises", extreme(stresses.von_mises)}};
    }
    if (figures.with_ranges) {
        static constexpr std::array<const char*, kRangedColumnCount> kNames{
            "e1", "e2", "max_shear", "angle", "s1", "s2", "tau_max", "von_mises"};
        json extremes = json::object();
        for (std::size_t c = 0; c < kNames.size(); ++c) {
            // Index 3 is the angle and indices 4 to 7 are the stresses. For example, c = 5 (s2) is
            // written only with stresses, while c = 0 to 2 are always written.
            const bool computed =
                (c != 3 || figures.with_angle) && (c < 4 || figures.with_stresses);
            if (computed) {
                extremes[kNames[c]] = {{"max", extreme(figures.ranges[c].max)},
                                       {"min", extreme(figures.ranges[c].min)}};
            }
        }
        document["extremes"] = extremes;
    }
    if (unused.any()) {
        // The unused input would have made the next row, so rows + 1.
        json note = {{"row", figures.rows + 1}};
        // A line of 0 means the source does not tell its line, and the key is left out.
        if (unused.line != 0) {
            note["line"] = unused.line;
        }
        note["file"] = run.files[static_cast<std::size_t>(unused.input)];
        note["reason"] = unused.reason_text();
        document["unused"] = note;
    } else {
        document["unused"] = nullptr;
    }
    if (skipped.count > 0) {
        document["skipped"] = {{"rows", skipped.count},
                               {"file", run.files[static_cast<std::size_t>(skipped.input)]},
                               {"line", skipped.line}};
    } else {
        document["skipped"] = nullptr;
    }
    // dump(-1) gives one compact line, and error_handler_t::replace puts U+FFFD in place of bytes
    // that are not valid UTF-8 instead of throwing.
    return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace tervalin
