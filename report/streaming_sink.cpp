#include "streaming_sink.hpp"

#include <array>
#include <string>

namespace tervalin {

bool StreamingFileSink::start() noexcept {
    started_ = true;
    if (format_ != FileFormat::csv) {
        return true;
    }
    try {
        return writer_.put_text(csv_header(columns_) + "\n");
    } catch (...) {
        return false;
    }
}

bool StreamingFileSink::take(const ReducedRow& row) noexcept {
    if (!started_ && !start()) {
        return false;
    }
    std::array<double, kMaxLineFields> fields;
    const std::size_t count = row_fields(columns_, row, fields);
    const std::span<const double> line(fields.data(), count);
    return format_ == FileFormat::csv ? writer_.put_csv_line(line) : writer_.put_classic_line(line);
}

bool StreamingFileSink::finish() noexcept { return (started_ || start()) && writer_.finish(); }

}  // namespace tervalin
