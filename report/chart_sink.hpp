// The chart of a run as a row sink: every row goes into the chart's streaming
// reduction; the picture is written once the last row is in.
//
// Panels: "Strain (µε)" with e1, e2 and max shear; with stresses, "Stress
// (MPa)" (or ksi) with s1, s2 and von Mises; with the angle, "Angle (°)".
#pragma once

#include <cstdio>
#include <string>

#include "row_columns.hpp"
#include "row_sink.hpp"
#include "strain_chart.hpp"

namespace tervalin {

class ChartSink final : public RowSink {
public:
    // The chart of `columns`, titled `title` (the channel files, say).
    ChartSink(std::string title, const RowColumns& columns);

    [[nodiscard]] bool take(const ReducedRow& row) noexcept override;
    // Nothing to complete: the picture is written by write_svg.
    [[nodiscard]] bool finish() noexcept override { return true; }

    // Writes the picture; false when a write failed.
    [[nodiscard]] bool write_svg(std::FILE* out) const noexcept { return chart_.write_svg(out); }

private:
    RowColumns columns_;
    StrainChart chart_;
};

}  // namespace tervalin
