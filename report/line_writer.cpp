/*
 * Writes rows of numbers as single text lines into a block buffer. put_line reserves room for the
 * longest possible line first. Fields are then formatted straight into the buffer without a length
 * check, and only the bytes used are committed.
 */
#include "line_writer.hpp"

#include <algorithm>
#include <cassert>

#include "number_format.hpp"

namespace tervalin {
namespace {

// Room one line may need: every field at its longest with a separator, and the line end.
constexpr std::size_t kMaxLineSize = kMaxLineFields * (kFormatBufferSize + 2) + 2;

}  // namespace

template <typename Format>
bool LineWriter::put_line(std::span<const double> fields, std::string_view separator,
                          Format format) noexcept {
    assert(fields.size() <= kMaxLineFields);
    // If the reservation fails (null), nothing is written and false is returned.
    char* const start = buffer_.reserve(kMaxLineSize);
    if (start == nullptr) {
        return false;
    }
    char* cursor = start;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i != 0) {
            cursor = std::copy(separator.begin(), separator.end(), cursor);
        }
        cursor += format(fields[i], cursor);
    }
    *cursor++ = '\n';
    buffer_.commit(static_cast<std::size_t>(cursor - start));
    return true;
}

bool LineWriter::put_classic_line(std::span<const double> fields) noexcept {
    return put_line(fields, "  ", format_e14_7);
}

bool LineWriter::put_csv_line(std::span<const double> fields) noexcept {
    return put_line(fields, ",", format_shortest);
}

}  // namespace tervalin
