#include "streaming_sink.hpp"

#include <array>

namespace tervalin {

bool StreamingFileSink::take(const ReducedRow& row) noexcept {
    const std::array<double, 4> fields{row.sample.time, row.strains.e1, row.strains.e2,
                                       row.strains.shear};
    return writer_.put_classic_line(fields);
}

}  // namespace tervalin
