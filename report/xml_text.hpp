// Text from file names and labels made safe as XML character data.
//
// '&', '<', '>', '"' and '\'' become entities; bytes that are not UTF-8 (a
// stray byte, an overlong form, a surrogate, a sequence cut short), and
// characters XML does not allow (most control characters, U+FFFE, U+FFFF),
// become U+FFFD, one for each byte. A text longer than its limit is cut, its
// last character an ellipsis:
//
//   xml_text("x<1 & \"d\"", 20)   -> "x&lt;1 &amp; &quot;d&quot;"
//   xml_text("a\xFF" "b", 20)     -> "a\xEF\xBF\xBD" "b"
//   xml_text("\xC0\xAF", 20)      -> "\xEF\xBF\xBD\xEF\xBF\xBD"   (an overlong '/')
//   xml_text("abcdef", 4)         -> "abc\xE2\x80\xA6"   (cut with an ellipsis)
//   xml_text("abcd", 4)           -> "abcd"
//
// The characters are counted as read, each stand-in U+FFFD as one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tervalin {

// `text` as XML character data, cut to `max_characters` characters (the last
// being an ellipsis when cut).
[[nodiscard]] std::string xml_text(std::string_view text, std::size_t max_characters);

}  // namespace tervalin
