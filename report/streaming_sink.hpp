// The principal strain file written line by line as the rows arrive: memory
// stays the same for any number of rows.
//
// classic: "%14.7e" fields joined by two blanks, no header:
//   row time 0.001, strains x = 400, d = 300, y = 0 ->
//   "1.0000000e-003  4.2360680e+002  -2.3606798e+001  4.4721360e+002\n"
// csv: a header line, then the shortest text of each value, commas between:
//   "time_s,e1_ue,e2_ue,max_shear_ue\n"
//   "0.001,423.60679774997897,-23.606797749978966,447.21359549995793\n"
#pragma once

#include "line_writer.hpp"
#include "row_columns.hpp"
#include "row_sink.hpp"

namespace tervalin {

enum class FileFormat { classic, csv };

class StreamingFileSink final : public RowSink {
public:
    StreamingFileSink(LineWriter& writer, FileFormat format, const RowColumns& columns) noexcept
        : writer_(writer), format_(format), columns_(columns) {}

    [[nodiscard]] bool take(const ReducedRow& row) noexcept override;
    [[nodiscard]] bool finish() noexcept override;

private:
    [[nodiscard]] bool start() noexcept;

    LineWriter& writer_;
    FileFormat format_;
    RowColumns columns_;
    bool started_ = false;
};

}  // namespace tervalin
