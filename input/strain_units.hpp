// Units of a table's columns: which are strains and which are times, their
// factors to microstrain and to seconds, and the units that a gauge column
// must not be in.
//
// A unit is its text alone, blanks around it and one pair of brackets
// aside ("mm/m", " [mm/m] ", "(µm/m)"). Text is UTF-8; µ is either micro
// sign U+00B5 or Greek mu U+03BC, and u stands for either; ASCII letters
// match in any case ("UM/M", "Ms", "MICROSTRAIN"), since no two units known
// here differ only by case in a strain or a time column:
//
//   strain, x1      µm/m um/m µε ue µe ppm microstrain µstrain µin/in
//   strain, x10^3   mm/m ‰
//   strain, x10^4   %
//   strain, x10^6   m/m mm/mm in/in µm/µm strain
//   time            s sec (x1), ms (x10^-3), µs us (x10^-6), ns (x10^-9),
//                   min (x60), h (x3600)
//   other           mV/V µV/V V/V V mV µV A mA µA N kN kg g lb lbf kip psi
//                   ksi bar mbar Pa kPa MPa GPa N/mm² N/mm2 °C ºC ℃ degC °F
//                   degF K Hz kHz mm cm km m µm in ft Nm kNm deg ° rad Ω
//                   ohm m/s mm/s km/h m/s² m/s2 rpm W kW
//
// A factor is a decimal exponent and an integer multiplier: a value in the
// unit times 10^decimal_exponent times multiplier is the value in microstrain
// (strain) or seconds (time). Moving the decimal point of a number's text
// before it is rounded (scan_number's shift) keeps the scaled value exact:
// 0.475 mm/m is 475 microstrain exactly, and 18.7 ms 0.0187 s.
//
//   classify_unit("[mm/m]")     -> strain, 10^3 x 1, "mm/m"
//   classify_unit(" µε ")       -> strain, 10^0 x 1, "µε"
//   classify_unit("min")        -> time, 10^0 x 60, "min"
//   classify_unit("ms")         -> time, 10^-3 x 1, "ms"
//   classify_unit("mV/V")       -> other, "mV/V"
//   classify_unit("furlongs")   -> unknown
//
// A column's name may end with its unit: in brackets, "SG1 [mm/m]",
// "R3 0° (µm/m)", "t (ms)"; after a comma, "Time, s"; after a slash, "Zeit/s",
// "Zeit / s"; or, for a unit with a slash in it, after a blank or an
// underscore, "Strain_mm/m", "Speed m/s". The unit counts only when its text
// is a known unit, and the longest one that ends the name wins; a slash right
// after a unit makes a ratio, not a unit's place ("Load_kN/m" has none, as
// kN/m is not known), unless a name of four characters or more stands before
// it alone ("Strain/mm/m"):
//
//   unit_in_name("SG1 [mm/m]")         -> mm/m, name "SG1"
//   unit_in_name("R3 0° (µm/m)")       -> µm/m, name "R3 0°"
//   unit_in_name("Time, s")            -> s, name "Time"
//   unit_in_name("Zeit/s")             -> s, name "Zeit"
//   unit_in_name("Strain_mm/m")        -> mm/m, name "Strain"
//   unit_in_name("Strain/mm/m")        -> mm/m, name "Strain"
//   unit_in_name("R3 0° (rosette A)")  -> unknown, name "R3 0° (rosette A)"
//   unit_in_name("SG1 [foo]")          -> unknown, name "SG1 [foo]"
//   unit_in_name("Strain_A")           -> unknown (A has no slash)
//   unit_in_name("Strain")             -> unknown (a name is no unit)
//
// Nothing here allocates; every function is noexcept.
#pragma once

#include <cstdint>
#include <string_view>

namespace tervalin {

enum class UnitKind : std::uint8_t {
    unknown,  // no unit known here (not an error)
    strain,   // factor to microstrain
    time,     // factor to seconds
    other,    // a known unit that is neither: volts, newtons, degrees Celsius
};

// value x 10^decimal_exponent x multiplier; multiplier from 1 to 10,000.
struct UnitFactor {
    int decimal_exponent = 0;
    int multiplier = 1;

    constexpr bool operator==(const UnitFactor&) const = default;
};

struct Unit {
    UnitKind kind = UnitKind::unknown;
    UnitFactor factor;        // {0, 1} unless a strain or a time
    std::string_view symbol;  // the unit's usual spelling, "µε" for "ue"; empty when unknown
};

// The unit that `text` is, blanks and one pair of [ ] or ( ) around it aside.
[[nodiscard]] Unit classify_unit(std::string_view text) noexcept;

// True when a cell of a units line holds a known unit (of any kind).
[[nodiscard]] bool is_unit_cell(std::string_view cell) noexcept;

struct NamedUnit {
    Unit unit;  // kind unknown when the name ends with no known unit
    // The name before its unit, without the blanks, comma, slash or
    // underscore before the unit ("Time" of "Time, [s]"); all of it, blanks
    // around aside, without one.
    std::string_view name;
};

// The unit a column's name ends with, and the name without it.
[[nodiscard]] NamedUnit unit_in_name(std::string_view name) noexcept;

// For a value already converted from its text, where the decimal point can
// no longer be moved: the double nearest to S x 10^decimal_exponent x
// multiplier, S being the shortest decimal text that reads back as `value`.
// That is the scaled text rounded once whenever the text had at most 15
// significant digits (then S is the text's own number), where multiplying
// the double rounds twice:
//
//   apply_unit_factor(1.001, {3, 1})     -> 1001      (1.001 * 1000 = 1000.9999999999999)
//   apply_unit_factor(18.7, {-3, 1})     -> 0.0187    (18.7 / 1000 = 0.018699999999999998)
//   apply_unit_factor(0.14, {0, 3600})   -> 504       (0.14 * 3600 = 504.00000000000006)
//
// Zeros, infinities and NaN keep their value and sign; past the double range
// the result is an infinity or a zero.
[[nodiscard]] double apply_unit_factor(double value, UnitFactor factor) noexcept;

}  // namespace tervalin
