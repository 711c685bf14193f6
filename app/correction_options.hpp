// The command line's corrections: the options that correct each row's gauge
// strains before the reduction, and the time window a run keeps.
//
//   --invert d                   -> the 45 degree gauge changes sign
//   --zero 3, --zero 2s          -> offsets: the means of the first 3 rows, of the first 2 s
//   --offsets 12,-8,5            -> offsets given, in microstrain
//   --gauge-factor 2.0:2.10      -> strains times 2.0 / 2.10
//   --transverse-sensitivity 0.02 --kt-poisson 0.3
//   --from 1.5 --to 500ms        -> the rows with 1.5 <= t < 0.5
//                                   (refused: the window holds no time)
//   --angle-min-shear 20         -> no angle (nan) where the maximum shear is below 20
//   --gauges                     -> the corrected gauge strains as columns
#pragma once

#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace tervalin {

struct CommandLine;

// The corrections' values as typed.
struct CorrectionText {
    std::string invert;
    std::string zero;
    std::string offsets;
    std::string gauge_factor;
    std::string transverse;
    double kt_poisson = 0.285;
    std::string from;
    std::string to;
    double angle_min_shear = 0.0;
};

void add_correction_options(CLI::App& app, CommandLine& line, CorrectionText& text);

// Reads the corrections asked for into `line`; the usage error when one
// cannot be taken.
[[nodiscard]] std::optional<std::string> take_corrections(const CLI::App& app,
                                                          const CorrectionText& text,
                                                          CommandLine& line);

}  // namespace tervalin
