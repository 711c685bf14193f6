// The principal strain file written line by line as the rows arrive: memory
// stays the same for any number of rows.
//
//   row time 0.001, strains x = 400, d = 300, y = 0 ->
//   "1.0000000e-003  4.2360680e+002  -2.3606798e+001  4.4721360e+002\n"
#pragma once

#include "line_writer.hpp"
#include "row_sink.hpp"

namespace tervalin {

class StreamingFileSink final : public RowSink {
public:
    explicit StreamingFileSink(LineWriter& writer) noexcept : writer_(writer) {}

    [[nodiscard]] bool take(const ReducedRow& row) noexcept override;
    [[nodiscard]] bool finish() noexcept override { return writer_.finish(); }

private:
    LineWriter& writer_;
};

}  // namespace tervalin
