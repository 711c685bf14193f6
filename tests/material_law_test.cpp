#include "material_law.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>

namespace tervalin {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string eight_digits(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.8g", value);
    return text;
}

// ---------------------------------------------------------------------------
// Modulus text
// ---------------------------------------------------------------------------

struct ModulusCase {
    const char* text;
    double value;  // in the stress unit
    StressUnit unit;
};

// The header's five examples first, then more of each unit. Conversions by
// hand (Python agrees: 68.9 * 1000 == 68900.0, 12345.0 / 1000 == 12.345).
TEST(MaterialLaw, ParsesEveryUnitIntoItsStressUnit) {
    const ModulusCase cases[] = {
        {"200GPa", 200000, StressUnit::mpa},  {"70000MPa", 70000, StressUnit::mpa},
        {"29e6psi", 29000, StressUnit::ksi},  {"29000ksi", 29000, StressUnit::ksi},
        {"29Msi", 29000, StressUnit::ksi},    {"68.9GPa", 68900, StressUnit::mpa},
        {"0.2GPa", 200, StressUnit::mpa},     {"193.5e3MPa", 193500, StressUnit::mpa},
        {"1e-3MPa", 0.001, StressUnit::mpa},  {"12345psi", 12.345, StressUnit::ksi},
        {"2.9E7psi", 29000, StressUnit::ksi}, {"10.5Msi", 10500, StressUnit::ksi},
        {"30500ksi", 30500, StressUnit::ksi},
    };
    for (const ModulusCase& c : cases) {
        const std::optional<Modulus> modulus = parse_modulus(c.text);
        ASSERT_TRUE(modulus.has_value()) << c.text;
        EXPECT_EQ(modulus->value, c.value) << c.text;
        EXPECT_EQ(modulus->unit, c.unit) << c.text;
    }
    EXPECT_STREQ(stress_unit_name(StressUnit::mpa), "MPa");
    EXPECT_STREQ(stress_unit_name(StressUnit::ksi), "ksi");
}

TEST(MaterialLaw, RejectsBadModuli) {
    const char* const bad[] = {
        "",          "200",       "GPa",     "200 GPa",   " 200GPa",  "200GPa ",
        "+200GPa",   "200gpa",    "200Gpa",  "200GPA",    "200Pa",    "200kPa",
        "200msi",    "200PSI",    "200GPa2", "200GPaGPa", "2 00GPa",  "200eGPa",
        "0x10GPa",   "0GPa",      "-0GPa",   "0.0psi",    "-200GPa",  "-29Msi",
        "infGPa",    "-infksi",   "nanMPa",  "1e400GPa",  "1e306GPa",  // x1000 overflows
        "1e-400Msi", "5e-324psi",  // read as zero, or divided down to zero
    };
    for (const char* text : bad) {
        EXPECT_FALSE(parse_modulus(text).has_value()) << '"' << text << '"';
    }
    // A string_view is not read past its end.
    const std::string_view cut("200GPa", 4);
    EXPECT_FALSE(parse_modulus(cut).has_value());
}

TEST(MaterialLaw, PoissonRatioBounds) {
    const std::pair<double, bool> cases[] = {
        {0.3, true},
        {0.0, true},
        {-0.0, true},
        {0.49, true},
        {std::nextafter(0.5, 0.0), true},
        {0.5, false},
        {0.6, false},
        {-0.5, true},
        {std::nextafter(-1.0, 0.0), true},
        {-1.0, false},
        {-1.5, false},
        {kInf, false},
        {-kInf, false},
        {kNaN, false},
    };
    for (const auto& [nu, valid] : cases) {
        EXPECT_EQ(poisson_ratio_valid(nu), valid) << nu;
    }
}

// ---------------------------------------------------------------------------
// Stresses
// ---------------------------------------------------------------------------

// By hand, E = 200000 MPa, v = 0.3, e1 = 575, e2 = -425:
// E / (1 - v^2) = 219780.2198; s1 = 219780.2198 * 447.5e-6 = 98.351648,
// s2 = 219780.2198 * -252.5e-6 = -55.494505; E / 2.6 * 1000e-6 = 76.923077;
// sqrt(98.351648^2 + 98.351648 * 55.494505 + 55.494505^2) = 134.94689.
TEST(MaterialLaw, WorkedExample) {
    const std::optional<Modulus> modulus = parse_modulus("200GPa");
    ASSERT_TRUE(modulus.has_value());
    const PrincipalStresses s = plane_stresses({575, -425, 1000}, modulus->value, 0.3);
    EXPECT_EQ(eight_digits(s.s1), "98.351648");
    EXPECT_EQ(eight_digits(s.s2), "-55.494505");
    EXPECT_EQ(eight_digits(s.tau_max), "76.923077");
    EXPECT_EQ(eight_digits(s.von_mises), "134.94689");
    EXPECT_EQ(stress_unit_name(modulus->unit), std::string("MPa"));
}

// The documented order of operations, evaluated independently (Python
// floats), to the bit.
TEST(MaterialLaw, StressesToTheBit) {
    struct Case {
        PrincipalStrains strains;
        double modulus, poisson;
        PrincipalStresses expected;
    };
    const Case cases[] = {
        {{575, -425, 1000},
         200000,
         0.3,
         {98.35164835164834, -55.49450549450549, 76.92307692307692, 134.9468894173193}},
        {{1048.5837703548636, -715.2504370215302, 0},
         29000,
         0.29,
         {26.63355515333549, -13.018531679157082, 19.826043416246286, 35.00797350146471}},
        // e1 = e2: equal principal stresses, no shear, von Mises = s1.
        {{100, 100, 0},
         70000,
         0.33,
         {10.44776119402985, 10.44776119402985, 0.0, 10.44776119402985}},
        // Both compressive, a negative Poisson's ratio.
        {{-120.5, -860.25, 739.75},
         10500,
         -0.25,
         {1.0591, -9.2974, 5.178249999999999, 9.869661387808602}},
    };
    for (const Case& c : cases) {
        const PrincipalStresses s = plane_stresses(c.strains, c.modulus, c.poisson);
        EXPECT_EQ(s.s1, c.expected.s1) << c.strains.e1;
        EXPECT_EQ(s.s2, c.expected.s2) << c.strains.e1;
        EXPECT_EQ(s.tau_max, c.expected.tau_max) << c.strains.e1;
        EXPECT_EQ(s.von_mises, c.expected.von_mises) << c.strains.e1;
    }
}

TEST(MaterialLaw, ShearFieldIsNotRead) {
    const PrincipalStresses reference = plane_stresses({575, -425, 1000}, 200000, 0.3);
    const PrincipalStresses s = plane_stresses({575, -425, kNaN}, 200000, 0.3);
    EXPECT_EQ(s.s1, reference.s1);
    EXPECT_EQ(s.s2, reference.s2);
    EXPECT_EQ(s.tau_max, reference.tau_max);
    EXPECT_EQ(s.von_mises, reference.von_mises);
}

// Error bound. Let u = 2^-53, k = E / (1 - v^2) and S = k (|e1| + |e2|) 1e-6,
// a bound on |s1| and |s2|. The relative error of k is at most
// u (1 + 1 / (1 - v^2)): 1 - v*v loses u v^2 to the product and u to the
// difference, amplified by 1 / (1 - v^2), at most 5.3 for |v| <= 0.9, the
// range drawn here. e1 + v*e2 is off by at most 2u (|e1| + |e2|); the product
// with k, the binary64 1e-6 and the product with it add 3u. So s1 and s2 are
// within about 12 u S = 1.3e-15 S of the exact values; tested with 1e-14 S.
// tau_max: 1 + v, the quotient, e1 - e2, two products and 1e-6 make about
// 6 u of tau_max itself; tested with 1e-14 |tau_max|. Von Mises: its
// derivatives in s1 and s2 are at most sqrt(3) in size (it is at least
// sqrt(3)/2 of the larger stress), so the stresses' errors give at most
// 2 sqrt(3) 12 u S, its own four roundings about 5 u S: 47 u S = 5.2e-15 S,
// tested with 2e-14 S. A wrong coefficient would miss by a fair part of S.
TEST(MaterialLaw, StressesMatchLongDoubleOverManyRows) {
    std::mt19937_64 random(777001);
    std::uniform_real_distribution<double> ordinary(-5000.0, 5000.0);
    std::uniform_real_distribution<double> exponent(-9.0, 6.0);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> log_modulus(3.0, 5.5);
    std::uniform_real_distribution<double> poisson(-0.9, 0.49);

    double worst[4] = {0, 0, 0, 0};
    constexpr int kRows = 300'000;
    for (int i = 0; i < kRows; ++i) {
        double e1 = 0.0;
        double e2 = 0.0;
        switch (random() % 3) {
            case 0:
                e1 = ordinary(random);
                e2 = ordinary(random);
                break;
            case 1:
                e1 = unit(random) * std::pow(10.0, exponent(random));
                e2 = unit(random) * std::pow(10.0, exponent(random));
                break;
            default:
                e1 = ordinary(random);
                e2 = e1 - std::fabs(unit(random)) * 1e-6;
                break;
        }
        if (e1 < e2) {
            std::swap(e1, e2);
        }
        const double modulus = std::pow(10.0, log_modulus(random));
        const double v = poisson(random);

        // Straightforwardly, in long double.
        const long double E = modulus;
        const long double nu = v;
        const long double k = E / (1 - nu * nu);
        const long double s1 = k * (e1 + nu * e2) / 1000000;
        const long double s2 = k * (e2 + nu * e1) / 1000000;
        const long double tau = E / (2 * (1 + nu)) * (static_cast<long double>(e1) - e2) / 1000000;
        const long double von_mises = std::sqrt(s1 * s1 - s1 * s2 + s2 * s2);
        // The reference against two identities of plane stress.
        const long double scale =
            k * (std::fabs(static_cast<long double>(e1)) + std::fabs(e2)) / 1000000;
        ASSERT_LE(std::fabs(tau - (s1 - s2) / 2), 1e-17L * scale);
        ASSERT_LE(std::fabs(von_mises - std::sqrt(((s1 - s2) * (s1 - s2) + s1 * s1 + s2 * s2) / 2)),
                  1e-17L * scale);

        const PrincipalStresses s = plane_stresses({e1, e2, e1 - e2}, modulus, v);
        const double errors[4] = {
            static_cast<double>(std::fabs(s.s1 - s1) / (1e-14L * scale)),
            static_cast<double>(std::fabs(s.s2 - s2) / (1e-14L * scale)),
            static_cast<double>(std::fabs(s.tau_max - tau) / (1e-14L * std::fabs(tau))),
            static_cast<double>(std::fabs(s.von_mises - von_mises) / (2e-14L * scale)),
        };
        for (int j = 0; j < 4; ++j) {
            if (std::isnan(errors[j])) {  // tau = 0 exactly: the quotient is 0 / 0
                ASSERT_EQ(s.tau_max, 0.0);
                continue;
            }
            worst[j] = std::max(worst[j], errors[j]);
            ASSERT_LE(errors[j], 1.0) << "stress " << j << ": e1 " << e1 << " e2 " << e2 << " E "
                                      << modulus << " v " << v;
        }
    }
    std::printf(
        "%d rows: worst errors as parts of their allowances: s1 %.3g, s2 %.3g, "
        "tau_max %.3g, von Mises %.3g\n",
        kRows, worst[0], worst[1], worst[2], worst[3]);
}

}  // namespace
}  // namespace tervalin
