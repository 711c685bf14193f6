/*
 * Decodes one UTF-8 character at a time, refusing overlong forms, surrogates and code points past
 * U+10FFFF, and escapes text for display one step at a time. escaped_size measures a step: how
 * many bytes it will write and how many input bytes it consumes. put_escaped then writes exactly
 * that step. escape_excerpt and escape_text both walk the text with this pair, the first into a
 * fixed buffer that it may cut, the second into a growing string.
 */
#include "utf8_text.hpp"

#include <cstring>

namespace tervalin {
namespace {

// A byte of the form 10xxxxxx, the only form a byte after the lead may take.
constexpr bool is_continuation(unsigned char c) noexcept { return (c & 0xC0) == 0x80; }

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

Utf8Character decode_utf8(std::string_view text, std::size_t at) noexcept {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t code = 0;
    char32_t smallest = 0;  // below it the form is overlong
    // Lead bytes C0 and C1 could only start overlong two-byte forms, and F5 to FF could only start
    // code points past U+10FFFF, so all of them fall to the invalid case, together with stray
    // continuation bytes 80 to BF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
        smallest = 0x10000;
    } else {
        return {};
    }
    // A sequence cut short by the end of the text is invalid; at < size is the caller's
    // precondition, so the subtraction cannot wrap.
    if (text.size() - at < length) {
        return {};
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(text[at + k]);
        if (!is_continuation(c)) {
            return {};
        }
        // Each continuation byte adds six bits: for C2 B0 the code is 0x02, then (0x02 << 6) |
        // 0x30 = 0xB0, the degree sign.
        code = (code << 6) | (c & 0x3Fu);
    }
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return {};
    }
    return {code, length};
}

std::size_t escaped_size(std::string_view text, std::size_t at, std::size_t& length) noexcept {
    const Utf8Character character = decode_utf8(text, at);
    if (character.length != 0 && is_printable(character.code)) {
        length = character.length;
        return length;
    }
    length = 1;
    return 4;
}

std::size_t put_escaped(std::string_view text, std::size_t at, std::size_t length,
                        char* out) noexcept {
    // Only a one-byte step can be an escape, because a printable multi-byte character arrives with
    // its full length and is copied. The byte is decoded again since length 1 also covers a valid
    // control character such as C2 9B: its lead is escaped here, and 9B is later a stray
    // continuation.
    if (length == 1) {
        const auto c = static_cast<unsigned char>(text[at]);
        const Utf8Character character = decode_utf8(text, at);
        if (character.length != 1 || !is_printable(character.code)) {
            out[0] = '\\';
            out[1] = 'x';
            out[2] = kHexDigits[c >> 4];
            out[3] = kHexDigits[c & 0xF];
            return 4;
        }
    }
    std::memcpy(out, text.data() + at, length);
    return length;
}

std::size_t escape_excerpt(std::string_view text, char* out, std::size_t size) noexcept {
    std::size_t used = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 0;
        // Four bytes stay free after each piece, room for "..." and the NUL. With size 8,
        // "abcdefgh" stops after d, at 4 + 1 + 4 > 8, and ends as "abcd...".
        if (used + escaped_size(text, at, length) + 4 > size) {
            std::memcpy(out + used, "...", 3);
            used += 3;
            break;
        }
        used += put_escaped(text, at, length, out + used);
        at += length;
    }
    out[used] = '\0';
    return used;
}

std::string escape_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char piece[4];
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 0;
        const std::size_t size = escaped_size(text, at, length);
        // Size 4 with length 1 marks an escape; a printable four-byte character also measures 4,
        // but has length 4 and is appended as it is.
        if (size == 4 && length == 1) {
            out.append(piece, put_escaped(text, at, length, piece));
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

}  // namespace tervalin
