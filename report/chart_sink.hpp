// The chart of a run as a row sink: every row goes into the chart's streaming
// reduction; the picture is written into its file when the sink is finished.
//
// Panels: "Strain (µε)" with e1, e2 and max shear; with stresses, "Stress
// (MPa)" (or ksi) with s1, s2 and von Mises; with the angle, "Angle (°)",
// whose line breaks where the angle wraps from 90° to -90° or back (period
// 180, strain_chart.hpp): rows 89, -89 draw a point at 89 and one at -89.
#pragma once

#include <cstdio>
#include <string>

#include "row_columns.hpp"
#include "row_sink.hpp"
#include "strain_chart.hpp"

namespace tervalin {

class ChartSink final : public RowSink {
public:
    // The chart of `columns`, titled `title` (the channel files, say), to be
    // written to `out` (which should be unbuffered).
    ChartSink(std::string title, const RowColumns& columns, std::FILE* out);

    [[nodiscard]] bool start() noexcept override { return true; }
    [[nodiscard]] bool take(const ReducedRow& row) noexcept override;
    // Writes the picture; false when a write failed.
    [[nodiscard]] bool finish() noexcept override;
    void abandon() noexcept override {}
    [[nodiscard]] int error() const noexcept override { return error_; }

private:
    RowColumns columns_;
    StrainChart chart_;
    std::FILE* out_;
    int error_ = 0;
};

}  // namespace tervalin
