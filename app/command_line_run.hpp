// The front door with arguments: a run for scripts, with no dialogue and no
// key wait; the principal strain file is written as the rows stream in,
// whole or not at all.
#pragma once

#include "command_line.hpp"

namespace tervalin {

// Runs once; returns the exit status: 0 when OUTPUT was written, 1 when a file
// could not be opened, created or written, OUTPUT is one of the input files or
// two outputs are one file, 2 when the table's header lacks a column asked for.
// Should standard output's reader go (a closed pipe), the run ends quietly by
// SIGPIPE, as cat does, once its temporary files are removed and with no
// output put in place; on Windows, which has no such signal, it fails with 1.
[[nodiscard]] int run_command_line(const CommandLine& line) noexcept;

// Closes standard output after the usage text or the version: 0 when all of
// it was written, else 1 with one line on standard error; a closed pipe ends
// the process by SIGPIPE instead, as above.
[[nodiscard]] int close_standard_output() noexcept;

}  // namespace tervalin
