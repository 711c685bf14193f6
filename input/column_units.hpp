// The unit a column is read in: what the file says, what the options say,
// and whether the two agree.
//
// A column's unit comes from its cell in the units line under the names
// when the header has one, else from the end of its name ("SG1 [mm/m]",
// "Zeit/s"); an option (--strain-unit, --time-unit) gives it where the file
// does not, and must agree where it does. A gauge column in a unit of
// another quantity, or a time column in one that is no time, is refused:
// never read with a silent factor of 1000.
//
//   scale_column(strain, "mm/m", "")      -> shift 3, unit "mm/m"
//   scale_column(strain, "", "m/m")       -> shift 6, unit "m/m"
//   scale_column(strain, "", "")          -> shift 0, unit ""  (microstrain)
//   scale_column(time, "min", "")         -> shift 0, multiplier 60
//   scale_column(strain, "µm/m", "ue")    -> shift 0, unit "µm/m" (the same unit)
//   scale_column(strain, "mm/m", "um/m")  -> "is in mm/m, but --strain-unit says µm/m"
//   scale_column(strain, "mV/V", "")      -> "is in mV/V, not a strain"
//   scale_column(time, "mm/m", "")        -> "is in mm/m, not a time"
//
//   column_unit("SG1 [mm/m]", "")         -> "mm/m"
//   column_unit("R3 0°", "µm/m")          -> "µm/m"   (the units line's cell)
//   column_unit("Strain", "")             -> ""       (a word is no unit)
//   column_unit("mm/m", "")               -> "mm/m"   (a units line read as the names)
#pragma once

#include <string>
#include <string_view>

#include "strain_units.hpp"

namespace tervalin {

enum class Quantity { time, strain };

// How a column's numbers become microstrain or seconds: their decimal point
// moved `shift` places (before rounding), then times `multiplier` (60 for
// minutes, 3600 for hours; 1 else). `unit` is its usual spelling, "" for none.
struct ColumnScale {
    int shift = 0;
    int multiplier = 1;
    std::string unit;
};

// True when `text` is a unit of `quantity`: "mm/m", "ue", "%" of strain; "ms" of time.
[[nodiscard]] bool is_unit_of(Quantity quantity, std::string_view text) noexcept;

// The unit text a column gives: its cell of the units line when that is not
// empty, else the unit its name ends with, or the name itself where it is
// a unit of strain; "" for none.
[[nodiscard]] std::string_view column_unit(std::string_view name,
                                           std::string_view units_cell) noexcept;

// Sets `scale` for a column of `quantity` whose file gives `file_unit` ("" for
// none) and whose option gives `option_unit` ("" for none); false, with
// `problem` saying what is wrong (the column's words go before it), when
// the unit is of another quantity or the two disagree.
[[nodiscard]] bool scale_column(Quantity quantity, std::string_view file_unit,
                                std::string_view option_unit, ColumnScale& scale,
                                std::string& problem);

}  // namespace tervalin
