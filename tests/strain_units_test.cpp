/*
 * Checks the unit table behind classify_unit, unit_in_name, is_unit_cell and apply_unit_factor
 * against fixed expectations. Each test walks an array of cases and streams the input text or
 * value into every failed expectation, so one bad spelling does not hide the others. A UnitFactor
 * is a decimal exponent and an integer multiplier. The factor tests compare apply_unit_factor with
 * values rounded once from the decimal text, and check that the plain product lands elsewhere, so
 * each case really tells the two apart. The random test builds its expected values by moving the
 * decimal point in the text itself and parsing that text once.
 */
#include "strain_units.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>

namespace tervalin {
namespace {

// The examples of the header's contract, word for word.
TEST(StrainUnits, HeaderExamples) {
    // Each row pairs a raw cell with the kind, factor and symbol classify_unit must return. The
    // symbol is the canonical spelling, so it can differ from the trimmed text.
    const struct {
        std::string_view text;
        UnitKind kind;
        UnitFactor factor;
        std::string_view symbol;
    } units[] = {
        {"[mm/m]", UnitKind::strain, {3, 1}, "mm/m"},
        {" \u00B5\u03B5 ", UnitKind::strain, {0, 1}, "\u00B5\u03B5"},
        {"min", UnitKind::time, {0, 60}, "min"},
        {"ms", UnitKind::time, {-3, 1}, "ms"},
        {"mV/V", UnitKind::other, {0, 1}, "mV/V"},
        {"furlongs", UnitKind::unknown, {0, 1}, ""},
    };
    // Every field is checked on its own, and the text goes into the message, so a failure names
    // the spelling at fault.
    for (const auto& u : units) {
        const Unit unit = classify_unit(u.text);
        EXPECT_EQ(unit.kind, u.kind) << u.text;
        EXPECT_EQ(unit.factor, u.factor) << u.text;
        EXPECT_EQ(unit.symbol, u.symbol) << u.text;
    }

    // A column name with a unit at its end. symbol is the unit found and rest is the name left
    // after the unit, its brackets and the separator before it are removed. An empty symbol means
    // no unit, and the name must come back unchanged.
    const struct {
        std::string_view name;
        std::string_view symbol;  // empty: no unit
        std::string_view rest;
    } names[] = {
        {"SG1 [mm/m]", "mm/m", "SG1"},
        {"R3 0\u00B0 (\u00B5m/m)", "\u00B5m/m", "R3 0\u00B0"},
        {"Time, s", "s", "Time"},
        {"Zeit/s", "s", "Zeit"},
        {"Strain_mm/m", "mm/m", "Strain"},
        {"Strain/mm/m", "mm/m", "Strain"},
        {"R3 0\u00B0 (rosette A)", "", "R3 0\u00B0 (rosette A)"},
        {"SG1 [foo]", "", "SG1 [foo]"},
        {"Strain_A", "", "Strain_A"},
        {"Strain", "", "Strain"},
    };
    for (const auto& n : names) {
        const NamedUnit named = unit_in_name(n.name);
        EXPECT_EQ(named.unit.symbol, n.symbol) << n.name;
        // Ties kind to the symbol: a name without a unit must report unknown, and a found unit
        // must never be unknown.
        EXPECT_EQ(named.unit.kind == UnitKind::unknown, n.symbol.empty()) << n.name;
        EXPECT_EQ(named.name, n.rest) << n.name;
    }

    // Each factor check is paired with the plain arithmetic it stands against. 1.001 mm/m times
    // 1000 is 1000.9999999999999 as a double, but the factor applied as to the text must give 1001
    // exactly.
    EXPECT_EQ(apply_unit_factor(1.001, {3, 1}), 1001.0);
    EXPECT_EQ(1.001 * 1000, 1000.9999999999999);
    // {-3, 1} divides by a thousand. 18.7 ms must give 0.0187, where 18.7 / 1000 lands one step
    // below, at 0.018699999999999998.
    EXPECT_EQ(apply_unit_factor(18.7, {-3, 1}), 0.0187);
    EXPECT_EQ(18.7 / 1000, 0.018699999999999998);
    // {0, 3600} turns hours into seconds. 0.14 h must be exactly 504 s, while 0.14 * 3600 rounds
    // up to 504.00000000000006.
    EXPECT_EQ(apply_unit_factor(0.14, {0, 3600}), 504.0);
    EXPECT_EQ(0.14 * 3600, 504.00000000000006);
}

// Every spelling of the table, as written in exports.
TEST(StrainUnits, KnowsEverySpelling) {
    // Every accepted spelling, with its case variants and bracketed forms. Several spellings of
    // one unit must all give one canonical symbol: the micro sign, Greek mu and a plain u all
    // collapse to the micro-sign form.
    const struct {
        std::string_view text;
        UnitKind kind;
        UnitFactor factor;
        std::string_view symbol;
    } cases[] = {
        {"\u00B5m/m", UnitKind::strain, {0, 1}, "\u00B5m/m"},  // micro sign
        {"\u03BCm/m", UnitKind::strain, {0, 1}, "\u00B5m/m"},  // Greek mu
        {"um/m", UnitKind::strain, {0, 1}, "\u00B5m/m"},
        {"UM/M", UnitKind::strain, {0, 1}, "\u00B5m/m"},
        {"\u00B5\u03B5", UnitKind::strain, {0, 1}, "\u00B5\u03B5"},
        {"\u03BC\u03B5", UnitKind::strain, {0, 1}, "\u00B5\u03B5"},
        {"u\u03B5", UnitKind::strain, {0, 1}, "\u00B5\u03B5"},
        {"ue", UnitKind::strain, {0, 1}, "\u00B5\u03B5"},
        {"uE", UnitKind::strain, {0, 1}, "\u00B5\u03B5"},
        {"\u00B5e", UnitKind::strain, {0, 1}, "\u00B5\u03B5"},
        {"\u00B5E", UnitKind::strain, {0, 1}, "\u00B5\u03B5"},
        {"ppm", UnitKind::strain, {0, 1}, "ppm"},
        {"microstrain", UnitKind::strain, {0, 1}, "microstrain"},
        {"Microstrain", UnitKind::strain, {0, 1}, "microstrain"},
        {"\u00B5strain", UnitKind::strain, {0, 1}, "\u00B5strain"},
        {"\u00B5in/in", UnitKind::strain, {0, 1}, "\u00B5in/in"},
        {"mm/m", UnitKind::strain, {3, 1}, "mm/m"},
        {"MM/M", UnitKind::strain, {3, 1}, "mm/m"},
        {"\u2030", UnitKind::strain, {3, 1}, "\u2030"},
        {"%", UnitKind::strain, {4, 1}, "%"},
        {"m/m", UnitKind::strain, {6, 1}, "m/m"},
        {"mm/mm", UnitKind::strain, {6, 1}, "mm/mm"},
        {"in/in", UnitKind::strain, {6, 1}, "in/in"},
        {"\u00B5m/\u00B5m", UnitKind::strain, {6, 1}, "\u00B5m/\u00B5m"},
        {"strain", UnitKind::strain, {6, 1}, "strain"},
        {"s", UnitKind::time, {0, 1}, "s"},
        {"S", UnitKind::time, {0, 1}, "s"},
        {"sec", UnitKind::time, {0, 1}, "sec"},
        {"ms", UnitKind::time, {-3, 1}, "ms"},
        {"\u00B5s", UnitKind::time, {-6, 1}, "\u00B5s"},
        {"\u03BCs", UnitKind::time, {-6, 1}, "\u00B5s"},
        {"us", UnitKind::time, {-6, 1}, "\u00B5s"},
        {"ns", UnitKind::time, {-9, 1}, "ns"},
        {"min", UnitKind::time, {0, 60}, "min"},
        {"h", UnitKind::time, {0, 3600}, "h"},
        {"mV/V", UnitKind::other, {0, 1}, "mV/V"},
        {"V", UnitKind::other, {0, 1}, "V"},
        {"mV", UnitKind::other, {0, 1}, "mV"},
        {"N", UnitKind::other, {0, 1}, "N"},
        {"kN", UnitKind::other, {0, 1}, "kN"},
        {"kg", UnitKind::other, {0, 1}, "kg"},
        {"\u00B0C", UnitKind::other, {0, 1}, "\u00B0C"},
        {"\u00BAC", UnitKind::other, {0, 1}, "\u00B0C"},  // the ordinal for a degree
        {"\u2103", UnitKind::other, {0, 1}, "\u2103"},
        {"degC", UnitKind::other, {0, 1}, "degC"},
        {"K", UnitKind::other, {0, 1}, "K"},
        {"Hz", UnitKind::other, {0, 1}, "Hz"},
        {"bar", UnitKind::other, {0, 1}, "bar"},
        {"Pa", UnitKind::other, {0, 1}, "Pa"},
        {"kPa", UnitKind::other, {0, 1}, "kPa"},
        {"MPa", UnitKind::other, {0, 1}, "MPa"},
        {"N/mm\u00B2", UnitKind::other, {0, 1}, "N/mm\u00B2"},
        {"mm", UnitKind::other, {0, 1}, "mm"},
        {"m", UnitKind::other, {0, 1}, "m"},
        {"\u00B5m", UnitKind::other, {0, 1}, "\u00B5m"},
        {"in", UnitKind::other, {0, 1}, "in"},
        {"g", UnitKind::other, {0, 1}, "g"},
        {"A", UnitKind::other, {0, 1}, "A"},
        {"mA", UnitKind::other, {0, 1}, "mA"},
        {"Nm", UnitKind::other, {0, 1}, "Nm"},
        {"deg", UnitKind::other, {0, 1}, "deg"},
        {"\u00B0", UnitKind::other, {0, 1}, "\u00B0"},
        {"rad", UnitKind::other, {0, 1}, "rad"},
        {"\u03A9", UnitKind::other, {0, 1}, "\u03A9"},
        {"m/s\u00B2", UnitKind::other, {0, 1}, "m/s\u00B2"},
        // Brackets and blanks around.
        {"[mm/m]", UnitKind::strain, {3, 1}, "mm/m"},
        {"(\u00B5m/m)", UnitKind::strain, {0, 1}, "\u00B5m/m"},
        {" mm/m ", UnitKind::strain, {3, 1}, "mm/m"},
        {"\t[ s ]\t", UnitKind::time, {0, 1}, "s"},
        {"( % )", UnitKind::strain, {4, 1}, "%"},
    };
    // Every spelling that classifies must also be accepted by is_unit_cell, so the two functions
    // agree on what a unit cell is.
    for (const auto& c : cases) {
        const Unit unit = classify_unit(c.text);
        EXPECT_EQ(unit.kind, c.kind) << c.text;
        EXPECT_EQ(unit.factor, c.factor) << c.text;
        EXPECT_EQ(unit.symbol, c.symbol) << c.text;
        EXPECT_TRUE(is_unit_cell(c.text)) << c.text;
    }
}

TEST(StrainUnits, UnknownTextIsNoUnit) {
    // Text that is not exactly one known unit: blanks inside a unit, unbalanced, mismatched or
    // doubled brackets, a bare prefix, a trailing digit, a unit repeated or extended, and empty or
    // blank text.
    for (const std::string_view text : {"",
                                        " ",
                                        "[]",
                                        "()",
                                        "foo",
                                        "Time",
                                        "1",
                                        "mm /m",
                                        "m m",
                                        "[mm/m",
                                        "mm/m]",
                                        "[mm/m)",
                                        "[[s]]",
                                        "\u00B5",
                                        "\u00B5m/m2",
                                        "mm/m/m",
                                        "sg1",
                                        "%%",
                                        "microstrainmicrostrainmicrostrain",
                                        "\xB5m/m"}) {  // a Windows-1252 micro sign: UTF-8 only here
        // An unknown text must give the neutral factor {0, 1}, which leaves a value unchanged, and
        // an empty symbol. is_unit_cell must refuse it as well.
        const Unit unit = classify_unit(text);
        EXPECT_EQ(unit.kind, UnitKind::unknown) << text;
        EXPECT_EQ(unit.factor, (UnitFactor{0, 1})) << text;
        EXPECT_TRUE(unit.symbol.empty()) << text;
        EXPECT_FALSE(is_unit_cell(text)) << text;
    }
}

// A unit can follow the name after a blank, comma, slash or underscore, or stand in brackets or
// parentheses, and the rest is trimmed. The unknown cases show where a trailing word is not taken
// as a unit: a slash between two names, a bare s after a blank, text after the unit, a separator
// with nothing before it, and a unit that is only part of a compound such as kN/m or ue/s.
TEST(StrainUnits, UnitAtTheEndOfAName) {
    const struct {
        std::string_view name;
        UnitKind kind;
        std::string_view symbol;
        std::string_view rest;
    } cases[] = {
        {"Time [s]", UnitKind::time, "s", "Time"},
        {"t (ms)", UnitKind::time, "ms", "t"},
        {"Zeit/s", UnitKind::time, "s", "Zeit"},
        {"Zeit / s", UnitKind::time, "s", "Zeit"},
        {"Time, s", UnitKind::time, "s", "Time"},
        {"Time,[s]", UnitKind::time, "s", "Time"},
        {"Time / [s]", UnitKind::time, "s", "Time"},
        {"Time_(s)", UnitKind::time, "s", "Time"},
        {"Time/min", UnitKind::time, "min", "Time"},
        {"  SG1 [mm/m]  ", UnitKind::strain, "mm/m", "SG1"},
        {"SG1[\u00B5m/m]", UnitKind::strain, "\u00B5m/m", "SG1"},
        {"SG1 mm/m", UnitKind::strain, "mm/m", "SG1"},
        {"Dehnung \u00B5m/m", UnitKind::strain, "\u00B5m/m", "Dehnung"},
        {"SG1/ue", UnitKind::strain, "\u00B5\u03B5", "SG1"},
        {"SG_1_um/m", UnitKind::strain, "\u00B5m/m", "SG_1"},
        {"x [a] [%]", UnitKind::strain, "%", "x [a]"},
        {"Temp [\u00B0C]", UnitKind::other, "\u00B0C", "Temp"},
        {"Bridge, mV/V", UnitKind::other, "mV/V", "Bridge"},
        {"Speed m/s", UnitKind::other, "m/s", "Speed"},
        {"Load_kN/m", UnitKind::unknown, "", "Load_kN/m"},
        {"ue/s", UnitKind::unknown, "", "ue/s"},
        {"Speed_km/h", UnitKind::other, "km/h", "Speed"},
        {"t/s", UnitKind::time, "s", "t"},
        {"Gauge/strain", UnitKind::strain, "strain", "Gauge"},
        {"[s]", UnitKind::time, "s", ""},
        {"mm/m", UnitKind::strain, "mm/m", ""},
        {"R1/R2", UnitKind::unknown, "", "R1/R2"},
        {"X / D / Y", UnitKind::unknown, "", "X / D / Y"},
        {"Rosette A", UnitKind::unknown, "", "Rosette A"},
        {"Time s", UnitKind::unknown, "", "Time s"},
        {"Zeit/s (raw)", UnitKind::unknown, "", "Zeit/s (raw)"},
        {"a)", UnitKind::unknown, "", "a)"},
        {"/s", UnitKind::unknown, "", "/s"},
        {", s", UnitKind::unknown, "", ", s"},
        {"Rosette A, gauge 1", UnitKind::unknown, "", "Rosette A, gauge 1"},
        {"", UnitKind::unknown, "", ""},
    };
    // For each name, the kind, the symbol and the remaining name are each compared on their own.
    for (const auto& c : cases) {
        const NamedUnit named = unit_in_name(c.name);
        EXPECT_EQ(named.unit.kind, c.kind) << c.name;
        EXPECT_EQ(named.unit.symbol, c.symbol) << c.name;
        EXPECT_EQ(named.name, c.rest) << c.name;
    }
}

// Values from Python 3.11: float(Decimal(text) * 10**e * m), the scaled text
// rounded once, computed when this test was written. Each of these was found
// where multiplying or dividing the double by the factor rounds twice.
TEST(StrainUnits, FactorAppliedAsToTheText) {
    // Each value is paired with the double nearest to its exact decimal product, so the comparison
    // is exact equality, not a tolerance.
    const struct {
        double value;
        UnitFactor factor;
        double expected;
    } cases[] = {
        {8.159083, {3, 1}, 8159.083},
        {611316.0996, {3, 1}, 611316099.6},
        {24624.51819, {4, 1}, 246245181.9},
        {21621.527, {4, 1}, 216215270.0},
        {265.395, {6, 1}, 265395000.0},
        {65752.282, {6, 1}, 65752282000.0},
        {18.7, {-3, 1}, 0.0187},
        {67130.3478, {-3, 1}, 67.1303478},
        {6826.1, {-6, 1}, 0.0068261},
        {5177.136, {-6, 1}, 0.005177136},
        {3665.2, {-9, 1}, 3.6652e-06},
        {540651.656, {-9, 1}, 0.000540651656},
        {8.77, {0, 60}, 526.2},
        {638.4811, {0, 60}, 38308.866},
        {54.462889, {0, 3600}, 196066.4004},
        {0.14, {0, 3600}, 504.0},
        {-8.159083, {3, 1}, -8159.083},
        {-18.7, {-3, 1}, -0.0187},
    };
    // Exact equality is required: a result one unit in the last place away is a failure.
    for (const auto& c : cases) {
        EXPECT_EQ(apply_unit_factor(c.value, c.factor), c.expected) << c.value;
        const double e = c.factor.decimal_exponent;
        // The naive result scales the double by a power of ten. It multiplies for a non-negative
        // exponent and divides by the exact power otherwise, then multiplies by the multiplier.
        // Each operation rounds again.
        const double naive = (e >= 0 ? c.value * std::pow(10.0, e) : c.value / std::pow(10.0, -e)) *
                             c.factor.multiplier;
        EXPECT_NE(naive, c.expected) << c.value;  // the case is one where it matters
    }
}

// Values of 16 and 17 significant digits, and the ends of the double range;
// from Python 3.11 as float(Decimal(repr(value)) * 10**e * m).
TEST(StrainUnits, FactorOnLongAndExtremeValues) {
    // Cases at 16 and 17 significant digits and at the ends of the double range. The largest
    // double times 1000 must overflow to infinity, and the smallest subnormal divided by 1000 must
    // underflow to zero. Subnormal results such as 1e-314 must still match the decimal product.
    const struct {
        double value;
        UnitFactor factor;
        double expected;
    } cases[] = {
        {-5071415981588368.0, {3, 1}, -5.071415981588368e+18},
        {8711767057.462746, {4, 1}, 87117670574627.45},
        {5.0664908853960877e+17, {6, 1}, 5.066490885396088e+23},
        {-2709118281766.347, {-3, 1}, -2709118281.766347},
        {5.281869125879887e+19, {-6, 1}, 52818691258798.87},
        {8.136791852679574e-14, {-9, 1}, 8.136791852679574e-23},
        {-5.019338374812985e-11, {0, 60}, -3.011603024887791e-09},
        {1.8160348374265545e+20, {0, 3600}, 6.537725414735596e+23},
        {137692.30273286143, {3, 1}, 137692302.73286143},
        {-9.6828200301301e+19, {4, 1}, -9.6828200301301e+23},
        {6.8506387652266525e+19, {6, 1}, 6.850638765226653e+25},
        {11350066325464.443, {-3, 1}, 11350066325.464443},
        {-1.56848428052634e-18, {-6, 1}, -1.56848428052634e-24},
        {2.7118743651813624e-05, {-9, 1}, 2.7118743651813625e-14},
        {6396562764.575655, {0, 60}, 383793765874.5393},
        {-3.936640172934383e+17, {0, 3600}, -1.4171904622563778e+21},
        // The nearest 17-digit integer of value x 10^14 reads back as the
        // value too, but is not its shortest decimal.
        {238.04083062918215, {3, 1}, 238040.83062918214},
        {234.40752795059169, {3, 1}, 234407.5279505917},
        {385.92767221901806, {3, 1}, 385927.67221901804},
        {1e300, {6, 1}, 1e+306},
        {1e-320, {6, 1}, 1e-314},
        {2.2250738585072014e-308, {-9, 1}, 2.225074e-317},
        {123456789012345.6, {-3, 1}, 123456789012.3456},
        {0.1, {0, 3600}, 360.0},
        {5e-324, {-3, 1}, 0.0},
        {1.7976931348623157e308, {3, 1}, std::numeric_limits<double>::infinity()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(apply_unit_factor(c.value, c.factor), c.expected) << c.value;
    }
    // Non-finite values pass through with their sign: infinities stay infinite and NaN stays NaN
    // under any factor.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(apply_unit_factor(inf, {3, 1}), inf);
    EXPECT_EQ(apply_unit_factor(-inf, {-3, 1}), -inf);
    EXPECT_TRUE(std::isnan(apply_unit_factor(std::nan(""), {0, 60})));
    // EXPECT_EQ cannot tell -0.0 from 0.0, so signbit checks that a negative zero keeps its sign.
    // The next check checks that it still compares equal to zero.
    EXPECT_TRUE(std::signbit(apply_unit_factor(-0.0, {3, 1})));
    EXPECT_EQ(apply_unit_factor(-0.0, {3, 1}), 0.0);
    // -5e-324 divided by 1000 underflows, and the result must be a zero that keeps the minus sign.
    EXPECT_TRUE(std::signbit(apply_unit_factor(-5e-324, {-3, 1})));
    // The neutral factor must return the same double: 0.1 stays 0.1, with no round trip through
    // text that could move it.
    EXPECT_EQ(apply_unit_factor(0.1, {0, 1}), 0.1);
    EXPECT_EQ(apply_unit_factor(0.475, {3, 1}), 475.0);
}

// `digits` x 10^exponent written with a decimal point and no exponent.
std::string fixed_text(std::uint64_t digits, int exponent) {
    // Worked example: fixed_text(123, -5) has 3 digits, at most 5 places. Three zeros are prefixed
    // to give "000123", and the point goes before the last 5 digits, giving "0.00123".
    // fixed_text(123, 2) appends zeros and gives "12300".
    std::string text = std::to_string(digits);
    if (exponent >= 0) {
        return text + std::string(static_cast<std::size_t>(exponent), '0');
    }
    const auto places = static_cast<std::size_t>(-exponent);
    // The padding leaves one digit before the point, so a value below 1 reads "0.xxx" and never
    // ".xxx".
    if (text.size() <= places) {
        text.insert(0, places - text.size() + 1, '0');
    }
    text.insert(text.size() - places, ".");
    return text;
}

// from_chars with chars_format::fixed accepts plain decimals without an exponent and rounds once
// to the nearest double. On a parse error the failure is reported through EXPECT_EQ, and the
// untouched 0.0 is returned.
double read_fixed(const std::string& text) {
    double value = 0.0;
    const auto result =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    EXPECT_EQ(result.ec, std::errc{}) << text;
    return value;
}

// Random numbers of up to 15 digits, written as a table would hold them and
// read; the factor applied to the double against the text with its point
// moved (and its digits multiplied) read once, from a fixed seed.
TEST(StrainUnits, RandomFactorsAgainstTheMovedPoint) {
    // A fixed seed makes the 200,000 cases the same on every run, so a failure can be reproduced
    // from its message.
    std::mt19937_64 random(475);
    const UnitFactor factors[] = {{3, 1},  {4, 1},  {6, 1},  {-3, 1},
                                  {-6, 1}, {-9, 1}, {0, 60}, {0, 3600}};
    int twice_rounded = 0;
    for (int i = 0; i < 200'000; ++i) {
        // Up to 15 digits, so the digit count fits in a uint64 even after multiplying by 3600:
        // below 10^15 times 3600, which is under 3.6e18, well under 2^64.
        const int length = std::uniform_int_distribution<int>(1, 15)(random);
        std::uint64_t limit = 1;
        for (int d = 0; d < length; ++d) {
            limit *= 10;
        }
        const std::uint64_t digits =
            std::uniform_int_distribution<std::uint64_t>(0, limit - 1)(random);
        // 0 to 20 places after the point. With 15 digits and 20 places, values run from whole
        // numbers down to about 1e-20.
        const int places = std::uniform_int_distribution<int>(0, 20)(random);
        // The eight factors take turns, so each one meets 25,000 values.
        const UnitFactor factor = factors[i % 8];
        const double value = read_fixed(fixed_text(digits, -places));
        // The expected value is computed from the text alone. The digits are multiplied by the
        // integer multiplier and the point is moved by the decimal exponent, then the result is
        // read once. Example: "0.00123" under {3, 1} becomes fixed_text(123, -2), which is "1.23".
        const double expected =
            read_fixed(fixed_text(digits * static_cast<std::uint64_t>(factor.multiplier),
                                  factor.decimal_exponent - places));
        // ASSERT stops at the first mismatch, so one fault does not print 200,000 messages. The
        // message spells the value and the factor.
        ASSERT_EQ(apply_unit_factor(value, factor), expected)
            << fixed_text(digits, -places) << " x10^" << factor.decimal_exponent << " x"
            << factor.multiplier;
        const double e = factor.decimal_exponent;
        const double naive =
            (e >= 0 ? value * std::pow(10.0, e) : value / std::pow(10.0, -e)) * factor.multiplier;
        // Counts the cases where the plain power-of-ten product misses the value read once.
        twice_rounded += naive != expected ? 1 : 0;
    }
    EXPECT_GT(twice_rounded, 1000);  // the plain product is often off
}

}  // namespace
}  // namespace tervalin
