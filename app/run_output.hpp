// An output of a command-line run: standard output ("-"), or a file written
// whole or not at all beside its target and put in place once complete.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform.hpp"

namespace tervalin {

// The name that stands for standard input or output.
inline constexpr const char* kStandardStream = "-";

// One line on standard error: what could not be done to which file ("-" is
// standard output), and the system's reason (an input/output error when the
// system gave none): "tervalin: cannot write out.txt: No space left on device".
void fail(const char* action, const std::string& name, int error) noexcept;

class RunOutput {
public:
    explicit RunOutput(std::string name) : name_(std::move(name)) {}
    RunOutput(const RunOutput&) = delete;
    RunOutput& operator=(const RunOutput&) = delete;
    ~RunOutput() { platform::discard_replacement(file_); }

    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    [[nodiscard]] bool is_standard_output() const noexcept { return name_ == kStandardStream; }
    // Where the output is written once open.
    [[nodiscard]] std::FILE* stream() const noexcept {
        return is_standard_output() ? stdout : file_.file;
    }

    // Creates the temporary file; false, with the failure told, when it cannot.
    [[nodiscard]] bool open() noexcept;

    // True when the output is one of the open input files, which replacing would lose.
    [[nodiscard]] bool is_one_of(const std::vector<std::FILE*>& inputs) const;

    // True when both outputs would end up in the same file (another spelling
    // of its path or a link to it included).
    [[nodiscard]] bool is_same_destination(const RunOutput& other) const noexcept;

    // Puts the complete output in place; false, with the failure told, when
    // that failed (the target is then as it was).
    [[nodiscard]] bool commit() noexcept;

private:
    std::string name_;
    platform::ReplacementFile file_;
};

}  // namespace tervalin
