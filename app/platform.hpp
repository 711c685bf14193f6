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

// Standard input, read as an input file is: in binary mode, unbuffered.
[[nodiscard]] std::FILE* open_standard_input() noexcept;

// True when `name` is the same file on disk as the open `file` (also through
// a link or another spelling of its path).
[[nodiscard]] bool is_same_file(std::FILE* file, const char* name) noexcept;

// Creates, or empties, `name` for writing in text mode; nullptr on failure.
[[nodiscard]] std::FILE* create_output_file(const char* name) noexcept;

// Opens each of standard input, output and error that is closed on the null
// device, the way round that makes any use of it fail (standard output and
// error for reading, standard input for writing): no file the run opens can
// take its place, and a write to a closed standard output still fails.
void open_closed_standard_streams() noexcept;

// True when `name` is the program's own standard output: by name
// (/dev/stdout, /dev/fd/1, /proc/self/fd/1) or by being the file, pipe or
// device standard output is open on (only the names count once standard
// output was found closed). Such an output is written as standard output.
[[nodiscard]] bool names_standard_output(const std::string& name) noexcept;

// True when the open `file` is the regular file standard output is open on
// (as after `>> file`).
[[nodiscard]] bool is_standard_output_file(std::FILE* file) noexcept;

// The file an output named `name` ends up in: past every link, a link to a
// file not yet there included. Empty when the links lead nowhere (a loop).
[[nodiscard]] std::string destination_of(const std::string& name) noexcept;

// False, with errno set, when `name` (through links) is an existing file
// that this user may not write; true when it may be written or is not there.
[[nodiscard]] bool may_replace(const std::string& name) noexcept;

// An output written whole or not at all: a new file in the target's folder,
// unnamed while it is written where the system allows it (Linux), else a
// temporary file .tervalin-XXXXXX, put in place once complete. A target that
// exists and is not a regular file (a FIFO, a device) is written directly;
// a link is written through to the file it names.
struct ReplacementFile {
    enum class Kind { direct, unnamed, named };
    std::FILE* file = nullptr;
    Kind kind = Kind::direct;
    std::string target;  // the file the output ends up in
    // The named file being written, or the complete new file named to be put in place.
    std::string temporary;
    // Once put in place: the earlier target, kept under a name of its own
    // until every output of the run is in place; empty when there was none.
    std::string backup;
    bool placed = false;    // put in place and not taken back
    int restore_error = 0;  // why taking it back failed; the earlier file is then still `backup`
    // After a failed open: the folder in which no new file could be made;
    // empty when it was the name itself that failed.
    std::string failed_folder;
};

// Opens the output for `name` in text mode, unbuffered; false with errno set
// when it cannot be created. Until it is put in place or discarded, an
// unnamed file vanishes with the process whatever ends it; a named temporary
// file is removed should a signal end the process (any signal that can be
// caught and ends a process by default, unless it was ignored at the start).
[[nodiscard]] bool open_replacement(const std::string& name, ReplacementFile& output) noexcept;

// The `count` outputs of one run, put in place together: every one, or,
// after a failure or a signal, none (each target as it was). The result's
// error is 0 when all are in place; else it is the system's reason, and
// `failed` the index of the output that failed. After a failure, an output
// whose earlier file could not be put back has restore_error set and that
// file kept as `backup`. The same on every platform: replacement_file.cpp.
struct CommitResult {
    std::size_t failed = 0;
    int error = 0;
};
[[nodiscard]] CommitResult commit_replacements(ReplacementFile* const* outputs,
                                               std::size_t count) noexcept;

// Closes the output and removes any file it made; the target stays as it was.
void discard_replacement(ReplacementFile& output) noexcept;

// The steps of commit_replacements, one per platform.
// Closes the output and puts it in place, the earlier target kept as
// `backup`; false with errno set when that failed (the target is then as it was).
[[nodiscard]] bool put_in_place(ReplacementFile& output) noexcept;
// Puts the earlier target back where put_in_place put the new one; false
// with errno set when that failed.
[[nodiscard]] bool take_back(ReplacementFile& output) noexcept;
// Removes the earlier target kept once the new one is there for good.
void drop_backup(ReplacementFile& output) noexcept;

// Holds back every signal that would end the process (and was not ignored
// at the start) until release_ending_signals; a no-op where there are none.
void hold_ending_signals() noexcept;
// True when such a signal came while held.
[[nodiscard]] bool ending_signal_held() noexcept;
// Lets the held signals through: one that came ends the process here.
void release_ending_signals() noexcept;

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
