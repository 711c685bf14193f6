#include "command_line.hpp"
#include "command_line_run.hpp"
#include "dialogue.hpp"

// With no argument the program asks for its names in a dialogue; with
// arguments it is a command-line tool for scripts.
int main(int argc, char** argv) {
    if (argc <= 1) {
        return tervalin::run_dialogue();
    }
    const tervalin::ParsedCommandLine parsed = tervalin::parse_command_line(argc, argv);
    if (!parsed.run) {
        // The usage text or the version is output like any other: it may fail.
        return parsed.status == 0 ? tervalin::close_standard_output() : parsed.status;
    }
    return tervalin::run_command_line(*parsed.run);
}
