#include "line_writer.hpp"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "number_format.hpp"

namespace tervalin {
namespace {

// Room one line may need: every field at its longest with a separator, and the line end.
constexpr std::size_t kMaxLineSize = kMaxLineFields * (kFormatBufferSize + 2) + 2;

}  // namespace

void LineWriter::attach(std::FILE* out) noexcept {
    out_ = out;
    used_ = 0;
    error_ = 0;
}

bool LineWriter::write_out() noexcept {
    if (error_ != 0) {
        return false;
    }
    errno = 0;
    if (used_ != 0 && std::fwrite(block_.data(), 1, used_, out_) != used_) {
        error_ = errno != 0 ? errno : EIO;
        return false;
    }
    used_ = 0;
    return true;
}

bool LineWriter::make_room(std::size_t size) noexcept {
    return block_.size() - used_ >= size || write_out();
}

template <typename Format>
bool LineWriter::put_line(std::span<const double> fields, std::string_view separator,
                          Format format) noexcept {
    assert(fields.size() <= kMaxLineFields);
    if (!make_room(kMaxLineSize)) {
        return false;
    }
    char* cursor = block_.data() + used_;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i != 0) {
            cursor = std::copy(separator.begin(), separator.end(), cursor);
        }
        cursor += format(fields[i], cursor);
    }
    *cursor++ = '\n';
    used_ = static_cast<std::size_t>(cursor - block_.data());
    return true;
}

bool LineWriter::put_classic_line(std::span<const double> fields) noexcept {
    return put_line(fields, "  ", format_e14_7);
}

bool LineWriter::put_csv_line(std::span<const double> fields) noexcept {
    return put_line(fields, ",", format_shortest);
}

bool LineWriter::put_text(std::string_view text) noexcept {
    while (!text.empty()) {
        if (used_ == block_.size() && !write_out()) {
            return false;
        }
        const std::size_t part = std::min(text.size(), block_.size() - used_);
        std::memcpy(block_.data() + used_, text.data(), part);
        used_ += part;
        text.remove_prefix(part);
    }
    return error_ == 0;
}

bool LineWriter::finish() noexcept {
    if (!write_out()) {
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
