/*
 * Writes the unused-data note: the line when the input gave one, else the run's row, then the
 * escaped input name and the reason.
 */
#include "unused_note.hpp"

#include "utf8_text.hpp"

namespace tervalin {

bool print_unused_note(std::FILE* out, const UnusedInput& unused, std::int64_t row,
                       std::string_view input_name) noexcept {
    const bool by_line = unused.line != 0;
    bool written = std::fprintf(out, "tervalin: data from %s %lld of ", by_line ? "line" : "row",
                                static_cast<long long>(by_line ? unused.line : row)) >= 0;
    char piece[4];
    for (std::size_t at = 0; at < input_name.size();) {
        std::size_t length = 0;
        // Only the length set here is used: one byte goes through put_escaped into piece, and a
        // longer run is written as it stands.
        static_cast<void>(escaped_size(input_name, at, length));
        const std::size_t size = length == 1 ? put_escaped(input_name, at, length, piece) : length;
        const char* text = length == 1 ? piece : input_name.data() + at;
        // After one failed write, no more pieces are written.
        written = written && std::fwrite(text, 1, size, out) == size;
        at += length;
    }
    return std::fprintf(out, " was not used: %s\n", unused.reason_text()) >= 0 && written;
}

}  // namespace tervalin
