// What the program needs from the operating system beyond standard C++:
// opening files the way the run needs them and the final single-key read.
// One implementation per platform (platform_posix.cpp, platform_windows.cpp),
// chosen by the build; nothing else in the program tests for a platform.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace tervalin::platform {

// Opens an input file (a channel file or a table) for reading in binary mode, unbuffered (the reader
// brings its own buffer); nullptr when it cannot be opened or is a directory.
[[nodiscard]] std::FILE* open_input_file(const char* name) noexcept;

// True when `name` is the same file on disk as the open `file` (also through
// a link or another spelling of its path).
[[nodiscard]] bool is_same_file(std::FILE* file, const char* name) noexcept;

// Creates, or empties, `name` for writing in text mode; nullptr on failure.
[[nodiscard]] std::FILE* create_output_file(const char* name) noexcept;

// An output written whole or not at all: a new temporary file in the target's
// folder, renamed over the target once complete. A target that exists and is
// not a regular file (a FIFO, a device) is written directly; a link is
// written through to the file it names.
struct ReplacementFile {
    std::FILE* file = nullptr;
    std::string target;     // the file the output ends up in
    std::string temporary;  // empty when the target is written directly
};

// Opens the output for `name` in text mode, unbuffered; false with errno set
// when it cannot be created. On POSIX systems, until it is committed or
// discarded, the temporary file is removed should the process be ended by an
// interrupt, hangup or termination signal (one it was not started ignoring).
[[nodiscard]] bool open_replacement(const std::string& name, ReplacementFile& output) noexcept;

// Closes the output and renames it over its target, keeping an earlier
// target's permissions; false with errno set when that failed (the temporary
// file is then removed). The same on every platform: replacement_file.cpp.
[[nodiscard]] bool commit_replacement(ReplacementFile& output) noexcept;

// Closes the output and removes its temporary file; the target stays as it was.
void discard_replacement(ReplacementFile& output) noexcept;

// Renames the file `from` over `to` in one step; false with errno set.
[[nodiscard]] bool rename_over(const std::string& from, const std::string& to) noexcept;

// Removes a temporary file, which no signal need remove any more.
void remove_temporary(const std::string& path) noexcept;

// A write to a closed pipe or past the file-size limit fails with an error
// number instead of ending the process, so that the temporary files can be
// removed first, and the failure reported (or the process ended by
// end_by_broken_pipe).
void report_write_failures_as_errors() noexcept;

// Ends the process as a write to a pipe with no reader ends it by default: by
// SIGPIPE, whatever was done with that signal before (a shell shows status
// 141). Where there is no such signal (Windows) it returns, and the caller
// tells of the failed write instead.
void end_by_broken_pipe() noexcept;

// Size of the large pages that advise_large_pages asks for.
inline constexpr std::size_t kLargePageSize = 2 * 1024 * 1024;

// Asks the system to back [start, start + size) with large pages where it can:
// filling 32 MB of rows otherwise costs thousands of page faults. A hint only.
void advise_large_pages(void* start, std::size_t size) noexcept;

// Reads one key press from the console itself (not standard input), without
// echo or Enter: its character code; 0 or 224 first for two-code keys (function
// keys 0, cursor and editing keys 224); -1 at once when there is no console.
[[nodiscard]] int wait_for_key() noexcept;

}  // namespace tervalin::platform
