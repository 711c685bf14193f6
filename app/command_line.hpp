// The command line of argument mode: what a script asks of one run.
//
//   tervalin [OPTIONS] X_FILE FILE_45 Y_FILE OUTPUT
//   tervalin [OPTIONS] --table FILE [--columns T,X,D,Y] OUTPUT
//
//   {"tervalin", "-q", "x.txt", "d.txt", "y.txt", "out.txt"} -> a run, quiet
//   {"tervalin", "--help"}                                 -> usage text, status 0
//   {"tervalin", "x.txt"}                                  -> usage error, status 2
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "row_columns.hpp"
#include "row_reduction.hpp"
#include "sample_row.hpp"
#include "checked_channels.hpp"
#include "corrected_source.hpp"
#include "table_reader.hpp"

namespace tervalin {

// Everything a run in argument mode was asked to do.
struct CommandLine {
    std::array<std::string, kChannelCount> channel_files;  // first gauge first; empty with a table
    std::optional<std::string> table;                      // one export instead of three files
    TableOptions table_options;
    std::string output;  // "-" is standard output
    std::int64_t max_rows = std::numeric_limits<std::int64_t>::max();
    bool quiet = false;
    std::optional<std::string> summary_json;  // "-" is standard output
    std::optional<std::string> plot;          // an SVG chart of the run into this file
    ReductionSettings settings;               // layout, angle, material
    ChannelChecks checks;                     // how the inputs are held to their times and cells
    FileFormat format = FileFormat::classic;
    CorrectionRequest corrections;  // what is corrected before the reduction, the window kept
    bool gauges = false;            // the corrected gauge strains as columns
    bool verbose = false;           // the offsets and corrections on standard error
};

// What parsing came to: a run to make, or an end with its status after the
// usage text, the version or a usage error has been printed.
struct ParsedCommandLine {
    std::optional<CommandLine> run;
    int status = 0;
};

// The name that stands for standard input among the inputs.
inline constexpr std::string_view kStandardInput = "-";

// The status of a usage error.
inline constexpr int kUsageStatus = 2;

// Parses the arguments; prints help and version to standard output, a usage
// error as one line on standard error.
[[nodiscard]] ParsedCommandLine parse_command_line(int argc, const char* const* argv);

// Prints a usage error: one line on standard error with a hint to --help.
void usage_error(const std::string& message);

}  // namespace tervalin
