// An output of a command-line run: standard output ("-", or a name for it),
// or a file written whole or not at all beside its target, put in place
// together with the run's other outputs once all are complete.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "platform.hpp"

namespace tervalin {

// The name that stands for standard input or output.
inline constexpr const char* kStandardStream = "-";

// True when an output named `name` is written as standard output: "-", or
// a name of the program's own standard output (/dev/stdout, or the file
// standard output is already open on).
[[nodiscard]] bool is_standard_output_name(const std::string& name) noexcept;

// One line on standard error: what could not be done to which file ("-" is
// standard output), and the system's reason (an input/output error when the
// system gave none): "tervalin: cannot write out.txt: No space left on device".
// The name is shown as escape_text() escapes it.
void fail(const char* action, const std::string& name, int error) noexcept;

// `name` as a message shows it: "standard output" for "-", else as
// escape_text() escapes it.
[[nodiscard]] std::string shown_name(const std::string& name);

class RunOutput {
public:
    explicit RunOutput(const std::string& name);
    RunOutput(const RunOutput&) = delete;
    RunOutput& operator=(const RunOutput&) = delete;
    ~RunOutput() { platform::discard_replacement(file_); }

    // The name given, or "-" when the output is standard output.
    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    [[nodiscard]] bool is_standard_output() const noexcept { return name_ == kStandardStream; }
    // Where the output is written once open.
    [[nodiscard]] std::FILE* stream() const noexcept {
        return is_standard_output() ? stdout : file_.file;
    }

    // Creates the new file; false, with the failure told, when it cannot.
    [[nodiscard]] bool open() noexcept;

    // True when the output is one of the open input files, which replacing
    // would lose (or, on standard output, which the run would read back).
    [[nodiscard]] bool is_one_of(const std::vector<std::FILE*>& inputs) const;

    // True when both outputs would end up in the same file (another spelling
    // of its path or a link to it included, a link to a file not yet there too).
    [[nodiscard]] bool is_same_destination(const RunOutput& other) const noexcept;

    // Puts the complete outputs in place together (those on standard output
    // are already written): all of them, or none, each target then as it
    // was; false, with the failure told, in the second case.
    [[nodiscard]] static bool commit_all(const std::vector<RunOutput*>& outputs) noexcept;

private:
    std::string name_;
    platform::ReplacementFile file_;
};

}  // namespace tervalin
