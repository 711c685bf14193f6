/*
 * The tests check the settings text parsers against the examples in their header and against
 * inputs the parsers must refuse.
 */
#include "settings_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

namespace tervalin {
namespace {

// The examples of the header's contract, word for word.
TEST(SettingsText, HeaderExamples) {
    EXPECT_EQ(number_of(" 2.10 "), 2.1);
    EXPECT_EQ(number_of("2.1x"), std::nullopt);
    EXPECT_EQ(seconds_of("2"), 2);
    EXPECT_EQ(seconds_of("500 ms"), 0.5);
    EXPECT_EQ(seconds_of("1.5min"), 90);
    EXPECT_EQ(seconds_of("2 mm/m"), std::nullopt);
    EXPECT_EQ(gauge_of("D"), 1u);
    EXPECT_EQ(gauge_of("b"), 1u);
    EXPECT_EQ(split_list("x, d", ','), (std::vector<std::string_view>{"x", "d"}));
    EXPECT_EQ(modulus_spelling("200 gpa"), "200GPa");
    EXPECT_EQ(modulus_spelling("29 msi"), "29Msi");
}

// Values that are no setting, and times whose unit scales before rounding.
TEST(SettingsText, RefusalsAndExactTimes) {
    // The parser must refuse empty or blank text, non-finite words, an overflowing 1e999, a comma
    // as the decimal point and a doubled sign.
    for (const std::string_view text : {"", " ", "inf", "nan", "1e999", "2,5", "--1"}) {
        EXPECT_EQ(number_of(text), std::nullopt) << text;
    }
    for (const std::string_view text : {"s", "2 furlongs", "2s3", "inf s"}) {
        EXPECT_EQ(seconds_of(text), std::nullopt) << text;
    }
    EXPECT_EQ(seconds_of("18.7 ms"), 0.0187);  // 18.7 / 1000 is 0.018699999999999998
    EXPECT_NE(18.7 / 1000, 0.0187);
    EXPECT_EQ(seconds_of("0.14h"), 504);  // 0.14 * 3600 is 504.00000000000006
    // A gauge name must be a single known letter, so "45" is refused like the others.
    for (const std::string_view text : {"", "xy", "z", "45"}) {
        EXPECT_EQ(gauge_of(text), std::nullopt) << text;
    }
    EXPECT_EQ(modulus_spelling("200 furlongs"), "200furlongs");
    // Empty text splits into one empty item, not into an empty list.
    EXPECT_EQ(split_list("", ','), (std::vector<std::string_view>{""}));
}

}  // namespace
}  // namespace tervalin
