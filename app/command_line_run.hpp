// The front door with arguments: a run for scripts, with no dialogue and no
// key wait; the principal strain file is written as the rows stream in,
// whole or not at all.
#pragma once

#include "command_line.hpp"

namespace tervalin {

// Runs once; returns the exit status: 0 when OUTPUT was written, 1 when a file
// could not be opened, created or written, OUTPUT is one of the input files or
// two outputs are one file, 2 when the table's header lacks a column asked for.
[[nodiscard]] int run_command_line(const CommandLine& line) noexcept;

}  // namespace tervalin
