/*
 * Starts a program as a child process with its standard input, output and error on pipes, feeds it
 * input while draining both outputs, and kills it once a time limit passes. make_pipe creates the
 * pipes, exec_child rewires them in the child before exec, and run_program_in polls all three in
 * one loop, then reaps the child for its exit status and peak memory. The last two functions build
 * and write test channel files of matching pairs.
 */
#include "program_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace tervalin::testing {
namespace {

// Both ends stay -1 until make_pipe fills them.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
};

Pipe make_pipe() {
    int fds[2];
    // With O_CLOEXEC, the original pipe ends close in the child at exec, while the dup2 copies on
    // descriptors 0 to 2 stay open, since dup2 clears the flag on its target. The program then
    // holds no stray write end that would keep its own input from reaching end-of-file.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    return {fds[0], fds[1]};
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(const std::filesystem::path& program,
                             const std::filesystem::path& folder, const Pipe& in, const Pipe& out,
                             const Pipe& err, const ProgramStart& start, char* const* argv) {
    setsid();  // no controlling terminal: /dev/tty cannot be opened
    dup2(in.read_end, STDIN_FILENO);
    dup2(out.write_end, STDOUT_FILENO);
    dup2(err.write_end, STDERR_FILENO);
    // Runs after dup2, so descriptor 1 ends up closed rather than pointing at the pipe.
    if (start.close_standard_output) {
        close(STDOUT_FILENO);
    }
    if (start.file_size_limit_bytes) {
        const rlim_t limit = static_cast<rlim_t>(*start.file_size_limit_bytes);
        const rlimit size_limit{limit, limit};
        setrlimit(RLIMIT_FSIZE, &size_limit);
    }
    // The parent ignores SIGPIPE; the program starts with the default, as from a shell.
    signal(SIGPIPE, SIG_DFL);
    if (chdir(folder.c_str()) != 0) {
        // Exit status 127 reports a failed chdir or exec to the parent as an ordinary exit code.
        _exit(127);
    }
    execv(program.c_str(), argv);
    _exit(127);
}

}  // namespace

ProgramRun run_program_in(const std::filesystem::path& program, const std::filesystem::path& folder,
                          const std::string& input, int seconds) {
    ProgramStart start;
    start.seconds = seconds;
    return run_program_in(program, folder, input, start);
}

ProgramRun run_program_in(const std::filesystem::path& program, const std::filesystem::path& folder,
                          const std::string& input, const ProgramStart& start) {
    const int seconds = start.seconds;
    // The argument vector is built before the fork: the child may not allocate.
    std::string program_name = program.string();
    std::vector<std::string> arguments = start.arguments;
    // argv points into program_name and arguments, which live in this frame; the child's copy of
    // the frame keeps them valid until execv.
    std::vector<char*> argv{program_name.data()};
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // With SIGPIPE ignored, a write to a child that has quit fails with an error, handled below,
    // instead of killing the test process.
    signal(SIGPIPE, SIG_IGN);  // the program may end before it has read all input
    const Pipe in = make_pipe();
    const Pipe out = make_pipe();
    const Pipe err = make_pipe();
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        exec_child(program, folder, in, out, err, start, argv.data());
    }
    close(in.read_end);
    close(out.write_end);
    close(err.write_end);
    // A non-blocking write returns a partial count when the pipe is full, so the loop keeps
    // reading output. A blocking write could deadlock against a child that is itself blocked
    // writing output.
    fcntl(in.write_end, F_SETFL, O_NONBLOCK);

    ProgramRun run;
    std::size_t written = 0;
    int to_child = in.write_end;
    // Empty input closes at once, so the child reads end-of-file immediately.
    if (input.empty()) {
        close(to_child);
        to_child = -1;
    }
    std::array<pollfd, 3> fds{};
    bool out_open = true;
    bool err_open = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool timed_out = false;
    while (out_open || err_open) {
        if (std::chrono::steady_clock::now() > deadline) {
            timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        // A descriptor of -1 makes poll skip the entry, so closed or finished pipes drop out.
        fds[0] = {out_open ? out.read_end : -1, POLLIN, 0};
        fds[1] = {err_open ? err.read_end : -1, POLLIN, 0};
        fds[2] = {to_child, POLLOUT, 0};
        // The 100 ms poll timeout means the deadline is checked at least that often. EINTR just
        // repeats the loop.
        if (poll(fds.data(), fds.size(), 100) < 0 && errno != EINTR) {
            break;
        }
        char chunk[65536];
        for (int i = 0; i < 2; ++i) {
            if (fds[static_cast<std::size_t>(i)].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = read(fds[static_cast<std::size_t>(i)].fd, chunk, sizeof chunk);
                if (n > 0) {
                    (i == 0 ? run.out : run.err).append(chunk, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    (i == 0 ? out_open : err_open) = false;
                }
            }
        }
        if (to_child >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(to_child, input.data() + written, input.size() - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
            }
            // A hard error such as EPIPE, or all input written, closes the pipe so the child sees
            // end-of-file.
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                close(to_child);
                to_child = -1;
            }
        }
    }
    // The loop can end with input still unwritten, after a timeout or when the child closed both
    // outputs.
    if (to_child >= 0) {
        close(to_child);
    }
    close(out.read_end);
    close(err.read_end);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.peak_rss_kib = usage.ru_maxrss;
    // A timeout gives -1 even if the child exited normally, as does death by a signal.
    run.exit_status = !timed_out && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string equal_channel_pairs(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        // For a count of 2 this gives "0 100\n1 101\n".
        text += std::to_string(i) + " " + std::to_string(100 + i) + "\n";
    }
    return text;
}

void write_equal_channels(const TempFolder& folder, int rows) {
    const std::string pairs = equal_channel_pairs(rows);
    folder.write("x.txt", pairs);
    folder.write("d.txt", pairs);
    folder.write("y.txt", pairs);
}

}  // namespace tervalin::testing
