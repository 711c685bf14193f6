/*
 * Checks that text in Windows-1252 is turned into UTF-8 as expected. utf8_from_windows_1252
 * converts each byte on its own, and as_utf8 keeps text that is_utf8 accepts but converts all of
 * any other text. windows_1252_code_point must agree with the character that each byte's UTF-8
 * decodes to. The table kHighHalf holds the expected UTF-8 of bytes 0x80 to 0xFF and is the
 * reference for the byte-by-byte test.
 */
#include "windows_1252.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "utf8_text.hpp"

namespace tervalin {
namespace {

// The examples of the header's contract, word for word.
TEST(Windows1252, HeaderExamples) {
    EXPECT_EQ(utf8_from_windows_1252("R3 0\xB0"), "R3 0\xC2\xB0");
    EXPECT_EQ(utf8_from_windows_1252("\x80"), "\xE2\x82\xAC");
    // 0x81 is one of the five bytes Windows-1252 leaves undefined, and it becomes the C1 control
    // character of the same number.
    EXPECT_EQ(utf8_from_windows_1252("\x81"), "\xC2\x81");
    EXPECT_EQ(as_utf8("R3 0\xC2\xB0"), "R3 0\xC2\xB0");
    EXPECT_EQ(as_utf8("\xB5m/m"), "\xC2\xB5m/m");
    // One lone 0xB0 makes the whole text not UTF-8, so the valid \xC2\xB0 in front of it is
    // converted too, byte by byte: 0xC2 becomes \xC3\x82 and 0xB0 becomes \xC2\xB0.
    EXPECT_EQ(as_utf8("\xC2\xB0"
                      "C \xB0"),
              "\xC3\x82\xC2\xB0"
              "C \xC2\xB0");
}

// The UTF-8 of bytes 0x80 to 0xFF, from Python 3.11 when this test was
// written: bytes([b]).decode("cp1252").encode("utf-8"), and for the five
// bytes cp1252 leaves undefined (Python refuses them) decode("latin-1"),
// the C1 control character of the same number.
constexpr std::array<std::string_view, 128> kHighHalf{
    "\xE2\x82\xAC", "\xC2\x81",     "\xE2\x80\x9A", "\xC6\x92",     "\xE2\x80\x9E", "\xE2\x80\xA6",
    "\xE2\x80\xA0", "\xE2\x80\xA1", "\xCB\x86",     "\xE2\x80\xB0", "\xC5\xA0",     "\xE2\x80\xB9",
    "\xC5\x92",     "\xC2\x8D",     "\xC5\xBD",     "\xC2\x8F",     "\xC2\x90",     "\xE2\x80\x98",
    "\xE2\x80\x99", "\xE2\x80\x9C", "\xE2\x80\x9D", "\xE2\x80\xA2", "\xE2\x80\x93", "\xE2\x80\x94",
    "\xCB\x9C",     "\xE2\x84\xA2", "\xC5\xA1",     "\xE2\x80\xBA", "\xC5\x93",     "\xC2\x9D",
    "\xC5\xBE",     "\xC5\xB8",     "\xC2\xA0",     "\xC2\xA1",     "\xC2\xA2",     "\xC2\xA3",
    "\xC2\xA4",     "\xC2\xA5",     "\xC2\xA6",     "\xC2\xA7",     "\xC2\xA8",     "\xC2\xA9",
    "\xC2\xAA",     "\xC2\xAB",     "\xC2\xAC",     "\xC2\xAD",     "\xC2\xAE",     "\xC2\xAF",
    "\xC2\xB0",     "\xC2\xB1",     "\xC2\xB2",     "\xC2\xB3",     "\xC2\xB4",     "\xC2\xB5",
    "\xC2\xB6",     "\xC2\xB7",     "\xC2\xB8",     "\xC2\xB9",     "\xC2\xBA",     "\xC2\xBB",
    "\xC2\xBC",     "\xC2\xBD",     "\xC2\xBE",     "\xC2\xBF",     "\xC3\x80",     "\xC3\x81",
    "\xC3\x82",     "\xC3\x83",     "\xC3\x84",     "\xC3\x85",     "\xC3\x86",     "\xC3\x87",
    "\xC3\x88",     "\xC3\x89",     "\xC3\x8A",     "\xC3\x8B",     "\xC3\x8C",     "\xC3\x8D",
    "\xC3\x8E",     "\xC3\x8F",     "\xC3\x90",     "\xC3\x91",     "\xC3\x92",     "\xC3\x93",
    "\xC3\x94",     "\xC3\x95",     "\xC3\x96",     "\xC3\x97",     "\xC3\x98",     "\xC3\x99",
    "\xC3\x9A",     "\xC3\x9B",     "\xC3\x9C",     "\xC3\x9D",     "\xC3\x9E",     "\xC3\x9F",
    "\xC3\xA0",     "\xC3\xA1",     "\xC3\xA2",     "\xC3\xA3",     "\xC3\xA4",     "\xC3\xA5",
    "\xC3\xA6",     "\xC3\xA7",     "\xC3\xA8",     "\xC3\xA9",     "\xC3\xAA",     "\xC3\xAB",
    "\xC3\xAC",     "\xC3\xAD",     "\xC3\xAE",     "\xC3\xAF",     "\xC3\xB0",     "\xC3\xB1",
    "\xC3\xB2",     "\xC3\xB3",     "\xC3\xB4",     "\xC3\xB5",     "\xC3\xB6",     "\xC3\xB7",
    "\xC3\xB8",     "\xC3\xB9",     "\xC3\xBA",     "\xC3\xBB",     "\xC3\xBC",     "\xC3\xBD",
    "\xC3\xBE",     "\xC3\xBF",
};

// Every byte alone, and all 256 in a row.
TEST(Windows1252, EveryByteAsPythonsCodec) {
    std::string all;
    std::string expected;
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        // Bytes below 0x80 must come out as they are; a high byte is looked up at b - 0x80, so
        // 0xB0 takes entry 48.
        const std::string one = b < 0x80
                                    ? std::string(1, byte)
                                    : std::string(kHighHalf[static_cast<std::size_t>(b - 0x80)]);
        EXPECT_EQ(utf8_from_windows_1252(std::string_view(&byte, 1)), one) << b;
        // Each expected string must decode as exactly one character, with the code point
        // windows_1252_code_point gives for that byte.
        const Utf8Character decoded = decode_utf8(one, 0);
        EXPECT_EQ(decoded.length, one.size()) << b;
        EXPECT_EQ(decoded.code, windows_1252_code_point(static_cast<unsigned char>(b))) << b;
        all += byte;
        expected += one;
    }
    // All 256 bytes in a row must give the expected strings joined, so no byte's result depends on
    // its neighbours; as_utf8 has to convert this text because a high byte alone is not UTF-8.
    EXPECT_EQ(utf8_from_windows_1252(all), expected);
    EXPECT_EQ(as_utf8(all), expected);
    EXPECT_TRUE(is_utf8(expected));
    EXPECT_EQ(as_utf8(expected), expected);  // once UTF-8, it stays as it is
}

TEST(Windows1252, TakesUtf8AsItIs) {
    const struct {
        std::string_view text;
        bool utf8;
    } cases[] = {
        {"", true},
        {"Time,X,D,Y", true},
        {"R3 0\xC2\xB0 (\xC2\xB5m/m)", true},
        {"\xE2\x80\xB0 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {"\xB0", false},
        {"R3 0\xB0", false},
        {"\xC2", false},              // cut short
        {"\xC0\xB0", false},          // overlong
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xE2\x82\xAC\x80", false},  // valid, then a stray continuation byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_utf8(c.text), c.utf8) << testing::PrintToString(c.text);
        // as_utf8 either keeps the whole text or converts the whole text, never only part of it,
        // and its result is always UTF-8.
        EXPECT_EQ(as_utf8(c.text), c.utf8 ? std::string(c.text) : utf8_from_windows_1252(c.text))
            << testing::PrintToString(c.text);
        EXPECT_TRUE(is_utf8(as_utf8(c.text))) << testing::PrintToString(c.text);
    }
    // From Python: b"\xe2\x82\xac\x80".decode("cp1252").encode("utf-8").
    EXPECT_EQ(as_utf8("\xE2\x82\xAC\x80"), "\xC3\xA2\xE2\x80\x9A\xC2\xAC\xE2\x82\xAC");
}

}  // namespace
}  // namespace tervalin
