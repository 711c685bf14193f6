// The program's own number formats, written into a caller's buffer.
//
// The two fixed formats round in two stages: the value's 17 significant
// digits, correctly rounded, are cut to the digits shown, a dropped half
// rounding up in magnitude; exponents carry a sign and three digits.
//
//   format_e14_7(0.001)              -> "1.0000000e-003"
//   format_e14_7(-23.606797749978966) -> "-2.3606798e+001"   (15 characters, never cut)
//   format_e14_7(0.000244140625)     -> "2.4414063e-004"
//   format_e14_7(9.99999996)         -> "1.0000000e+001"
//   format_g8_4(423.60679774997897)  -> "   423.6"
//   format_g8_4(12.125)              -> "   12.13"
//   format_g8_4(123456.0)            -> "1.235e+005"        (10 characters, never cut)
//   format_g8_4(-1e90)               -> " -1e+090"
//   format_g8_4(10.045)              -> "   10.05"  (17 digits 1.0045000000000000e+01)
//
// The shortest text that reads back to the same binary64, as std::to_chars
// writes it without a format: the fewest significant digits, the nearest such
// digits to the value, in plain or exponent form, whichever is shorter (plain
// on a tie); an exponent has a sign and at least two digits.
//
//   format_shortest(0.1)                 -> "0.1"
//   format_shortest(423.60679774997897)  -> "423.60679774997897"
//   format_shortest(-715.2504370215302)  -> "-715.2504370215302"
//   format_shortest(100.0)               -> "100"
//   format_shortest(123456.0)            -> "123456"
//   format_shortest(100000.0)            -> "1e+05"
//   format_shortest(0.001)               -> "0.001"
//   format_shortest(0.0001)              -> "1e-04"
//   format_shortest(1e22)                -> "1e+22"
//   format_shortest(1.2345678901234568e20) -> "123456789012345683968"  (plain is
//                                           shorter; its digits are the value's own)
//   format_shortest(-0.0)                -> "-0"
//   format_shortest(5e-324)              -> "5e-324"
//   format_shortest(-1.7976931348623157e308) -> "-1.7976931348623157e+308"
//
// No function here allocates, keeps state or writes past the returned length.
#pragma once

#include <cstddef>

namespace tervalin {

// Room any formatted number needs; no terminator is written.
inline constexpr std::size_t kFormatBufferSize = 32;

// Writes `value` as "%14.7e" into `out` (kFormatBufferSize bytes); returns the
// length: 14, or 15 for a negative value. Non-finite: "inf", "-inf", "nan"
// right-aligned in 14.
std::size_t format_e14_7(double value, char* out) noexcept;

// Writes `value` as "%8.4g" into `out` (kFormatBufferSize bytes); returns the
// length: 8, or more when the text is longer. Plain decimal form for decimal
// exponents -4 to 3 of the rounded value, exponent form otherwise; trailing
// zeros and a bare point removed; -0.0 is "-0".
std::size_t format_g8_4(double value, char* out) noexcept;

// Writes the shortest round-trip text of `value` into `out`
// (kFormatBufferSize bytes); returns the length, at most 24. Non-finite:
// "inf", "-inf", "nan" (a NaN's sign is not shown), unpadded.
std::size_t format_shortest(double value, char* out) noexcept;

}  // namespace tervalin
