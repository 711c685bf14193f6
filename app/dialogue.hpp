// The front door without arguments: the dialogue that asks for the channel
// files and the output, reads and writes every row, prints the strain summary
// and waits for a key.
#pragma once

namespace tervalin {

// Runs the program once from banner to key wait; returns the process exit
// status: 1 when a file could not be opened or written, otherwise the code of
// the key that ended the final wait (-1 without a console).
[[nodiscard]] int run_dialogue() noexcept;

}  // namespace tervalin
