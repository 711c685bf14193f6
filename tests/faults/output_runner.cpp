/*
 * Starts the program as a child process for one output case and collects its exit status or ending
 * signal and what it wrote to the two pipes. The parent builds argv and the environment first,
 * opens close-on-exec pipes and the log, and forks. The child rewires its standard streams, resets
 * its signal state, drops privileges when asked, changes into the folder and execs. The parent
 * drains both pipes until they close and then reaps the child, while an optional helper thread
 * runs alongside until an atomic flag says the child has been reaped.
 */
#include "output_runner.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tervalin::testing {
namespace {

constexpr uid_t kNobody = 65534;

// The environment of the program: this process's, without any test hook of
// its own, with the case's hook.
std::vector<std::string> program_environment(const std::string& hook) {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        // Any hook this process itself carries is dropped, so the program sees only the case's
        // hook or none.
        if (!text.starts_with("TERVALIN_TEST_HOOK=")) {
            variables.push_back(text);
        }
    }
    if (!hook.empty()) {
        variables.push_back("TERVALIN_TEST_HOOK=" + hook);
    }
    return variables;
}

// The pointers point into the strings' own buffers, so they stay valid only while `texts` lives
// unchanged; the trailing null is what execve needs.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Reads both pipes to their ends.
void read_to_the_end(int out, int err, OutputRunEnd& end) {
    std::array<pollfd, 2> fds{};
    fds[0] = {out, POLLIN, 0};
    fds[1] = {err, POLLIN, 0};
    std::array<char, 65536> chunk{};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            const ssize_t n = read(fds[i].fd, chunk.data(), chunk.size());
            if (n > 0) {
                (i == 0 ? end.out : end.err).append(chunk.data(), static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
    }
}

}  // namespace

OutputRunEnd run_output_case(
    const TempFolder& folder, const OutputRunStart& start,
    const std::function<void(pid_t, const std::function<bool()>& ended)>& while_running) {
    // Everything the child needs is made before the fork: it may not allocate.
    std::vector<std::string> words{TERVALIN_PROGRAM};
    words.insert(words.end(), start.arguments.begin(), start.arguments.end());
    std::vector<char*> argv = pointers_to(words);
    std::vector<std::string> variables = program_environment(start.hook);
    std::vector<char*> envp = pointers_to(variables);
    const std::string where = folder.path().string();
    const bool drop_privileges = start.unprivileged && geteuid() == 0;

    int out[2];
    int err[2];
    // Close-on-exec keeps the original descriptors out of the program; the child's dup2 copies
    // onto 0, 1 and 2 do not carry the flag.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make the pipes");
    }
    int log = -1;
    if (start.out == StandardOutput::appended_log) {
        log = open(folder.file(kLogName).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (log < 0) {
            throw std::runtime_error("cannot open the log");
        }
    }
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    signal(SIGPIPE, SIG_IGN);
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // A new session leaves the child without a controlling terminal.
        setsid();
        dup2(in, STDIN_FILENO);
        dup2(log >= 0 ? log : out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // For `closed`, descriptor 1 is first pointed at the pipe and then closed, so the program
        // starts with it free.
        if (start.out == StandardOutput::closed) {
            close(STDOUT_FILENO);
        }
        if (start.close_error) {
            close(STDERR_FILENO);
        }
        // The program starts as from a shell; a signal's core goes nowhere.
        signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        // Groups and gid are dropped before uid, since once the uid is unprivileged setgid would
        // fail.
        if (drop_privileges &&
            (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            _exit(kCannotStart);
        }
        if (chdir(where.c_str()) == 0) {
            execve(argv[0], argv.data(), envp.data());
        }
        _exit(kCannotStart);
    }
    close(in);
    // Without closing the parent's write ends, the pipes would never report end of file and the
    // reading loop would not return.
    close(out[1]);
    close(err[1]);
    if (log >= 0) {
        close(log);
    }
    std::atomic<bool> ended{false};
    std::thread helper;
    if (while_running) {
        helper = std::thread([&] { while_running(pid, [&ended] { return ended.load(); }); });
    }
    OutputRunEnd end;
    read_to_the_end(out[0], err[0], end);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The flag is set only after waitpid, so `ended` turns true only once the program is gone.
    ended = true;
    if (helper.joinable()) {
        helper.join();
    }
    // A signalled end leaves `status` at -1; a normal exit leaves `signal` at 0.
    if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    } else {
        end.status = WEXITSTATUS(status);
    }
    return end;
}

}  // namespace tervalin::testing
