/*
 * Keeps each reduced row's time and principal strains in the history's columns through
 * HistorySink::take, then HistorySink::finish writes every kept row as the principal strain file,
 * so all rows must be taken before finish.
 */
#include "strain_history.hpp"

#include <cassert>
#include <cstddef>

namespace tervalin {

void StrainHistory::append(double row_time, const PrincipalStrains& strains) noexcept {
    // Checked only in debug builds; the row loop's kMaxRows bound keeps count in range.
    assert(count < kMaxRows);
    const auto row = static_cast<std::size_t>(count);
    time[row] = row_time;
    e1[row] = strains.e1;
    e2[row] = strains.e2;
    shear[row] = strains.shear;
    ++count;
}

bool write_principal_strain_file(const StrainHistory& history, LineWriter& writer) noexcept {
    for (std::size_t row = 0; row < static_cast<std::size_t>(history.count); ++row) {
        const std::array<double, 4> fields{history.time[row], history.e1[row], history.e2[row],
                                           history.shear[row]};
        // The first failed line ends the file unflushed, so finish is skipped.
        if (!writer.put_classic_line(fields)) {
            return false;
        }
    }
    return writer.finish();
}

bool HistorySink::take(const ReducedRow& row) noexcept {
    // Never refuses a row.
    history_.append(row.sample.time, row.strains);
    return true;
}

bool HistorySink::finish() noexcept { return write_principal_strain_file(history_, writer_); }

}  // namespace tervalin
