#include "utf8_text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

namespace tervalin {
namespace {

// The examples of the header's contract, word for word.
TEST(Utf8Text, HeaderExamples) {
    const Utf8Character degree = decode_utf8(
        "\xC2\xB0"
        "C",
        0);
    EXPECT_EQ(degree.code, U'\u00B0');
    EXPECT_EQ(degree.length, 2u);
    EXPECT_EQ(decode_utf8("\xE0\x80\x80", 0).length, 0u);
    EXPECT_EQ(decode_utf8("\xED\xA0\x80", 0).length, 0u);
    EXPECT_EQ(escape_text("R3 0\xC2\xB0"), "R3 0\xC2\xB0");
    EXPECT_EQ(escape_text("a\xE0\x80\x80"), "a\\xE0\\x80\\x80");
    EXPECT_EQ(escape_text("\x1B[2J"), "\\x1B[2J");
    EXPECT_EQ(escape_text("\xC2\x9B"), "\\xC2\\x9B");
    std::array<char, 8> out{};
    escape_excerpt("abc", out.data(), out.size());
    EXPECT_STREQ(out.data(), "abc");
    escape_excerpt("abcdefgh", out.data(), out.size());
    EXPECT_STREQ(out.data(), "abcd...");
}

// Every way a byte sequence can fail to be a character, against the code
// points the Unicode standard's table of well-formed sequences allows.
TEST(Utf8Text, DecodesExactlyTheWellFormedSequences) {
    const struct {
        std::string_view bytes;
        char32_t code;  // 0 with length 0: not a character
        std::size_t length;
    } cases[] = {
        {"A", U'A', 1},
        {"\x7F", 0x7F, 1},
        {"\xC2\x80", 0x80, 2},
        {"\xDF\xBF", 0x7FF, 2},
        {"\xE0\xA0\x80", 0x800, 3},
        {"\xEF\xBF\xBF", 0xFFFF, 3},
        {"\xF0\x90\x80\x80", 0x10000, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\x80", 0, 0},              // a continuation byte alone
        {"\xC0\xAF", 0, 0},          // an overlong '/'
        {"\xC1\xBF", 0, 0},          // overlong
        {"\xE0\x9F\xBF", 0, 0},      // overlong
        {"\xF0\x8F\xBF\xBF", 0, 0},  // overlong
        {"\xED\xBF\xBF", 0, 0},      // a surrogate
        {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
        {"\xF5\x80\x80\x80", 0, 0},  // no such lead byte
        {"\xFF", 0, 0},
        {"\xE2\x82", 0, 0},      // cut short
        {"\xE2\x28\xA1", 0, 0},  // a continuation missing
    };
    for (const auto& c : cases) {
        const Utf8Character character = decode_utf8(c.bytes, 0);
        EXPECT_EQ(character.length, c.length) << testing::PrintToString(c.bytes);
        if (c.length != 0) {
            EXPECT_EQ(character.code, c.code) << testing::PrintToString(c.bytes);
        }
    }
}

// Escaped text is all printable, so escaping it again changes nothing.
TEST(Utf8Text, EscapingTwiceIsEscapingOnce) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    all += "\xE2\x82\xAC\xF0\x9F\x98\x80";
    const std::string once = escape_text(all);
    EXPECT_EQ(escape_text(once), once);
    for (const char c : once) {
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) << int(c);
    }
}

}  // namespace
}  // namespace tervalin
