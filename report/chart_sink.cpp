/*
 * Feeds each reduced row into a strain chart and writes the picture when the run finishes. The
 * panels, chosen once from the columns, fix how many values a row carries and in what order. take
 * must lay out its values in that same order, or a series would land in the wrong panel.
 */
#include "chart_sink.hpp"

#include <array>
#include <cerrno>
#include <vector>

namespace tervalin {
namespace {

std::vector<ChartPanel> panels_for(const RowColumns& columns) {
    std::vector<ChartPanel> panels{{"Strain (µε)", {"e1", "e2", "max shear"}}};
    if (columns.stresses) {
        panels.push_back({std::string("Stress (") + stress_unit_name(columns.unit) + ")",
                          {"s1", "s2", "von Mises"}});
    }
    if (columns.angle) {
        // A direction: 89.9° and -89.9° are 0.2° apart, so the line breaks
        // where the angle wraps rather than crossing the panel.
        panels.push_back({"Angle (°)", {"principal angle"}, 180.0});
    }
    return panels;
}

}  // namespace

ChartSink::ChartSink(std::string title, const RowColumns& columns, std::FILE* out)
    : columns_(columns), chart_(std::move(title), panels_for(columns)), out_(out) {}

bool ChartSink::finish() noexcept {
    // errno is cleared so that a failure records the write's own error and not a leftover one.
    errno = 0;
    if (!chart_.write_svg(out_)) {
        error_ = errno;
        return false;
    }
    return true;
}

bool ChartSink::take(const ReducedRow& row) noexcept {
    // Seven slots hold every panel's series; count ends at 3, 4, 6 or 7 depending on the columns.
    std::array<double, 7> values{row.strains.e1, row.strains.e2, row.strains.shear};
    std::size_t count = 3;
    if (columns_.stresses) {
        values[count++] = row.stresses.s1;
        values[count++] = row.stresses.s2;
        values[count++] = row.stresses.von_mises;
    }
    if (columns_.angle) {
        values[count++] = row.angle;
    }
    chart_.add_row(row.sample.time, std::span<const double>(values.data(), count));
    return true;
}

}  // namespace tervalin
