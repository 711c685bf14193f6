// Text from files that may not be UTF-8: Windows-1252, the code page of
// Western European Windows ("ANSI"), read as UTF-8, and text taken as UTF-8
// when it is, else as Windows-1252.
//
// Each of the 256 bytes is one character: 0x00 to 0x7F are ASCII, 0x80 to
// 0x9F the code page's own (0x80 the euro sign, 0x89 the per mille sign),
// 0xA0 to 0xFF the Latin-1 characters U+00A0 to U+00FF. The five bytes the
// code page leaves undefined, 0x81 0x8D 0x8F 0x90 0x9D, become the C1 control
// characters of the same number, as Windows itself and the WHATWG Encoding
// Standard read them: no byte is lost, and escape_text() shows them as
// escapes.
//
//   utf8_from_windows_1252("R3 0\xB0")  -> "R3 0\xC2\xB0"    (R3 0°)
//   utf8_from_windows_1252("\x80")      -> "\xE2\x82\xAC"    (€)
//   utf8_from_windows_1252("\x81")      -> "\xC2\x81"        (U+0081)
//   as_utf8("R3 0\xC2\xB0")             -> "R3 0\xC2\xB0"    (UTF-8 already)
//   as_utf8("\xB5m/m")                  -> "\xC2\xB5m/m"     (µm/m)
//   as_utf8("\xC2\xB0" "C \xB0")        -> "\xC3\x82\xC2\xB0" "C \xC2\xB0"
//                                           (one byte is no UTF-8: all of it
//                                           is Windows-1252, Â°C °)
//
// Text that is valid UTF-8 is taken as UTF-8, even where Windows-1252 would
// read it too (the bytes C2 B0 are ° in UTF-8, Â° in Windows-1252). Only the
// functions returning a std::string allocate.
#pragma once

#include <string>
#include <string_view>

namespace tervalin {

// The character a Windows-1252 byte stands for.
[[nodiscard]] char32_t windows_1252_code_point(unsigned char byte) noexcept;

// `text`, read as Windows-1252, in UTF-8.
[[nodiscard]] std::string utf8_from_windows_1252(std::string_view text);

// True when all of `text` is valid UTF-8 (decode_utf8 finds a character at
// every place); true for empty text.
[[nodiscard]] bool is_utf8(std::string_view text) noexcept;

// `text` itself when it is valid UTF-8, else read as Windows-1252.
[[nodiscard]] std::string as_utf8(std::string_view text);

}  // namespace tervalin
