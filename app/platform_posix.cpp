// File handling of the platform interface on POSIX systems.
#include "platform.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tervalin::platform {
namespace {

// Temporary files to remove should a signal end the process: fixed slots of
// plain characters, which a signal handler may read.
constexpr std::size_t kPendingSlots = 4;
constexpr std::size_t kPendingPathSize = PATH_MAX;
std::array<std::array<char, kPendingPathSize>, kPendingSlots> pending_paths{};
volatile sig_atomic_t pending_in_use[kPendingSlots] = {};

extern "C" void remove_pending_and_reraise(int signal_number) {
    for (std::size_t i = 0; i < kPendingSlots; ++i) {
        if (pending_in_use[i] != 0) {
            unlink(pending_paths[i].data());
        }
    }
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

void remember_pending(const std::string& path) noexcept {
    static bool handlers_installed = false;
    if (!handlers_installed) {
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction current {};
            if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
                continue;  // ignored by whoever started us (nohup): it must stay so
            }
            struct sigaction action {};
            action.sa_handler = remove_pending_and_reraise;
            sigemptyset(&action.sa_mask);
            sigaction(signal_number, &action, nullptr);
        }
        handlers_installed = true;
    }
    if (path.size() >= kPendingPathSize) {
        return;
    }
    for (std::size_t i = 0; i < kPendingSlots; ++i) {
        if (pending_in_use[i] == 0) {
            std::memcpy(pending_paths[i].data(), path.c_str(), path.size() + 1);
            pending_in_use[i] = 1;
            return;
        }
    }
}

void forget_pending(const std::string& path) noexcept {
    for (std::size_t i = 0; i < kPendingSlots; ++i) {
        if (pending_in_use[i] != 0 && path == pending_paths[i].data()) {
            pending_in_use[i] = 0;
        }
    }
}

std::string folder_of(const std::string& path);

// The file a link leads to, or `name` itself when it is no link. A link to a
// file that does not exist yet leads to where that file would be.
std::string link_target(const std::string& name) {
    constexpr int kMostLinks = 40;  // as the system's own limit on a chain of links
    std::string target = name;
    for (int followed = 0; followed < kMostLinks; ++followed) {
        struct stat info {};
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return target;
        }
        const std::unique_ptr<char, decltype(&std::free)> resolved(
            realpath(target.c_str(), nullptr), &std::free);
        if (resolved) {
            return resolved.get();
        }
        // Dangling: take one step along the chain by hand.
        std::array<char, PATH_MAX> text{};
        const ssize_t length = readlink(target.c_str(), text.data(), text.size() - 1);
        if (length <= 0) {
            return target;
        }
        const std::string next(text.data(), static_cast<std::size_t>(length));
        target = next.front() == '/' ? next : folder_of(target) + "/" + next;
    }
    return target;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

mode_t current_umask() noexcept {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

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

bool open_replacement(const std::string& name, ReplacementFile& output) noexcept {
    output = ReplacementFile{};
    try {
        output.target = link_target(name);
        struct stat info {};
        const bool exists = stat(output.target.c_str(), &info) == 0;
        if (exists && !S_ISREG(info.st_mode)) {
            if (S_ISDIR(info.st_mode)) {
                errno = EISDIR;
                return false;
            }
            output.file = std::fopen(output.target.c_str(), "w");
        } else {
            std::string pattern = folder_of(output.target) + "/.tervalin-XXXXXX";
            const int fd = mkstemp(pattern.data());
            if (fd < 0) {
                return false;
            }
            // As a plain create would make it, or as the file it replaces was.
            const mode_t mode = exists ? (info.st_mode & 07777) : (0666 & ~current_umask());
            fchmod(fd, mode);
            output.temporary = pattern;
            remember_pending(output.temporary);
            output.file = fdopen(fd, "w");
            if (output.file == nullptr) {
                const int error = errno;
                close(fd);
                discard_replacement(output);
                errno = error;
                return false;
            }
        }
    } catch (...) {
        errno = ENOMEM;
        return false;
    }
    if (output.file == nullptr) {
        return false;
    }
    std::setvbuf(output.file, nullptr, _IONBF, 0);
    return true;
}

bool rename_over(const std::string& from, const std::string& to) noexcept {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    forget_pending(from);
    return true;
}

void remove_temporary(const std::string& path) noexcept {
    unlink(path.c_str());
    forget_pending(path);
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
