// The strain summary as JSON, for scripts.
//
//   {"rows":2,"output":"out.txt","rosette":"rectangular",
//    "channels":{"x":{"file":"x.txt","max":621.2,"min":0.0},"d":{...},"y":{...}},
//    "peaks":{"e1":{"value":650.1,"time":1.25},"e2":{...},"shear":{...}},
//    "unused":null}
//
// Numbers are the binary64 values themselves, in text that reads back to the
// same bits; a channel's max and min are null when no row was read, a peak's
// time while the peak is its seed 0, and any value that is not finite.
// `unused` is null or {"row": 11, "file": "d.txt", "reason": "..."}: the row
// it would have made (rows + 1) and the input holding it, with "line" after
// "row" when the source tells its line. With the
// angle, "angle_at_peak_e1" is the angle (degrees) of the row that set the
// peak e1; with stresses, "stresses": {"unit": "MPa", "s1": {"value", "time"},
// "s2", "tau_max", "von_mises"} holds the largest s1, smallest s2 and largest
// tau_max and von Mises. With the figures' ranges, "extremes" holds for
// every output column its largest and smallest value with their times:
//   "extremes": {"e1": {"max": {"value": 650.1, "time": 1.25},
//                       "min": {"value": -3.5, "time": 0.5}}, "e2": ..., "max_shear": ...,
//                "angle": ..., "s1": ..., "s2": ..., "tau_max": ..., "von_mises": ...}
// (the angle and the stresses when the run computes them). "skipped" is null
// or {"rows": 2, "file": "x.txt", "line": 14}: the rows left out as bad and
// where the first was. Names that are not valid UTF-8 have their bad bytes
// replaced by U+FFFD. "start" is the first row's time stamp as the input
// wrote it ("2024-03-15 10:42:07.125"), the times being seconds from it, or
// null when the times were numbers. "offsets" holds what was subtracted from
// each gauge, {"x": 12.0, "d": -8.0, "y": 5.0} (zeros without a correction);
// "corrections" names each correction in force, {} for none:
//   {"invert": ["d"], "zero": {"rows": 3} or {"seconds": 2.0}, "offsets": "given",
//    "gauge_factor": {"instrument": 2.0, "gauge": 2.1},
//    "transverse_sensitivity": {"kt": [0.02, 0.02, 0.02], "kt_poisson": 0.285},
//    "window": {"from": 1.0, "to": 2.0}, "angle_min_shear": 20.0}
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "corrected_source.hpp"
#include "row_source.hpp"
#include "sample_row.hpp"
#include "strain_summary.hpp"

namespace tervalin {

// The names and choices of a run that the summary repeats.
struct RunDescription {
    std::string output;                            // as given; "-" is standard output
    std::array<std::string, kChannelCount> files;  // first gauge first
    std::string rosette = "rectangular";
    std::string stress_unit;  // the stresses' unit when the run computed them
    // The first row's time stamp as written, when the time column held stamps.
    std::optional<std::string> start;
    // The offsets subtracted from the gauges (zero when none), and the
    // corrections in force.
    std::array<double, kChannelCount> offsets{};
    CorrectionRequest corrections;
    double angle_min_shear = 0.0;
};

// The summary as one line of JSON, without a line end.
[[nodiscard]] std::string summary_json(const StrainFigures& figures, const RunDescription& run,
                                       const UnusedInput& unused, const SkippedRows& skipped = {});

}  // namespace tervalin
