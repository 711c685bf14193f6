/*
 * Performs an OutputStream's writes and flushes, keeping the first failure's errno; every later
 * call returns false without reaching the stream.
 */
#include "output_buffer.hpp"

#include <cerrno>

namespace tervalin {

bool OutputStream::write(std::string_view bytes) noexcept {
    if (error_ != 0) {
        return false;
    }
    // Cleared so that a stale errno is not taken as this call's.
    errno = 0;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) {
        error_ = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

bool OutputStream::flush() noexcept {
    if (error_ != 0) {
        return false;
    }
    errno = 0;
    if (std::fflush(out_) != 0) {
        error_ = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

}  // namespace tervalin
