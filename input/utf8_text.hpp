// UTF-8 text from files and command lines: one decoder, and the escaping that
// keeps bytes from a file off the terminal.
//
//   decode_utf8("°C", 0)          -> {U+00B0, 2}
//   decode_utf8("\xE0\x80\x80", 0) -> {0, 0}      (an overlong form is no character)
//   decode_utf8("\xED\xA0\x80", 0) -> {0, 0}      (a surrogate is no character)
//   escape_text("R3 0°")          -> "R3 0°"
//   escape_text("a\xE0\x80\x80")  -> "a\\xE0\\x80\\x80"
//   escape_text("\x1B[2J")        -> "\\x1B[2J"    (a control character)
//   escape_text("\xC2\x9B")       -> "\\xC2\\x9B"  (a C1 control character)
//
// Only escape_text allocates.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tervalin {

// A character decoded from UTF-8: its code point and the bytes it took;
// length 0 when the bytes at the place are no valid UTF-8 sequence (a stray
// continuation byte, an overlong form, a surrogate, past U+10FFFF, cut short).
struct Utf8Character {
    char32_t code = 0;
    std::size_t length = 0;
};

// Decodes the character at text[at]; at must be inside the text.
[[nodiscard]] Utf8Character decode_utf8(std::string_view text, std::size_t at) noexcept;

// True for a character that a terminal shows as itself: not a C0 or C1
// control character and not DEL.
[[nodiscard]] constexpr bool is_printable(char32_t code) noexcept {
    return code >= 0x20 && code != 0x7F && !(code >= 0x80 && code < 0xA0);
}

// How many bytes of escaped text the byte text[at] and its character take:
// the character's length when it is printable valid UTF-8, else 4 ("\xNN"
// for the one byte). Sets `length` to the bytes of `text` it stands for.
[[nodiscard]] std::size_t escaped_size(std::string_view text, std::size_t at,
                                       std::size_t& length) noexcept;

// Appends the text at text[at] standing for `length` bytes, as escaped_size
// measured it, to `out`; returns the bytes written.
std::size_t put_escaped(std::string_view text, std::size_t at, std::size_t length,
                        char* out) noexcept;

// `text` escaped as escape_text() escapes it into `out`, which holds `size`
// bytes (at least 4), cut with "..." where more than `size` - 4 bytes would
// not fit; NUL-terminated. Returns the bytes written before the NUL.
//   escape_excerpt("abc", out, 8)        -> "abc"
//   escape_excerpt("abcdefgh", out, 8)   -> "abcd..."
std::size_t escape_excerpt(std::string_view text, char* out, std::size_t size) noexcept;

// `text` with every byte that is not part of a printable UTF-8 character
// written as \xNN (upper-case hexadecimal digits).
[[nodiscard]] std::string escape_text(std::string_view text);

}  // namespace tervalin
