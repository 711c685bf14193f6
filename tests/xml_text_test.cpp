#include "xml_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tervalin {
namespace {

TEST(XmlText, EscapesReplacesAndCuts) {
    struct Case {
        std::string in;
        std::size_t max;
        std::string out;
    } const cases[] = {
        {"x<1 & \"d\"", 20, "x&lt;1 &amp; &quot;d&quot;"},
        {"a\xFF"
         "b",
         20,
         "a\xEF\xBF\xBD"
         "b"},
        {"abcdef", 4, "abc\xE2\x80\xA6"},
        {"abcd", 4, "abcd"},
        {"it's > 0", 20, "it&apos;s &gt; 0"},
        {"Strain (\xC2\xB5\xCE\xB5)", 20, "Strain (\xC2\xB5\xCE\xB5)"},
        // A cut sequence, a surrogate, an overlong slash, past U+10FFFF, a
        // control character.
        {"\xE2\x82", 20, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", 20, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC0\xAF", 20, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", 20, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::string("a\0b\x1b", 4), 20,
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},
        {"\xF0\x9F\x93\x88 ok", 20, "\xF0\x9F\x93\x88 ok"},
        {"\xEF\xBF\xBE", 20, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        // At the limit: a last character of several bytes, or a last byte
        // that is no character, is kept; anything after it makes the ellipsis.
        {"abc", 0, ""},
        {"ab\xC2\xB5", 3, "ab\xC2\xB5"},
        {"ab\xC2\xB5x", 3, "ab\xE2\x80\xA6"},
        {"abc\xFF", 4, "abc\xEF\xBF\xBD"},
        {"abc\xFF\xFF", 4, "abc\xE2\x80\xA6"},
        {"a&b", 2, "a\xE2\x80\xA6"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xml_text(c.in, c.max), c.out) << c.in;
    }
}

}  // namespace
}  // namespace tervalin
