#include "run_output.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "utf8_text.hpp"

namespace tervalin {
namespace {

// Where an output named `name` ends up, as one path for every spelling of
// it; empty when that cannot be told.
std::filesystem::path destination_path(const std::string& name) {
    const std::string destination = platform::destination_of(name);
    if (destination.empty()) {
        return {};
    }
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(destination, error);
    if (error) {
        return {};
    }
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical;
}

}  // namespace

bool is_standard_output_name(const std::string& name) noexcept {
    return name == kStandardStream || platform::names_standard_output(name);
}

std::string shown_name(const std::string& name) {
    return name == kStandardStream ? "standard output" : escape_text(name);
}

void fail(const char* action, const std::string& name, int error) noexcept {
    std::fflush(stdout);
    const char* const reason = std::strerror(error != 0 ? error : EIO);
    try {
        std::fprintf(stderr, "tervalin: cannot %s %s: %s\n", action, shown_name(name).c_str(),
                     reason);
    } catch (...) {  // no memory left to escape the name with
        std::fprintf(stderr, "tervalin: cannot %s a file: %s\n", action, reason);
    }
}

RunOutput::RunOutput(const std::string& name)
    : name_(is_standard_output_name(name) ? kStandardStream : name) {}

bool RunOutput::open() noexcept {
    if (is_standard_output()) {
        return true;
    }
    // An earlier file the user may not write is theirs to keep, as a shell's
    // > and sort -o keep it, although the folder would let it be replaced.
    if (!platform::may_replace(name_)) {
        fail("replace", name_, errno);
        return false;
    }
    if (platform::open_replacement(name_, file_)) {
        return true;
    }
    const int error = errno;
    if (file_.failed_folder.empty()) {
        fail("create", name_, error);
        return false;
    }
    // The name may be fine and even writable: it is the file beside it that failed.
    std::fflush(stdout);
    try {
        std::fprintf(stderr, "tervalin: cannot create a temporary file beside %s in %s: %s\n",
                     shown_name(name_).c_str(), shown_name(file_.failed_folder).c_str(),
                     std::strerror(error != 0 ? error : EIO));
    } catch (...) {
        fail("create", name_, error);
    }
    return false;
}

bool RunOutput::is_one_of(const std::vector<std::FILE*>& inputs) const {
    for (std::FILE* input : inputs) {
        if (is_standard_output() ? platform::is_standard_output_file(input)
                                 : platform::is_same_file(input, name_.c_str())) {
            return true;
        }
    }
    return false;
}

bool RunOutput::is_same_destination(const RunOutput& other) const noexcept {
    if (is_standard_output() || other.is_standard_output()) {
        return false;
    }
    if (name_ == other.name_) {
        return true;
    }
    try {
        const std::filesystem::path mine = destination_path(name_);
        return !mine.empty() && mine == destination_path(other.name_);
    } catch (...) {  // a name the path type cannot hold: only the exact spelling counted
        return false;
    }
}

bool RunOutput::commit_all(const std::vector<RunOutput*>& outputs) noexcept {
    try {
        std::vector<RunOutput*> files;
        std::vector<platform::ReplacementFile*> replacements;
        for (RunOutput* output : outputs) {
            if (!output->is_standard_output()) {
                files.push_back(output);
                replacements.push_back(&output->file_);
            }
        }
        const platform::CommitResult result =
            platform::commit_replacements(replacements.data(), replacements.size());
        if (result.error == 0 || result.failed >= files.size()) {
            return result.error == 0;
        }
        const RunOutput& failed = *files[result.failed];
        std::error_code ignored;
        const bool existed = std::filesystem::exists(failed.file_.target, ignored);
        fail(existed ? "replace" : "create", failed.name_, result.error);
        for (const RunOutput* file : files) {
            if (file->file_.restore_error != 0) {
                std::fprintf(
                    stderr, "tervalin: cannot put back the earlier %s: %s; it is kept as %s\n",
                    shown_name(file->name_).c_str(), std::strerror(file->file_.restore_error),
                    shown_name(file->file_.backup).c_str());
            }
        }
    } catch (...) {
        std::fputs("tervalin: out of memory\n", stderr);
    }
    return false;
}

}  // namespace tervalin
