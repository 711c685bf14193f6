// The channel files' number grammar written out again from its definition,
// for the fuzz targets to check the readers' extents and values against:
//   [+-]? ( digits ( "." digits* )? | "." digits ) ( [eE] [+-]? digits )?
//
//   grammar_length("-1.5e3 7") -> 6      grammar_length("1e+") -> 1
//   grammar_length(".5")       -> 2      grammar_length(".e1") -> 0
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tervalin::fuzz {

inline bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the number the grammar accepts at the start of `text`, 0 for none.
constexpr std::size_t grammar_length(std::string_view text) {
    std::size_t i = 0;
    const auto digits_from = [&](std::size_t at) {
        while (at < text.size() && is_digit(text[at])) {
            ++at;
        }
        return at;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    const std::size_t integer_end = digits_from(i);
    if (integer_end > i) {
        i = integer_end;
        if (i < text.size() && text[i] == '.') {
            i = digits_from(i + 1);
        }
    } else if (i + 1 < text.size() && text[i] == '.' && is_digit(text[i + 1])) {
        i = digits_from(i + 1);
    } else {
        return 0;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        const std::size_t exponent_end = digits_from(j);
        if (exponent_end > j) {
            i = exponent_end;
        }
    }
    return i;
}

static_assert(grammar_length("-1.5e3 7") == 6);
static_assert(grammar_length("1e+") == 1);
static_assert(grammar_length(".5") == 2);
static_assert(grammar_length(".e1") == 0);

}  // namespace tervalin::fuzz
