// The note that tells of data that became part of no row, for standard error:
//
//   row 11, input "d.txt", "another channel file ended before it" ->
//   "tervalin: data from row 11 of d.txt was not used: another channel file ended before it\n"
//   row 3, line 5 of "t.csv", "column 3 holds \"abc\", not a number" ->
//   "tervalin: data from line 5 of t.csv was not used: column 3 holds \"abc\", not a number\n"
//
// The name is shown escaped as escape_text() escapes it: bytes from a file
// name never reach the terminal raw. Nothing is allocated.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "row_source.hpp"

namespace tervalin {

// Prints the note of `unused` (which must hold data), found at row `row`
// (counted from 1) of the run in the input named `input_name`; false when
// the write failed.
bool print_unused_note(std::FILE* out, const UnusedInput& unused, std::int64_t row,
                       std::string_view input_name) noexcept;

}  // namespace tervalin
