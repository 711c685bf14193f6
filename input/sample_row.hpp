// The plain reading types: the gauge channels and one synchronized row.
#pragma once

namespace tervalin {

// The gauges, X axis (0 degrees), 45 and Y axis (90) in that order in every
// loop, prompt and summary; a delta rosette's 0, 60 and 120 degree gauges
// take the same three places.
inline constexpr int kChannelCount = 3;

// One synchronized reading: the time (seconds, the Y-axis file's) and the
// three channels' strains (microstrain), first gauge first.
struct SampleRow {
    double time = 0.0;
    double x = 0.0;
    double d = 0.0;
    double y = 0.0;
};

}  // namespace tervalin
