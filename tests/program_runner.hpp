// Runs the built program as a separate process: in a folder of its own, with
// standard input, output and error on pipes and no controlling terminal, so
// the final key wait returns at once instead of waiting at a keyboard.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "temp_folder.hpp"

namespace tervalin::testing {

struct ProgramRun {
    std::string out;       // everything written to standard output
    std::string err;       // everything written to standard error
    int exit_status = -1;  // 0-255, or -1 when ended by a signal or the time limit
    // Peak resident memory of the process. Linux counts the test process's own
    // memory at the fork in it too: free large buffers before a run that
    // checks this figure.
    long peak_rss_kib = 0;
};

// How to start the program beyond its folder and standard input.
struct ProgramStart {
    std::vector<std::string> arguments;         // after the program's name
    std::optional<long> file_size_limit_bytes;  // RLIMIT_FSIZE of the process
    bool close_standard_output = false;         // start with standard output already closed
    int seconds = 60;                           // killed after this long
};

// Starts `program` in `folder`, feeds it `input` and then closes its standard
// input, collects its output until it ends; kills it after `seconds`.
ProgramRun run_program_in(const std::filesystem::path& program, const std::filesystem::path& folder,
                          const std::string& input, int seconds = 60);
ProgramRun run_program_in(const std::filesystem::path& program, const std::filesystem::path& folder,
                          const std::string& input, const ProgramStart& start);

// Pairs "i 100+i" for i = 0 .. count - 1, one a line: with every channel the
// same, each row has e1 = e2 = its strain and zero shear.
std::string equal_channel_pairs(int count);

// Channel files x.txt, d.txt and y.txt of `rows` such pairs each in `folder`.
void write_equal_channels(const TempFolder& folder, int rows);

}  // namespace tervalin::testing
