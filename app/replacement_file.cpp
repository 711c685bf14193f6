// Completing or abandoning an output written whole or not at all, from the
// platform's rename and removal.
#include <cerrno>

#include "platform.hpp"

namespace tervalin::platform {

bool commit_replacement(ReplacementFile& output) noexcept {
    std::FILE* const file = output.file;
    output.file = nullptr;
    if ((file != nullptr && std::fclose(file) != 0) ||
        (!output.temporary.empty() && !rename_over(output.temporary, output.target))) {
        const int error = errno;
        discard_replacement(output);
        errno = error;
        return false;
    }
    output.temporary.clear();
    return true;
}

void discard_replacement(ReplacementFile& output) noexcept {
    if (output.file != nullptr) {
        std::fclose(output.file);
        output.file = nullptr;
    }
    if (!output.temporary.empty()) {
        remove_temporary(output.temporary);
        output.temporary.clear();
    }
}

}  // namespace tervalin::platform
