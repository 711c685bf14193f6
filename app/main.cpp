#include "argument_run.hpp"
#include "command_line.hpp"
#include "run_driver.hpp"

// With no argument the program asks for its names in a dialogue; with
// arguments it is a command-line tool for scripts.
int main(int argc, char** argv) {
    if (argc <= 1) {
        return tervalin::run_program();
    }
    const tervalin::ParsedCommandLine parsed = tervalin::parse_command_line(argc, argv);
    if (!parsed.run) {
        return parsed.status;
    }
    return tervalin::run_arguments(*parsed.run);
}
