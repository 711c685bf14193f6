/*
 * Converts Windows-1252 bytes to UTF-8 and decides, for a whole text, whether it is already UTF-8
 * or has to be converted. Each byte maps to one code point, through the table for 0x80 to 0x9F and
 * as itself elsewhere. append_utf8 then encodes that code point in one to three bytes.
 */
#include "windows_1252.hpp"

#include <array>
#include <cstddef>

#include "utf8_text.hpp"

namespace tervalin {
namespace {

// The code page's characters of bytes 0x80 to 0x9F; the undefined five stay
// the C1 control characters of their own number.
constexpr std::array<char16_t, 32> kHighControls{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {  // the code page's characters all lie below U+10000
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

char32_t windows_1252_code_point(unsigned char byte) noexcept {
    // Outside the table a byte is its own code point: ASCII below 0x80, Latin-1 from 0xA0.
    if (byte >= 0x80 && byte < 0xA0) {
        return kHighControls[static_cast<std::size_t>(byte - 0x80)];
    }
    return byte;
}

std::string utf8_from_windows_1252(std::string_view text) {
    std::string out;
    // A first pass sizes the output exactly: one byte per input byte, plus one for each code point
    // from U+0080 and two from U+0800. The second pass therefore never reallocates; for example
    // "\x80" is U+20AC, so 1 + 2 = 3 bytes.
    std::size_t size = text.size();
    for (const char c : text) {
        const char32_t code = windows_1252_code_point(static_cast<unsigned char>(c));
        size += code < 0x80 ? 0 : (code < 0x800 ? 1 : 2);
    }
    out.reserve(size);
    for (const char c : text) {
        append_utf8(out, windows_1252_code_point(static_cast<unsigned char>(c)));
    }
    return out;
}

bool is_utf8(std::string_view text) noexcept {
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Character character = decode_utf8(text, at);
        if (character.length == 0) {
            return false;
        }
        at += character.length;
    }
    return true;
}

std::string as_utf8(std::string_view text) {
    // The choice is made for the whole text: one invalid sequence sends every byte, valid UTF-8
    // included, through the Windows-1252 reading.
    return is_utf8(text) ? std::string(text) : utf8_from_windows_1252(text);
}

}  // namespace tervalin
