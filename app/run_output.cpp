#include "run_output.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tervalin {

void fail(const char* action, const std::string& name, int error) noexcept {
    std::fflush(stdout);
    std::fprintf(stderr, "tervalin: cannot %s %s: %s\n", action,
                 name == kStandardStream ? "standard output" : name.c_str(),
                 std::strerror(error != 0 ? error : EIO));
}

bool RunOutput::open() noexcept {
    if (is_standard_output() || platform::open_replacement(name_, file_)) {
        return true;
    }
    fail("create", name_, errno);
    return false;
}

bool RunOutput::is_one_of(const std::vector<std::FILE*>& inputs) const {
    if (is_standard_output()) {
        return false;
    }
    for (std::FILE* input : inputs) {
        if (platform::is_same_file(input, name_.c_str())) {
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
        const auto resolved = [](const std::string& name) {
            std::error_code error;
            std::filesystem::path path = std::filesystem::absolute(name, error);
            return error ? path : std::filesystem::weakly_canonical(path, error);
        };
        const std::filesystem::path mine = resolved(name_);
        return !mine.empty() && mine == resolved(other.name_);
    } catch (...) {  // a name the path type cannot hold: only the exact spelling counted
        return false;
    }
}

bool RunOutput::commit() noexcept {
    if (is_standard_output() || platform::commit_replacement(file_)) {
        return true;
    }
    fail("write", name_, errno);
    return false;
}

}  // namespace tervalin
