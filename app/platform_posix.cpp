// File handling of the platform interface on POSIX systems.
#include "platform.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>

#include "test_hook.hpp"

namespace tervalin::platform {
namespace {

// ------------------------------------------------------------------ signals

// Calls `action` with every signal that can be caught and ends the process
// by default: those a terminal, a shell, a timer or a resource limit sends,
// faults, and the real-time signals. Stops, continuing and the signals
// ignored by default are left out.
template <typename Action>
void for_each_ending_signal(Action action) {
    for (const int signal_number :
         {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
          SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS}) {
        action(signal_number);
    }
#ifdef SIGPOLL  // where it exists, SIGIO is the same signal and ends a process
    action(SIGPOLL);
#endif
#ifdef SIGSTKFLT
    action(SIGSTKFLT);
#endif
#ifdef SIGPWR
    action(SIGPWR);
#endif
#ifdef SIGEMT
    action(SIGEMT);
#endif
#ifdef SIGRTMIN
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
        action(signal_number);
    }
#endif
}

// Named temporary files to remove should a signal end the process: fixed
// slots of plain characters, which a signal handler may read.
constexpr std::size_t kPendingSlots = 4;
constexpr std::size_t kPendingPathSize = PATH_MAX;
std::array<std::array<char, kPendingPathSize>, kPendingSlots> pending_paths{};
volatile sig_atomic_t pending_in_use[kPendingSlots] = {};

extern "C" void remove_pending_and_reraise(int signal_number) {
    const int saved_errno = errno;
    for (std::size_t i = 0; i < kPendingSlots; ++i) {
        if (pending_in_use[i] != 0) {
            unlink(pending_paths[i].data());
        }
    }
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);  // delivered as the handler returns: the default action
    errno = saved_errno;
}

// Has every ending signal that still has its default action remove the
// named temporary files first. One ignored by whoever started the program
// (nohup) stays ignored, one handled by a runtime stays handled.
void install_removal_handlers() noexcept {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    for_each_ending_signal([](int signal_number) {
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
            (current.sa_flags & SA_SIGINFO) != 0) {
            return;
        }
        struct sigaction action {};
        action.sa_handler = remove_pending_and_reraise;
        sigemptyset(&action.sa_mask);
        sigaction(signal_number, &action, nullptr);
    });
}

// False when there is no slot left, or the path is too long for one: the
// file could then outlive an interrupted run, and is not made.
bool remember_pending(const std::string& path) noexcept {
    install_removal_handlers();
    if (path.size() >= kPendingPathSize) {
        return false;
    }
    for (std::size_t i = 0; i < kPendingSlots; ++i) {
        if (pending_in_use[i] == 0) {
            std::memcpy(pending_paths[i].data(), path.c_str(), path.size() + 1);
            pending_in_use[i] = 1;
            return true;
        }
    }
    return false;
}

void forget_pending(const std::string& path) noexcept {
    for (std::size_t i = 0; i < kPendingSlots; ++i) {
        if (pending_in_use[i] != 0 && path == pending_paths[i].data()) {
            pending_in_use[i] = 0;
        }
    }
}

// The signals held back by hold_ending_signals, and the mask before.
sigset_t held_signals;
sigset_t mask_before_holding;

// ------------------------------------------------------------------- names

bool standard_output_was_closed = false;

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a link leads to, or `name` itself when it is no link. A link to a
// file that does not exist yet leads to where that file would be. Empty, with
// errno set, when the links lead nowhere: a loop, or a folder on the way that
// cannot be searched.
std::string link_target(const std::string& name) {
    constexpr int kMostLinks = 40;  // as the system's own limit on a chain of links
    std::string target = name;
    for (int followed = 0; followed <= kMostLinks; ++followed) {
        struct stat info {};
        if (lstat(target.c_str(), &info) != 0) {
            // Not there yet: created where it is named (a missing folder is
            // told when it is). Anything else is no place for a file.
            return errno == ENOENT ? target : std::string();
        }
        if (!S_ISLNK(info.st_mode)) {
            return target;
        }
        const std::unique_ptr<char, decltype(&std::free)> resolved(
            realpath(target.c_str(), nullptr), &std::free);
        if (resolved) {
            return resolved.get();
        }
        if (errno != ENOENT) {
            return {};  // a loop among others
        }
        // Dangling: take one step along the chain by hand.
        std::array<char, PATH_MAX> text{};
        const ssize_t length = readlink(target.c_str(), text.data(), text.size() - 1);
        if (length <= 0) {
            return length == 0 ? target : std::string();
        }
        const std::string next(text.data(), static_cast<std::size_t>(length));
        target = next.front() == '/' ? next : folder_of(target) + "/" + next;
    }
    errno = ELOOP;
    return {};
}

mode_t current_umask() noexcept {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// A name beside `target` for a file of the program's own: .tervalin- and
// six letters or digits, different at each call.
std::string fresh_name(const std::string& target) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::uint64_t state = (static_cast<std::uint64_t>(getpid()) << 32) ^
                                 static_cast<std::uint64_t>(std::time(nullptr)) ^
                                 reinterpret_cast<std::uintptr_t>(&state);
    std::string name = folder_of(target) + "/.tervalin-";
    for (int i = 0; i < 6; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        name += kLetters[(state >> 33) % (sizeof kLetters - 1)];
    }
    return name;
}

// Tries `make` with fresh names beside `target` until one is not taken yet;
// that name, or empty with errno set.
template <typename Make>
std::string make_fresh(const std::string& target, Make make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = fresh_name(target);
        if (make(name)) {
            return name;
        }
        if (errno != EEXIST) {
            return {};
        }
    }
    errno = EEXIST;
    return {};
}

// -------------------------------------------------------------- new files

using Kind = ReplacementFile::Kind;

// "/proc/self/fd/N": the name under which an open file can be linked.
std::array<char, 32> descriptor_path(int fd) noexcept {
    constexpr std::string_view kFolder = "/proc/self/fd/";
    std::array<char, 32> path{};
    std::memcpy(path.data(), kFolder.data(), kFolder.size());
    std::to_chars(path.data() + kFolder.size(), path.data() + path.size() - 1, fd);
    return path;
}

// Opens a new file in `folder` that has no name: nothing is left of it,
// whatever ends the process, until link_unnamed names it. -1 with errno set
// when the system or the file system cannot make one; EOPNOTSUPP for the
// failures that call for a named file instead.
int open_unnamed(const std::string& folder) noexcept {
#ifdef O_TMPFILE
    if (!test_hook::on("named-temporaries")) {
        const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // Named later through /proc: without it only a privileged process could.
            if (access(descriptor_path(fd).data(), F_OK) == 0) {
                return fd;
            }
            close(fd);
            errno = EOPNOTSUPP;
            return -1;
        }
        // A file system without unnamed files says EOPNOTSUPP; a kernel that
        // does not know them, EISDIR or EINVAL.
        if (errno == EISDIR || errno == EINVAL || errno == ENOSYS) {
            errno = EOPNOTSUPP;
        }
        return -1;
    }
#else
    static_cast<void>(folder);
#endif
    errno = EOPNOTSUPP;
    return -1;
}

// Gives the unnamed file of `output` the name `name`; false with errno set
// (EEXIST when a file has that name).
bool link_unnamed(const ReplacementFile& output, const std::string& name) noexcept {
    const int fd = fileno(output.file);
    if (linkat(AT_FDCWD, descriptor_path(fd).data(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) ==
        0) {
        return true;
    }
#ifdef AT_EMPTY_PATH
    if (errno == ENOENT) {  // no /proc any more: the way open to privileged processes
        const int error = errno;
        if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
            return true;
        }
        errno = error;
    }
#endif
    return false;
}

// Creates a named temporary file beside `target`; its descriptor, or -1.
int open_named(const std::string& target, std::string& temporary) {
    std::string pattern = folder_of(target) + "/.tervalin-XXXXXX";
    if (pattern.size() >= kPendingPathSize) {
        errno = ENAMETOOLONG;  // a name no signal handler could remove
        return -1;
    }
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        return -1;
    }
    if (!remember_pending(pattern)) {
        close(fd);
        unlink(pattern.c_str());
        errno = EMFILE;
        return -1;
    }
    temporary = pattern;
    return fd;
}

// Where a failure to make the new file lies: in the name given (a folder that
// is missing or no folder, a name too long, a loop), or in the folder, that
// is there but takes no new file (no permission, read-only, full).
bool is_failure_of_the_name(int error) noexcept {
    return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG || error == ELOOP;
}

// Closes the output's stream; false with errno set when closing failed.
bool close_stream(ReplacementFile& output) noexcept {
    std::FILE* const file = output.file;
    output.file = nullptr;
    return file == nullptr || std::fclose(file) == 0;
}

// ---------------------------------------------------------- putting in place

// Names the complete unnamed file of `output` beside its target: it is a
// named temporary file from there on.
bool name_unnamed(ReplacementFile& output) {
    const std::string name = make_fresh(output.target, [&output](const std::string& candidate) {
        return link_unnamed(output, candidate);
    });
    if (name.empty()) {
        return false;
    }
    output.kind = Kind::named;
    output.temporary = name;
    return true;
}

// Renames the named temporary file over the existing target, the earlier
// target kept as `backup`.
bool replace_keeping_the_earlier(ReplacementFile& output) {
    const std::string& temporary = output.temporary;
    const std::string& target = output.target;
#ifdef RENAME_EXCHANGE
    if (!test_hook::on("no-exchange")) {
        // One step: the new file takes the target's name, the earlier one the temporary name.
        if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) ==
            0) {
            forget_pending(temporary);
            output.backup = temporary;
            output.temporary.clear();
            output.placed = true;
            return true;
        }
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != ENOTSUP) {
            return false;
        }
    }
#endif
    // A second link to the earlier file keeps it while the target's name
    // passes to the new one; without links it is moved aside first.
    bool moved_aside = false;
    std::string kept = make_fresh(target, [&target](const std::string& candidate) {
        return link(target.c_str(), candidate.c_str()) == 0;
    });
    if (kept.empty() && errno != EEXIST) {
        kept = make_fresh(target, [&target](const std::string& candidate) {
            struct stat info {};
            if (lstat(candidate.c_str(), &info) == 0) {
                errno = EEXIST;
                return false;
            }
            return std::rename(target.c_str(), candidate.c_str()) == 0;
        });
        moved_aside = true;
    }
    if (kept.empty()) {
        return false;
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        if (moved_aside) {
            std::rename(kept.c_str(), target.c_str());
        } else {
            unlink(kept.c_str());
        }
        errno = error;
        return false;
    }
    forget_pending(temporary);
    output.backup = kept;
    output.temporary.clear();
    output.placed = true;
    return true;
}

}  // namespace

bool may_replace(const std::string& name) noexcept {
    // access() asks with the real user, as the shell's test -w does.
    if (access(name.c_str(), W_OK) == 0 || errno == ENOENT || errno == ELOOP) {
        return true;  // a loop of links is told when the output is created
    }
    return errno != EACCES && errno != EROFS && errno != EPERM;
}

std::FILE* open_standard_input() noexcept {
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    return stdin;
}

std::FILE* open_input_file(const char* name) noexcept {
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) {
        return nullptr;
    }
    // fopen succeeds on a directory here, but reading it fails: refuse it now.
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        std::fclose(file);
        errno = error;
        return nullptr;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

bool is_same_file(std::FILE* file, const char* name) noexcept {
    struct stat open_info {};
    struct stat named_info {};
    return fstat(fileno(file), &open_info) == 0 && stat(name, &named_info) == 0 &&
           open_info.st_dev == named_info.st_dev && open_info.st_ino == named_info.st_ino;
}

std::FILE* create_output_file(const char* name) noexcept {
    std::FILE* file = std::fopen(name, "w");
    if (file != nullptr) {
        // The writer hands over large blocks already; a second copy gains nothing.
        std::setvbuf(file, nullptr, _IONBF, 0);
    }
    return file;
}

void open_closed_standard_streams() noexcept {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free descriptor, which is `fd` itself.
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
        if (fd == STDOUT_FILENO) {
            standard_output_was_closed = true;
        }
    }
}

bool names_standard_output(const std::string& name) noexcept {
    for (const char* spelling : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        if (name == spelling) {
            return true;
        }
    }
    if (standard_output_was_closed) {
        return false;  // the null device put in its place is no output of anyone's
    }
    struct stat standard_output {};
    struct stat named {};
    return fstat(STDOUT_FILENO, &standard_output) == 0 && stat(name.c_str(), &named) == 0 &&
           standard_output.st_dev == named.st_dev && standard_output.st_ino == named.st_ino;
}

bool is_standard_output_file(std::FILE* file) noexcept {
    struct stat standard_output {};
    struct stat open_info {};
    return !standard_output_was_closed && fstat(STDOUT_FILENO, &standard_output) == 0 &&
           fstat(fileno(file), &open_info) == 0 && S_ISREG(standard_output.st_mode) &&
           standard_output.st_dev == open_info.st_dev && standard_output.st_ino == open_info.st_ino;
}

std::string destination_of(const std::string& name) noexcept {
    try {
        return link_target(name);
    } catch (...) {
        return {};
    }
}

bool open_replacement(const std::string& name, ReplacementFile& output) noexcept {
    output = ReplacementFile{};
    try {
        output.target = link_target(name);
        if (output.target.empty()) {
            return false;
        }
        struct stat info {};
        const bool exists = stat(output.target.c_str(), &info) == 0;
        if (!exists && errno != ENOENT) {
            return false;
        }
        if (exists && !S_ISREG(info.st_mode)) {
            if (S_ISDIR(info.st_mode)) {
                errno = EISDIR;
                return false;
            }
            output.file = std::fopen(output.target.c_str(), "w");
            if (output.file == nullptr) {
                return false;
            }
            std::setvbuf(output.file, nullptr, _IONBF, 0);
            return true;
        }
        const std::string folder = folder_of(output.target);
        int fd = open_unnamed(folder);
        output.kind = Kind::unnamed;
        if (fd < 0 && errno == EOPNOTSUPP) {
            fd = open_named(output.target, output.temporary);
            output.kind = Kind::named;
        }
        if (fd < 0) {
            if (!is_failure_of_the_name(errno)) {
                output.failed_folder = folder;
            }
            return false;
        }
        // As a plain create would make it, or as the file it replaces was.
        fchmod(fd, exists ? (info.st_mode & 07777) : (0666 & ~current_umask()));
        output.file = fdopen(fd, "w");
        if (output.file == nullptr) {
            const int error = errno;
            close(fd);
            discard_replacement(output);
            errno = error;
            return false;
        }
    } catch (...) {
        discard_replacement(output);
        errno = ENOMEM;
        return false;
    }
    std::setvbuf(output.file, nullptr, _IONBF, 0);
    return true;
}

bool put_in_place(ReplacementFile& output) noexcept {
    try {
        if (output.kind == Kind::direct) {
            return close_stream(output);
        }
        struct stat info {};
        bool replacing = lstat(output.target.c_str(), &info) == 0;
        if (output.kind == Kind::unnamed) {
            if (!replacing) {
                // A new file: named with its target's name at once, never clobbering one.
                if (link_unnamed(output, output.target)) {
                    output.placed = true;
                    if (close_stream(output)) {
                        return true;
                    }
                    const int error = errno;
                    unlink(output.target.c_str());
                    output.placed = false;
                    errno = error;
                    return false;
                }
                if (errno != EEXIST) {
                    return false;
                }
                replacing = true;  // made meanwhile by someone else
            }
            if (!name_unnamed(output)) {
                return false;
            }
        }
        if (!close_stream(output)) {
            return false;
        }
        if (replacing) {
            return replace_keeping_the_earlier(output);
        }
        if (std::rename(output.temporary.c_str(), output.target.c_str()) != 0) {
            return false;
        }
        forget_pending(output.temporary);
        output.temporary.clear();
        output.placed = true;
        return true;
    } catch (...) {
        errno = ENOMEM;
        return false;
    }
}

bool take_back(ReplacementFile& output) noexcept {
    if (!output.placed) {
        return true;
    }
    const bool taken = output.backup.empty()
                           ? unlink(output.target.c_str()) == 0
                           : std::rename(output.backup.c_str(), output.target.c_str()) == 0;
    if (taken) {
        output.backup.clear();
        output.placed = false;
    }
    return taken;
}

void drop_backup(ReplacementFile& output) noexcept {
    if (!output.backup.empty()) {
        unlink(output.backup.c_str());
        output.backup.clear();
    }
}

void discard_replacement(ReplacementFile& output) noexcept {
    close_stream(output);  // an unnamed file is gone with it
    if (!output.temporary.empty()) {
        unlink(output.temporary.c_str());
        forget_pending(output.temporary);
        output.temporary.clear();
    }
}

void hold_ending_signals() noexcept {
    sigset_t blocked_already;
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked_already);
    sigemptyset(&held_signals);
    // Held only where one would end the process: not ignored, not blocked by
    // whoever started it (it would then stay pending for ever).
    for_each_ending_signal([&blocked_already](int signal_number) {
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN &&
            sigismember(&blocked_already, signal_number) == 0) {
            sigaddset(&held_signals, signal_number);
        }
    });
    pthread_sigmask(SIG_BLOCK, &held_signals, &mask_before_holding);
}

bool ending_signal_held() noexcept {
    sigset_t pending;
    if (sigpending(&pending) != 0) {
        return false;
    }
    bool held = false;
    for_each_ending_signal([&](int signal_number) {
        held = held || (sigismember(&held_signals, signal_number) == 1 &&
                        sigismember(&pending, signal_number) == 1);
    });
    return held;
}

void release_ending_signals() noexcept {
    pthread_sigmask(SIG_SETMASK, &mask_before_holding, nullptr);
}

void report_write_failures_as_errors() noexcept {
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

void end_by_broken_pipe() noexcept {
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &pipe_only, nullptr);  // blocked by whoever started us, say
    ::raise(SIGPIPE);
}

void advise_large_pages(void* start, std::size_t size) noexcept {
#ifdef MADV_HUGEPAGE  // Linux only; elsewhere the hint has no counterpart
    // madvise wants a page-aligned start: advise the whole large pages inside.
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t aligned = (first + kLargePageSize - 1) & ~(kLargePageSize - 1);
    const std::uintptr_t end = first + size;
    if (aligned < end) {
        madvise(reinterpret_cast<void*>(aligned), end - aligned, MADV_HUGEPAGE);
    }
#else
    static_cast<void>(start);
    static_cast<void>(size);
#endif
}

}  // namespace tervalin::platform
