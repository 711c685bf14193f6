// A run's settings as a person types them, read the same way by the command
// line and by the Python module.
//
//   number_of(" 2.10 ")       -> 2.1           number_of("2.1x") -> none
//   seconds_of("2")           -> 2             seconds_of("500 ms") -> 0.5
//   seconds_of("1.5min")      -> 90            seconds_of("2 mm/m") -> none
//   gauge_of("D")             -> 1             gauge_of("b") -> 1 (delta's 60 degree gauge)
//   split_list("x, d", ',')   -> {"x", "d"}
//   modulus_spelling("200 gpa") -> "200GPa"    modulus_spelling("29 msi") -> "29Msi"
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tervalin {

// `text` without the blanks (spaces, tabs) around it.
[[nodiscard]] std::string_view trim_blanks(std::string_view text) noexcept;

// The parts of `text` between `separator`s, each trimmed; one part at least.
[[nodiscard]] std::vector<std::string_view> split_list(std::string_view text, char separator);

// A whole text that is one finite number of the channel files' grammar.
[[nodiscard]] std::optional<double> number_of(std::string_view text) noexcept;

// A time: a number of seconds, or a number and a unit of time ("2s",
// "500 ms", "1.5min"), the unit's factor taken before rounding.
[[nodiscard]] std::optional<double> seconds_of(std::string_view text) noexcept;

// The gauge a letter names, 0 to 2: x, d, y, or a, b, c of a delta rosette, any case.
[[nodiscard]] std::optional<std::size_t> gauge_of(std::string_view letter) noexcept;

// A modulus as typed ("200 GPa", "200gpa", " 29msi") in the spelling
// parse_modulus reads ("200GPa", "29Msi"): blanks dropped, the unit's case
// set. No two of the units differ only by case, so nothing is guessed.
[[nodiscard]] std::string modulus_spelling(std::string_view typed);

}  // namespace tervalin
