#include "xml_text.hpp"

#include "utf8_text.hpp"

namespace tervalin {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// The characters XML 1.0 allows in a document.
constexpr bool xml_allows(char32_t code) noexcept {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// The character at text[at] when it is UTF-8 that XML allows; length 0 when not.
Utf8Character xml_character(std::string_view text, std::size_t at) noexcept {
    const Utf8Character character = decode_utf8(text, at);
    return character.length != 0 && xml_allows(character.code) ? character : Utf8Character{};
}

// Appends one character read from `bytes` (its UTF-8), escaped.
void append_escaped(std::string& out, char32_t code, std::string_view bytes) {
    switch (code) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += bytes;
    }
}

}  // namespace

std::string xml_text(std::string_view text, std::size_t max_characters) {
    std::string out;
    for (std::size_t i = 0, characters = 0; i < text.size() && characters < max_characters;
         ++characters) {
        const Utf8Character character = xml_character(text, i);
        const std::size_t length = character.length != 0 ? character.length : 1;
        // The last place left: the ellipsis, unless this character ends the text.
        if (characters + 1 == max_characters && i + length < text.size()) {
            out += kEllipsis;
            return out;
        }
        if (character.length == 0) {
            out += kReplacement;
        } else {
            append_escaped(out, character.code, text.substr(i, length));
        }
        i += length;
    }
    return out;
}

}  // namespace tervalin
