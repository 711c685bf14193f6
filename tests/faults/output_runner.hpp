// Runs the built program in argument mode for the tests of its outputs, as
// a separate process in a folder of its own, with no controlling terminal:
// standard output on a pipe, appended to a file of the folder or closed,
// standard error on a pipe or closed, the test hook set when a case asks for
// it (see app/test_hook.hpp), and as an unprivileged user when asked and the
// tests run as root (so that file permissions still stop it).
//
//   OutputRunStart start;
//   start.arguments = {"-q", "x.txt", "d.txt", "y.txt", "/dev/stdout"};
//   start.out = StandardOutput::appended_log;  // as `>> log.txt`
//   const OutputRunEnd end = run_output_case(folder, start);
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "temp_folder.hpp"

namespace tervalin::testing {

// Where the program's standard output goes.
enum class StandardOutput {
    pipe,          // read to its end into OutputRunEnd::out
    appended_log,  // kLogName in the folder, opened for appending, as `>> log.txt`
    closed,        // as `>&-`
};

// The file standard output is appended to.
inline const std::string kLogName = "log.txt";

struct OutputRunStart {
    std::vector<std::string> arguments;  // after the program's name
    StandardOutput out = StandardOutput::pipe;
    bool close_error = false;   // start with standard error closed, as `2>&-`
    std::string hook;           // TERVALIN_TEST_HOOK; left unset when empty
    bool unprivileged = false;  // run as user and group 65534 when the tests run as root
};

// The exit status of a run whose program could not be started at all.
inline constexpr int kCannotStart = 127;

struct OutputRunEnd {
    int status = -1;  // the exit status; -1 when a signal ended the program
    int signal = 0;   // the signal that ended it; 0 when it exited
    std::string out;  // standard output, when on a pipe
    std::string err;  // standard error, when on a pipe
};

// Runs the program in `folder` and waits for its end. `while_running`, when
// given, is called on a thread of its own with the program's process id as
// soon as it has started (to feed it and signal it, say); it must return
// once the program has ended, which `ended` tells.
OutputRunEnd run_output_case(
    const TempFolder& folder, const OutputRunStart& start,
    const std::function<void(pid_t, const std::function<bool()>& ended)>& while_running = {});

}  // namespace tervalin::testing
