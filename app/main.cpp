#include "command_line.hpp"
#include "command_line_run.hpp"
#include "dialogue.hpp"
#include "platform.hpp"

// With no argument the program asks for its names in a dialogue; with
// arguments it is a command-line tool for scripts.
int main(int argc, char** argv) {
    if (argc <= 1) {
        return tervalin::run_dialogue();
    }
    // A closed standard stream would be given to the first file opened, and
    // the messages or the summary written into it.
    tervalin::platform::open_closed_standard_streams();
    const tervalin::ParsedCommandLine parsed = tervalin::parse_command_line(argc, argv);
    if (!parsed.run) {
        // The usage text or the version is output like any other: it may fail.
        return parsed.status == 0 ? tervalin::close_standard_output() : parsed.status;
    }
    return tervalin::run_command_line(*parsed.run);
}
