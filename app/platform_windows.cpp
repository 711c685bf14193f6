// File handling of the platform interface on Windows.
#include "platform.hpp"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>

#include <io.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace tervalin::platform {
namespace {

// Where a file lives: the same volume and file index mean the same file,
// whatever path, letter case, link or short name led to it.
struct FileIdentity {
    DWORD volume = 0;
    DWORD index_high = 0;
    DWORD index_low = 0;
    bool is_directory = false;

    [[nodiscard]] bool same_file_as(const FileIdentity& other) const noexcept {
        return volume == other.volume && index_high == other.index_high &&
               index_low == other.index_low;
    }
};

[[nodiscard]] bool identify(HANDLE handle, FileIdentity& identity) noexcept {
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || GetFileInformationByHandle(handle, &info) == 0) {
        return false;
    }
    identity.volume = info.dwVolumeSerialNumber;
    identity.index_high = info.nFileIndexHigh;
    identity.index_low = info.nFileIndexLow;
    identity.is_directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return true;
}

[[nodiscard]] bool identify_open_file(std::FILE* file, FileIdentity& identity) noexcept {
    const std::intptr_t handle = _get_osfhandle(_fileno(file));
    return handle != -1 && identify(reinterpret_cast<HANDLE>(handle), identity);
}

[[nodiscard]] bool identify_named_file(const char* name, FileIdentity& identity) noexcept {
    // No access rights and full sharing: only the file's identity is wanted,
    // and the open must succeed while the program itself holds the file.
    // Backup semantics let a folder be opened as well.
    const HANDLE handle =
        CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool known = identify(handle, identity);
    CloseHandle(handle);
    return known;
}

// What a file beside `path` is named after: its folder with the separator,
// "C:" for the current folder of drive C, "" for the current folder.
std::string folder_prefix(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\:");
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

// The folder of `path` as a message shows it: "." for the current folder.
std::string folder_shown(const std::string& path) {
    const std::string prefix = folder_prefix(path);
    if (prefix.empty()) {
        return ".";
    }
    const bool root = prefix.size() == 1 || (prefix.size() == 3 && prefix[1] == ':');
    return prefix.back() == ':' || root ? prefix : prefix.substr(0, prefix.size() - 1);
}

// A name beside `path` for a file of the program's own, different at each call.
std::string fresh_name(const std::string& path, unsigned attempt) {
    static unsigned made = 0;
    return folder_prefix(path) + ".tervalin-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(GetTickCount() + attempt) + "-" + std::to_string(++made);
}

// The path of the file an open handle refers to, after every link; `name`
// itself when the system cannot tell.
std::string final_path(HANDLE handle, const std::string& name) {
    std::string path(MAX_PATH, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length = GetFinalPathNameByHandleA(
            handle, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
        if (length == 0) {
            return name;
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.assign(length, '\0');  // too short: `length` counts the terminator too
    }
    return name;
}

// Errors of the Windows calls in the C library's terms, for the messages.
int errno_of(DWORD error) noexcept {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        default:
            return EIO;
    }
}

}  // namespace

bool may_replace(const std::string& name) noexcept {
    const DWORD attributes = GetFileAttributesA(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        errno = EACCES;
        return false;
    }
    return true;
}

std::FILE* open_standard_input() noexcept {
    _setmode(_fileno(stdin), _O_BINARY);  // CR LF and Ctrl-Z are the reader's to see
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    return stdin;
}

std::FILE* open_input_file(const char* name) noexcept {
    // Binary: the reader takes CR LF and LF alike, and a text-mode stream
    // would end the file at the first Ctrl-Z.
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) {
        return nullptr;
    }
    // The C library already refuses folders; should one ever get through,
    // it must fail here, as on POSIX, rather than as an empty channel.
    FileIdentity identity;
    if (identify_open_file(file, identity) && identity.is_directory) {
        std::fclose(file);
        return nullptr;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

bool is_same_file(std::FILE* file, const char* name) noexcept {
    FileIdentity open_file;
    FileIdentity named_file;
    return identify_open_file(file, open_file) && identify_named_file(name, named_file) &&
           open_file.same_file_as(named_file);
}

std::FILE* create_output_file(const char* name) noexcept {
    // Text mode: every line ends with CR LF, as Windows programs expect.
    std::FILE* file = std::fopen(name, "w");
    if (file != nullptr) {
        // The writer hands over large blocks already; a second copy gains nothing.
        std::setvbuf(file, nullptr, _IONBF, 0);
    }
    return file;
}

// Standard handles closed at the start are no danger here: the C library
// keeps descriptors 0, 1 and 2 for them whatever they are, and never hands
// them to a file the program opens.
void open_closed_standard_streams() noexcept {}

bool names_standard_output(const std::string& name) noexcept {
    const HANDLE standard = GetStdHandle(STD_OUTPUT_HANDLE);
    if (standard == nullptr || standard == INVALID_HANDLE_VALUE ||
        GetFileType(standard) != FILE_TYPE_DISK) {
        return false;
    }
    FileIdentity output;
    FileIdentity named;
    return identify(standard, output) && identify_named_file(name.c_str(), named) &&
           output.same_file_as(named);
}

bool is_standard_output_file(std::FILE* file) noexcept {
    const HANDLE standard = GetStdHandle(STD_OUTPUT_HANDLE);
    if (standard == nullptr || standard == INVALID_HANDLE_VALUE ||
        GetFileType(standard) != FILE_TYPE_DISK) {
        return false;
    }
    FileIdentity output;
    FileIdentity open_file;
    return identify(standard, output) && identify_open_file(file, open_file) &&
           !output.is_directory && output.same_file_as(open_file);
}

std::string destination_of(const std::string& name) noexcept {
    try {
        const HANDLE existing =
            CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (existing == INVALID_HANDLE_VALUE) {
            return name;
        }
        std::string path = final_path(existing, name);
        CloseHandle(existing);
        return path;
    } catch (...) {
        return {};
    }
}

bool open_replacement(const std::string& name, ReplacementFile& output) noexcept {
    output = ReplacementFile{};
    try {
        output.target = name;
        // A device (NUL, CON) or a pipe is written directly.
        const HANDLE existing =
            CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (existing != INVALID_HANDLE_VALUE) {
            const DWORD type = GetFileType(existing);
            FileIdentity identity;
            const bool is_directory = identify(existing, identity) && identity.is_directory;
            if (type == FILE_TYPE_DISK && !is_directory) {
                // The open followed any link: the replacement goes where the
                // link leads, next to that file, and the link stays a link.
                output.target = final_path(existing, name);
            }
            CloseHandle(existing);
            if (is_directory) {
                errno = EISDIR;
                return false;
            }
            if (type != FILE_TYPE_DISK) {
                output.file = std::fopen(name.c_str(), "w");
                if (output.file == nullptr) {
                    return false;
                }
                std::setvbuf(output.file, nullptr, _IONBF, 0);
                return true;
            }
        }
        output.kind = ReplacementFile::Kind::named;
        for (unsigned attempt = 0; attempt < 100 && output.file == nullptr; ++attempt) {
            const std::string candidate = fresh_name(output.target, attempt);
            const HANDLE handle = CreateFileA(candidate.c_str(), GENERIC_WRITE, 0, nullptr,
                                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle == INVALID_HANDLE_VALUE) {
                if (GetLastError() == ERROR_FILE_EXISTS) {
                    continue;
                }
                errno = errno_of(GetLastError());
                if (errno != ENOENT) {
                    output.failed_folder = folder_shown(output.target);
                }
                return false;
            }
            const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_TEXT);
            if (fd < 0) {
                CloseHandle(handle);
                DeleteFileA(candidate.c_str());
                errno = EIO;
                return false;
            }
            output.temporary = candidate;
            output.file = _fdopen(fd, "w");
            if (output.file == nullptr) {
                _close(fd);
                discard_replacement(output);
                errno = EIO;
                return false;
            }
        }
    } catch (...) {
        errno = ENOMEM;
        return false;
    }
    if (output.file == nullptr) {
        errno = EEXIST;
        return false;
    }
    std::setvbuf(output.file, nullptr, _IONBF, 0);
    return true;
}

bool put_in_place(ReplacementFile& output) noexcept {
    try {
        std::FILE* const file = output.file;
        output.file = nullptr;
        if (file != nullptr && std::fclose(file) != 0) {
            return false;
        }
        if (output.kind == ReplacementFile::Kind::direct) {
            return true;
        }
        const char* const target = output.target.c_str();
        std::string kept;
        if (GetFileAttributesA(target) != INVALID_FILE_ATTRIBUTES) {
            // The earlier file moved aside, kept until every output is in place.
            for (unsigned attempt = 0; attempt < 100 && kept.empty(); ++attempt) {
                const std::string candidate = fresh_name(output.target, attempt);
                if (MoveFileExA(target, candidate.c_str(), 0) != 0) {
                    kept = candidate;
                } else if (GetLastError() != ERROR_ALREADY_EXISTS &&
                           GetLastError() != ERROR_FILE_EXISTS) {
                    errno = errno_of(GetLastError());
                    return false;
                }
            }
            if (kept.empty()) {
                errno = EEXIST;
                return false;
            }
        }
        if (MoveFileExA(output.temporary.c_str(), target, 0) == 0) {
            errno = errno_of(GetLastError());
            const int error = errno;
            if (!kept.empty()) {
                MoveFileExA(kept.c_str(), target, 0);
            }
            errno = error;
            return false;
        }
        output.backup = kept;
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
    const BOOL taken =
        output.backup.empty()
            ? DeleteFileA(output.target.c_str())
            : MoveFileExA(output.backup.c_str(), output.target.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (taken == 0) {
        errno = errno_of(GetLastError());
        return false;
    }
    output.backup.clear();
    output.placed = false;
    return true;
}

void drop_backup(ReplacementFile& output) noexcept {
    if (!output.backup.empty()) {
        DeleteFileA(output.backup.c_str());
        output.backup.clear();
    }
}

void discard_replacement(ReplacementFile& output) noexcept {
    if (output.file != nullptr) {
        std::fclose(output.file);
        output.file = nullptr;
    }
    if (!output.temporary.empty()) {
        DeleteFileA(output.temporary.c_str());
        output.temporary.clear();
    }
}

// Nothing to hold back on Windows: Ctrl+C is not caught by the program, and
// a process ended from outside has no say in it.
void hold_ending_signals() noexcept {}
bool ending_signal_held() noexcept { return false; }
void release_ending_signals() noexcept {}

// Windows has no signal for a closed pipe or a file-size limit: a failed
// write already comes back as an error.
void report_write_failures_as_errors() noexcept {}

// Nor is a closed pipe a signal to end by: the failed write is told as any other.
void end_by_broken_pipe() noexcept {}

// Large pages on Windows need the lock-pages privilege, which ordinary
// accounts lack: there is nothing for the hint to ask for.
void advise_large_pages(void* start, std::size_t size) noexcept {
    static_cast<void>(start);
    static_cast<void>(size);
}

}  // namespace tervalin::platform
