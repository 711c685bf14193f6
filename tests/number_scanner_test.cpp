/*
 * Checks the number scanner against fixed texts and against strtod. The helper scan hands a
 * string_view's bounds to scan_number; the table tests pin how much of a text is taken as a
 * number, where ptr stops and which errc comes back when no number starts at the front. Random
 * texts with a point or a comma, with or without an exponent, and with a decimal shift, must give
 * the same double as strtod of the matching point text. A byte-at-a-time CharacterSource checks
 * that scan_number_from stops where the whole-text scan stops, and scan_number_prefix is checked
 * for reaching the end of its range.
 */
#include "number_scanner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <string_view>

namespace tervalin {
namespace {

// The default mark is a point only, so a comma ends the number unless point_or_comma is passed.
ScanResult scan(std::string_view text, DecimalMark mark = DecimalMark::point) {
    return scan_number(text.data(), text.data() + text.size(), mark);
}

// The examples of the header's contract, word for word.
TEST(ScanNumber, HeaderExamples) {
    const std::string_view a = "-12.5e1 x";
    EXPECT_EQ(scan(a).value, -125);
    // The number ends after "e1" at offset 7; the space and what follows are left to the caller.
    EXPECT_EQ(scan(a).ptr, a.data() + 7);
    const std::string_view b = "1,5";
    EXPECT_EQ(scan(b).value, 1);
    EXPECT_EQ(scan(b).ptr, b.data() + 1);
    EXPECT_EQ(scan(b, DecimalMark::point_or_comma).value, 1.5);
    EXPECT_EQ(scan(b, DecimalMark::point_or_comma).ptr, b.data() + 3);
    const std::string_view c = "1e";
    EXPECT_EQ(scan(c).value, 1);
    // Without a digit after it the 'e' is not taken, so ptr stops at offset 1, on the 'e'.
    EXPECT_EQ(scan(c).ptr, c.data() + 1);
    EXPECT_EQ(scan(".").ec, std::errc::invalid_argument);
    EXPECT_EQ(scan("1e999").value, std::numeric_limits<double>::infinity());
    const std::string_view d = "1.001";
    // A shift of 3 moves the point three places right before the text is rounded, so "1.001" gives
    // exactly 1001.
    EXPECT_EQ(scan_number(d.data(), d.data() + d.size(), DecimalMark::point, 3).value, 1001);
    EXPECT_NE(1.001 * 1000, 1001);  // why the shift is taken before rounding
    const std::string_view e = "2,5";
    // A negative shift moves the point left: "2,5" with -3 reads as 0.0025.
    EXPECT_EQ(scan_number(e.data(), e.data() + e.size(), DecimalMark::point_or_comma, -3).value,
              0.0025);
}

struct ScanCase {
    const char* text;
    std::size_t length;  // 0: no number
    double value;
};

TEST(ScanNumber, Grammar) {
    const double inf = std::numeric_limits<double>::infinity();
    // Exponents far too long for any integer type still give inf or 0, and the whole text is
    // taken.
    const ScanCase cases[] = {
        // text,        length, value
        {"0.001", 5, 0.001},
        {"-12.5", 5, -12.5},
        {"+7", 2, 7},
        {".5", 2, 0.5},
        {"-.5", 3, -0.5},
        {"5.", 2, 5.0},
        {"1.5E+02", 7, 150},
        {"2e-3", 4, 0.002},
        {"1e", 1, 1},  // an exponent needs a digit
        {"1e+", 1, 1},
        {"1E-x", 1, 1},
        {"1.5-2", 3, 1.5},
        {"0x10", 1, 0},
        {"007", 3, 7},
        {"1e400", 5, inf},
        {"-1e400", 6, -inf},
        {"1e-400", 6, 0},
        {"4.9e-324", 8, 4.9e-324},
        {"1e99999999999999999999", 22, inf},
        {"1e-99999999999999999999", 23, 0},
        {"+", 0, 0},
        {"-", 0, 0},
        {".", 0, 0},
        {"+.", 0, 0},
        {"-e5", 0, 0},
        {"e5", 0, 0},
        {"inf", 0, 0},
        {"nan", 0, 0},
        {"", 0, 0},
        {" 1", 0, 0},  // white space is the caller's to skip
    };
    for (const ScanCase& c : cases) {
        const std::string text = c.text;
        const ScanResult r = scan_number(text.data(), text.data() + text.size());
        // On failure ptr must stay at the start, so a caller sees that nothing was consumed.
        if (c.length == 0) {
            EXPECT_EQ(r.ec, std::errc::invalid_argument) << c.text;
            EXPECT_EQ(r.ptr, text.data()) << c.text;
        } else {
            EXPECT_EQ(r.ec, std::errc{}) << c.text;
            EXPECT_EQ(static_cast<std::size_t>(r.ptr - text.data()), c.length) << c.text;
            // Exact equality: the scanner must round as the compiler rounds the same literal, down
            // to the subnormal 4.9e-324.
            EXPECT_EQ(r.value, c.value) << c.text;
        }
    }
}

// -0.0 == 0.0 holds, so only signbit shows that the sign was kept.
TEST(ScanNumber, NegativeZeroKeepsItsSign) {
    const std::string text = "-0.000";
    const ScanResult r = scan_number(text.data(), text.data() + text.size());
    EXPECT_EQ(r.value, 0.0);
    EXPECT_TRUE(std::signbit(r.value));
}

// With a decimal comma, a comma or a point is the mark, but only one of them.
TEST(ScanNumber, DecimalCommaGrammar) {
    // After one mark, a second point or comma ends the number: "1,5.3" and "1.5,3" both stop at
    // offset 3.
    const ScanCase cases[] = {
        {"0,001", 5, 0.001}, {"-12,5", 5, -12.5}, {",5", 2, 0.5},  {"-,5", 3, -0.5},
        {"5,", 2, 5.0},      {"1,5E+02", 7, 150}, {"1.5", 3, 1.5}, {"1,5.3", 3, 1.5},
        {"1,5,3", 3, 1.5},   {"1.5,3", 3, 1.5},   {",", 0, 0},     {"+,", 0, 0},
        {"1,5e", 3, 1.5},
    };
    for (const ScanCase& c : cases) {
        const std::string text = c.text;
        const ScanResult r = scan(text, DecimalMark::point_or_comma);
        if (c.length == 0) {
            EXPECT_EQ(r.ec, std::errc::invalid_argument) << c.text;
        } else {
            EXPECT_EQ(static_cast<std::size_t>(r.ptr - text.data()), c.length) << c.text;
            EXPECT_EQ(r.value, c.value) << c.text;
        }
    }
}

// Typical recorded numbers take a quicker conversion than long ones; both
// must round exactly as strtod does.
TEST(ScanNumber, ShortNumbersMatchStrtod) {
    std::mt19937_64 random(1211);
    // Counts up to 22 go past the 19 decimal digits that always fit in 64 bits, so short and long
    // texts both occur.
    std::uniform_int_distribution<int> digit_count(1, 22);
    std::uniform_int_distribution<int> exponent(-40, 40);
    std::uniform_int_distribution<int> digit('0', '9');
    int mismatches = 0;
    for (int n = 0; n < 300'000; ++n) {
        std::string number = n % 2 ? "-" : "";
        const int count = digit_count(random);
        // point runs from 0 to count; at count the loop never adds the mark, so plain integers are
        // tested too.
        const int point = static_cast<int>(random() % static_cast<unsigned>(count + 1));
        for (int i = 0; i < count; ++i) {
            if (i == point)
                number += '.';
            number += static_cast<char>(digit(random));
        }
        if (n % 4 == 0)
            number += "e" + std::to_string(exponent(random));
        const ScanResult r = scan_number(number.data(), number.data() + number.size());
        const double expected = std::strtod(number.c_str(), nullptr);
        // The scan must take the whole text and equal strtod's double.
        if (r.ptr != number.data() + number.size() || r.value != expected) {
            ADD_FAILURE() << number;
            // Stops after 11 failures to keep the log short.
            if (++mismatches > 10)
                break;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// A decimal comma rounds as strtod rounds the same text with a point, on the
// quick path and on the long one alike.
TEST(ScanNumber, DecimalCommaMatchesStrtod) {
    std::mt19937_64 random(1212);
    std::uniform_int_distribution<int> digit_count(1, 40);
    std::uniform_int_distribution<int> digit('0', '9');
    for (int n = 0; n < 20'000; ++n) {
        std::string number = n % 2 ? "-" : "";
        const int count = digit_count(random);
        const int point = static_cast<int>(random() % static_cast<unsigned>(count + 1));
        for (int i = 0; i < count; ++i) {
            if (i == point)
                number += ',';
            number += static_cast<char>(digit(random));
        }
        if (n % 3 == 0)
            number += "e" + std::to_string(static_cast<int>(random() % 800) - 400);
        std::string with_point = number;
        // strtod is given a point, since that is the mark it reads in the default C locale.
        std::replace(with_point.begin(), with_point.end(), ',', '.');
        const ScanResult r = scan(number, DecimalMark::point_or_comma);
        ASSERT_EQ(r.ptr, number.data() + number.size()) << number;
        ASSERT_EQ(r.value, std::strtod(with_point.c_str(), nullptr)) << number;
    }
}

// A shift of the decimal point rounds once, as strtod rounds the text with its
// exponent moved: on the quick path, the long one, and past the range.
TEST(ScanNumber, ShiftMatchesStrtodOfTheMovedExponent) {
    std::mt19937_64 random(1213);
    std::uniform_int_distribution<int> digit_count(1, 30);
    std::uniform_int_distribution<int> digit('0', '9');
    // 300 and -330 push many values out of range, so overflow and underflow after the shift are
    // compared as well.
    const int shifts[] = {-6, -3, 3, 4, 6, 300, -330};
    for (int n = 0; n < 100'000; ++n) {
        std::string number = n % 2 ? "-" : "";
        const int count = digit_count(random);
        const int point = static_cast<int>(random() % static_cast<unsigned>(count + 1));
        for (int i = 0; i < count; ++i) {
            if (i == point)
                number += '.';
            number += static_cast<char>(digit(random));
        }
        // Exponents from -20 to 19 on every third text; zero means no exponent is written.
        const int exponent = n % 3 == 0 ? static_cast<int>(random() % 40) - 20 : 0;
        if (exponent != 0)
            number += "e" + std::to_string(exponent);
        const int shift = shifts[random() % std::size(shifts)];
        // The number without its exponent, then e(exponent + shift): "1.5e2" with shift 3 becomes
        // "1.5e5", which strtod rounds once.
        const std::string moved = (exponent != 0 ? number.substr(0, number.find('e')) : number) +
                                  "e" + std::to_string(exponent + shift);
        const ScanResult r =
            scan_number(number.data(), number.data() + number.size(), DecimalMark::point, shift);
        ASSERT_EQ(r.ptr, number.data() + number.size()) << number;
        ASSERT_EQ(r.value, std::strtod(moved.c_str(), nullptr)) << number << " shift " << shift;
    }
}

// Text handed out a byte at a time, as a reader sees a number across blocks.
class ByteSource final : public CharacterSource {
public:
    // Keeps a view only, so the text must outlive the source.
    explicit ByteSource(std::string_view text) : text_(text) {}
    int peek(std::size_t offset) noexcept override {
        // The cast through unsigned char keeps bytes above 127 from turning negative and reading
        // as the -1 that marks the end.
        return at_ + offset < text_.size() ? static_cast<unsigned char>(text_[at_ + offset]) : -1;
    }
    // Not bounds-checked; the scanner is trusted to advance only over bytes it peeked.
    void advance(std::size_t count) noexcept override { at_ += count; }
    [[nodiscard]] std::size_t at() const noexcept { return at_; }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

TEST(ScanNumberFrom, ReadsAsTheWholeTextScans) {
    // A 900-digit fraction, far longer than the other texts, must read the same when fed one byte
    // at a time.
    const std::string long_number = "0," + std::string(900, '3') + "e-2";
    const std::string_view texts[] = {"12,5 x", "-,5e3;", "1,5,3", "7e+", ",x", long_number};
    for (const std::string_view text : texts) {
        for (const DecimalMark mark : {DecimalMark::point, DecimalMark::point_or_comma}) {
            ByteSource source(text);
            // -1.0 is never the scanned value of these texts; value is compared only when a number
            // was found.
            double value = -1.0;
            const bool found = scan_number_from(source, value, mark);
            const ScanResult whole = scan(text, mark);
            // found must be true exactly when the whole-text scan reports no error.
            ASSERT_EQ(found, whole.ec == std::errc{}) << text;
            // Bytes consumed must equal the whole scan's stop, which on failure is 0.
            EXPECT_EQ(source.at(), static_cast<std::size_t>(whole.ptr - text.data())) << text;
            if (found) {
                EXPECT_EQ(value, whole.value) << text;
            }
        }
    }
}

// A reader of blocks learns whether the number may go on past the block.
TEST(ScanNumberPrefix, TellsWhenTheEndWasTouched) {
    // touched_end is true when the scan ran up to the end of its range, so more bytes could still
    // extend the number: "12" may become "123", "1e" or "-" may gain digits; "12 " and "1.5x" stop
    // before the end, and "x" fails at its first byte.
    const struct {
        const char* text;
        bool touched;
    } cases[] = {{"12", true}, {"12 ", false}, {"1e", true}, {"1e+", true},
                 {"-", true},  {"1,", true},   {"x", false}, {"1.5x", false}};
    for (const auto& c : cases) {
        const std::string_view text = c.text;
        EXPECT_EQ(
            scan_number_prefix(text.data(), text.data() + text.size(), DecimalMark::point_or_comma)
                .touched_end,
            c.touched)
            << c.text;
    }
}

}  // namespace
}  // namespace tervalin
