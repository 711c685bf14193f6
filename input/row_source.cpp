/*
 * Supplies RowSource's default batch read, built on read_row, and copies a reason text into an
 * UnusedInput, cut to fit.
 */
#include "row_source.hpp"

#include <algorithm>
#include <cstring>

namespace tervalin {

std::size_t RowSource::read_rows(std::span<SampleRow> rows) noexcept {
    std::size_t count = 0;
    while (count < rows.size() && read_row(rows[count])) {
        ++count;
    }
    return count;
}

void set_reason(UnusedInput& unused, std::string_view text) noexcept {
    // One byte is kept for the terminator, so a 600-byte text keeps 511 bytes, with the NUL at
    // index 511.
    const std::size_t length = std::min(text.size(), unused.reason.size() - 1);
    std::memcpy(unused.reason.data(), text.data(), length);
    unused.reason[length] = '\0';
}

}  // namespace tervalin
